// The drawing entry points on the band bitmap of a device and on memory
// bitmaps: substitution of the band, coordinates moved from page to band,
// the graphics flag, the copied OUTPUT list and its memory, the stubs.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/device.h"
#include "core/environment.h"
#include "draw/draw.h"
#include "fonts/realize.h"
#include "platform/gdi/raster.h"
#include "platform/kernel/kernel.h"
#include "tests/support/test_support.h"

namespace {

using Dots = std::vector<std::pair<int, int>>;  // (x, y) of the black dots

// The returned header points into the caller's vector, so it stays good just as long as that
// vector lives and keeps its buffer. Rows are padded to whole 16-bit words: 320 dots take (320 +
// 15) / 16 * 2 = 40 bytes and 8 dots take 2. Fields not set here stay zero.
BITMAP Header(std::vector<BYTE>& bits, int16_t width, int16_t height) {
    const auto rowBytes = static_cast<int16_t>((width + 15) / 16 * 2);
    bits.assign(static_cast<size_t>(rowBytes) * static_cast<size_t>(height), 0xFF);  // white
    BITMAP bm{};
    bm.bmWidth = width;
    bm.bmHeight = height;
    bm.bmWidthBytes = rowBytes;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = 1;
    bm.bmBits = bits.data();
    // The size of the single plane in bytes, padding included: 40 * 48 = 1920 for the portrait
    // band.
    bm.bmWidthPlanes = static_cast<DWORD>(bits.size());
    return bm;
}

// Collects the clear bits row by row and left to right, the top bit of a byte being its leftmost
// dot: 0xEF in byte 12 of a row has bit 4 clear and gives x = 12 * 8 + 3 = 99. Padding bits past
// bmWidth are not looked at. The tests compare these vectors with ==, so an expected list must be
// in the same order.
Dots BlackDots(const BITMAP& bm) {
    Dots dots;
    for (int y = 0; y < bm.bmHeight; ++y)
        for (int x = 0; x < bm.bmWidth; ++x)
            if (((bm.bmBits[y * bm.bmWidthBytes + (x >> 3)] >> (7 - (x & 7))) & 1) == 0)
                dots.emplace_back(x, y);
    return dots;
}

// The dots of rows [y0, y1) and columns [x0, x1).
Dots Area(int x0, int y0, int x1, int y1) {
    Dots dots;
    // Rows on the outside, as in BlackDots, so that the two lists compare equal. Two areas may be
    // joined end to end only if that keeps the row order, as with two segments of one row.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) dots.emplace_back(x, y);
    return dots;
}

// A white memory bitmap that owns its bits.
struct MemoryBitmap {
    // Header fills bits while bm is being initialized. That works because bits is declared, and
    // therefore constructed, before bm; with the fields the other way round Header would assign to
    // a vector that does not exist yet.
    MemoryBitmap(int16_t width, int16_t height) : bm(Header(bits, width, height)) {}
    // A copied bm would still point at the bits of the original, so copying is ruled out.
    MemoryBitmap(const MemoryBitmap&) = delete;
    MemoryBitmap& operator=(const MemoryBitmap&) = delete;
    std::vector<BYTE> bits;
    BITMAP bm;
};

// A device record as ENABLE and the band loop leave it, with its band
// bitmap over bits the test owns.
struct Device {
    // Sets just the fields these tests depend on. make_unique value-initializes the record, which
    // is why a test that leaves pdFlags alone can later expect it to be 0.
    Device(int16_t bandWidth, int16_t bandHeight, int16_t bandLeft, int16_t bandTop,
           int16_t landscape)
        : pd(std::make_unique<PDEVICE>()) {
        pd->pdType = 1;
        pd->pdLandscape = landscape;
        pd->pdBandLeft = bandLeft;
        pd->pdBandTop = bandTop;
        // The band's bits stay in this object's vector while the header sits in the heap record.
        // Moving a Device moves the vector's buffer and the record along without changing either
        // address, so bmBits remains valid when Portrait or Landscape returns one by value.
        pd->pdBand = Header(bits, bandWidth, bandHeight);
    }
    Dots Black() const { return BlackDots(pd->pdBand); }
    std::vector<BYTE> bits;
    std::unique_ptr<PDEVICE> pd;
};

// Portrait: the band is a strip across the page at row 480.
Device Portrait() { return Device(320, 48, 0, 480, 0); }
// Landscape: the band is a strip down the page at column 960.
Device Landscape() { return Device(48, 320, 960, 0, 1); }

// The members are public because the lambdas in the case tables reach them through a DrawTest
// pointer, which protected access would not allow from the class that TEST_F derives.
class DrawTest : public DriverTest {
public:
    void SetUp() override {
        DriverTest::SetUp();
        // A small bitmap that serves as the destination for realizing the brush. The brush is made
        // once for each test and then used on devices and memory bitmaps alike.
        scratch_ = std::make_unique<MemoryBitmap>(8, 8);
        LOGBRUSH black{BS_SOLID, RGB(0, 0, 0), 0};
        // ASSERT rather than EXPECT: without a realized brush the fills and scan lines below would
        // fail for a reason that has nothing to do with what they test.
        ASSERT_EQ(DMREALIZEOBJECT(&scratch_->bm, OBJ_BRUSH, &black, &blackBrush_, nullptr), 1u);
        copyPen_.Rop2 = R2_COPYPEN;
        copyPen_.bkMode = OPAQUE;
    }

    // OUTPUT of scan lines in the black brush.
    int16_t ScanLines(void* dest, const std::vector<POINT>& points, int16_t style = OS_SCANLINES) {
        // The first point carries the row in its y, and its x plays no part. Each later point is a
        // segment from x up to but not including y, so {0, 490}, {16, 24} inks columns 16 to 23 of
        // row 490. The count includes the row's point. No pen and no clip rectangle are passed.
        return OUTPUT(dest, style, static_cast<int16_t>(points.size()), points.data(), nullptr,
                      &blackBrush_, &copyPen_, nullptr);
    }

    std::unique_ptr<MemoryBitmap> scratch_;
    PBRUSH blackBrush_{};
    DRAWMODE copyPen_{};
};

// ------------------------------------------------------- memory bitmaps

// Each call made once through the entry point and once straight to the
// raster routine, on two bitmaps alike.
struct PassCase {
    const char* name;
    // The result is widened to int64_t so that entry points with different return types fit one
    // table, and so that COLORINFO can pack two values into it.
    std::function<int64_t(void* dest, const DrawTest*)> entry;
    std::function<int64_t(void* dest, const DrawTest*)> direct;
    // Whether the call must change the bits. It keeps a case from passing merely because neither
    // path did anything.
    bool draws;
};

TEST_F(DrawTest, MemoryBitmapCallsPassThroughUnchanged) {
    // The band bitmap of a device, passed as a bitmap in its own right, is a
    // memory bitmap: nothing is moved and the device is not marked.
    Device device = Portrait();
    // A flag that is already set shows both that the call adds nothing and that it clears nothing.
    device.pd->pdFlags = PDF_TEXT;
    MemoryBitmap source(16, 8);
    // The upper four bits of each byte are clear, so columns 0 to 3 and 8 to 11 of the source are
    // black. The copy below starts at column 2 and therefore carries both colours.
    std::memset(source.bits.data(), 0x0F, source.bits.size());
    const BITMAP* src = &source.bm;

    static const POINT kList[] = {{0, 20}, {100, 250}, {300, 310}};
    const std::vector<PassCase> cases = {
        {"PIXEL",
         [](void* d, const DrawTest* t) -> int64_t {
             return PIXEL(d, 10, 20, PHYS_BLACK, &t->copyPen_);
         },
         [](void* d, const DrawTest* t) -> int64_t {
             return DMPIXEL(d, 10, 20, PHYS_BLACK, &t->copyPen_);
         },
         true},
        {"SCANLR",
         [](void* d, const DrawTest*) -> int64_t {
             return SCANLR(d, 319, 7, PHYS_BLACK, SCANLR_LEFT);
         },
         [](void* d, const DrawTest*) -> int64_t {
             return DMSCANLR(d, 319, 7, PHYS_BLACK, SCANLR_LEFT);
         },
         false},
        {"OUTPUT",
         [](void* d, const DrawTest* t) -> int64_t {
             return OUTPUT(d, OS_SCANLINES, 3, kList, nullptr, &t->blackBrush_, &t->copyPen_,
                           nullptr);
         },
         [](void* d, const DrawTest* t) -> int64_t {
             return DMOUTPUT(d, OS_SCANLINES, 3, kList, nullptr, &t->blackBrush_, &t->copyPen_,
                             nullptr);
         },
         true},
        {"BITBLT fill",
         [](void* d, const DrawTest* t) -> int64_t {
             return BITBLT(d, 20, 5, nullptr, 0, 0, 4, 3, PATCOPY, &t->blackBrush_, &t->copyPen_);
         },
         [](void* d, const DrawTest* t) -> int64_t {
             return DMBITBLT(d, 20, 5, nullptr, 0, 0, 4, 3, PATCOPY, &t->blackBrush_, &t->copyPen_);
         },
         true},
        {"BITBLT copy",
         [src](void* d, const DrawTest*) -> int64_t {
             return BITBLT(d, 30, 2, src, 2, 1, 12, 6, SRCCOPY, nullptr, nullptr);
         },
         [src](void* d, const DrawTest*) -> int64_t {
             return DMBITBLT(d, 30, 2, src, 2, 1, 12, 6, SRCCOPY, nullptr, nullptr);
         },
         true},
        {"COLORINFO",
         [](void* d, const DrawTest*) -> int64_t {
             DWORD phys = 7;
             // The return value goes into the upper 32 bits and the colour written through the
             // pointer into the lower 32, so one comparison covers both. phys starts at 7 so that
             // a path which fails to write it would show.
             return int64_t{COLORINFO(d, RGB(90, 90, 90), &phys)} << 32 | phys;
         },
         [](void* d, const DrawTest*) -> int64_t {
             DWORD phys = 7;
             return int64_t{DMCOLORINFO(d, RGB(90, 90, 90), &phys)} << 32 | phys;
         },
         false},
        {"REALIZEOBJECT font",
         [](void* d, const DrawTest*) -> int64_t {
             return REALIZEOBJECT(d, OBJ_FONT, nullptr, nullptr, nullptr);
         },
         [](void* d, const DrawTest*) -> int64_t {
             return DMREALIZEOBJECT(d, OBJ_FONT, nullptr, nullptr, nullptr);
         },
         false},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One device serves all the cases, so its bits are made white again before each call.
        std::fill(device.bits.begin(), device.bits.end(), BYTE{0xFF});
        // Row 7 starts at byte 7 * 40, and the clear bit 4 of byte 12 is column 99. The leftward
        // scan from column 319 thus has something to find.
        device.bits[7 * 40 + 12] = 0xEF;  // a black dot at (99, 7) for SCANLR
        MemoryBitmap expected(320, 48);
        expected.bits = device.bits;
        // Assigning a vector may replace its buffer, so the header is pointed at the current one.
        expected.bm.bmBits = expected.bits.data();

        const std::vector<BYTE> initial = device.bits;

        const int64_t viaEntry = c.entry(&device.pd->pdBand, this);
        const int64_t viaRaster = c.direct(&expected.bm, this);
        EXPECT_EQ(viaEntry, viaRaster);
        EXPECT_EQ(device.bits, expected.bits);
        // Together with the comparison above, this shows that the drawing cases drew and that the
        // querying cases left the bits alone.
        EXPECT_EQ(device.bits != initial, c.draws);
        EXPECT_EQ(device.pd->pdFlags, PDF_TEXT);
    }
}

// ------------------------------------------------------ page to band

TEST_F(DrawTest, PixelIsMovedIntoThePortraitBand) {
    Device device = Portrait();
    // Page row 500 less the band's top, 480, is band row 20. The value returned is the colour the
    // dot had before the call, hence white for a dot that is now black.
    EXPECT_EQ(PIXEL(device.pd.get(), 10, 500, PHYS_BLACK, &copyPen_), PHYS_WHITE);
    EXPECT_EQ(device.Black(), (Dots{{10, 20}}));
    EXPECT_EQ(device.pd->pdFlags, PDF_GRAPHICS);

    // Reading it back by its page position, without a draw mode.
    EXPECT_EQ(PIXEL(device.pd.get(), 10, 500, 0, nullptr), PHYS_BLACK);
    // Row 479 becomes -1 in the band, which is reported as an error and does not wrap to some
    // other dot.
    EXPECT_EQ(PIXEL(device.pd.get(), 10, 479, 0, nullptr), PIXEL_ERROR);  // above the band
    EXPECT_EQ(device.Black(), (Dots{{10, 20}}));
}

TEST_F(DrawTest, PixelIsMovedIntoTheLandscapeBand) {
    Device device = Landscape();
    // The band's left edge is at 960, so column 1000 becomes 40. The band's top is 0 and the row
    // stays 300.
    EXPECT_EQ(PIXEL(device.pd.get(), 1000, 300, PHYS_BLACK, &copyPen_), PHYS_WHITE);
    EXPECT_EQ(device.Black(), (Dots{{40, 300}}));
}

TEST_F(DrawTest, BitBltDestinationIsMovedIntoTheBand) {
    {
        SCOPED_TRACE("landscape: x moves by the band's left edge, y stays");
        Device device = Landscape();
        // 980 - 960 = 20, so the 4 x 3 block covers columns 20 to 23 and rows 5 to 7.
        EXPECT_EQ(
            BITBLT(device.pd.get(), 980, 5, nullptr, 0, 0, 4, 3, PATCOPY, &blackBrush_, &copyPen_),
            1);
        EXPECT_EQ(device.Black(), Area(20, 5, 24, 8));
        EXPECT_EQ(device.pd->pdFlags, PDF_GRAPHICS);
    }
    {
        SCOPED_TRACE("portrait, from a memory bitmap: its coordinates are not moved");
        Device device = Portrait();
        MemoryBitmap source(16, 8);
        source.bits[2 * source.bm.bmWidthBytes] = 0x0F;  // black at (0..3, 2)
        // The destination row becomes 490 - 480 = 10, while source row 2 is taken as it stands.
        // Had the source been moved too, it would be row -478 and the four black dots would not
        // arrive.
        EXPECT_EQ(
            BITBLT(device.pd.get(), 100, 490, &source.bm, 0, 2, 8, 1, SRCCOPY, nullptr, nullptr),
            1);
        EXPECT_EQ(device.Black(), Area(100, 10, 104, 11));
        EXPECT_EQ(device.pd->pdFlags, PDF_GRAPHICS);
    }
    {
        SCOPED_TRACE("a blit that reaches above the band is clipped to it");
        Device device = Portrait();
        // Row 478 becomes -2, and of the four rows -2 to 1 the last two lie in the band.
        EXPECT_EQ(BITBLT(device.pd.get(), 0, 478, nullptr, 0, 0, 2, 4, BLACKNESS, nullptr, nullptr),
                  1);
        EXPECT_EQ(device.Black(), Area(0, 0, 2, 2));
    }
}

TEST_F(DrawTest, BitBltFromTheDeviceIsRefused) {
    Device printer = Portrait();
    std::memset(printer.bits.data(), 0x00, printer.bits.size());  // all black: worth copying
    // A flag of its own lets the last check tell a device left alone from one that was marked or
    // reset.
    printer.pd->pdFlags = PDF_TEXT;
    Device other = Portrait();
    MemoryBitmap bitmap(64, 16);

    // Three destinations are tried with the device as source: a memory bitmap, another device and
    // the device itself. Each returns 0 and must leave both bits and flags as they were.
    EXPECT_EQ(BITBLT(&bitmap.bm, 0, 0, printer.pd.get(), 0, 480, 64, 16, SRCCOPY, nullptr, nullptr),
              0);
    EXPECT_EQ(
        BITBLT(other.pd.get(), 0, 480, printer.pd.get(), 0, 480, 64, 16, SRCCOPY, nullptr, nullptr),
        0);
    // An inverting copy, because a plain copy of the band onto itself would leave the bits the
    // same and prove nothing.
    EXPECT_EQ(BITBLT(printer.pd.get(), 0, 480, printer.pd.get(), 0, 480, 64, 16, NOTSRCCOPY,
                     nullptr, nullptr),
              0);
    EXPECT_EQ(BlackDots(bitmap.bm), Dots{});
    EXPECT_EQ(other.Black(), Dots{});
    EXPECT_EQ(other.pd->pdFlags, 0);
    EXPECT_EQ(printer.Black().size(), 320u * 48u);
    EXPECT_EQ(printer.pd->pdFlags, PDF_TEXT);
}

TEST_F(DrawTest, ScanIsMovedIntoTheBandAndAnswersInBandColumns) {
    Device portrait = Portrait();
    // The dot is put straight into the band with the raster routine, which leaves the device's
    // flag alone. The flag checked at the end can then come from SCANLR and nothing else.
    ASSERT_EQ(DMPIXEL(&portrait.pd->pdBand, 30, 20, PHYS_BLACK, &copyPen_), PHYS_WHITE);
    EXPECT_EQ(SCANLR(portrait.pd.get(), 0, 500, PHYS_BLACK, SCANLR_RIGHT), 30);
    // The scan starts one column to the right of the only black dot, so it runs to the edge and
    // answers -1.
    EXPECT_EQ(SCANLR(portrait.pd.get(), 31, 500, PHYS_BLACK, SCANLR_RIGHT), -1);
    EXPECT_EQ(SCANLR(portrait.pd.get(), 319, 500, PHYS_BLACK, SCANLR_LEFT), 30);
    EXPECT_EQ(SCANLR(portrait.pd.get(), 0, 479, PHYS_BLACK, SCANLR_RIGHT), -1);  // above the band
    EXPECT_EQ(portrait.pd->pdFlags, PDF_GRAPHICS);  // reading marks the band too

    // In landscape the column found is the band's, not the page's.
    Device landscape = Landscape();
    ASSERT_EQ(DMPIXEL(&landscape.pd->pdBand, 30, 200, PHYS_BLACK, &copyPen_), PHYS_WHITE);
    // The start moves from 965 to 5, but the answer is not moved back: it is 30 and not 960 + 30 =
    // 990. Callers that want a page column must add the band's left edge themselves.
    EXPECT_EQ(SCANLR(landscape.pd.get(), 965, 200, PHYS_BLACK, SCANLR_RIGHT), 30);
    // Looks for the first dot that is not white, which is the same black dot at band column 30.
    EXPECT_EQ(SCANLR(landscape.pd.get(), 960, 200, PHYS_WHITE, SCANLR_NOTCOLOR), 30);
}

// ---------------------------------------------------------------- OUTPUT

TEST_F(DrawTest, ScanLinesAreMovedIntoTheBand) {
    {
        SCOPED_TRACE("portrait: the row moves by the band's top");
        Device device = Portrait();
        // Row 500 becomes 20 and the segments keep their columns. The 7 in the first point leaves
        // no trace in the expected dots.
        EXPECT_EQ(ScanLines(device.pd.get(), {{7, 500}, {100, 250}, {300, 310}}), 1);
        Dots expected = Area(100, 20, 250, 21);
        const Dots second = Area(300, 20, 310, 21);
        expected.insert(expected.end(), second.begin(), second.end());
        EXPECT_EQ(device.Black(), expected);
        EXPECT_EQ(device.pd->pdFlags, PDF_GRAPHICS);
    }
    {
        SCOPED_TRACE("landscape: the columns move by the band's left edge");
        Device device = Landscape();
        // Here both numbers of each segment are columns, so both move by 960: {965, 970} becomes 5
        // to 10 and {1000, 1030} becomes 40 to 70, cut at the band's width of 48. The row, 200,
        // stays.
        EXPECT_EQ(ScanLines(device.pd.get(), {{7, 200}, {965, 970}, {1000, 1030}}), 1);
        Dots expected = Area(5, 200, 10, 201);
        const Dots second = Area(40, 200, 48, 201);  // clipped to the band
        expected.insert(expected.end(), second.begin(), second.end());
        EXPECT_EQ(device.Black(), expected);
    }
}

TEST_F(DrawTest, ScanLinesUseACopyOfTheListInCallOrInGlobalMemory) {
    struct Case {
        int16_t segments;
        unsigned allocations;
    };
    // The cases stand on either side of the limit: seven segments and the row make 8 points, which
    // need no allocation, and eight segments make 9, which need one. A list with a row and no
    // segments still succeeds and still marks the band.
    for (const Case c : {Case{0, 0}, Case{7, 0}, Case{8, 1}, Case{40, 1}}) {
        SCOPED_TRACE(testing::Message() << c.segments + 1 << " points");
        Device device = Portrait();
        std::vector<POINT> points{{0, 490}};
        // Each segment inks four columns and skips four, so a lost or misplaced one would show.
        // The fortieth ends at 8 * 39 + 4 = 316, still inside the 320 columns.
        for (int16_t i = 0; i < c.segments; ++i)
            points.push_back({static_cast<int16_t>(8 * i), static_cast<int16_t>(8 * i + 4)});
        const std::vector<POINT> before = points;

        const unsigned liveBefore = KernelLiveBlocks();
        KernelResetMemoryFaults();  // counts allocations from here
        EXPECT_EQ(ScanLines(device.pd.get(), points), 1);
        EXPECT_EQ(KernelAllocationCalls(), c.allocations);
        // The block taken for the longer lists must have been given back by the time the call
        // returns.
        EXPECT_EQ(KernelLiveBlocks(), liveBefore);

        Dots expected;
        for (int16_t i = 0; i < c.segments; ++i) {
            const Dots segment = Area(8 * i, 10, 8 * i + 4, 11);
            expected.insert(expected.end(), segment.begin(), segment.end());
        }
        EXPECT_EQ(device.Black(), expected);
        EXPECT_EQ(device.pd->pdFlags, PDF_GRAPHICS);
        ASSERT_EQ(points.size(), before.size());
        // The row is moved in the copy. Were it moved in the caller's own list, a second call with
        // the same points, as for the next band, would start from the wrong row.
        EXPECT_EQ(std::memcmp(points.data(), before.data(), points.size() * sizeof(POINT)), 0);
    }
}

TEST_F(DrawTest, ScanLinesWithoutMemoryForTheCopyDrawNothing) {
    Device device = Portrait();
    device.pd->pdFlags = PDF_TEXT;
    std::vector<POINT> points{{0, 490}};
    // Eight one-dot segments and the row make 9 points, the shortest list that needs memory.
    for (int16_t i = 0; i < 8; ++i) points.push_back({i, static_cast<int16_t>(i + 1)});
    const unsigned liveBefore = KernelLiveBlocks();

    KernelFailAllocation(1);
    // The copy comes before any drawing or marking, so when it fails the result is 0 and both band
    // and flag stay as they were.
    EXPECT_EQ(ScanLines(device.pd.get(), points), 0);
    EXPECT_EQ(device.Black(), Dots{});
    EXPECT_EQ(device.pd->pdFlags, PDF_TEXT);
    EXPECT_EQ(KernelLiveBlocks(), liveBefore);

    // Eight points need no memory and still draw.
    KernelFailAllocation(1, true);
    // Seven segments remain, which together ink columns 0 to 6.
    points.pop_back();
    EXPECT_EQ(ScanLines(device.pd.get(), points), 1);
    EXPECT_EQ(device.Black(), Area(0, 10, 7, 11));
    EXPECT_EQ(device.pd->pdFlags, PDF_TEXT | PDF_GRAPHICS);
}

TEST_F(DrawTest, OutputDrawsNothingForOtherStylesOrAnEmptyList) {
    // A valid scan-line list whose row falls inside the device's band, so a style or count that
    // slipped through would leave ink there.
    const POINT list[] = {{0, 490}, {0, 100}};
    struct Case {
        const char* name;
        int16_t style, count;
        int16_t result;
    };
    // An unsupported style answers -1, while an empty or negative count answers 0.
    for (const Case c :
         {Case{"polyline style", 6, 2, -1}, Case{"polygon style", 3, 2, -1},
          Case{"no points", OS_SCANLINES, 0, 0}, Case{"negative count", OS_SCANLINES, -3, 0}}) {
        SCOPED_TRACE(c.name);
        Device device = Portrait();
        MemoryBitmap bitmap(320, 48);
        KernelResetMemoryFaults();
        EXPECT_EQ(OUTPUT(device.pd.get(), c.style, c.count, list, nullptr, &blackBrush_, &copyPen_,
                         nullptr),
                  c.result);
        EXPECT_EQ(
            OUTPUT(&bitmap.bm, c.style, c.count, list, nullptr, &blackBrush_, &copyPen_, nullptr),
            c.result);
        // Covers both calls above. The style and the count are settled before any copy is made, so
        // a negative count never turns into a size.
        EXPECT_EQ(KernelAllocationCalls(), 0u);
        EXPECT_EQ(device.Black(), Dots{});
        EXPECT_EQ(BlackDots(bitmap.bm), Dots{});
        EXPECT_EQ(device.pd->pdFlags, 0);
    }
}

// ------------------------------------------------------------ the flag

TEST_F(DrawTest, OnlyDrawingOnTheDeviceMarksTheBand) {
    // What matters is which entry point is called, not whether it inks: a PIXEL outside the band
    // and a scan that merely reads both mark it, while queries and an unsupported OUTPUT style do
    // not.
    struct Case {
        const char* name;
        std::function<void(void* dest, DrawTest* t)> call;
        bool marks;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"PIXEL", [](void* d, DrawTest* t) { PIXEL(d, 1, 481, PHYS_BLACK, &t->copyPen_); }, true},
        {"PIXEL outside the band", [](void* d, DrawTest*) { PIXEL(d, 1, 100, 0, nullptr); }, true},
        {"SCANLR", [](void* d, DrawTest*) { SCANLR(d, 0, 481, PHYS_BLACK, SCANLR_RIGHT); }, true},
        {"OUTPUT", [](void* d, DrawTest* t) { t->ScanLines(d, {{0, 481}, {0, 3}}); }, true},
        {"BITBLT", [](void* d, DrawTest*) {
             BITBLT(d, 0, 481, nullptr, 0, 0, 1, 1, BLACKNESS, nullptr, nullptr); }, true},
        {"ENUMOBJ", [](void* d, DrawTest*) {
             ENUMOBJ(d, OBJ_PEN, [](const void*, void*) -> int16_t { return 1; }, nullptr); }, false},
        {"COLORINFO", [](void* d, DrawTest*) { DWORD p; COLORINFO(d, RGB(0, 0, 0), &p); }, false},
        {"REALIZEOBJECT", [](void* d, DrawTest*) {
             LOGPEN pen{PS_SOLID, {1, 0}, RGB(0, 0, 0)};
             PPEN out;
             REALIZEOBJECT(d, OBJ_PEN, &pen, &out, nullptr); }, false},
        {"OUTPUT polyline", [](void* d, DrawTest* t) { t->ScanLines(d, {{0, 481}, {0, 3}}, 6); },
         false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device device = Portrait();
        // Starting from PDF_TEXT shows that PDF_GRAPHICS is added to the flags and does not
        // replace them.
        device.pd->pdFlags = PDF_TEXT;
        c.call(device.pd.get(), this);
        EXPECT_EQ(device.pd->pdFlags, c.marks ? (PDF_TEXT | PDF_GRAPHICS) : PDF_TEXT);
    }
}

// ------------------------------------------------- objects and colours

TEST_F(DrawTest, ObjectsAreRealizedForTheBand) {
    Device device = Portrait();
    MemoryBitmap bitmap(8, 8);
    for (void* dest : {static_cast<void*>(device.pd.get()), static_cast<void*>(&bitmap.bm)}) {
        // With no object and no output buffer the call answers with the size the caller must
        // provide.
        EXPECT_EQ(REALIZEOBJECT(dest, OBJ_BRUSH, nullptr, nullptr, nullptr), sizeof(PBRUSH));
        EXPECT_EQ(REALIZEOBJECT(dest, OBJ_PEN, nullptr, nullptr, nullptr), sizeof(PPEN));

        // A brush's origin travels in the last argument and aligns its pattern.
        const LOGBRUSH hatch{BS_HATCHED, RGB(0, 0, 0), HS_VERTICAL};
        PBRUSH brush{};
        // The pointer is not an address here: the low word holds x = 3 and the high word y = 5.
        const void* origin = reinterpret_cast<const void*>(uintptr_t{0x00050003});
        EXPECT_EQ(REALIZEOBJECT(dest, OBJ_BRUSH, &hatch, &brush, origin), 1u);
        EXPECT_EQ(brush.pbOriginX, 3);
        EXPECT_EQ(brush.pbOriginY, 5);
        // Bit 0 is clear, which is column 7: the hatch's own column 4 plus the origin's 3.
        EXPECT_EQ(brush.pbRows[0], 0xFE);  // the line at column 4, moved 3 right
        // A negative style deletes the object instead of making one, and succeeds for device and
        // bitmap alike.
        EXPECT_EQ(REALIZEOBJECT(dest, -OBJ_BRUSH, &hatch, &brush, origin), 1u);
    }
    EXPECT_EQ(device.Black(), Dots{});
    EXPECT_EQ(device.pd->pdFlags, 0);
}

TEST_F(DrawTest, FontsGoToTheDeviceFontsOnlyOnAPortraitDevice) {
    // Whichever realizes the font gets the output buffer; compared with the
    // same call made straight to the routine expected.
    struct Case {
        const char* name;
        int16_t landscape;
        int16_t style;
        // Selects the routine that works out the expected result: RealizeDeviceFont, or the raster
        // routine on the band bitmap.
        bool deviceFont;
    };
    for (const Case c :
         {Case{"portrait font", 0, OBJ_FONT, true}, Case{"portrait delete", 0, -OBJ_FONT, true},
          Case{"landscape font", 1, OBJ_FONT, false},
          Case{"landscape delete", 1, -OBJ_FONT, false}}) {
        SCOPED_TRACE(c.name);
        Device device = c.landscape ? Landscape() : Portrait();
        // The expected call gets a device of its own, so nothing it might do to the record can
        // influence the call under test.
        Device twin = c.landscape ? Landscape() : Portrait();
        // Room for a physical font too: a delete reads the object it is given.
        const char logFont[256] = "logical font";
        // Both buffers start with the same pattern, so comparing them whole also covers bytes that
        // one routine writes and the other leaves alone.
        std::vector<BYTE> out(256, 0xA5), expectedOut(256, 0xA5);
        const DWORD expected =
            c.deviceFont
                ? RealizeDeviceFont(twin.pd.get(), c.style, logFont, expectedOut.data(), nullptr)
                : DMREALIZEOBJECT(&twin.pd->pdBand, c.style, logFont, expectedOut.data(), nullptr);
        EXPECT_EQ(REALIZEOBJECT(device.pd.get(), c.style, logFont, out.data(), nullptr), expected);
        EXPECT_EQ(out, expectedOut);
        EXPECT_EQ(device.pd->pdFlags, 0);
    }
    // On a memory bitmap a font is GDI's, whatever follows its first word.
    MemoryBitmap bitmap(8, 8);
    EXPECT_EQ(REALIZEOBJECT(&bitmap.bm, OBJ_FONT, nullptr, nullptr, nullptr),
              DMREALIZEOBJECT(&bitmap.bm, OBJ_FONT, nullptr, nullptr, nullptr));
}

TEST_F(DrawTest, ColoursAndEnumerationAreTheBandsOnes) {
    Device device = Landscape();
    // A value that is neither of the colours expected, so an unwritten result cannot pass.
    DWORD phys = 12345;
    EXPECT_EQ(COLORINFO(device.pd.get(), RGB(200, 200, 200), &phys), PHYS_WHITE);
    EXPECT_EQ(phys, PHYS_WHITE);
    EXPECT_EQ(COLORINFO(device.pd.get(), RGB(20, 20, 20), &phys), PHYS_BLACK);
    EXPECT_EQ(phys, PHYS_BLACK);

    struct Seen {
        int objects = 0;
        // The default is far above the number of objects enumerated, so the callback keeps going
        // unless a test asks for less.
        int stopAfter = 100;
    };
    const EnumObjCallback count = [](const void*, void* data) -> int16_t {
        auto* seen = static_cast<Seen*>(data);
        return ++seen->objects < seen->stopAfter ? 1 : 0;
    };
    // The third counter answers 0 on its third object, which must end the enumeration there and
    // come back as the result; the other two run through all their objects and yield 1.
    Seen pens, brushes, stopped{0, 3};
    EXPECT_EQ(ENUMOBJ(device.pd.get(), OBJ_PEN, count, &pens), 1);
    EXPECT_EQ(ENUMOBJ(device.pd.get(), OBJ_BRUSH, count, &brushes), 1);
    EXPECT_EQ(ENUMOBJ(device.pd.get(), OBJ_BRUSH, count, &stopped), 0);
    EXPECT_EQ(pens.objects, 2);
    EXPECT_EQ(brushes.objects, 8);
    EXPECT_EQ(stopped.objects, 3);
    EXPECT_EQ(device.pd->pdFlags, 0);
}

// ---------------------------------------------------------------- stubs

TEST_F(DrawTest, StubsDoNothingAndReturnZero) {
    Device device = Portrait();
    MemoryBitmap bitmap(16, 16);
    // Page rows 480 to 495 are band rows 0 to 15, so a border actually drawn on the device would
    // be seen.
    const RECT rect{0, 480, 16, 496};
    for (void* dest : {static_cast<void*>(device.pd.get()), static_cast<void*>(&bitmap.bm)}) {
        EXPECT_EQ(DEVICEBITMAP(dest, 1, &bitmap.bm, bitmap.bits.data()), 0);
        // Each stub is also called with null pointers and odd numbers, which it must take without
        // reading them.
        EXPECT_EQ(DEVICEBITMAP(dest, -1, nullptr, nullptr), 0);
        EXPECT_EQ(FASTBORDER(&rect, 2, 2, PATCOPY, dest, &blackBrush_, &copyPen_, &rect), 0);
        EXPECT_EQ(FASTBORDER(nullptr, -1, 0, 0, dest, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(SETATTRIBUTE(dest, 1, 2, 3), 0);
        EXPECT_EQ(SETATTRIBUTE(dest, -1, 0, 0), 0);
    }
    EXPECT_EQ(device.Black(), Dots{});
    EXPECT_EQ(BlackDots(bitmap.bm), Dots{});
    EXPECT_EQ(device.pd->pdFlags, 0);
}

// ----------------------------------------------------- an enabled device

TEST_F(DrawTest, DrawingReachesTheBandBufferOfAnEnabledDevice) {
    ENVIRONMENT record;
    BuildDefaultEnvironment(TestModule(), nullptr, &record);
    // Stored under the same port name that ENABLE is given next.
    ASSERT_EQ(SetEnvironment("LPT1:", &record, sizeof record), static_cast<int16_t>(sizeof record));
    auto pd = std::make_unique<PDEVICE>();
    ASSERT_EQ(ENABLE(pd.get(), 0, "RX40J", "LPT1:", nullptr), 1);
    // The rows worked out below are moved by pdBandTop, which is right for a portrait page.
    ASSERT_EQ(pd->pdLandscape, 0);
    // The band's header must describe the very buffer that is filled and read below through
    // pdBandBits.
    ASSERT_EQ(pd->pdBand.bmBits, pd->pdBandBits);

    // The band as the band loop hands out the eleventh one: white, at row 480.
    std::memset(pd->pdBandBits, 0xFF, pd->pdBandBytes);
    // Ten bands of 48 rows lie above this one, so the top is 480 and the row drawn on is 500 on
    // the page and 20 in the band.
    pd->pdBandTop = static_cast<int16_t>(10 * pd->pdBand.bmHeight);
    pd->pdFlags = 0;
    const int16_t row = static_cast<int16_t>(pd->pdBandTop + 20);
    EXPECT_EQ(PIXEL(pd.get(), 10, row, PHYS_BLACK, &copyPen_), PHYS_WHITE);
    EXPECT_EQ(ScanLines(pd.get(), std::vector<POINT>{{0, row}, {16, 24}}), 1);
    EXPECT_EQ(pd->pdFlags, PDF_GRAPHICS);

    const BYTE* bandRow = pd->pdBandBits + 20 * pd->pdBand.bmWidthBytes;
    // Byte 1 holds columns 8 to 15, and its clear bit 5 is column 8 + 2 = 10.
    EXPECT_EQ(bandRow[1], 0xDF);  // dot 10
    EXPECT_EQ(bandRow[2], 0x00);  // dots 16 to 23
    // The single dot comes first because BlackDots lists a row from left to right.
    Dots expected{{10, 20}};
    const Dots segment = Area(16, 20, 24, 21);
    expected.insert(expected.end(), segment.begin(), segment.end());
    EXPECT_EQ(BlackDots(pd->pdBand), expected);

    // Called while the record still exists, since the unique_ptr frees it at the end of the test.
    EXPECT_EQ(DISABLE(pd.get()), 1);
}

}  // namespace
