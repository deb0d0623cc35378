// Turns 8-bit grey rows (0 black to 255 white) into rows of the driver's band
// bitmap: the most significant bit leftmost, a set bit white, each row a
// whole number of 16-bit words with its padding white. One object serves one
// stream of rows, fed top to bottom with each row's y on its page, so a
// band handed over in pieces comes out as the whole page would.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace dither {

enum class Mode {
    kDiffusion,  // error diffusion, serpentine; the error carries from row to row
    kOrdered,    // 8x8 dispersed matrix, placed by the dot's position on the page
    kThreshold,  // black below half grey
};

// "diffusion", "ordered" or "threshold"; false for any other name.
bool ParseMode(std::string_view name, Mode* mode);
const char* ModeName(Mode mode);

// Bytes of one band-bitmap row of width dots.
constexpr size_t BandRowBytes(int width) { return static_cast<size_t>((width + 15) / 16) * 2; }

class Ditherer {
public:
    Ditherer(Mode mode, int width);

    // Row y of a page, width grey values, into BandRowBytes(width) bytes of out.
    // Pure black and pure white come out solid in every mode. Diffusion takes
    // the error left by row y - 1 when that was the last row given; any other
    // y (a new page, a jump) starts without error.
    void Row(int y, const uint8_t* grey, uint8_t* out);

    // Forgets the error carried to the next row.
    void Reset();

    Mode mode() const { return mode_; }
    int width() const { return width_; }

private:
    void Diffuse(int y, const uint8_t* grey, uint8_t* out);

    Mode mode_;
    int width_;
    int lastY_ = -2;
    bool pureBefore_ = false;  // the last row was all pure, and left no error
    // Error carried to the row below, in sixteenths of a grey level, with a
    // guard cell at each end.
    std::vector<int32_t> below_;
    std::vector<int32_t> next_;
};

// Copies a 1-bit row (most significant bit leftmost, set bit white) of width
// dots into a band-bitmap row dot for dot, its padding white.
void CopyMonoRow(const uint8_t* bits, int width, uint8_t* out);

}  // namespace dither
