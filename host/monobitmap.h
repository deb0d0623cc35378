// A monochrome image in GDI's memory-bitmap form: rows top to bottom, each
// a whole number of 16-bit words, the most significant bit leftmost, a set
// bit white.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi.h"

class MonoBitmap {
public:
    MonoBitmap() = default;
    MonoBitmap(int width, int height);  // all white
    // The first width dots of height rows that are widthBytes (even) bytes
    // apart from bits on, which the bitmap keeps alive: drawn where they
    // are, not copied. inkRows, when given, tells for each row whether it
    // holds ink (nonzero) or is all white (0) within the width. whiteRow,
    // when given with inkRows, is white for the 16-bit words of a row's
    // dots: the white rows are then not stored in bits, and read as it.
    MonoBitmap(int width, int height, int widthBytes, std::shared_ptr<BYTE> bits,
               std::shared_ptr<const uint8_t> inkRows = nullptr,
               std::shared_ptr<const BYTE> whiteRow = nullptr);
    // A copy has dots of its own.
    MonoBitmap(const MonoBitmap& other);
    MonoBitmap& operator=(const MonoBitmap& other);
    MonoBitmap(MonoBitmap&&) = default;
    MonoBitmap& operator=(MonoBitmap&&) = default;

    int width() const { return width_; }
    int height() const { return height_; }
    int widthBytes() const { return widthBytes_; }
    bool Black(int x, int y) const { return (Row(y)[x / 8] & (0x80 >> (x % 8))) == 0; }
    void SetBlack(int x, int y, bool black);
    // Whether row y is known to be all white; a bitmap whose dots are
    // changed no longer knows.
    bool RowWhite(int y) const { return inkRows_ && inkRows_.get()[y] == 0; }
    // Row y to write: the rows not stored are stored white first.
    BYTE* Row(int y) {
        if (whiteRow_) StoreWhiteRows();
        inkRows_.reset();
        return bits_.get() + static_cast<size_t>(y) * widthBytes_;
    }
    const BYTE* Row(int y) const {
        if (whiteRow_ && inkRows_.get()[y] == 0) return whiteRow_.get();
        return bits_.get() + static_cast<size_t>(y) * widthBytes_;
    }
    // The header GDI's routines take, every row stored; valid while this
    // bitmap lives.
    BITMAP* Header();
    // The same for reading the rows that hold ink alone: the rows known
    // white may not be stored where it points.
    BITMAP* InkRowsHeader();

private:
    // Writes the rows not stored white, into the bits.
    void StoreWhiteRows();

    int width_ = 0, height_ = 0, widthBytes_ = 0;
    std::shared_ptr<BYTE> bits_;
    std::shared_ptr<const uint8_t> inkRows_;
    std::shared_ptr<const BYTE> whiteRow_;
    BITMAP header_{};
};

// Whether bytes [from, to) are all 0xFF: white dots, or white grey.
bool BytesWhite(const BYTE* bytes, size_t from, size_t to);
// Whether dots [from, to) of a row in this form are all white.
bool DotsWhite(const BYTE* row, int from, int to);

// Reads a PBM image (plain P1 or raw P4). Returns false with a message when
// the file cannot be read or is not a well-formed PBM.
bool ReadPbm(const std::string& path, MonoBitmap* image, std::string* error);
// The same for the bytes of a file already read; path names it in messages.
bool ReadPbm(std::string_view bytes, const std::string& path, MonoBitmap* image,
             std::string* error);
