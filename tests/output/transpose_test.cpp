// The fast transposition routines against the plain reference, at every
// instruction-set level the machine runs: results and every output byte,
// over random and edge bands. Buffers are exactly as large as the band, so
// the sanitizer sees any read or write past them; the output starts out as
// a sentinel pattern so that bytes the routines must not touch show.
#include "output/transpose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "output/transpose_level.h"
#include "tests/output/transpose_reference.h"

namespace {

using Bytes = std::vector<BYTE>;

// Differs from byte to byte and has bits both set and clear.
Bytes Sentinel(size_t n) {
    Bytes s(n);
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<BYTE>(0x5A ^ (i * 37) ^ (i >> 8));
    return s;
}

std::string LevelName(const testing::TestParamInfo<TransposeLevel>& info) {
    switch (info.param) {
        case TransposeLevel::Portable: return "Portable";
        case TransposeLevel::Sse2: return "Sse2";
        case TransposeLevel::Ssse3: return "Ssse3";
        case TransposeLevel::Avx2: return "Avx2";
        case TransposeLevel::Avx512: return "Avx512";
    }
    return "Unknown";
}

// A portrait band: rows rows of width bytes, all white.
struct Portrait {
    Portrait(unsigned rows_, unsigned width_)
        : rows(rows_), width(width_), bits(rows_ * width_, 0xFF) {}
    void Dot(unsigned r, unsigned x) {
        bits[r * width + x / 8] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
    }
    unsigned columnBytes() const { return rows / 8; }
    unsigned rows, width;
    Bytes bits;
};

// A landscape band: rows of rowBytes bytes, all white.
struct Landscape {
    Landscape(unsigned rowBytes_, unsigned rows_)
        : rowBytes(rowBytes_), rows(rows_), bits(rows_ * rowBytes_, 0xFF) {}
    void Dot(unsigned r, unsigned d) {
        bits[r * rowBytes + d / 8] &= static_cast<BYTE>(~(0x80 >> (d % 8)));
    }
    unsigned dotBytes() const { return rowBytes == 6 ? 6 : 3; }
    unsigned rowBytes, rows;
    Bytes bits;
};

struct Outcome {
    DWORD result;
    Bytes out;
};

Outcome RunPortrait(const Portrait& band, Bytes out) {
    DWORD result =
        band.rows == 48
            ? TransposeBand360(band.bits.data(), out.data(), static_cast<uint16_t>(band.width))
            : TransposeBand180(band.bits.data(), out.data(), static_cast<uint16_t>(band.width));
    return {result, std::move(out)};
}

Outcome RefPortrait(const Portrait& band, Bytes out) {
    DWORD result = RefTransposeBand(band.bits.data(), out.data(), static_cast<uint16_t>(band.width),
                                    band.rows);
    return {result, std::move(out)};
}

Outcome RunLandscape(const Landscape& band, Bytes out) {
    const auto rows = static_cast<uint16_t>(band.rows);
    const auto size = static_cast<uint16_t>(band.bits.size());
    DWORD result = band.rowBytes == 6 ? PackColumns360(band.bits.data(), out.data(), rows, size)
                                      : PackColumns180(band.bits.data(), out.data(), rows, size);
    return {result, std::move(out)};
}

Outcome RefLandscape(const Landscape& band, Bytes out) {
    DWORD result =
        RefPackColumns(band.bits.data(), out.data(), static_cast<uint16_t>(band.rows),
                       static_cast<uint16_t>(band.bits.size()), band.rowBytes, band.dotBytes());
    return {result, std::move(out)};
}

std::string Describe(DWORD result) {
    return "first " + std::to_string(TransposeFirst(result)) + " count " +
           std::to_string(TransposeCount(result));
}

// The first differing byte, or -1.
long FirstDifference(const Bytes& a, const Bytes& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

class TransposeTest : public testing::TestWithParam<TransposeLevel> {
protected:
    void SetUp() override {
        if (GetParam() > TransposeBestLevel())
            GTEST_SKIP() << "this machine lacks the instructions";
        saved_ = SetTransposeLevel(GetParam());
        ASSERT_EQ(TransposeCurrentLevel(), GetParam());
    }
    void TearDown() override { SetTransposeLevel(saved_); }

    // The fast routine against the reference (which ORs into zeros for the
    // columns output) over the sentinel: every byte of the columns output is
    // stored whatever was there, and the bytes past them stay as they were.
    void CheckPortrait(const Portrait& band, const std::string& what) {
        SCOPED_TRACE(what + ": rows " + std::to_string(band.rows) + " width " +
                     std::to_string(band.width));
        const Bytes sentinel = Sentinel(band.bits.size());
        Outcome got = RunPortrait(band, sentinel);
        Outcome want = RefPortrait(band, sentinel);
        ASSERT_EQ(Describe(got.result), Describe(want.result));
        Bytes zeroed = sentinel;
        size_t written = size_t{8} * TransposeCount(want.result) * band.columnBytes();
        std::fill(zeroed.begin(), zeroed.begin() + static_cast<long>(written), 0);
        want = RefPortrait(band, zeroed);
        ASSERT_EQ(FirstDifference(got.out, want.out), -1);
    }

    void CheckLandscape(const Landscape& band, const std::string& what) {
        SCOPED_TRACE(what + ": row bytes " + std::to_string(band.rowBytes) + " rows " +
                     std::to_string(band.rows));
        const Bytes sentinel = Sentinel(band.bits.size());
        Outcome want = RefLandscape(band, sentinel);
        Outcome got = RunLandscape(band, sentinel);
        ASSERT_EQ(Describe(got.result), Describe(want.result));
        ASSERT_EQ(FirstDifference(got.out, want.out), -1);
    }

private:
    TransposeLevel saved_ = TransposeLevel::Avx512;
};

INSTANTIATE_TEST_SUITE_P(Levels, TransposeTest,
                         testing::Values(TransposeLevel::Portable, TransposeLevel::Sse2,
                                         TransposeLevel::Ssse3, TransposeLevel::Avx2,
                                         TransposeLevel::Avx512),
                         LevelName);

TEST_P(TransposeTest, WorkedExamples) {
    // Portrait, 360 dpi, two bytes a row: dot column 9 black in rows 0 and 47.
    Portrait portrait(48, 2);
    portrait.Dot(0, 9);
    portrait.Dot(47, 9);
    Bytes expected(48 * 2, 0);
    expected[6] = 0x80;
    expected[11] = 0x01;
    for (const Outcome& o :
         {RunPortrait(portrait, Bytes(96, 0)), RefPortrait(portrait, Bytes(96, 0))}) {
        EXPECT_EQ(TransposeFirst(o.result), 1);
        EXPECT_EQ(TransposeCount(o.result), 1);
        EXPECT_EQ(o.out, expected);
    }

    // Landscape, 360 dpi, three rows.
    Landscape landscape(6, 3);
    landscape.Dot(1, 0);
    landscape.Dot(1, 47);
    landscape.Dot(2, 19);
    ASSERT_EQ(landscape.bits, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFE, 0xFF, 0xFF, 0xEF, 0xFF, 0xFF, 0xFF}));
    const Bytes columns{0x80, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00};
    for (const Outcome& o :
         {RunLandscape(landscape, Bytes(18, 0xEE)), RefLandscape(landscape, Bytes(18, 0xEE))}) {
        EXPECT_EQ(TransposeFirst(o.result), 1);
        EXPECT_EQ(TransposeCount(o.result), 2);
        EXPECT_EQ(Bytes(o.out.begin(), o.out.begin() + 12), columns);
        EXPECT_EQ(Bytes(o.out.begin() + 12, o.out.end()), Bytes(6, 0xEE));
    }
}

TEST_P(TransposeTest, BlankBandsWriteNothing) {
    for (unsigned rows : {48u, 24u}) {
        for (unsigned width : {0u, 2u, 16u, 18u, 352u}) {
            Portrait band(rows, width);
            const Bytes sentinel = Sentinel(band.bits.size());
            Outcome o = RunPortrait(band, sentinel);
            EXPECT_EQ(TransposeCount(o.result), 0) << rows << " rows, width " << width;
            EXPECT_EQ(TransposeFirst(o.result), width) << "the row length is left as the index";
            EXPECT_EQ(o.out, sentinel);
        }
    }
    for (unsigned rowBytes : {6u, 4u}) {
        for (unsigned rows : {1u, 7u, 8u, 17u, 2880u}) {
            Landscape band(rowBytes, rows);
            // At 180 dpi the fourth byte of a row is never looked at.
            if (rowBytes == 4)
                for (unsigned r = 0; r < rows; ++r)
                    band.bits[r * 4 + 3] = static_cast<BYTE>(r * 13);
            const Bytes sentinel = Sentinel(band.bits.size());
            Outcome o = RunLandscape(band, sentinel);
            EXPECT_EQ(o.result, 0u) << rowBytes << "-byte rows, " << rows;
            EXPECT_EQ(o.out, sentinel);
        }
    }
}

// Every single dot lands in one bit of one output byte: corners, byte and
// row-group boundaries, the padding bits of the last byte column.
TEST_P(TransposeTest, SingleDotsPortrait) {
    for (unsigned rows : {48u, 24u}) {
        for (unsigned width : {2u, 16u, 18u, 34u, 352u}) {
            std::vector<unsigned> xs{
                0, 7, 8, 15, 16, 127, 128, 8 * width - 9, 8 * width - 8, 8 * width - 1};
            for (unsigned r : {0u, 7u, 8u, 15u, 16u, 23u, 24u, 31u, 32u, 39u, 47u}) {
                if (r >= rows) continue;
                for (unsigned x : xs) {
                    if (x >= 8 * width) continue;
                    Portrait band(rows, width);
                    band.Dot(r, x);
                    Outcome o = RunPortrait(band, Bytes(band.bits.size(), 0));
                    Bytes expected(band.bits.size(), 0);
                    expected[(x % 8) * band.columnBytes() + r / 8] =
                        static_cast<BYTE>(0x80 >> (r % 8));
                    ASSERT_EQ(TransposeFirst(o.result), x / 8) << "row " << r << " dot " << x;
                    ASSERT_EQ(TransposeCount(o.result), 1) << "row " << r << " dot " << x;
                    ASSERT_EQ(FirstDifference(o.out, expected), -1) << "row " << r << " dot " << x;
                    CheckPortrait(band, "single dot");
                }
            }
        }
    }
}

TEST_P(TransposeTest, EdgeBandsPortrait) {
    for (unsigned rows : {48u, 24u}) {
        for (unsigned width : {2u, 14u, 16u, 18u, 32u, 34u, 352u}) {
            Portrait black(rows, width);
            std::fill(black.bits.begin(), black.bits.end(), 0x00);
            Outcome o = RunPortrait(black, Bytes(black.bits.size(), 0));
            EXPECT_EQ(o.result, width);
            EXPECT_EQ(o.out, Bytes(black.bits.size(), 0xFF));
            CheckPortrait(black, "all black");

            // Ink in the first and the last byte columns only: the blank
            // columns between them are output as zeros.
            Portrait ends(rows, width);
            ends.Dot(rows - 1, 0);
            ends.Dot(0, 8 * width - 1);
            o = RunPortrait(ends, Bytes(ends.bits.size(), 0));
            EXPECT_EQ(o.result, width);
            Bytes expected(ends.bits.size(), 0);
            expected[rows / 8 - 1] = 0x01;
            expected[(8 * width - 1) * (rows / 8)] = 0x80;
            EXPECT_EQ(FirstDifference(o.out, expected), -1) << "width " << width;
            CheckPortrait(ends, "first and last columns");

            // Ink only in the last byte column, all of it.
            Portrait lastColumn(rows, width);
            for (unsigned r = 0; r < rows; ++r) lastColumn.bits[r * width + width - 1] = 0x00;
            o = RunPortrait(lastColumn, Bytes(lastColumn.bits.size(), 0));
            EXPECT_EQ(TransposeFirst(o.result), width - 1);
            EXPECT_EQ(TransposeCount(o.result), 1);
            CheckPortrait(lastColumn, "last column");

            // Whole row groups black, the others white: blocks skipped.
            for (unsigned group = 0; group < rows / 8; ++group) {
                Portrait stripe(rows, width);
                for (unsigned r = 8 * group; r < 8 * group + 8; ++r)
                    for (unsigned c = width / 2; c < width; ++c) stripe.bits[r * width + c] = 0x00;
                CheckPortrait(stripe, "row group " + std::to_string(group));
            }
        }
    }
    // At 180 dpi row 23 is the low bit of the third byte.
    Portrait bottom(24, 4);
    bottom.Dot(23, 17);
    Outcome o = RunPortrait(bottom, Bytes(96, 0));
    EXPECT_EQ(TransposeFirst(o.result), 2);
    EXPECT_EQ(TransposeCount(o.result), 1);
    EXPECT_EQ(o.out[1 * 3 + 2], 0x01);
}

// The columns output overwrite whatever the output held (here the dots of
// an earlier, wider band: all ones) and nothing past them changes: inked
// stretches at the first and the last byte of rows that are no multiple
// of the vectors' widths, a stretch of one column and of one block's end.
TEST_P(TransposeTest, ColumnsOverwriteStaleOutput) {
    std::mt19937 rng(7);
    for (unsigned rows : {48u, 24u}) {
        for (unsigned width : {2u, 18u, 62u, 66u, 130u, 176u, 178u}) {
            const std::pair<unsigned, unsigned> stretches[] = {
                {0, width - 1}, {0, 0}, {width - 1, width - 1}, {1, width - 2}, {15, 16}};
            for (auto [from, to] : stretches) {
                if (to >= width || from > to) continue;
                Portrait band(rows, width);
                for (unsigned r = 0; r < rows; ++r)
                    for (unsigned c = from; c <= to; ++c)
                        band.bits[r * width + c] = static_cast<BYTE>(rng() | rng());
                band.Dot(rows - 1, 8 * from);
                band.Dot(0, 8 * to + 7);
                const Bytes stale(band.bits.size(), 0xFF);
                Outcome got = RunPortrait(band, stale);
                ASSERT_EQ(TransposeFirst(got.result), from) << rows << " rows, width " << width;
                ASSERT_EQ(TransposeCount(got.result), to - from + 1);
                Bytes want = stale;
                const size_t written = size_t{8} * (to - from + 1) * band.columnBytes();
                std::fill(want.begin(), want.begin() + static_cast<long>(written), 0);
                want = RefPortrait(band, want).out;
                ASSERT_EQ(FirstDifference(got.out, want), -1)
                    << rows << " rows, width " << width << ", columns " << from << " to " << to;
            }
        }
    }
}

// A run of the stretch's byte columns (rows) transposed on its own is the
// same bytes as that run of the whole band's output, stored over stale
// output from the run's first column on, nothing written past it: runs at
// block edges, ending at the row's last byte (where a block would run past
// the row) and of one column, over rows of odd widths.
TEST_P(TransposeTest, RunsMatchTheWholeBand) {
    std::mt19937 rng(11);
    for (unsigned rows : {48u, 24u}) {
        for (unsigned width : {2u, 17u, 18u, 33u, 66u, 177u}) {
            Portrait band(rows, width);
            for (BYTE& b : band.bits) b = static_cast<BYTE>(rng() | rng());
            const unsigned unit = 8 * band.columnBytes();
            const Outcome whole = RunPortrait(band, Bytes(band.bits.size(), 0));
            ASSERT_EQ(whole.result, width);
            const std::pair<unsigned, unsigned> runs[] = {
                {0, width},     {0, 1},  {width - 1, 1},
                {1, width - 1}, {15, 2}, {16, 16},
                {3, 16},        {3, 14}, {width / 2, width - width / 2},
                {width - 3, 3}};
            for (auto [first, count] : runs) {
                if (first >= width || count > width - first || count == 0) continue;
                SCOPED_TRACE(std::to_string(rows) + " rows, width " + std::to_string(width) +
                             ", columns " + std::to_string(first) + " + " + std::to_string(count));
                const Bytes stale = Sentinel(size_t{count} * unit + 64);
                Bytes got = stale;
                const auto w = static_cast<uint16_t>(width);
                const auto f = static_cast<uint16_t>(first), n = static_cast<uint16_t>(count);
                if (rows == 48) {
                    ASSERT_EQ(FindColumns360(band.bits.data(), w), whole.result);
                    TransposeColumns360(band.bits.data(), got.data(), w, f, n);
                } else {
                    ASSERT_EQ(FindColumns180(band.bits.data(), w), whole.result);
                    TransposeColumns180(band.bits.data(), got.data(), w, f, n);
                }
                Bytes want = stale;
                std::copy_n(whole.out.begin() + long{first} * unit, size_t{count} * unit,
                            want.begin());
                ASSERT_EQ(FirstDifference(got, want), -1);
            }
        }
    }
    for (unsigned rowBytes : {6u, 4u}) {
        for (unsigned rows : {1u, 9u, 17u, 341u}) {
            Landscape band(rowBytes, rows);
            for (BYTE& b : band.bits) b = static_cast<BYTE>(rng() | rng());
            band.bits[0] = band.bits.back() = 0;
            const unsigned unit = band.dotBytes();
            const auto size = static_cast<uint16_t>(band.bits.size());
            const Outcome whole = RunLandscape(band, Bytes(band.bits.size(), 0));
            ASSERT_EQ(whole.result, rows);
            const std::pair<unsigned, unsigned> runs[] = {
                {0, rows}, {0, 1}, {rows - 1, 1}, {1, rows - 1}, {7, 10}, {rows / 3, rows / 2}};
            for (auto [first, count] : runs) {
                if (first >= rows || count > rows - first || count == 0) continue;
                SCOPED_TRACE(std::to_string(rowBytes) + "-byte rows, " + std::to_string(rows) +
                             " of them, rows " + std::to_string(first) + " + " +
                             std::to_string(count));
                const Bytes stale = Sentinel(size_t{count} * unit + 64);
                Bytes got = stale;
                const auto f = static_cast<uint16_t>(first), n = static_cast<uint16_t>(count);
                const auto r = static_cast<uint16_t>(rows);
                if (rowBytes == 6) {
                    ASSERT_EQ(FindRows360(band.bits.data(), r, size), whole.result);
                    PackRows360(band.bits.data(), got.data(), f, n, size);
                } else {
                    ASSERT_EQ(FindRows180(band.bits.data(), r, size), whole.result);
                    PackRows180(band.bits.data(), got.data(), f, n, size);
                }
                Bytes want = stale;
                std::copy_n(whole.out.begin() + long{first} * unit, size_t{count} * unit,
                            want.begin());
                ASSERT_EQ(FirstDifference(got, want), -1);
            }
        }
    }
}

// White 8-row groups and white byte columns inside the inked stretch are
// output as zeros: a single dot in an otherwise white group, dots on both sides of
// a group boundary, every other tile inked, at the columns where blocks,
// runs of blocks and the unaligned end of a row meet.
TEST_P(TransposeTest, WhiteGroupsPortrait) {
    for (unsigned rows : {48u, 24u}) {
        for (unsigned width : {18u, 20u, 34u, 172u, 352u}) {
            std::vector<unsigned> columns{0,          3,          4,         7,        8,
                                          15,         16,         31,        32,       width - 17,
                                          width - 16, width - 13, width - 2, width - 1};
            for (unsigned c : columns) {
                if (c >= width) continue;
                for (unsigned group = 0; group < rows / 8; ++group) {
                    for (unsigned r : {8 * group, 8 * group + 7}) {
                        // A dot in column 0 of another group starts the stretch,
                        // so that column c lies anywhere in its block.
                        Portrait one(rows, width);
                        one.Dot(r, 8 * c + (r % 8));
                        one.Dot((r + 8) % rows, 0);
                        CheckPortrait(one, "dot in row " + std::to_string(r) + " column " +
                                               std::to_string(c));
                    }
                    if (group == 0) continue;
                    // Both sides of the boundary above the group, and a second
                    // column far off so that the stretch spans blocks.
                    Portrait edge(rows, width);
                    edge.Dot(8 * group - 1, 8 * c);
                    edge.Dot(8 * group, 8 * c + 7);
                    edge.Dot(rows - 1 - 8 * group, 8 * ((c + width / 2) % width) + 3);
                    CheckPortrait(edge, "boundary above group " + std::to_string(group) +
                                            " column " + std::to_string(c));
                }
            }
            // Tiles of 8 rows by one byte column, inked in a checkerboard,
            // and the same shifted by one column.
            for (unsigned shift : {0u, 1u}) {
                Portrait board(rows, width);
                for (unsigned r = 0; r < rows; ++r)
                    for (unsigned c = 0; c < width; ++c)
                        if ((r / 8 + c + shift) % 2 == 0)
                            board.bits[r * width + c] = static_cast<BYTE>(0x5A ^ r ^ c);
                CheckPortrait(board, "checkerboard " + std::to_string(shift));
            }
        }
    }
}

TEST_P(TransposeTest, EdgeBandsLandscape) {
    for (unsigned rowBytes : {6u, 4u}) {
        const unsigned dots = rowBytes == 6 ? 48 : 24;
        for (unsigned rows : {1u, 2u, 8u, 9u, 16u, 17u, 33u, 100u}) {
            Landscape black(rowBytes, rows);
            std::fill(black.bits.begin(), black.bits.end(), 0x00);
            Outcome o = RunLandscape(black, Sentinel(black.bits.size()));
            EXPECT_EQ(o.result, rows);
            for (unsigned i = 0; i < rows * black.dotBytes(); ++i) ASSERT_EQ(o.out[i], 0xFF) << i;
            CheckLandscape(black, "all black");

            // A single inked row, anywhere: that row with a count of 1.
            for (unsigned r : {0u, rows / 2, rows - 1}) {
                for (unsigned d : {0u, 7u, 8u, dots - 1}) {
                    Landscape one(rowBytes, rows);
                    one.Dot(r, d);
                    o = RunLandscape(one, Sentinel(one.bits.size()));
                    ASSERT_EQ(TransposeFirst(o.result), r);
                    ASSERT_EQ(TransposeCount(o.result), 1);
                    // The row's last dot is the column's top dot.
                    const unsigned e = dots - 1 - d;
                    for (unsigned k = 0; k < one.dotBytes(); ++k)
                        ASSERT_EQ(o.out[k], k == e / 8 ? 0x80 >> (e % 8) : 0)
                            << "row " << r << " dot " << d;
                    CheckLandscape(one, "single row");
                }
            }

            // Ink in the first and the last rows: the blank rows between
            // them are written out as zeros over whatever was there.
            Landscape ends(rowBytes, rows);
            ends.Dot(0, 5);
            ends.Dot(rows - 1, dots - 2);
            CheckLandscape(ends, "first and last rows");
        }
    }
    // At 180 dpi the fourth byte never counts as ink nor reaches the output.
    Landscape garbage(4, 40);
    for (unsigned r = 0; r < 40; ++r) garbage.bits[r * 4 + 3] = static_cast<BYTE>(r * 29 + 1);
    garbage.Dot(20, 3);
    Outcome o = RunLandscape(garbage, Sentinel(garbage.bits.size()));
    EXPECT_EQ(TransposeFirst(o.result), 20);
    EXPECT_EQ(TransposeCount(o.result), 1);
    EXPECT_EQ(o.out[2], 0x01 << 3);
    CheckLandscape(garbage, "garbage in the fourth byte");
}

// A byte size that does not match the row count: the bitmap ends at
// whichever is smaller, and nothing past it is read.
TEST_P(TransposeTest, LandscapeByteSizeBoundsTheRows) {
    Landscape band(6, 20);
    band.Dot(15, 0);
    band.Dot(16, 0);
    band.Dot(19, 0);
    Bytes out(band.bits.size(), 0);
    DWORD result =
        PackColumns360(band.bits.data(), out.data(), 40, static_cast<uint16_t>(band.bits.size()));
    EXPECT_EQ(TransposeFirst(result), 15);
    EXPECT_EQ(TransposeCount(result), 5);
    result = PackColumns360(band.bits.data(), out.data(), 20, 17 * 6);
    EXPECT_EQ(TransposeFirst(result), 15);
    EXPECT_EQ(TransposeCount(result), 2);
    EXPECT_EQ(PackColumns360(band.bits.data(), out.data(), 20, 5), 0u);
}

// Ink of a density chosen per band, confined to a random stretch so the
// blank ends vary; some bands carry short runs of ink like text.
void Scribble(std::mt19937& rng, Bytes& bits, unsigned rowBytes, unsigned rows, unsigned dots) {
    const double densities[] = {0.5, 0.2, 0.02, 0.002, 0.0002};
    const double density = densities[rng() % 5];
    unsigned lo = static_cast<unsigned>(rng() % dots), hi = static_cast<unsigned>(rng() % dots);
    if (lo > hi) std::swap(lo, hi);
    if (rng() % 3 == 0) lo = 0, hi = dots - 1;
    const bool runs = rng() % 4 == 0;
    // The gaps between inked dots of the stretch, read row after row.
    std::geometric_distribution<unsigned> gap(density);
    const unsigned span = hi - lo + 1;
    for (size_t at = gap(rng); at < size_t{rows} * span; at += 1 + gap(rng)) {
        const unsigned r = static_cast<unsigned>(at / span),
                       x = lo + static_cast<unsigned>(at % span);
        const unsigned length = runs ? 1 + static_cast<unsigned>(rng() % 12) : 1;
        for (unsigned i = 0; i < length && x + i <= hi; ++i)
            bits[r * rowBytes + (x + i) / 8] &= static_cast<BYTE>(~(0x80 >> ((x + i) % 8)));
    }
}

TEST_P(TransposeTest, RandomBandsPortrait) {
    for (unsigned seed = 0; seed < 400; ++seed) {
        std::mt19937 rng(seed);
        const unsigned rows = seed % 2 ? 24 : 48;
        const unsigned width = 2 * (1 + static_cast<unsigned>(rng() % 176));
        Portrait band(rows, width);
        Scribble(rng, band.bits, width, rows, 8 * width);
        CheckPortrait(band, "seed " + std::to_string(seed));
    }
}

TEST_P(TransposeTest, RandomBandsLandscape) {
    for (unsigned seed = 0; seed < 400; ++seed) {
        std::mt19937 rng(seed);
        const unsigned rowBytes = seed % 2 ? 4 : 6;
        const unsigned rows = 1 + static_cast<unsigned>(rng() % (seed < 200 ? 64 : 3000));
        Landscape band(rowBytes, rows);
        Scribble(rng, band.bits, rowBytes, rows, rowBytes == 6 ? 48 : 24);
        if (rowBytes == 4)
            for (unsigned r = 0; r < rows; ++r) band.bits[r * 4 + 3] = static_cast<BYTE>(rng());
        // Blank stretches of rows at both ends and inside.
        const unsigned blankTop = static_cast<unsigned>(rng() % (rows + 1));
        const unsigned blankBottom = static_cast<unsigned>(rng() % (rows + 1));
        for (unsigned r = 0; r < rows; ++r)
            if (r < blankTop / 2 || r >= rows - blankBottom / 2 || rng() % 5 == 0)
                std::fill_n(band.bits.begin() + r * rowBytes, rowBytes == 6 ? 6 : 3, 0xFF);
        CheckLandscape(band, "seed " + std::to_string(seed));
    }
}

}  // namespace
