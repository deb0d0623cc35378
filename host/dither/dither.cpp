#include "host/dither/dither.h"

#include <algorithm>
#include <cstring>

namespace dither {

namespace {

// The 8x8 dispersed-dot (Bayer) matrix: each level adds the dot farthest
// from those before it, so every grey is an even texture.
constexpr uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// Clears the bits of the black dots; out starts all white.
inline void SetBlack(uint8_t* out, int x) {
    out[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
}

// A row of pure black and pure white dots into out (all white already),
// black where the grey is 0, looked at eight at a time where they are all
// white or all black. False, with out partly written, at the first dot
// that is neither.
bool PackPure(const uint8_t* grey, int width, uint8_t* out) {
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        uint64_t word;
        std::memcpy(&word, grey + x, 8);
        if (word == ~uint64_t{0}) continue;
        if (word == 0) {
            out[x >> 3] = 0;
            continue;
        }
        for (int i = x; i < x + 8; ++i) {
            if (grey[i] == 0)
                SetBlack(out, i);
            else if (grey[i] != 255)
                return false;
        }
    }
    for (; x < width; ++x) {
        if (grey[x] == 0)
            SetBlack(out, x);
        else if (grey[x] != 255)
            return false;
    }
    return true;
}

}  // namespace

bool ParseMode(std::string_view name, Mode* mode) {
    if (name == "diffusion") {
        *mode = Mode::kDiffusion;
    } else if (name == "ordered") {
        *mode = Mode::kOrdered;
    } else if (name == "threshold") {
        *mode = Mode::kThreshold;
    } else {
        return false;
    }
    return true;
}

const char* ModeName(Mode mode) {
    switch (mode) {
        case Mode::kDiffusion: return "diffusion";
        case Mode::kOrdered: return "ordered";
        case Mode::kThreshold: return "threshold";
    }
    return "?";
}

Ditherer::Ditherer(Mode mode, int width) : mode_(mode), width_(std::max(width, 0)) {
    if (mode_ == Mode::kDiffusion) {
        below_.assign(static_cast<size_t>(width_) + 2, 0);
        next_.assign(static_cast<size_t>(width_) + 2, 0);
    }
}

void Ditherer::Reset() {
    std::fill(below_.begin(), below_.end(), 0);
    lastY_ = -2;
}

void Ditherer::Row(int y, const uint8_t* grey, uint8_t* out) {
    std::memset(out, 0xFF, BandRowBytes(width_));
    switch (mode_) {
        case Mode::kDiffusion: Diffuse(y, grey, out); break;
        case Mode::kOrdered: {
            const uint8_t* m = kBayer[static_cast<unsigned>(y) & 7];
            // White when the grey passes the cell's level, the levels spread over
            // 1..254 so that 0 is always black and 255 always white.
            for (int x = 0; x < width_; ++x) {
                if (grey[x] * 128 <= (2 * m[x & 7] + 1) * 255) SetBlack(out, x);
            }
            break;
        }
        case Mode::kThreshold:
            for (int x = 0; x < width_; ++x) {
                if (grey[x] < 128) SetBlack(out, x);
            }
            break;
    }
}

// Floyd-Steinberg weights (7 ahead, 3 behind below, 5 below, 1 ahead below),
// left to right on even rows and right to left on odd ones. Pure black and
// pure white take no error and pass none on: they print solid, and a grey
// area's error does not spill dots onto the white paper beside it.
void Ditherer::Diffuse(int y, const uint8_t* grey, uint8_t* out) {
    if (y != lastY_ + 1) std::fill(below_.begin(), below_.end(), 0);
    lastY_ = y;
    // A row of pure dots takes no error and passes none on: the row below
    // starts without error, as it would from the loop below.
    if (PackPure(grey, width_, out)) {
        if (pureBefore_) return;
        std::fill(below_.begin(), below_.end(), 0);
        pureBefore_ = true;
        return;
    }
    pureBefore_ = false;
    std::memset(out, 0xFF, BandRowBytes(width_));
    const int32_t* here = below_.data() + 1;  // error arriving at this row
    int32_t* next = next_.data() + 1;         // error for the row below, every cell written
    const bool forward = (y & 1) == 0;
    const int step = forward ? 1 : -1;
    // The shares of the error are summed as they come, each cell of the row
    // below stored once it has all of them: carry is what the dot before
    // passes ahead, behind and at the cells below x - step and x.
    int32_t carry = 0, behind = 0, at = 0;
    int x = forward ? 0 : width_ - 1;
    for (int n = 0; n < width_; ++n, x += step) {
        const int g = grey[x];
        int32_t ahead = 0;
        if (g == 0 || g == 255) {
            if (g == 0) SetBlack(out, x);
            carry = 0;
        } else {
            // Black or white by the grey and the error, without a branch: a
            // photograph's dots go either way at random.
            const int32_t v = g * 16 + here[x] + carry;
            const int black = v < 128 * 16;
            const int32_t e = black ? v : v - 255 * 16;
            out[x >> 3] &= static_cast<uint8_t>(~(black << (7 - (x & 7))));
            // The error in sixteenths, split by the weights (the divisions by
            // 16 are the units).
            carry = (e * 7) / 16;
            behind += (e * 3) / 16;
            at += (e * 5) / 16;
            ahead = e / 16;
        }
        next[x - step] = behind;
        behind = at;
        at = ahead;
    }
    next[x - step] = behind;
    next[x] = at;
    below_.swap(next_);
}

void CopyMonoRow(const uint8_t* bits, int width, uint8_t* out) {
    size_t rowBytes = BandRowBytes(width);
    size_t whole = static_cast<size_t>(width) / 8;
    std::memcpy(out, bits, whole);
    std::memset(out + whole, 0xFF, rowBytes - whole);
    if (int rest = width & 7) {
        uint8_t keep = static_cast<uint8_t>(0xFF00 >> rest);
        out[whole] = static_cast<uint8_t>((bits[whole] & keep) | ~keep);
    }
}

}  // namespace dither
