// A page of printed dots, and the comparison of a region of it with an
// expected picture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One byte per dot, rows top to bottom: 1 = ink, 0 = paper. A row that
// has never had ink is empty (all paper), so that a long page costs memory
// only for the rows printed on.
struct DotBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::vector<uint8_t>> rows;  // rows[y][x], or rows[y] empty

    DotBitmap() = default;
    DotBitmap(int w, int h);

    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // False outside the bitmap.
    bool Dot(int x, int y) const {
        return Contains(x, y) && !rows[y].empty() && rows[y][x] != 0;
    }
    void Set(int x, int y) {
        if (rows[y].empty()) rows[y].assign(static_cast<size_t>(width), 0);
        rows[y][x] = 1;
    }
    // Row y's dots, or null for a row all paper.
    const uint8_t* Row(int y) const { return rows[y].empty() ? nullptr : rows[y].data(); }
    // Dots with ink in the whole bitmap, or in the rectangle (left, top, w, h)
    // clipped to it.
    int64_t InkCount() const;
    int64_t InkCount(int left, int top, int w, int h) const;
    bool Blank() const { return InkCount() == 0; }

    // A picture drawn as text, one string per row: `ink` marks a dot, any
    // other character paper. Rows may differ in length; the width is the
    // longest.
    static DotBitmap FromText(const std::vector<std::string>& lines, char ink = '#');
    // A packed one-bit-per-dot bitmap, the most significant bit of a byte
    // leftmost, rows `stride` bytes apart. inkBit says which bit value is ink
    // (0 for a GDI monochrome bitmap, where a set bit is white).
    static DotBitmap FromPacked(const uint8_t* bits, int w, int h, int stride, int inkBit);
    // The rectangle (left, top, w, h); dots outside this bitmap come out as paper.
    DotBitmap Crop(int left, int top, int w, int h) const;
    // The bitmap as text ('#' ink, '.' paper), for failure messages.
    std::string ToText() const;
};

struct DotComparison {
    bool same = true;
    // The first differing dot in row order, in page coordinates.
    int x = -1;
    int y = -1;
    bool expectedInk = false;
    bool actualInk = false;
    int64_t differences = 0;  // how many dots differ in all
    std::string message;      // empty when the same
};

// Compares the region of `page` whose top-left dot is (left, top) and whose
// size is that of `expected`, dot for dot. Parts of the region outside the
// page count as paper, so expected ink there is reported as a difference.
DotComparison CompareRegion(const DotBitmap& page, int left, int top, const DotBitmap& expected);
// Compares two bitmaps whole; a difference in size is reported before any dot.
DotComparison CompareBitmaps(const DotBitmap& actual, const DotBitmap& expected);
