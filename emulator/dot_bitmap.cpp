/*
 * Builds, crops, counts and compares bitmaps that hold one byte per dot, where any non-zero byte
 * is ink. Rows are reached through pointers that may be null, and a null row counts as paper
 * throughout. The text, packed-bit and crop builders each start from an empty bitmap of the final
 * size and set only the ink dots. Comparison takes whole rows at once where it can and goes dot by
 * dot elsewhere, reporting the first difference and the total.
 */
#include "emulator/dot_bitmap.h"

#include <algorithm>
#include <cstring>

// Negative sizes become 0. The row count comes from the clamped member, so height must be declared
// before rows in the class.
DotBitmap::DotBitmap(int w, int h)
    : width(std::max(w, 0)),
      height(std::max(h, 0)),
      rows(static_cast<size_t>(height)) {}

int64_t DotBitmap::InkCount() const { return InkCount(0, 0, width, height); }

int64_t DotBitmap::InkCount(int left, int top, int w, int h) const {
    // The rectangle is clipped to the bitmap, with 64-bit sums so that left + w cannot overflow.
    // With left -2, w 5 and width 10, columns 0 to 2 are counted; a rectangle wholly outside
    // leaves the loops empty.
    const int64_t x0 = std::max(left, 0), y0 = std::max(top, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{left} + w, width);
    const int64_t y1 = std::min<int64_t>(int64_t{top} + h, height);
    int64_t n = 0;
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* row = Row(static_cast<int>(y));
        if (row == nullptr) continue;
        for (int64_t x = x0; x < x1; ++x) n += row[x] != 0;
    }
    return n;
}

DotBitmap DotBitmap::FromText(const std::vector<std::string>& lines, char ink) {
    size_t w = 0;
    // The longest line sets the width; shorter lines leave paper at their right end.
    for (const auto& line : lines) w = std::max(w, line.size());
    DotBitmap b(static_cast<int>(w), static_cast<int>(lines.size()));
    for (size_t y = 0; y < lines.size(); ++y)
        for (size_t x = 0; x < lines[y].size(); ++x)
            if (lines[y][x] == ink) b.Set(static_cast<int>(x), static_cast<int>(y));
    return b;
}

DotBitmap DotBitmap::FromPacked(const uint8_t* bits, int w, int h, int stride, int inkBit) {
    DotBitmap b(w, h);
    for (int y = 0; y < b.height; ++y) {
        const uint8_t* row = bits + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < b.width; ++x) {
            // The leftmost dot is the high bit of its byte: x = 10 reads byte 1 shifted right by
            // 5.
            int bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
            if (bit == (inkBit & 1)) b.Set(x, y);
        }
    }
    return b;
}

DotBitmap DotBitmap::Crop(int left, int top, int w, int h) const {
    DotBitmap b(w, h);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (Dot(left + x, top + y)) b.Set(x, y);
    return b;
}

std::string DotBitmap::ToText() const {
    std::string s;
    s.reserve(static_cast<size_t>(width + 1) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) s += Dot(x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

namespace {

const char* InkWord(bool ink) { return ink ? "ink" : "paper"; }

}  // namespace

DotComparison CompareRegion(const DotBitmap& page, int left, int top, const DotBitmap& expected) {
    DotComparison r;
    // The memcmp below reads expected.width bytes from column left, so the fast path needs that
    // whole span inside the page.
    const bool across = left >= 0 && int64_t{left} + expected.width <= page.width;
    for (int y = 0; y < expected.height; ++y) {
        // A row inside the page that is paper in both, or the same bytes in
        // both, has no difference; any other row is compared dot for dot.
        if (across && page.Contains(0, top + y)) {
            const uint8_t* want = expected.Row(y);
            const uint8_t* got = page.Row(top + y);
            // When just one row is null the dots still decide, since a stored row may be all
            // paper.
            if (want == nullptr && got == nullptr) continue;
            if (want != nullptr && got != nullptr &&
                std::memcmp(got + left, want, static_cast<size_t>(expected.width)) == 0)
                continue;
        }
        for (int x = 0; x < expected.width; ++x) {
            bool want = expected.Dot(x, y);
            bool got = page.Dot(left + x, top + y);
            if (want == got) continue;
            if (r.same) {
                r.same = false;
                r.x = left + x;
                r.y = top + y;
                r.expectedInk = want;
                r.actualInk = got;
            }
            ++r.differences;
        }
    }
    if (!r.same) {
        r.message = "dot (" + std::to_string(r.x) + ", " + std::to_string(r.y) + ") is " +
                    InkWord(r.actualInk) + ", expected " + InkWord(r.expectedInk) + "; " +
                    std::to_string(r.differences) + " dot(s) differ in the " +
                    std::to_string(expected.width) + " x " + std::to_string(expected.height) +
                    " region at (" + std::to_string(left) + ", " + std::to_string(top) + ")";
        if (!page.Contains(r.x, r.y)) r.message += " (the dot is outside the page)";
    }
    return r;
}

DotComparison CompareBitmaps(const DotBitmap& actual, const DotBitmap& expected) {
    // CompareRegion visits only the expected area, so without this check extra rows or columns of
    // actual would go unnoticed.
    if (actual.width != expected.width || actual.height != expected.height) {
        DotComparison r;
        r.same = false;
        r.message = "size " + std::to_string(actual.width) + " x " + std::to_string(actual.height) +
                    ", expected " + std::to_string(expected.width) + " x " +
                    std::to_string(expected.height);
        return r;
    }
    return CompareRegion(actual, 0, 0, expected);
}
