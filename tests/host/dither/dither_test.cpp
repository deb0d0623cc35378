/*
 * Checks the ditherer by feeding it grey rows one at a time and reading back packed one-bit rows,
 * in which a clear bit is ink. Uniform and Noise make the grey pages, DitherRows runs a range of
 * rows through one Ditherer, and Ink or Black measures what comes out. Diffusion carries error
 * from row to row, so a test takes a new Ditherer where earlier rows must not matter and keeps one
 * where carrying on or starting again is the point.
 */
#include "host/dither/dither.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using dither::Ditherer;
using dither::Mode;

namespace {

constexpr Mode kModes[] = {Mode::kDiffusion, Mode::kOrdered, Mode::kThreshold};

// The leftmost dot is the byte's top bit, so in a first byte of 0x7F only x = 0 is black. x must
// stay within the row's bytes, since nothing checks it here.
bool Black(const std::vector<uint8_t>& row, int x) { return (row[x / 8] & (0x80 >> (x % 8))) == 0; }

// A grey page as rows, and what one ditherer makes of it fed top to bottom.
using Grey = std::vector<std::vector<uint8_t>>;
using Bits = std::vector<std::vector<uint8_t>>;

// Passes y as the row's number on the page, not within the band. The ditherer comes by reference
// so that its state outlives the call and the next band can go on from it.
Bits DitherRows(Ditherer& d, const Grey& page, int from, int to) {
    Bits out;
    for (int y = from; y < to; ++y) {
        // The new row starts as zeros, which read as black, so a byte left unwritten would count
        // as ink.
        out.emplace_back(dither::BandRowBytes(d.width()));
        d.Row(y, page[y].data(), out.back().data());
    }
    return out;
}

Grey Uniform(int width, int height, uint8_t grey) {
    return Grey(height, std::vector<uint8_t>(width, grey));
}

// The standard fixes mt19937's sequence, so a seed gives the same page on every platform.
Grey Noise(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    Grey page(height, std::vector<uint8_t>(width));
    for (auto& row : page) {
        for (auto& v : row) v = static_cast<uint8_t>(random() & 0xFF);
    }
    return page;
}

// The share of black dots in columns fromX up to but not including toX; a negative toX means the
// full width, which leaves the padding out. Needs at least one row and one column to divide by.
double Ink(const Bits& bits, int width, int fromX = 0, int toX = -1) {
    if (toX < 0) toX = width;
    long black = 0;
    for (const auto& row : bits) {
        for (int x = fromX; x < toX; ++x) black += Black(row, x);
    }
    return static_cast<double>(black) / (static_cast<double>(toX - fromX) * bits.size());
}

TEST(Dither, RampCoverageFollowsTheGreyLevels) {
    constexpr int kSide = 128;
    for (Mode mode : kModes) {
        // Steps of 17 land exactly on 0 and 255 and pass the threshold between 119 and 136.
        for (int g = 0; g <= 255; g += 17) {
            Ditherer d(mode, kSide);
            Bits bits = DitherRows(d, Uniform(kSide, kSide, static_cast<uint8_t>(g)), 0, kSide);
            double ink = Ink(bits, kSide);
            // Threshold makes the page all black or all white, while the others ink by darkness:
            // grey 51 expects 1 - 51/255 = 0.8.
            double expected = mode == Mode::kThreshold ? (g < 128 ? 1.0 : 0.0) : 1.0 - g / 255.0;
            // An 8 by 8 matrix covers a uniform page only in steps of 1/64, about 0.016, so the
            // ordered mode needs some tolerance.
            EXPECT_NEAR(ink, expected, 0.03) << dither::ModeName(mode) << " grey " << g;
        }
    }
}

TEST(Dither, WhiteStaysBlankAndBlackSolidBesideGrey) {
    // Left a third white, a third mid grey, a third black: the grey's error
    // must not spill dots onto the paper nor holes into the black.
    constexpr int kWidth = 96, kHeight = 64;
    Grey page(kHeight, std::vector<uint8_t>(kWidth));
    for (auto& row : page) {
        for (int x = 0; x < kWidth; ++x) row[x] = x < 32 ? 255 : x < 64 ? 90 : 0;
    }
    for (Mode mode : kModes) {
        Ditherer d(mode, kWidth);
        Bits bits = DitherRows(d, page, 0, kHeight);
        EXPECT_EQ(Ink(bits, kWidth, 0, 32), 0.0) << dither::ModeName(mode);
        EXPECT_EQ(Ink(bits, kWidth, 64, 96), 1.0) << dither::ModeName(mode);
        // Grey 90 lies below 128, so even the threshold mode inks this strip.
        EXPECT_GT(Ink(bits, kWidth, 32, 64), 0.0) << dither::ModeName(mode);
        Ditherer blank(mode, kWidth);
        EXPECT_EQ(Ink(DitherRows(blank, Uniform(kWidth, kHeight, 255), 0, kHeight), kWidth), 0.0);
    }
}

TEST(Dither, BandsCutFromOnePageComeOutAsTheWholePage) {
    // Neither size is a round one: 203 dots end inside a byte, and 150 rows make three bands of 48
    // and a last one of 6.
    constexpr int kWidth = 203, kHeight = 150;
    Grey page = Noise(kWidth, kHeight, 7);
    for (Mode mode : kModes) {
        Ditherer whole(mode, kWidth);
        Bits expected = DitherRows(whole, page, 0, kHeight);
        // Bands of 48 rows given one after the other, as NEXTBAND asks for them.
        Ditherer banded(mode, kWidth);
        Bits got;
        for (int top = 0; top < kHeight; top += 48) {
            Bits band = DitherRows(banded, page, top, std::min(top + 48, kHeight));
            got.insert(got.end(), band.begin(), band.end());
        }
        EXPECT_EQ(got, expected) << dither::ModeName(mode);
    }
}

TEST(Dither, DiffusionStartsAfreshOnANewPage) {
    constexpr int kWidth = 64, kHeight = 40;
    Grey first = Noise(kWidth, kHeight, 1), second = Noise(kWidth, kHeight, 2);
    Ditherer fresh(Mode::kDiffusion, kWidth);
    Bits expected = DitherRows(fresh, second, 0, kHeight);
    Ditherer reused(Mode::kDiffusion, kWidth);
    DitherRows(reused, first, 0, kHeight);
    // Only the return to row 0 tells the reused ditherer that another page has begun.
    EXPECT_EQ(DitherRows(reused, second, 0, kHeight), expected);
    // The error does carry from row to row: a page fed from its second row
    // on differs from the same rows fed after the first.
    Ditherer skipping(Mode::kDiffusion, kWidth);
    // Dropping the expected row 0 leaves 39 rows on both sides, so a difference must lie in the
    // dots.
    EXPECT_NE(DitherRows(skipping, second, 1, kHeight), Bits(expected.begin() + 1, expected.end()));
}

TEST(Dither, OrderedDependsOnlyOnThePosition) {
    constexpr int kWidth = 40, kHeight = 24;
    // With one grey everywhere, dots can differ only by position.
    Grey page = Uniform(kWidth, kHeight, 128);
    Ditherer d(Mode::kOrdered, kWidth);
    Bits inOrder = DitherRows(d, page, 0, kHeight);
    // Rows asked for backwards, and on another page, give the same dots.
    for (int y = kHeight - 1; y >= 0; --y) {
        std::vector<uint8_t> row(dither::BandRowBytes(kWidth));
        d.Row(y, page[y].data(), row.data());
        EXPECT_EQ(row, inOrder[y]) << "row " << y;
    }
    // The matrix repeats every 8 dots each way.
    for (int y = 0; y + 8 < kHeight; ++y) {
        for (int x = 0; x + 8 < kWidth; ++x) {
            EXPECT_EQ(Black(inOrder[y], x), Black(inOrder[y + 8], x));
            EXPECT_EQ(Black(inOrder[y], x), Black(inOrder[y], x + 8));
        }
    }
}

TEST(Dither, RowsArePaddedToWordsWithWhite) {
    for (int width : {1, 7, 8, 15, 16, 17, 33}) {
        size_t bytes = dither::BandRowBytes(width);
        EXPECT_EQ(bytes % 2, 0u);
        EXPECT_GE(bytes * 8, static_cast<size_t>(width));
        // Together with the two checks above, this allows only the smallest even byte count: width
        // 17 must give 4 bytes, width 16 just 2.
        EXPECT_LT(bytes * 8, static_cast<size_t>(width) + 16);
        for (Mode mode : kModes) {
            Ditherer d(mode, width);
            // Black input makes any white dot padding, and the extra byte stands guard behind the
            // row.
            std::vector<uint8_t> grey(width, 0), row(bytes + 1, 0xAB);
            d.Row(0, grey.data(), row.data());
            for (int x = 0; x < static_cast<int>(bytes * 8); ++x) {
                EXPECT_EQ(Black(row, x), x < width) << "width " << width << " dot " << x;
            }
            EXPECT_EQ(row[bytes], 0xAB) << "wrote past the row";
        }
    }
}

TEST(Dither, MonoRowsPassDotForDot) {
    const uint8_t bits[] = {0x5A, 0x0F, 0x00};  // 0x00's dots past the width are ignored
    for (int width : {8, 12, 16, 20}) {
        std::vector<uint8_t> out(dither::BandRowBytes(width) + 1, 0xAB);
        dither::CopyMonoRow(bits, width, out.data());
        for (int x = 0; x < static_cast<int>(dither::BandRowBytes(width) * 8); ++x) {
            // Testing the width first also keeps the read inside bits: at width 20 the output has
            // 32 dots, but the source only 24.
            bool black = x < width && (bits[x / 8] & (0x80 >> (x % 8))) == 0;
            EXPECT_EQ(Black(out, x), black) << "width " << width << " dot " << x;
        }
        EXPECT_EQ(out[dither::BandRowBytes(width)], 0xAB);
    }
}

TEST(Dither, ModeNames) {
    for (Mode mode : kModes) {
        Mode parsed{};
        // The result is asserted first because the zero value in parsed may itself equal a mode.
        ASSERT_TRUE(dither::ParseMode(dither::ModeName(mode), &parsed));
        EXPECT_EQ(parsed, mode);
    }
    Mode parsed{};
    // Names must match in case, and an empty one is refused.
    EXPECT_FALSE(dither::ParseMode("Diffusion", &parsed));
    EXPECT_FALSE(dither::ParseMode("", &parsed));
}

}  // namespace
