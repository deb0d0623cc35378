// The raster routines on monochrome bitmaps, against a reference that
// evaluates each operation's truth table dot by dot. Every bitmap lives in
// a store with guard bytes before and after its bits and random padding
// bits; the reference leaves those as they are, so comparing whole stores
// also shows anything written outside the bitmap.
#include <array>
#include <random>
#include <vector>

#include "platform/gdi/raster.h"
#include "tests/support/test_support.h"

namespace {

// Checks blits, scanline fills, pixel access, colour scans, object realization and enumeration by
// calling the DM entry points and comparing results with small models written here. Most drawing
// tests follow one path: an Area fixes the layout, a Store is filled with random bytes, a Pattern
// is realized into a BrushBuffer, and a BITMAP header is laid over the store. The store has to be
// copied before the call, because the model draws into that copy while the routine draws into the
// original. Random input comes from the fixture's generator, so adding or removing a draw changes
// the values that follow within the same test.
constexpr int kGuard = 16;
using Store = std::vector<BYTE>;

// Where a bitmap's bits lie in a store.
struct Area {
    // offset and widthBytes count bytes, width and height count dots. widthBytes may exceed what
    // the width needs, which leaves whole unused bytes at the end of a row.
    int offset, width, height, widthBytes;
};

Area MakeArea(int width, int height, int extraBytes = 0) {
    // Rounds the width up to whole bytes: 20 dots give (20 + 7) / 8 = 3 bytes, whose last 4 bits
    // are padding. extraBytes widens the row further, so code that derives the row step from the
    // width instead of bmWidthBytes fails.
    return {kGuard, width, height, (width + 7) / 8 + extraBytes};
}

Store RandomStore(const Area& a, std::mt19937& rng) {
    // a.offset already contains the leading guard, so just the trailing one is added here.
    Store s(static_cast<size_t>(a.offset + a.height * a.widthBytes + kGuard));
    for (BYTE& b : s) b = static_cast<BYTE>(rng());
    return s;
}

// The header points into the store's own buffer and holds no copy. It stays valid as long as the
// store is neither resized nor destroyed, and drawing through it changes the store.
BITMAP Header(Store& s, const Area& a) {
    BITMAP bm{};
    bm.bmWidth = static_cast<int16_t>(a.width);
    bm.bmHeight = static_cast<int16_t>(a.height);
    bm.bmWidthBytes = static_cast<int16_t>(a.widthBytes);
    bm.bmPlanes = 1;
    bm.bmBitsPixel = 1;
    bm.bmBits = s.data() + a.offset;
    return bm;
}

int Dot(const Store& s, const Area& a, int x, int y) {
    // The leftmost dot of a byte is its highest bit: x = 10 lies in byte 1 and is reached by a
    // shift of 7 - 2 = 5.
    return (s[static_cast<size_t>(a.offset + y * a.widthBytes + x / 8)] >> (7 - x % 8)) & 1;
}

void SetDot(Store& s, const Area& a, int x, int y, int v) {
    BYTE& b = s[static_cast<size_t>(a.offset + y * a.widthBytes + x / 8)];
    // The same bit order as in Dot: x = 10 gives 0x80 >> 2 = 0x20. The other seven bits of the
    // byte are kept, which matters for padding bits that share a byte with real dots.
    const BYTE m = static_cast<BYTE>(0x80 >> (x % 8));
    b = static_cast<BYTE>(v ? (b | m) : (b & ~m));
}

// Packed record fields, copied out for the comparison macros that bind
// references.
template <typename T>
T Value(T v) {
    // Returning by value yields an ordinary aligned temporary, to which a reference can be bound.
    return v;
}

// The % operator keeps the sign of its left operand, so -3 % 8 is -3; adding 8 and reducing again
// gives 5. Brush origins and dots left of an origin make such negative values common.
int Mod8(int v) { return ((v % 8) + 8) % 8; }

// A logical 8x8 pattern with the brush origin it is realized at.
struct Pattern {
    // One byte per row, highest bit leftmost, a set bit meaning white.
    BYTE rows[8];
    int ox, oy;
    // Row 0, column 0 of the pattern falls on the dot (ox, oy) and repeats every 8 dots both ways.
    // With ox = 3, the dot x = 1 takes column Mod8(-2) = 6.
    int At(int x, int y) const { return (rows[Mod8(y - oy)] >> (7 - Mod8(x - ox))) & 1; }
};

const void* Origin(int ox, int oy) {
    // The origin travels inside the pointer value itself, x in the low word and y in the high
    // word. Going through uint16_t keeps a negative x from spilling into y: (-1, 2) becomes
    // 0x0002FFFF.
    const uint32_t v =
        uint32_t{static_cast<uint16_t>(ox)} | (uint32_t{static_cast<uint16_t>(oy)} << 16);
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(v));
}

using BrushBuffer = std::array<BYTE, 64>;

BrushBuffer Realize(const LOGBRUSH& lb, int ox = 0, int oy = 0) {
    BrushBuffer out{};
    // A return of 0 means refusal, so a brush that can't be realized is reported here and not
    // later as a puzzling difference in dots.
    EXPECT_NE(DMREALIZEOBJECT(nullptr, OBJ_BRUSH, &lb, out.data(), Origin(ox, oy)), 0u);
    return out;
}

BrushBuffer Realize(const Pattern& p) {
    LOGBRUSH_PATTERN lp{};
    lp.brush.lbStyle = BS_PATTERN;
    // The eight rows go into the same structure as the logical brush, whose address is what gets
    // passed; the realization finds them there through the BS_PATTERN style.
    std::copy(std::begin(p.rows), std::end(p.rows), lp.rows);
    BrushBuffer out{};
    EXPECT_NE(DMREALIZEOBJECT(nullptr, OBJ_BRUSH, &lp, out.data(), Origin(p.ox, p.oy)), 0u);
    return out;
}

Pattern RandomPattern(std::mt19937& rng) {
    Pattern p{};
    for (BYTE& r : p.rows) r = static_cast<BYTE>(rng());
    // Origins run from -20 to 20, beyond one 8-dot period on both sides of zero, so reducing them
    // modulo 8 is tested too.
    p.ox = static_cast<int>(rng() % 41) - 20;
    p.oy = static_cast<int>(rng() % 41) - 20;
    return p;
}

// The operation's index is its truth table: bit 4p + 2s + d holds the result. For SRCCOPY, index
// 0xCC, the inputs p = 0, s = 1, d = 0 select bit 2, which is 1, and s = 0 selects bit 0, which is
// 0.
int Ternary(int index, int p, int s, int d) { return (index >> ((p << 2) | (s << 1) | d)) & 1; }

bool ReadsSource(int index) {
    // The source counts as read if flipping s alone changes the result for some p and d. PATCOPY,
    // 0xF0, has equal bits in each such pair and so doesn't read it.
    for (int p = 0; p < 2; ++p)
        for (int d = 0; d < 2; ++d)
            if (Ternary(index, p, 0, d) != Ternary(index, p, 1, d)) return true;
    return false;
}

// Dot by dot: a dot is drawn when it lies in the destination and, for an
// operation that reads the source, its source dot lies in the source. The
// source is a snapshot taken before the blit.
void ReferenceBlt(Store& d, const Area& da, int dx, int dy, const Store& s, const Area& sa, int sx,
                  int sy, int w, int h, int index, const Pattern& pat) {
    // Decided once per blit, since it controls clipping as well: an operation that ignores the
    // source must not be cut short by the source's edges.
    const bool useS = ReadsSource(index);
    // A zero or negative extent never enters these loops, so the expected result is an untouched
    // destination.
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int x = dx + i, y = dy + j;
            // Skipping a dot leaves i and j running, so the remaining dots keep their pairing with
            // the source even when the left or top part is cut off.
            if (x < 0 || y < 0 || x >= da.width || y >= da.height) continue;
            int sv = 0;
            if (useS) {
                const int u = sx + i, v = sy + j;
                if (u < 0 || v < 0 || u >= sa.width || v >= sa.height) continue;
                sv = Dot(s, sa, u, v);
            }
            // The pattern is looked up by destination coordinates, not by the offset inside the
            // blit, so neighbouring blits continue the same pattern. When the source isn't read,
            // sv stays 0 and has no influence on the result.
            SetDot(d, da, x, y, Ternary(index, pat.At(x, y), sv, Dot(d, da, x, y)));
        }
}

// rop2 counts from 1, so rop2 - 1 is a four-bit truth table indexed by 2p + d. R2_COPYPEN is 13;
// 12 is binary 1100, which yields 1 exactly when p is 1.
int Binary(int rop2, int p, int d) { return ((rop2 - 1) >> ((p << 1) | d)) & 1; }

int Rand(std::mt19937& rng, int lo, int hi) {
    // Both ends are included, and hi must not be below lo: hi = lo - 1 would make the divisor 0.
    return lo + static_cast<int>(rng() % unsigned(hi - lo + 1));
}

class RasterTest : public DriverTest {
protected:
    // The seed is fixed and the test framework builds a new fixture for each test, so a failure
    // repeats on a rerun and doesn't depend on which tests ran before.
    std::mt19937 rng_{20240611};
};

TEST_F(RasterTest, BitBltFollowsTheTruthTableOfEveryRop) {
    for (int index = 0; index < 256; ++index) {
        for (int trial = 0; trial < 8; ++trial) {
            // Widths from 1 to 300 cover bitmaps within a single byte as well as rows with many
            // whole bytes; the destination and source get unrelated sizes and row steps.
            const Area da = MakeArea(Rand(rng_, 1, 300), Rand(rng_, 1, 12), Rand(rng_, 0, 3));
            const Area sa = MakeArea(Rand(rng_, 1, 300), Rand(rng_, 1, 12), Rand(rng_, 0, 3));
            Store dst = RandomStore(da, rng_), src = RandomStore(sa, rng_);
            const Pattern pat = RandomPattern(rng_);
            const BrushBuffer brush = Realize(pat);
            // Positions start up to 24 dots left of the bitmap and reach past its right edge, so a
            // blit may be clipped at either side or miss the bitmap entirely.
            const int dx = Rand(rng_, -24, da.width + 4), dy = Rand(rng_, -6, da.height + 2);
            const int sx = Rand(rng_, -24, sa.width + 4), sy = Rand(rng_, -6, sa.height + 2);
            // Extents may be 0 and may exceed both bitmaps. The call still has to return 1,
            // because an empty or fully clipped blit counts as success.
            const int w = Rand(rng_, 0, 330), h = Rand(rng_, 0, 16);
            Store want = dst;
            ReferenceBlt(want, da, dx, dy, src, sa, sx, sy, w, h, index, pat);
            BITMAP dh = Header(dst, da), sh = Header(src, sa);
            // The low word of the operation code does not matter.
            const DWORD rop = (DWORD(index) << 16) | (rng_() & 0xFFFF);
            SCOPED_TRACE(testing::Message()
                         << "index 0x" << std::hex << index << std::dec << " trial " << trial
                         << " dest " << dx << "," << dy << " src " << sx << "," << sy << " ext "
                         << w << "x" << h);
            // The draw mode is null here, which a blit must accept.
            ASSERT_EQ(DMBITBLT(&dh, int16_t(dx), int16_t(dy), &sh, int16_t(sx), int16_t(sy),
                               int16_t(w), int16_t(h), rop, brush.data(), nullptr),
                      1);
            // Stops at the first mismatch, with the trace above naming the operation and geometry,
            // as later trials would add little but noise.
            ASSERT_EQ(dst, want);
        }
    }
}

TEST_F(RasterTest, BitBltClipsAtEveryEdgeOfDestinationAndSource) {
    // Neither width is a multiple of 8 and both rows carry spare bytes: 37 dots use 5 of 7 bytes,
    // 29 dots use 4 of 5.
    const Area da = MakeArea(37, 9, 2), sa = MakeArea(29, 7, 1);
    struct Case {
        const char* name;
        int dx, dy, sx, sy, w, h;
    };
    // The corner where drawing begins follows from both bitmaps. In "both negative", column i
    // needs -6 + i >= 0 and -3 + i >= 0, so it starts at i = 6; row j needs -2 + j >= 0 and -5 + j
    // >= 0, so it starts at j = 5, which is destination row 3. That holds for operations that read
    // the source; for the others the destination alone decides.
    const Case cases[] = {
        {"inside", 3, 2, 1, 1, 20, 4},
        {"dest left", -5, 1, 2, 0, 12, 3},
        {"dest right", 30, 1, 0, 0, 20, 3},
        {"dest top", 4, -3, 0, 0, 10, 6},
        {"dest bottom", 4, 6, 0, 0, 10, 10},
        {"dest all edges", -8, -4, 0, 0, 60, 20},
        {"source left", 5, 1, -3, 0, 10, 4},
        {"source right", 0, 0, 22, 0, 20, 4},
        {"source top", 5, 3, 0, -2, 10, 4},
        {"source bottom", 5, 0, 0, 5, 10, 8},
        {"both negative", -6, -2, -3, -5, 30, 12},
        {"off the right", 37, 0, 0, 0, 5, 5},
        {"off the left", -50, 0, 0, 0, 20, 5},
        {"off the bottom", 0, 9, 0, 0, 5, 5},
        {"empty width", 2, 2, 0, 0, 0, 3},
        {"negative extent", 10, 2, 5, 1, -4, -3},
        {"one dot", 36, 8, 28, 6, 1, 1},
    };
    // A mix of operations that read the source, the pattern, both or neither. The source cases
    // must clip for SRCCOPY yet leave PATCOPY at its full extent.
    const DWORD rops[] = {SRCCOPY,    NOTSRCCOPY, SRCINVERT, SRCAND,    PATCOPY,  MERGECOPY,
                          0x00B8074A, WHITENESS,  BLACKNESS, DSTINVERT, PATINVERT};
    for (const Case& c : cases) {
        for (DWORD rop : rops) {
            SCOPED_TRACE(testing::Message() << c.name << " rop 0x" << std::hex << rop);
            // Fresh random bits for each operation, so that the result of one can't hide an error
            // in the next.
            Store dst = RandomStore(da, rng_), src = RandomStore(sa, rng_);
            const Pattern pat = RandomPattern(rng_);
            const BrushBuffer brush = Realize(pat);
            Store want = dst;
            ReferenceBlt(want, da, c.dx, c.dy, src, sa, c.sx, c.sy, c.w, c.h, (rop >> 16) & 0xFF,
                         pat);
            BITMAP dh = Header(dst, da), sh = Header(src, sa);
            EXPECT_EQ(DMBITBLT(&dh, int16_t(c.dx), int16_t(c.dy), &sh, int16_t(c.sx), int16_t(c.sy),
                               int16_t(c.w), int16_t(c.h), rop, brush.data(), nullptr),
                      1);
            EXPECT_EQ(dst, want);
        }
    }
}

// The source is read as if before the first write: the same bitmap moved
// by a few dots either way, and a second header over the same bits with a
// different origin and width.
TEST_F(RasterTest, BitBltReadsAnOverlappingSourceBeforeWriting) {
    for (int index = 0; index < 256; ++index) {
        // Without a source read there is no order of reading and writing to get wrong.
        if (!ReadsSource(index)) continue;
        for (int trial = 0; trial < 6; ++trial) {
            const Area da = MakeArea(Rand(rng_, 20, 200), Rand(rng_, 4, 14), Rand(rng_, 0, 2));
            Store dst = RandomStore(da, rng_);
            const Pattern pat = RandomPattern(rng_);
            const BrushBuffer brush = Realize(pat);
            // Even trials keep this plain copy of the destination's area and pass the very same
            // header for both bitmaps.
            Area sa = da;
            if (trial % 2) {  // a view starting some rows and bytes further in
                const int rows = Rand(rng_, 0, 2), bytes = Rand(rng_, 0, 1);
                // The view keeps the row step of the destination and just moves its start: 1 row
                // and 1 byte in a bitmap of 5-byte rows add 6 to the offset. Width and height
                // shrink by the same amounts, 8 dots for a byte, or the view would reach past the
                // rows it shares.
                sa.offset += rows * da.widthBytes + bytes;
                sa.width -= 8 * bytes;
                sa.height -= rows;
            }
            const int sx = Rand(rng_, 0, 6), sy = Rand(rng_, 0, 2);
            // The shift goes up to 10 dots and 3 rows in either direction, so no fixed order of
            // walking through rows or bytes is right for all trials.
            const int dx = sx + Rand(rng_, -10, 10), dy = sy + Rand(rng_, -3, 3);
            const int w = Rand(rng_, 1, da.width), h = Rand(rng_, 1, da.height);
            // The reference draws into want while reading from this second copy. Reading from want
            // itself would pick up dots it has already changed.
            const Store before = dst;
            Store want = dst;
            ReferenceBlt(want, da, dx, dy, before, sa, sx, sy, w, h, index, pat);
            BITMAP dh = Header(dst, da), sh = Header(dst, sa);
            SCOPED_TRACE(testing::Message()
                         << "index 0x" << std::hex << index << std::dec << " trial " << trial);
            // Odd trials pass a different header over the same bits, so comparing header pointers
            // isn't enough to notice the overlap.
            ASSERT_EQ(DMBITBLT(&dh, int16_t(dx), int16_t(dy), trial % 2 ? &sh : &dh, int16_t(sx),
                               int16_t(sy), int16_t(w), int16_t(h), DWORD(index) << 16,
                               brush.data(), nullptr),
                      1);
            ASSERT_EQ(dst, want);
        }
    }
}

// A page-wide blit between bitmaps whose rows start at different bit
// phases, through the whole-byte paths.
TEST_F(RasterTest, BitBltWideRowsAtEveryBitPhase) {
    // 3061 dots take 383 bytes plus one spare, 3070 dots take 384 with none. At these widths
    // nearly all the work lies in whole bytes between the two row ends.
    const Area da = MakeArea(3061, 5, 1), sa = MakeArea(3070, 5, 0);
    const Pattern pat = RandomPattern(rng_);
    const BrushBuffer brush = Realize(pat);
    for (DWORD rop : {SRCCOPY, PATCOPY, WHITENESS, BLACKNESS, SRCPAINT, DSTINVERT}) {
        // The source column stays at 3 while the destination column runs from 0 to 7, giving each
        // possible shift between them modulo 8. From phase 2 on, phase + 3060 exceeds 3061 and the
        // right edge clips as well.
        for (int phase = 0; phase < 8; ++phase) {
            Store dst = RandomStore(da, rng_), src = RandomStore(sa, rng_);
            Store want = dst;
            ReferenceBlt(want, da, phase, 1, src, sa, 3, 0, 3060, 4, (rop >> 16) & 0xFF, pat);
            BITMAP dh = Header(dst, da), sh = Header(src, sa);
            EXPECT_EQ(
                DMBITBLT(&dh, int16_t(phase), 1, &sh, 3, 0, 3060, 4, rop, brush.data(), nullptr),
                1);
            EXPECT_EQ(dst, want) << "rop 0x" << std::hex << rop << " phase " << phase;
        }
    }
}

// Bits in blocks of exactly their size, so that the sanitizer build sees
// any read or write past a bitmap's last byte, at every bit phase between
// source and destination.
TEST_F(RasterTest, BitBltTouchesNothingBeyondTheBitsAtTheirEnds) {
    // Offset 0 means no guard bytes here: 3 rows of 3 bytes and 4 rows of 3 bytes match the store
    // sizes 9 and 12 below. Changing a dimension requires changing those sizes too.
    const Area da{0, 21, 3, 3}, sa{0, 19, 4, 3};
    const Pattern pat = RandomPattern(rng_);
    const BrushBuffer brush = Realize(pat);
    for (DWORD rop : {SRCCOPY, SRCINVERT, DWORD{0x00B8074A}}) {
        for (int phase = 0; phase < 8; ++phase) {
            Store dst(9), src(12);
            for (BYTE& b : dst) b = static_cast<BYTE>(rng_());
            for (BYTE& b : src) b = static_cast<BYTE>(rng_());
            // The source's last rows and columns onto the destination's.
            const int w = 8 + phase, sx = sa.width - w, dx = da.width - w - phase % 3;
            Store want = dst;
            ReferenceBlt(want, da, dx, 1, src, sa, sx, 2, w, 2, (rop >> 16) & 0xFF, pat);
            BITMAP dh = Header(dst, da), sh = Header(src, sa);
            EXPECT_EQ(DMBITBLT(&dh, int16_t(dx), 1, &sh, int16_t(sx), 2, int16_t(w), 2, rop,
                               brush.data(), nullptr),
                      1);
            EXPECT_EQ(dst, want) << "rop 0x" << std::hex << rop << " phase " << phase;
        }
    }
}

TEST_F(RasterTest, RoutinesRefuseWhatIsNotAMonochromeBitmap) {
    const Area a = MakeArea(20, 4, 0);
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*spoil)(BITMAP&);
    };
    // Each case spoils a single field of an otherwise valid header, so a refusal can be traced to
    // that field. Two bytes per row hold 16 dots, fewer than the 20 the width asks for.
    const Case cases[] = {
        {"device", [](BITMAP& b) { b.bmType = 1; }},
        {"two planes", [](BITMAP& b) { b.bmPlanes = 2; }},
        {"four bits a dot", [](BITMAP& b) { b.bmBitsPixel = 4; }},
        {"rows too short", [](BITMAP& b) { b.bmWidthBytes = 2; }},
        {"no bits", [](BITMAP& b) { b.bmBits = nullptr; }},
        {"negative width", [](BITMAP& b) { b.bmWidth = -20; }},
    };
    const LOGBRUSH black{BS_SOLID, RGB(0, 0, 0), 0};
    const BrushBuffer brush = Realize(black);
    DRAWMODE dm{};
    dm.Rop2 = R2_COPYPEN;
    const POINT pts[] = {{0, 1}, {0, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store s = RandomStore(a, rng_), good = RandomStore(a, rng_);
        // Taken before spoiling; the bad header changes while its bits must not.
        const Store before = s;
        BITMAP bad = Header(s, a), ok = Header(good, a);
        c.spoil(bad);
        // Source and brush are good here, and the next call needs neither, so the refusal can only
        // come from the destination.
        EXPECT_EQ(DMBITBLT(&bad, 0, 0, &ok, 0, 0, 20, 4, SRCCOPY, brush.data(), &dm), 0);
        EXPECT_EQ(DMBITBLT(&bad, 0, 0, nullptr, 0, 0, 20, 4, BLACKNESS, nullptr, &dm), 0);
        // Each routine has its own failure value: 0 for blits and output, PIXEL_ERROR for pixels,
        // -1 for scans.
        EXPECT_EQ(DMOUTPUT(&bad, OS_SCANLINES, 2, pts, nullptr, brush.data(), &dm, nullptr), 0);
        EXPECT_EQ(DMPIXEL(&bad, 1, 1, PHYS_BLACK, &dm), PIXEL_ERROR);
        EXPECT_EQ(DMPIXEL(&bad, 1, 1, PHYS_BLACK, nullptr), PIXEL_ERROR);
        EXPECT_EQ(DMSCANLR(&bad, 0, 0, PHYS_BLACK, SCANLR_RIGHT), -1);
        // As a source of an operation that reads one.
        const Store goodBefore = good;
        // Now the destination is the good bitmap. It has to stay unchanged, so the source must be
        // checked before the first write.
        EXPECT_EQ(DMBITBLT(&ok, 0, 0, &bad, 0, 0, 20, 4, SRCCOPY, nullptr, &dm), 0);
        EXPECT_EQ(s, before);
        EXPECT_EQ(good, goodBefore);
    }
    // A null destination is refused in the same way as a spoiled one, even for an operation that
    // needs no source or brush.
    EXPECT_EQ(DMBITBLT(nullptr, 0, 0, nullptr, 0, 0, 5, 5, BLACKNESS, nullptr, nullptr), 0);
    EXPECT_EQ(DMPIXEL(nullptr, 0, 0, 0, nullptr), PIXEL_ERROR);
    EXPECT_EQ(DMSCANLR(nullptr, 0, 0, 0, 0), -1);
}

// An operation refuses a missing source or brush only when it reads it.
TEST_F(RasterTest, BitBltNeedsASourceAndABrushOnlyWhenTheRopReadsThem) {
    const Area a = MakeArea(24, 3, 0);
    const BrushBuffer brush = Realize(LOGBRUSH{BS_SOLID, RGB(0, 0, 0), 0});
    struct Case {
        DWORD rop;
        bool withSource, withBrush;
        int16_t result;
    };
    // MERGECOPY combines pattern and source, so lacking either one refuses it. BLACKNESS,
    // DSTINVERT and WHITENESS read neither and succeed with both missing.
    const Case cases[] = {
        {SRCCOPY, false, true, 0},    {SRCCOPY, true, false, 1},    {PATCOPY, true, false, 0},
        {PATCOPY, false, true, 1},    {MERGECOPY, true, false, 0},  {MERGECOPY, false, true, 0},
        {BLACKNESS, false, false, 1}, {DSTINVERT, false, false, 1}, {WHITENESS, false, false, 1},
    };
    for (const Case& c : cases) {
        Store d = RandomStore(a, rng_), s = RandomStore(a, rng_);
        Store want = d;
        // For a refused call want remains the original destination, so the comparison below also
        // proves that nothing was drawn before the refusal.
        if (c.result == 1) {
            // All rows zero is solid black at any origin, the same dots as the solid black brush
            // realized above.
            Pattern black{};
            ReferenceBlt(want, a, 0, 0, s, a, 0, 0, 24, 3, (c.rop >> 16) & 0xFF, black);
        }
        BITMAP dh = Header(d, a), sh = Header(s, a);
        EXPECT_EQ(DMBITBLT(&dh, 0, 0, c.withSource ? &sh : nullptr, 0, 0, 24, 3, c.rop,
                           c.withBrush ? brush.data() : nullptr, nullptr),
                  c.result)
            << std::hex << c.rop;
        EXPECT_EQ(d, want) << std::hex << c.rop;
    }
}

TEST_F(RasterTest, HollowBrushDrawsNothing) {
    const Area a = MakeArea(40, 6, 1);
    const BrushBuffer hollow = Realize(LOGBRUSH{BS_HOLLOW, RGB(0, 0, 0), 0});
    Store d = RandomStore(a, rng_);
    const Store before = d;
    BITMAP h = Header(d, a);
    // Success is reported although no dot changes. PATINVERT is tried as well as PATCOPY, since a
    // hollow brush has to suppress the drawing itself and not merely supply some pattern.
    EXPECT_EQ(DMBITBLT(&h, 0, 0, nullptr, 0, 0, 40, 6, PATCOPY, hollow.data(), nullptr), 1);
    EXPECT_EQ(DMBITBLT(&h, 0, 0, nullptr, 0, 0, 40, 6, PATINVERT, hollow.data(), nullptr), 1);
    DRAWMODE dm{};
    dm.Rop2 = R2_COPYPEN;
    // Row 2 over its full 40 columns, so one wrongly drawn dot would have a good chance to show
    // against the random bits.
    const POINT pts[] = {{0, 2}, {0, 40}};
    EXPECT_EQ(DMOUTPUT(&h, OS_SCANLINES, 2, pts, nullptr, hollow.data(), &dm, nullptr), 1);
    EXPECT_EQ(d, before);
}

// The 8x8 pattern a brush paints, read back from a PATCOPY with origin 0.
std::array<std::array<int, 8>, 8> Painted(const BrushBuffer& brush) {
    const Area a = MakeArea(8, 8);
    // A local generator leaves the fixture's sequence alone. The random start bits don't affect
    // the result, because PATCOPY ignores the destination.
    std::mt19937 rng(1);
    Store s = RandomStore(a, rng);
    BITMAP h = Header(s, a);
    EXPECT_EQ(DMBITBLT(&h, 0, 0, nullptr, 0, 0, 8, 8, PATCOPY, brush.data(), nullptr), 1);
    std::array<std::array<int, 8>, 8> dots{};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) dots[y][x] = Dot(s, a, x, y);
    return dots;
}

TEST_F(RasterTest, SolidBrushesAndPensAreBlackOrWhiteByLuminance) {
    struct Case {
        DWORD rgb;
        int white;
    };
    // Grey 127 and 128 lie on either side of the threshold. Green alone counts as white while red
    // and blue alone count as black, which a plain average couldn't tell apart: each would give
    // 85. The last entry sets just the top byte, which must not influence the result.
    const Case cases[] = {
        {RGB(0, 0, 0), 0},       {RGB(255, 255, 255), 1}, {RGB(128, 128, 128), 1},
        {RGB(127, 127, 127), 0}, {RGB(255, 0, 0), 0},     {RGB(0, 255, 0), 1},
        {RGB(0, 0, 255), 0},     {RGB(255, 255, 0), 1},   {0xFF000000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.rgb);
        // A solid colour has to come out uniform, without any mixing of black and white dots for
        // greys.
        for (const auto& row : Painted(Realize(LOGBRUSH{BS_SOLID, c.rgb, 0})))
            for (int dot : row) ASSERT_EQ(dot, c.white);
        const LOGPEN lp{PS_SOLID, {1, 0}, c.rgb};
        PPEN pen{};
        EXPECT_EQ(DMREALIZEOBJECT(nullptr, OBJ_PEN, &lp, &pen, nullptr), 1u);
        EXPECT_EQ(Value(pen.ppColor), c.white ? PHYS_WHITE : PHYS_BLACK);
        // A start value that is neither black nor white, so the check below fails if the call
        // leaves the variable unwritten.
        DWORD phys = 0x12345678;
        EXPECT_EQ(DMCOLORINFO(nullptr, c.rgb, &phys), c.white ? RGB(255, 255, 255) : RGB(0, 0, 0));
        EXPECT_EQ(phys, c.white ? PHYS_WHITE : PHYS_BLACK);
    }
    // Back from physical colours to RGB.
    EXPECT_EQ(DMCOLORINFO(nullptr, PHYS_WHITE, nullptr), RGB(255, 255, 255));
    // With no place given for a physical colour, the call converts the other way; a value with all
    // bits set must also come back as white.
    EXPECT_EQ(DMCOLORINFO(nullptr, 0xFFFFFFFF, nullptr), RGB(255, 255, 255));
    EXPECT_EQ(DMCOLORINFO(nullptr, PHYS_BLACK, nullptr), RGB(0, 0, 0));
}

TEST_F(RasterTest, HatchBrushesDrawBlackLinesOnWhite) {
    // Paints through a real blit rather than looking into the realized brush, so these checks
    // don't depend on how the brush stores its rows.
    auto hatch = [](int16_t style, DWORD rgb = RGB(0, 0, 0)) {
        return Painted(Realize(LOGBRUSH{BS_HATCHED, rgb, style}));
    };
    const auto horizontal = hatch(HS_HORIZONTAL), vertical = hatch(HS_VERTICAL);
    const auto fdiag = hatch(HS_FDIAGONAL), bdiag = hatch(HS_BDIAGONAL);
    const auto cross = hatch(HS_CROSS), diagcross = hatch(HS_DIAGCROSS);
    int blackRows = 0, blackCols = 0;
    for (int i = 0; i < 8; ++i) {
        // The indices are swapped for the vertical hatch, so colBlack counts down column i while
        // rowBlack counts along row i. Black is 0, hence the negation.
        int rowBlack = 0, colBlack = 0;
        for (int j = 0; j < 8; ++j) {
            rowBlack += !horizontal[i][j];
            colBlack += !vertical[j][i];
        }
        // A line must span the full 8 dots; together with the counts below this demands exactly
        // one complete line, wherever it lies.
        EXPECT_TRUE(rowBlack == 0 || rowBlack == 8) << "row " << i;
        EXPECT_TRUE(colBlack == 0 || colBlack == 8) << "column " << i;
        blackRows += rowBlack == 8;
        blackCols += colBlack == 8;
    }
    EXPECT_EQ(blackRows, 1);
    EXPECT_EQ(blackCols, 1);
    // A forward diagonal runs down to the right, a backward one up to the
    // right; each has one black dot in every row.
    int fx = -1, bx = -1;
    // Finds where each diagonal crosses row 0. The hatch may start at any column, as the later
    // rows are checked relative to this one.
    for (int x = 0; x < 8; ++x) {
        if (!fdiag[0][x]) fx = x;
        if (!bdiag[0][x]) bx = x;
    }
    // Without a black dot in row 0 the formulas below would have no starting column, so the test
    // ends here.
    ASSERT_GE(fx, 0);
    ASSERT_GE(bx, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The black dot moves one column right per row and wraps: fx = 6 at row 3 gives 9 % 8
            // = 1.
            EXPECT_EQ(fdiag[y][x], x == (fx + y) % 8 ? 0 : 1) << x << "," << y;
            // One column left per row; adding 8 keeps the value from going negative, so bx = 2 at
            // row 5 gives 5. The dots other than this one must be white.
            EXPECT_EQ(bdiag[y][x], x == (bx - y + 8) % 8 ? 0 : 1) << x << "," << y;
            // Black is 0, so & yields black where either line is black. The crossed hatches must
            // therefore lie exactly on their two simple ones.
            EXPECT_EQ(cross[y][x], horizontal[y][x] & vertical[y][x]) << x << "," << y;
            EXPECT_EQ(diagcross[y][x], fdiag[y][x] & bdiag[y][x]) << x << "," << y;
        }
    // With lines as white as the background no dot may be black, which shows that the brush's own
    // colour is used for its lines.
    for (const auto& row : hatch(HS_CROSS, RGB(255, 255, 255)))
        for (int dot : row) EXPECT_EQ(dot, 1) << "white lines on white";
}

TEST_F(RasterTest, RealizeObjectSizesDeletesAndRefusals) {
    // With no output buffer the call realizes nothing and returns the size the object needs.
    const DWORD penSize = DMREALIZEOBJECT(nullptr, OBJ_PEN, nullptr, nullptr, nullptr);
    const DWORD brushSize = DMREALIZEOBJECT(nullptr, OBJ_BRUSH, nullptr, nullptr, nullptr);
    EXPECT_EQ(penSize, sizeof(PPEN));
    EXPECT_EQ(brushSize, sizeof(PBRUSH));
    // BrushBuffer has 64 bytes; a larger PBRUSH would make the Realize helpers hand over too small
    // a buffer.
    EXPECT_LE(brushSize, 64u);
    // A negated object type asks for deletion. Pens and brushes answer 1, whereas the font
    // deletion below answers 0.
    EXPECT_EQ(DMREALIZEOBJECT(nullptr, -OBJ_PEN, nullptr, nullptr, nullptr), 1u);
    EXPECT_EQ(DMREALIZEOBJECT(nullptr, -OBJ_BRUSH, nullptr, nullptr, nullptr), 1u);
    // Fonts are GDI's own raster fonts (raster_font_test.cpp).
    EXPECT_NE(DMREALIZEOBJECT(nullptr, OBJ_FONT, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(DMREALIZEOBJECT(nullptr, -OBJ_FONT, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(DMREALIZEOBJECT(nullptr, 7, nullptr, nullptr, nullptr), 0u);

    struct Case {
        const char* name;
        LOGBRUSH brush;
    };
    // Hatch styles run from 0 to 5, so -1 and 6 are the nearest values outside.
    const Case bad[] = {
        {"hatch below range", {BS_HATCHED, 0, -1}},
        {"hatch above range", {BS_HATCHED, 0, 6}},
        {"unknown style", {5, 0, 0}},
    };
    for (const Case& c : bad) {
        BrushBuffer out{};
        EXPECT_EQ(DMREALIZEOBJECT(nullptr, OBJ_BRUSH, &c.brush, out.data(), nullptr), 0u) << c.name;
    }
    BrushBuffer out{};
    // A null logical object with an output buffer is a failed realization, not the size query made
    // above with both null.
    EXPECT_EQ(DMREALIZEOBJECT(nullptr, OBJ_BRUSH, nullptr, out.data(), nullptr), 0u);
    const LOGPEN badPen{7, {0, 0}, 0};
    PPEN pen{};
    EXPECT_EQ(DMREALIZEOBJECT(nullptr, OBJ_PEN, &badPen, &pen, nullptr), 0u);
    EXPECT_EQ(DMREALIZEOBJECT(nullptr, OBJ_PEN, nullptr, &pen, nullptr), 0u);
}

TEST_F(RasterTest, ScanlinesFillUnderEveryRop2) {
    // The sixteen operations are numbered from 1 to 16 without gaps.
    for (int rop2 = R2_BLACK; rop2 <= R2_WHITE; ++rop2) {
        for (int trial = 0; trial < 12; ++trial) {
            const Area a = MakeArea(Rand(rng_, 1, 150), Rand(rng_, 1, 6), Rand(rng_, 0, 2));
            Store d = RandomStore(a, rng_);
            const Pattern pat = RandomPattern(rng_);
            const BrushBuffer brush = Realize(pat);
            // The first point isn't a segment: its y names the row and its x is ignored, hence the
            // arbitrary x. The row may be -1 or equal to the height, just outside the bitmap.
            std::vector<POINT> pts{
                {int16_t(Rand(rng_, -50, 50)), int16_t(Rand(rng_, -1, a.height))}};
            const int segments = Rand(rng_, 0, 5);
            // In the points that follow, x is the first column and y the column after the last.
            // Both are drawn independently, so segments may be reversed, which draws nothing, and
            // may overlap.
            for (int i = 0; i < segments; ++i)
                pts.push_back({int16_t(Rand(rng_, -20, a.width + 10)),
                               int16_t(Rand(rng_, -20, a.width + 10))});
            // The sides are drawn independently too, so the clip rectangle may be empty or
            // inverted, and then no dot passes. Its right and bottom are excluded.
            RECT clip{int16_t(Rand(rng_, -5, a.width)), int16_t(Rand(rng_, -2, a.height)),
                      int16_t(Rand(rng_, 0, a.width + 5)), int16_t(Rand(rng_, 0, a.height + 2))};
            const bool clipped = trial % 2;
            Store want = d;
            const int row = pts[0].y;
            const bool rowIn =
                row >= 0 && row < a.height && (!clipped || (row >= clip.top && row < clip.bottom));
            for (size_t i = 1; i < pts.size() && rowIn; ++i)
                for (int x = pts[i].x; x < pts[i].y; ++x) {
                    if (x < 0 || x >= a.width || (clipped && (x < clip.left || x >= clip.right)))
                        continue;
                    // Reads the current dot from want and not from the original, because
                    // overlapping segments act one after the other: under R2_NOT a dot covered
                    // twice returns to its old value.
                    SetDot(want, a, x, row, Binary(rop2, pat.At(x, row), Dot(want, a, x, row)));
                }
            BITMAP h = Header(d, a);
            DRAWMODE dm{};
            dm.Rop2 = int16_t(rop2);
            SCOPED_TRACE(testing::Message() << "rop2 " << rop2 << " trial " << trial);
            // The count includes the leading row point, so with no segments it is 1 and the call
            // still succeeds.
            ASSERT_EQ(DMOUTPUT(&h, OS_SCANLINES, int16_t(pts.size()), pts.data(), nullptr,
                               brush.data(), &dm, clipped ? &clip : nullptr),
                      1);
            ASSERT_EQ(d, want);
        }
    }
}

TEST_F(RasterTest, ScanlineSegmentsEndBeforeTheirRightColumn) {
    const Area a = MakeArea(16, 2);
    // Starts out entirely white, so each dot the black brush touches can be seen.
    Store d(static_cast<size_t>(a.offset + 2 * a.widthBytes + kGuard), 0xFF);
    BITMAP h = Header(d, a);
    const BrushBuffer black = Realize(LOGBRUSH{BS_SOLID, RGB(0, 0, 0), 0});
    DRAWMODE dm{};
    dm.Rop2 = R2_COPYPEN;
    // Row 1, then three segments: 3 to 5 draws columns 3 and 4, 9 to 9 is empty, and 12 to 10 is
    // reversed. The last two must draw nothing.
    const POINT pts[] = {{0, 1}, {3, 5}, {9, 9}, {12, 10}};
    ASSERT_EQ(DMOUTPUT(&h, OS_SCANLINES, 4, pts, nullptr, black.data(), &dm, nullptr), 1);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(Dot(d, a, x, 1), x == 3 || x == 4 ? 0 : 1) << x;
    // The other row must stay white, which would fail if the row were taken from the wrong point.
    for (int x = 0; x < 16; ++x) EXPECT_EQ(Dot(d, a, x, 0), 1) << x;
}

TEST_F(RasterTest, OutputRefusesOtherStylesAndIncompleteCalls) {
    const Area a = MakeArea(16, 2);
    Store d = RandomStore(a, rng_);
    const Store before = d;
    BITMAP h = Header(d, a);
    const BrushBuffer black = Realize(LOGBRUSH{BS_SOLID, RGB(0, 0, 0), 0});
    DRAWMODE dm{};
    dm.Rop2 = R2_COPYPEN;
    DRAWMODE low = dm, high = dm;
    // 0 and 17 are the nearest values outside the valid range of 1 to 16.
    low.Rop2 = 0;
    high.Rop2 = 17;
    const POINT pts[] = {{0, 1}, {0, 16}};
    // An unsupported style answers -1, distinct from the 0 of a failed call, and does so even with
    // a null destination: the style is judged first.
    EXPECT_EQ(DMOUTPUT(&h, 6, 2, pts, nullptr, black.data(), &dm, nullptr), -1);
    EXPECT_EQ(DMOUTPUT(nullptr, 6, 2, pts, nullptr, black.data(), &dm, nullptr), -1);
    // From here on the style is supported, and each call spoils one argument: the operation,
    // brush, draw mode, count or points.
    EXPECT_EQ(DMOUTPUT(&h, OS_SCANLINES, 2, pts, nullptr, black.data(), &low, nullptr), 0);
    EXPECT_EQ(DMOUTPUT(&h, OS_SCANLINES, 2, pts, nullptr, black.data(), &high, nullptr), 0);
    EXPECT_EQ(DMOUTPUT(&h, OS_SCANLINES, 2, pts, nullptr, nullptr, &dm, nullptr), 0);
    EXPECT_EQ(DMOUTPUT(&h, OS_SCANLINES, 2, pts, nullptr, black.data(), nullptr, nullptr), 0);
    EXPECT_EQ(DMOUTPUT(&h, OS_SCANLINES, 0, pts, nullptr, black.data(), &dm, nullptr), 0);
    EXPECT_EQ(DMOUTPUT(&h, OS_SCANLINES, 2, nullptr, nullptr, black.data(), &dm, nullptr), 0);
    // A row point without segments is complete, unlike the count of 0 above, and succeeds without
    // drawing.
    EXPECT_EQ(DMOUTPUT(&h, OS_SCANLINES, 1, pts, nullptr, black.data(), &dm, nullptr), 1);
    EXPECT_EQ(d, before);
}

TEST_F(RasterTest, PixelReadsAndWritesUnderEveryRop2) {
    const Area a = MakeArea(21, 5, 1);
    Store d = RandomStore(a, rng_);
    BITMAP h = Header(d, a);
    // A null draw mode makes the call a pure read, so the colour argument is irrelevant and the
    // bits stay as they are.
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            ASSERT_EQ(DMPIXEL(&h, int16_t(x), int16_t(y), 0, nullptr),
                      Dot(d, a, x, y) ? PHYS_WHITE : PHYS_BLACK);
    for (int rop2 = R2_BLACK; rop2 <= R2_WHITE; ++rop2)
        for (DWORD color : {PHYS_BLACK, PHYS_WHITE, DWORD{0xFFFFFFFF}})
            for (int i = 0; i < 6; ++i) {
                const int x = Rand(rng_, 0, a.width - 1), y = Rand(rng_, 0, a.height - 1);
                Store want = d;
                // Read before the call, because a write returns the colour the dot had before it
                // was changed.
                const int old = Dot(d, a, x, y);
                // Any colour other than PHYS_BLACK acts as a white pen, which is why 0xFFFFFFFF is
                // among the colours tried.
                SetDot(want, a, x, y, Binary(rop2, color != PHYS_BLACK, old));
                DRAWMODE dm{};
                dm.Rop2 = int16_t(rop2);
                ASSERT_EQ(DMPIXEL(&h, int16_t(x), int16_t(y), color, &dm),
                          old ? PHYS_WHITE : PHYS_BLACK);
                ASSERT_EQ(d, want) << "rop2 " << rop2;
            }
    const Store before = d;
    DRAWMODE dm{};
    // R2_NOT flips a dot whatever the colour is, so a write that slipped past the bounds check
    // would change the store.
    dm.Rop2 = R2_NOT;
    // The row step is 4 bytes for 21 columns, so column 21 falls into padding bits and column 24
    // into the spare byte. Both exist in memory, yet neither belongs to the bitmap.
    const POINT outside[] = {{-1, 0}, {21, 0}, {0, -1}, {0, 5}, {24, 0}};
    for (const POINT& p : outside) {
        EXPECT_EQ(DMPIXEL(&h, p.x, p.y, 0, nullptr), PIXEL_ERROR);
        EXPECT_EQ(DMPIXEL(&h, p.x, p.y, 0, &dm), PIXEL_ERROR);
    }
    DRAWMODE bad{};
    bad.Rop2 = 17;
    EXPECT_EQ(DMPIXEL(&h, 1, 1, 0, &bad), PIXEL_ERROR);
    EXPECT_EQ(d, before);
}

TEST_F(RasterTest, ScanFindsTheFirstDotOfOrNotOfTheColourEachWay) {
    for (int trial = 0; trial < 20; ++trial) {
        const Area a = MakeArea(Rand(rng_, 1, 70), 3, Rand(rng_, 0, 2));
        Store d = RandomStore(a, rng_);
        // Long runs of one colour, so that whole bytes are skipped.
        for (int x = 0; x < a.width; ++x) SetDot(d, a, x, 1, x % 23 == 22);
        for (int x = 0; x < a.width; ++x) SetDot(d, a, x, 2, 0);
        BITMAP h = Header(d, a);
        for (int y = 0; y < 3; ++y)
            for (DWORD color : {PHYS_BLACK, PHYS_WHITE})
                for (int16_t style = 0; style < 4; ++style)
                    for (int x = 0; x < a.width; ++x) {
                        // The value searched for is 1 for white, flipped when the style asks for a
                        // dot not of the colour: not white means looking for 0.
                        const int want = (color == PHYS_WHITE) != ((style & SCANLR_NOTCOLOR) != 0);
                        const int step = (style & SCANLR_LEFT) ? -1 : 1;
                        // The search begins at x itself, so a start dot that already matches is
                        // the answer.
                        int col = x;
                        while (col >= 0 && col < a.width && Dot(d, a, col, y) != want) col += step;
                        // Running off the left edge already ends at -1; running off the right ends
                        // at the width and is turned into the same result.
                        if (col >= a.width) col = -1;
                        ASSERT_EQ(DMSCANLR(&h, int16_t(x), int16_t(y), color, style), col)
                            << "width " << a.width << " row " << y << " style " << style << " x "
                            << x;
                    }
        // A start just outside any of the four edges is refused, even where a scan to the right
        // from column -1 would enter the bitmap.
        for (const POINT& p : {POINT{-1, 0}, POINT{int16_t(a.width), 0}, POINT{0, -1}, POINT{0, 3}})
            EXPECT_EQ(DMSCANLR(&h, p.x, p.y, PHYS_WHITE, SCANLR_RIGHT), -1);
    }
}

struct Enumerated {
    std::vector<LOGPEN> pens;
    std::vector<LOGBRUSH> brushes;
    // Tells Collect which type the untyped object pointer has. It must match the object type given
    // to DMENUMOBJ, or the cast there reads the wrong structure.
    int16_t style = OBJ_PEN;
    int calls = 0;
    int stopAt = 0;      // call that returns 0; 0 = never
    int16_t answer = 1;  // what the other calls return
};

// Copies each object into the vectors, so the checks don't depend on the pointer staying valid
// after the callback returns.
int16_t Collect(const void* object, void* data) {
    auto* e = static_cast<Enumerated*>(data);
    ++e->calls;
    if (e->style == OBJ_PEN)
        e->pens.push_back(*static_cast<const LOGPEN*>(object));
    else
        e->brushes.push_back(*static_cast<const LOGBRUSH*>(object));
    // calls is at least 1 by now, so a stopAt of 0 never matches and the enumeration runs to its
    // end.
    return e->calls == e->stopAt ? 0 : e->answer;
}

TEST_F(RasterTest, EnumObjOffersPensAndBrushesUntilTheCallbackStops) {
    Enumerated pens;
    // An unusual answer shows that the enumeration passes on what the callback returned, rather
    // than a fixed 1.
    pens.answer = 7;
    EXPECT_EQ(DMENUMOBJ(nullptr, OBJ_PEN, Collect, &pens), 7);
    ASSERT_EQ(pens.pens.size(), 2u);
    EXPECT_EQ(Value(pens.pens[0].lopnStyle), PS_SOLID);
    EXPECT_EQ(Value(pens.pens[0].lopnColor), RGB(0, 0, 0));
    EXPECT_EQ(Value(pens.pens[1].lopnStyle), PS_SOLID);
    EXPECT_EQ(Value(pens.pens[1].lopnColor), RGB(255, 255, 255));

    Enumerated brushes;
    brushes.style = OBJ_BRUSH;
    EXPECT_EQ(DMENUMOBJ(nullptr, OBJ_BRUSH, Collect, &brushes), 1);
    // Two solid brushes and six hatches. The size is asserted because the checks below index
    // straight into the vector.
    ASSERT_EQ(brushes.brushes.size(), 8u);
    EXPECT_EQ(Value(brushes.brushes[0].lbStyle), BS_SOLID);
    EXPECT_EQ(Value(brushes.brushes[0].lbColor), RGB(0, 0, 0));
    EXPECT_EQ(Value(brushes.brushes[1].lbStyle), BS_SOLID);
    EXPECT_EQ(Value(brushes.brushes[1].lbColor), RGB(255, 255, 255));
    for (int16_t hs = HS_HORIZONTAL; hs <= HS_DIAGCROSS; ++hs) {
        // The hatches follow the two solid brushes in order of their style, so style 0 sits at
        // index 2 and style 5 at index 7.
        EXPECT_EQ(Value(brushes.brushes[size_t(hs + 2)].lbStyle), BS_HATCHED);
        EXPECT_EQ(Value(brushes.brushes[size_t(hs + 2)].lbHatch), hs);
        EXPECT_EQ(Value(brushes.brushes[size_t(hs + 2)].lbColor), RGB(0, 0, 0));
    }
    // Every offered object can be realized.
    for (const LOGBRUSH& lb : brushes.brushes) Realize(lb);

    Enumerated stopped;
    stopped.style = OBJ_BRUSH;
    // The third callback returns 0, which must end the enumeration at once, with that 0 as the
    // result and no fourth call.
    stopped.stopAt = 3;
    EXPECT_EQ(DMENUMOBJ(nullptr, OBJ_BRUSH, Collect, &stopped), 0);
    EXPECT_EQ(stopped.calls, 3);

    Enumerated none;
    // An object type that isn't enumerated and a missing callback both give 0 without a single
    // call.
    EXPECT_EQ(DMENUMOBJ(nullptr, OBJ_FONT, Collect, &none), 0);
    EXPECT_EQ(DMENUMOBJ(nullptr, OBJ_PEN, nullptr, &none), 0);
    EXPECT_EQ(none.calls, 0);
}

}  // namespace
