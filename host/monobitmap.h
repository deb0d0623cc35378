// A monochrome image in GDI's memory-bitmap form: rows top to bottom, each
// a whole number of 16-bit words, the most significant bit leftmost, a set
// bit white.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

class MonoBitmap {
public:
    MonoBitmap() = default;
    MonoBitmap(int width, int height);  // all white

    int width() const { return width_; }
    int height() const { return height_; }
    int widthBytes() const { return widthBytes_; }
    bool Black(int x, int y) const {
        return (bits_[static_cast<size_t>(y) * widthBytes_ + x / 8] & (0x80 >> (x % 8))) == 0;
    }
    void SetBlack(int x, int y, bool black);
    BYTE* Row(int y) { return bits_.data() + static_cast<size_t>(y) * widthBytes_; }
    const BYTE* Row(int y) const { return bits_.data() + static_cast<size_t>(y) * widthBytes_; }
    // The header GDI's routines take; valid while this bitmap lives.
    BITMAP* Header();

private:
    int width_ = 0, height_ = 0, widthBytes_ = 0;
    std::vector<BYTE> bits_;
    BITMAP header_{};
};

// Reads a PBM image (plain P1 or raw P4). Returns false with a message when
// the file cannot be read or is not a well-formed PBM.
bool ReadPbm(const std::string& path, MonoBitmap* image, std::string* error);
// The same for an image's bytes already read; name is what messages call it.
bool ParsePbm(const std::string& data, const std::string& name, MonoBitmap* image, std::string* error);
