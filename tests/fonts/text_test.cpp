// Text in the device fonts on an enabled device: character widths at every
// pitch and density and from soft fonts, measuring, justification and
// character extra, the runs queued for the band and the clip rectangle,
// opaque backgrounds painted into the band, text in GDI's own fonts drawn
// into the band, and the work storage of long strings with its failures.
#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/device.h"
#include "core/environment.h"
#include "draw/draw.h"
#include "fonts/catalogue.h"
#include "fonts/devfont.h"
#include "fonts/text.h"
#include "output/text_queue.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/raster_font.h"
#include "platform/kernel/kernel.h"
#include "tests/fonts/soft_font_files.h"
#include "tests/support/test_support.h"

namespace {

constexpr int16_t kBandTop = 480;

DWORD Extent(int width, int height) {
    return static_cast<DWORD>(width & 0xFFFF) | (static_cast<DWORD>(height) << 16);
}

// ------------------------------------------------------ font directory

using namespace soft_font_files;

// Proportional in code page 850 and in 437 (their files give 0x5F and 0xE7
// different widths, so the translation table shows), bold proportional,
// fixed pitch, and proportional without a data file.
const std::vector<SoftFont> kSoftFonts = {
    {"Roman", "ROMAN.SFP", 0x22, 7, 400, 0, 850, {{0x41, 20}, {0x42, 48}, {0x5F, 50}, {0xE7, 12}}},
    {"Dos", "DOS.SFP", 0x22, 8, 400, 0, 437, {{0x41, 20}, {0x42, 48}, {0x5F, 50}, {0xE7, 12}}},
    {"Heavy", "HEAVY.SFP", 0x22, 9, 700, 0, 850, {{0x41, 44}}},
    {"Mono", "MONO.SFP", 0x31, 10, 400, 0, 850, {{0x41, 30}}},
    {"Lost", "LOST.SFP", 0x22, 11, 400, 0, 850, {}},
};

// --------------------------------------------------------- queued runs

struct Queued {
    int x;
    int y;
    int width;
    uint16_t flags;
    std::string text;
    bool operator==(const Queued&) const = default;
};

void PrintTo(const Queued& r, std::ostream* os) {
    *os << "{x " << r.x << ", y " << r.y << ", width " << r.width << ", flags " << r.flags << ", \""
        << r.text << "\"}";
}

// A realized font and the TEXTXFORM realization filled for it.
struct Font {
    DEVFONT font;
    TEXTXFORM xform;
};

// ---------------------------------------------------------------- fixture

class TextTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        WriteHostFile(dir_.File("RX40J.DFI"), IndexFile(kSoftFonts));
        for (const SoftFont& f : kSoftFonts)
            if (!f.glyphs.empty()) WriteHostFile(dir_.File(f.file), DataFile(f.glyphs));
        Enable(0);
    }
    void TearDown() override {
        Disable();
        DriverTest::TearDown();
    }

    void Enable(int16_t lowDensity) {
        Disable();
        ENVIRONMENT r;
        BuildDefaultEnvironment(TestModule(), nullptr, &r);
        r.dxUnit = 0;
        r.dxWidth = 85;
        r.dxHeight = 110;
        r.dxLowDensity = lowDensity;
        r.dxHighSpeed = 0;
        std::strncpy(r.dxFontPath, dir_.path().c_str(), sizeof r.dxFontPath - 1);
        r.dxSelectFont = 7;
        SyncPublicFields(&r);
        ASSERT_EQ(ENABLE(&pd_, 0, "RX40J", "LPT1:", &r), 1);
        enabled_ = true;
        pd_.pdBandLeft = 0;
        pd_.pdBandTop = kBandTop;
        Whiten();
        blocks_ = KernelLiveBlocks();
    }
    void Disable() {
        if (!enabled_) return;
        EXPECT_EQ(KernelLiveBlocks(), blocks_) << "a text call left a block behind";
        DISABLE(&pd_);
        enabled_ = false;
    }

    // Realizes the device font of that full face name through REALIZEOBJECT.
    Font Realize(const char* face, int16_t weight = 0) {
        LOGFONT lf{};
        std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
        lf.lfWeight = weight;
        Font f{};
        EXPECT_EQ(REALIZEOBJECT(&pd_, OBJ_FONT, &lf, &f.font, &f.xform), 1u);
        EXPECT_STREQ(f.font.extra.fxFaceName, face);
        return f;
    }

    std::vector<int> Widths(const Font& f, WORD first, WORD last) {
        std::vector<int16_t> buffer(last - first + 1u, -1);
        EXPECT_EQ(GETCHARWIDTH(&pd_, buffer.data(), first, last, &f.font, &dm_, &f.xform), 1);
        return std::vector<int>(buffer.begin(), buffer.end());
    }

    DWORD Text(const Font& f, int x, int y, const std::string& s, const RECT* clip = nullptr,
               const int16_t* charWidths = nullptr, const RECT* opaque = nullptr, UINT options = 0,
               int count = -1) {
        return EXTTEXTOUT(&pd_, static_cast<int16_t>(x), static_cast<int16_t>(y), clip, s.data(),
                          static_cast<int16_t>(count >= 0 ? count : static_cast<int>(s.size())),
                          &f.font, &dm_, &f.xform, charWidths, opaque, options);
    }
    DWORD Measure(const Font& f, const std::string& s) {
        return EXTTEXTOUT(&pd_, 0, 0, nullptr, s.data(), static_cast<int16_t>(-s.size()), &f.font,
                          &dm_, &f.xform, nullptr, nullptr, 0);
    }

    std::vector<Queued> Runs() {
        std::vector<Queued> runs;
        const auto* buffer = static_cast<const BYTE*>(GlobalLock(pd_.pdTextBuf));
        for (uint32_t at = 0; at + sizeof(TEXTITEM) <= pd_.pdTextUsed;) {
            TEXTITEM ti;
            std::memcpy(&ti, buffer + at, sizeof ti);
            runs.push_back(
                {ti.tiX, ti.tiY, ti.tiWidth, ti.tiFlags,
                 std::string(reinterpret_cast<const char*>(buffer) + at + sizeof ti, ti.tiCount)});
            at += sizeof ti + ti.tiCount;
        }
        GlobalUnlock(pd_.pdTextBuf);
        return runs;
    }
    // Empties the text buffer and the row queue, as the end of a band does.
    void ClearRuns() {
        pd_.pdTextUsed = 0;
        while (ExtractPQ(pd_.pdRowQueue) != -1) {}
    }

    // Band bitmap: all white, and the black dots' bounding box and count.
    void Whiten() {
        std::memset(pd_.pdBandBits, 0xFF, pd_.pdBandBytes);
        pd_.pdFlags = 0;
    }
    bool Black(int x, int y) const {
        const BYTE b = pd_.pdBandBits[y * pd_.pdBand.bmWidthBytes + x / 8];
        return ((b >> (7 - x % 8)) & 1) == 0;
    }
    // The black dots form exactly the band rectangle r (empty: none black).
    void ExpectBlackArea(const RECT& r) {
        long black = 0;
        RECT box{INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN};
        for (int y = 0; y < pd_.pdBand.bmHeight; ++y)
            for (int x = 0; x < pd_.pdBand.bmWidth; ++x)
                if (Black(x, y)) {
                    ++black;
                    box.left = std::min<int16_t>(box.left, static_cast<int16_t>(x));
                    box.top = std::min<int16_t>(box.top, static_cast<int16_t>(y));
                    box.right = std::max<int16_t>(box.right, static_cast<int16_t>(x + 1));
                    box.bottom = std::max<int16_t>(box.bottom, static_cast<int16_t>(y + 1));
                }
        const long area = long{r.right - r.left} * (r.bottom - r.top);
        EXPECT_EQ(black, area);
        if (area > 0 && black == area) {
            EXPECT_EQ(box.left, r.left);
            EXPECT_EQ(box.top, r.top);
            EXPECT_EQ(box.right, r.right);
            EXPECT_EQ(box.bottom, r.bottom);
        }
    }
    int BandWidth() const { return pd_.pdBand.bmWidth; }
    int BandHeight() const { return pd_.pdBand.bmHeight; }

    // Opaque background in black.
    void OpaqueBlack() {
        dm_.bkMode = OPAQUE;
        dm_.LbkColor = RGB(0, 0, 0);
    }

    PDEVICE pd_{};
    bool enabled_ = false;
    unsigned blocks_ = 0;
    DRAWMODE dm_{0, TRANSPARENT, 0, 0, 0, 0, 0, 0, 0, 0, RGB(255, 255, 255), 0};
};

// ------------------------------------------------------------- widths

TEST_F(TextTest, WidthsAtEveryPitchAndDensity) {
    struct Case {
        const char* face;
        int16_t lowDensity;
        WORD first, last;
        std::vector<int> widths;  // one value: all of the range
    };
    const std::vector<Case> cases = {
        {"Courier PS", 0, 0x69, 0x6D, {18, 18, 36, 18, 42}},
        {"Courier PS", 1, 0x69, 0x6D, {9, 9, 18, 9, 21}},
        // ANSI 0xDE, 0xE4 translate to 850's 0xE7 and 0x84.
        {"Courier PS", 0, 0xDE, 0xDE, {36}},
        {"Courier PS", 1, 0xE4, 0xE4, {15}},
        {"Courier 10", 0, 0x20, 0xFF, {36}},
        {"Courier 10", 1, 0x20, 0xFF, {18}},
        {"Courier 12", 0, 0x20, 0xFF, {30}},
        {"Courier 12", 1, 0x20, 0xFF, {15}},
        {"Courier 17", 0, 0x20, 0xFF, {21}},
        {"Courier 17", 1, 0x20, 0xFF, {11}},
        {"Courier  5", 0, 0x20, 0xFF, {72}},
        {"Courier  5", 1, 0x20, 0xFF, {36}},
        // Soft fonts: proportional widths from the data file, halved at 180
        // dpi, through the font's code page; fixed pitch from the pitch.
        {"Roman PS", 0, 0x41, 0x42, {20, 48}},
        {"Roman PS", 1, 0x41, 0x42, {10, 24}},
        {"Roman PS", 0, 0xDE, 0xDE, {12}},
        {"Dos PS", 0, 0xDE, 0xDE, {50}},
        {"Mono 12", 0, 0x20, 0xFF, {30}},
        {"Mono 17", 1, 0x20, 0xFF, {11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + (c.lowDensity ? " at 180" : " at 360"));
        Enable(c.lowDensity);
        const Font f = Realize(c.face);
        std::vector<int> want = c.widths;
        if (want.size() == 1) want.assign(c.last - c.first + 1u, c.widths[0]);
        EXPECT_EQ(Widths(f, c.first, c.last), want);
    }
}

TEST_F(TextTest, SoftFontWidthsLoadWhenTheSlotHoldsAnotherFont) {
    const Font roman = Realize("Roman PS");
    const Font mono = Realize("Mono 10");
    const Font lost = Realize("Lost PS");

    // Slot 2 taken over by another font: both the width query and the layout
    // bring the font's own widths back.
    WidthSlots[WS_SOFTFONT] = WidthSlots[FE_CP437];
    LoadedWidthFont = 99;
    EXPECT_EQ(Widths(roman, 0x41, 0x42), (std::vector<int>{20, 48}));
    EXPECT_EQ(LoadedWidthFont, 7);
    LoadedWidthFont = 99;
    EXPECT_EQ(Measure(roman, "AB"), Extent(68, 60));
    EXPECT_EQ(LoadedWidthFont, 7);

    // Loaded once: a changed file is not read again while the slot holds it.
    WriteHostFile(dir_.File("ROMAN.SFP"), DataFile({{0x41, 5}}));
    EXPECT_EQ(Widths(roman, 0x41, 0x41), std::vector<int>{20});

    // Fixed pitch never loads; a missing file leaves the slot as it is.
    LoadedWidthFont = 99;
    EXPECT_EQ(Widths(mono, 0x41, 0x41), std::vector<int>{36});
    EXPECT_EQ(LoadedWidthFont, 99);
    WidthSlots[WS_SOFTFONT] = WidthSlots[FE_CP437];
    EXPECT_EQ(Widths(lost, 0x41, 0x42), (std::vector<int>{42, 42}));
    EXPECT_EQ(LoadedWidthFont, 99);
}

TEST_F(TextTest, WidthQueriesThatAreRefused) {
    const Font f = Realize("Courier 10");
    std::vector<int16_t> buffer(8, -1);
    const std::vector<int16_t> untouched = buffer;

    EXPECT_EQ(GETCHARWIDTH(&pd_, nullptr, 0x41, 0x42, &f.font, &dm_, &f.xform), 0);
    EXPECT_EQ(GETCHARWIDTH(&pd_, buffer.data(), 0x42, 0x41, &f.font, &dm_, &f.xform), 0);
    EXPECT_EQ(GETCHARWIDTH(&pd_, buffer.data(), 0xFF, 0x100, &f.font, &dm_, &f.xform), 0);
    EXPECT_EQ(buffer, untouched);

    // A memory bitmap, or a font that is not a device font.
    BITMAP bitmap{};
    EXPECT_EQ(GETCHARWIDTH(&bitmap, buffer.data(), 0x41, 0x42, &f.font, &dm_, &f.xform), 0);
    DEVFONT other = f.font;
    other.info.fi.dfDevice = 0;
    EXPECT_EQ(GETCHARWIDTH(&pd_, buffer.data(), 0x41, 0x42, &other, &dm_, &f.xform), 0);
    EXPECT_EQ(buffer, untouched);

    // 32 codes or more take a block for the call; without it, nothing.
    std::vector<int16_t> all(224, -1);
    const unsigned calls = KernelAllocationCalls();
    EXPECT_EQ(GETCHARWIDTH(&pd_, all.data(), 0x20, 0xFF, &f.font, &dm_, &f.xform), 1);
    EXPECT_EQ(KernelAllocationCalls(), calls + 1);
    std::fill(all.begin(), all.end(), -1);
    KernelFailAllocation(1);
    EXPECT_EQ(GETCHARWIDTH(&pd_, all.data(), 0x20, 0xFF, &f.font, &dm_, &f.xform), 0);
    EXPECT_EQ(all, std::vector<int16_t>(224, -1));
}

// ------------------------------------------------------------ measuring

TEST_F(TextTest, NegativeCountMeasuresAndQueuesNothing) {
    const Font courier10 = Realize("Courier 10");
    EXPECT_EQ(Measure(courier10, "abcde"), Extent(180, 60));
    EXPECT_EQ(Measure(Realize("Courier PS"), "ijklm"), Extent(132, 60));
    OpaqueBlack();
    EXPECT_EQ(Measure(courier10, ""), 0u);  // count 0: nothing to measure
    // Measuring also takes no notice of the band: y 0 lies far above it.
    EXPECT_TRUE(Runs().empty());
    EXPECT_EQ(pd_.pdFlags, 0);
    ExpectBlackArea({});

    Enable(1);
    EXPECT_EQ(Measure(Realize("Courier PS"), "ijklm"), Extent(66, 30));
}

// ------------------------------------------------- spacing and runs

TEST_F(TextTest, JustificationSpreadsTheBreakExtraOverTheBlanks) {
    const Font f = Realize("Courier 10");
    dm_.TBreakExtra = 5;
    dm_.BreakCount = 2;
    dm_.BreakExtra = 2;
    dm_.BreakRem = 1;
    dm_.BreakErr = 1;
    const int y = kBandTop + 10;
    // The first blank gets 3 extra dots, the second 2.
    EXPECT_EQ(Text(f, 100, y, "a b c"), Extent(185, 60));
    EXPECT_EQ(Runs(), (std::vector<Queued>{
                          {100, y, 72, 0, "a "}, {175, y, 72, 0, "b "}, {249, y, 36, 0, "c"}}));

    // Codes below 0x20 and the no-break space translate to a blank and
    // count as breaks too.
    ClearRuns();
    EXPECT_EQ(Text(f, 100, y,
                   "a\x01"
                   "b\xA0"
                   "c"),
              Extent(185, 60));
    EXPECT_EQ(Runs(), (std::vector<Queued>{
                          {100, y, 72, 0, "a "}, {175, y, 72, 0, "b "}, {249, y, 36, 0, "c"}}));
}

TEST_F(TextTest, CharacterExtraAndCallerWidthsStartNewRuns) {
    const Font f = Realize("Courier 10");
    const int y = kBandTop;
    dm_.CharacterExtra = 2;
    EXPECT_EQ(Text(f, 10, y, "abcd"), Extent(152, 60));
    EXPECT_EQ(
        Runs(),
        (std::vector<Queued>{
            {10, y, 36, 0, "a"}, {48, y, 36, 0, "b"}, {86, y, 36, 0, "c"}, {124, y, 36, 0, "d"}}));

    // Caller's widths: each difference from the natural width ends a run.
    dm_.CharacterExtra = 0;
    ClearRuns();
    const int16_t widths[] = {36, 50, 36, 36};
    EXPECT_EQ(Text(f, 10, y, "abcd", nullptr, widths), Extent(158, 60));
    EXPECT_EQ(Runs(), (std::vector<Queued>{{10, y, 72, 0, "ab"}, {96, y, 72, 0, "cd"}}));

    // Natural widths only: one run, in the printer's code page.
    ClearRuns();
    EXPECT_EQ(Text(f, 10, y, "\xC4\xE9z"), Extent(108, 60));
    EXPECT_EQ(Runs(), (std::vector<Queued>{{10, y, 108, 0, "\x8E\x82z"}}));
}

TEST_F(TextTest, RunsAreCutToTheBandAndTheClipRectangle) {
    const Font f = Realize("Courier 10");
    const int bottom = kBandTop + BandHeight();
    struct Case {
        const char* name;
        int x, y;
        bool clipped;
        RECT clip;
        std::vector<int16_t> widths;  // caller's widths, if any
        std::vector<Queued> runs;     // y of every run is the case's
    };
    const int y = kBandTop + 5;
    const std::vector<Case> cases = {
        {"top row of the band", 100, kBandTop, false, {}, {}, {{100, 0, 216, 0, "abcdef"}}},
        {"last row of the band", 100, bottom - 1, false, {}, {}, {{100, 0, 216, 0, "abcdef"}}},
        {"one row above the band", 100, kBandTop - 1, false, {}, {}, {}},
        {"on the band's bottom edge", 100, bottom, false, {}, {}, {}},
        {"x = -1", -1, y, false, {}, {}, {}},
        {"x at the band's right edge", BandWidth(), y, false, {}, {}, {}},
        {"clip bottom at y", 100, y, true, {0, 0, 2000, static_cast<int16_t>(y)}, {}, {}},
        {"clip top below y", 100, y, true, {0, static_cast<int16_t>(y + 1), 2000, 2000}, {}, {}},
        {"clip right inside d", 100, y, true, {0, 0, 218, 2000}, {}, {{100, 0, 108, 0, "abc"}}},
        {"clip right at the end of c",
         100,
         y,
         true,
         {0, 0, 208, 2000},
         {},
         {{100, 0, 108, 0, "abc"}}},
        {"clip left inside b", 100, y, true, {150, 0, 2000, 2000}, {}, {{172, 0, 144, 0, "cdef"}}},
        {"clip left at the start of b",
         100,
         y,
         true,
         {136, 0, 2000, 2000},
         {},
         {{136, 0, 180, 0, "bcdef"}}},
        {"band's right edge",
         BandWidth() - 100,
         y,
         false,
         {},
         {},
         {{BandWidth() - 100, 0, 72, 0, "ab"}}},
        {"spaced characters past the edge",
         100,
         y,
         true,
         {0, 0, 260, 2000},
         {40, 40, 40, 40, 40, 40},
         {{100, 0, 36, 0, "a"}, {140, 0, 36, 0, "b"}, {180, 0, 36, 0, "c"}, {220, 0, 36, 0, "d"}}},
        // A character that does not fit is dropped; one that negative spacing
        // brings back inside is printed at its own place.
        {"negative spacing back inside",
         100,
         y,
         true,
         {0, 0, 200, 2000},
         {36, 36, -30, 36, 36, 36},
         {{100, 0, 72, 0, "ab"}, {142, 0, 36, 0, "d"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearRuns();
        const DWORD extent = Text(f, c.x, c.y, "abcdef", c.clipped ? &c.clip : nullptr,
                                  c.widths.empty() ? nullptr : c.widths.data());
        std::vector<Queued> want = c.runs;
        for (Queued& r : want) r.y = c.y;
        EXPECT_EQ(Runs(), want);
        // Strings that are not queued in this band report 0 under TRANSPARENT.
        const bool queuedHere = c.y >= kBandTop && c.y < bottom && c.x >= 0 && c.x < BandWidth();
        if (!queuedHere) {
            EXPECT_EQ(extent, 0u);
        } else if (c.widths.empty()) {
            EXPECT_EQ(extent, Extent(216, 60));
        }
    }
}

TEST_F(TextTest, AttributesOfTheRuns) {
    struct Case {
        const char* face;
        int16_t weight;
        uint16_t flags;
    };
    const std::vector<Case> cases = {
        {"Courier 10", 700, TI_BOLD},
        {"Courier 10", 400, 0},
        {"Courier 10", 599, 0},
        {"Courier 10", 600, TI_BOLD},
        {"Heavy PS", 700, 0},
        {"Courier  5", 400, TI_ENLARGE},
        {"Courier  5", 700, TI_BOLD | TI_ENLARGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " weight " + std::to_string(c.weight));
        ClearRuns();
        const Font f = Realize(c.face, c.weight);
        Text(f, 0, kBandTop, "A");
        const std::vector<Queued> runs = Runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].flags, c.flags);
    }
}

// ------------------------------------------------------------ backgrounds

TEST_F(TextTest, OpaqueTextPaintsItsBoxInEveryBandItOverlaps) {
    const Font f = Realize("Courier 10");
    OpaqueBlack();
    // Queued here: the box from y down to the band's bottom.
    EXPECT_EQ(Text(f, 100, kBandTop + 10, "abc"), Extent(108, 60));
    EXPECT_EQ(Runs().size(), 1u);
    EXPECT_NE(pd_.pdFlags & PDF_GRAPHICS, 0);
    ExpectBlackArea({100, 10, 208, static_cast<int16_t>(BandHeight())});

    // Starting above the band: filled where it overlaps, not queued.
    ClearRuns();
    Whiten();
    EXPECT_EQ(Text(f, 100, kBandTop - 20, "abc"), Extent(108, 60));
    EXPECT_TRUE(Runs().empty());
    ExpectBlackArea({100, 0, 208, 40});

    // Cut to the clip rectangle; not queued when starting left of the page.
    Whiten();
    const RECT clip{120, 0, 180, kBandTop + 30};
    EXPECT_EQ(Text(f, -10, kBandTop, "abcdef", &clip), Extent(216, 60));
    EXPECT_TRUE(Runs().empty());
    ExpectBlackArea({120, 0, 180, 30});

    // Transparent: nothing painted.
    Whiten();
    dm_.bkMode = TRANSPARENT;
    Text(f, 100, kBandTop + 10, "abc");
    ExpectBlackArea({});
    EXPECT_EQ(pd_.pdFlags & PDF_GRAPHICS, 0);
}

TEST_F(TextTest, OpaqueRectangleAndItsOptions) {
    const Font f = Realize("Courier 10");
    dm_.LbkColor = RGB(0, 0, 0);
    const int16_t y = kBandTop + 4;
    const RECT opaque{100, static_cast<int16_t>(kBandTop + 2), 190,
                      static_cast<int16_t>(kBandTop + 20)};

    // Count 0 with ETO_OPAQUE: the rectangle is filled, 0 returned.
    EXPECT_EQ(Text(f, 100, y, "", nullptr, nullptr, &opaque, ETO_OPAQUE), 0u);
    ExpectBlackArea({100, 2, 190, 20});

    // Without ETO_OPAQUE nothing is filled; ETO_CLIPPED with no clip makes
    // the rectangle the clip.
    Whiten();
    EXPECT_EQ(Text(f, 100, y, "abcdef", nullptr, nullptr, &opaque, ETO_CLIPPED), Extent(216, 60));
    ExpectBlackArea({});
    EXPECT_EQ(Runs(), (std::vector<Queued>{{100, y, 72, 0, "ab"}}));

    // Both options with a clip: the clip is cut to the rectangle and the
    // rectangle to the clip.
    ClearRuns();
    Whiten();
    const RECT clip{50, 0, 150, 2000};
    EXPECT_EQ(Text(f, 100, y, "abcdef", &clip, nullptr, &opaque, ETO_CLIPPED | ETO_OPAQUE),
              Extent(216, 60));
    ExpectBlackArea({100, 2, 150, 20});
    EXPECT_EQ(Runs(), (std::vector<Queued>{{100, y, 36, 0, "a"}}));

    // Below the rectangle: ETO_CLIPPED keeps the text out, ETO_OPAQUE alone
    // cuts the rectangle to the clip but leaves the clip as it was.
    const int16_t below = kBandTop + 25;
    ClearRuns();
    Whiten();
    Text(f, 100, below, "abcdef", &clip, nullptr, &opaque, ETO_CLIPPED | ETO_OPAQUE);
    EXPECT_TRUE(Runs().empty());
    Whiten();
    EXPECT_EQ(Text(f, 100, below, "abcdef", &clip, nullptr, &opaque, ETO_OPAQUE), Extent(216, 60));
    ExpectBlackArea({100, 2, 150, 20});
    EXPECT_EQ(Runs(), (std::vector<Queued>{{100, below, 36, 0, "a"}}));

    // A rectangle reaching far outside the band is painted inside it only.
    Whiten();
    const RECT huge{-30000, -30000, 30000, 30000};
    EXPECT_EQ(Text(f, 0, y, "", nullptr, nullptr, &huge, ETO_OPAQUE), 0u);
    ExpectBlackArea({0, 0, static_cast<int16_t>(BandWidth()), static_cast<int16_t>(BandHeight())});

    // An empty rectangle paints nothing and leaves the band unmarked.
    Whiten();
    const RECT empty{200, 500, 200, 500};
    EXPECT_EQ(FillTextBackground(&pd_, 0, 0, &empty, &dm_), 1);
    EXPECT_EQ(FillTextBackground(&pd_, 0, 0, nullptr, &dm_), 1);
    EXPECT_EQ(pd_.pdFlags, 0);
    ExpectBlackArea({});
}

// ------------------------------------------------------------ other fonts

TEST_F(TextTest, GdiFontsAreDrawnIntoTheBandWithTheClipMovedThere) {
    LOGFONT lf{};
    lf.lfHeight = 40;
    std::strcpy(lf.lfFaceName, "Sans");
    RASTERFONT gdiFont{};
    TEXTXFORM xform{};
    ASSERT_EQ(DMREALIZEOBJECT(&pd_.pdBand, OBJ_FONT, &lf, &gdiFont, &xform), sizeof gdiFont);
    dm_.TextColor = PHYS_BLACK;
    dm_.LTextColor = RGB(0, 0, 0);

    // Drawn by hand straight into the band, in band coordinates.
    const RECT bandClip{100, 0, 130, 40};
    const DWORD direct = DMSTRBLT(&pd_.pdBand, 100, 2, &bandClip, "HW", 2, &gdiFont, &dm_, &xform);
    const std::vector<BYTE> expected(pd_.pdBandBits, pd_.pdBandBits + pd_.pdBandBytes);
    ASSERT_NE(expected, std::vector<BYTE>(pd_.pdBandBytes, 0xFF));

    // STRBLT in page coordinates gives the same dots; the caller's clip stays.
    Whiten();
    const RECT pageClip{100, kBandTop, 130, kBandTop + 40};
    const RECT before = pageClip;
    EXPECT_EQ(STRBLT(&pd_, 100, kBandTop + 2, &pageClip, "HW", 2, &gdiFont, &dm_, &xform), direct);
    EXPECT_EQ(std::vector<BYTE>(pd_.pdBandBits, pd_.pdBandBits + pd_.pdBandBytes), expected);
    EXPECT_EQ(std::memcmp(&pageClip, &before, sizeof before), 0);
    EXPECT_NE(pd_.pdFlags & PDF_GRAPHICS, 0);
    EXPECT_TRUE(Runs().empty());

    // A clip that lies above the band or left of it draws nothing: 0.
    Whiten();
    const RECT above{0, 0, 500, kBandTop - 10};
    EXPECT_EQ(STRBLT(&pd_, 100, kBandTop + 2, &above, "HW", 2, &gdiFont, &dm_, &xform), 0u);
    const RECT inverted{300, kBandTop, 200, kBandTop + 40};
    EXPECT_EQ(STRBLT(&pd_, 100, kBandTop + 2, &inverted, "HW", 2, &gdiFont, &dm_, &xform), 0u);
    ExpectBlackArea({});

    // Measuring goes to GDI too, the clip unshifted.
    EXPECT_EQ(STRBLT(&pd_, 0, 0, &above, "HW", -2, &gdiFont, &dm_, &xform),
              DMSTRBLT(&pd_.pdBand, 0, 0, nullptr, "HW", -2, &gdiFont, &dm_, &xform));

    // The device-font entries refuse GDI's fonts.
    int16_t widths[2];
    EXPECT_EQ(GETCHARWIDTH(&pd_, widths, 'H', 'W', &gdiFont, &dm_, &xform), 0);
    EXPECT_EQ(EXTTEXTOUT(&pd_, 100, kBandTop, nullptr, "HW", 2, &gdiFont, &dm_, &xform, nullptr,
                         nullptr, 0),
              0u);
    EXPECT_EQ(DMREALIZEOBJECT(&pd_.pdBand, -OBJ_FONT, &gdiFont, nullptr, nullptr), 1u);
}

TEST_F(TextTest, MemoryBitmapsAndDeviceFontsThroughStrblt) {
    const Font f = Realize("Courier 10");
    // On the device a device font goes the way of EXTTEXTOUT.
    const RECT clip{0, 0, 172, 2000};
    EXPECT_EQ(STRBLT(&pd_, 100, kBandTop, &clip, "abc", 3, &f.font, &dm_, &f.xform),
              Extent(108, 60));
    EXPECT_EQ(Runs(), (std::vector<Queued>{{100, kBandTop, 72, 0, "ab"}}));
    EXPECT_EQ(STRBLT(&pd_, 0, 0, nullptr, "abcde", -5, &f.font, &dm_, &f.xform), Extent(180, 60));

    // A memory bitmap: device fonts give 0, GDI's fonts are drawn as they came.
    std::vector<BYTE> bits(8 * 64, 0xFF);
    BITMAP bm{0,       64, 64, 8, 1, 1, bits.data(), static_cast<DWORD>(bits.size()),
              nullptr, 0,  0,  0, 0, 0};
    EXPECT_EQ(STRBLT(&bm, 0, 0, nullptr, "abc", 3, &f.font, &dm_, &f.xform), 0u);
    EXPECT_EQ(
        EXTTEXTOUT(&bm, 0, 0, nullptr, "abc", 3, &f.font, &dm_, &f.xform, nullptr, nullptr, 0), 0u);
    EXPECT_EQ(bits, std::vector<BYTE>(bits.size(), 0xFF));

    LOGFONT lf{};
    lf.lfHeight = 30;
    RASTERFONT gdiFont{};
    TEXTXFORM xform{};
    ASSERT_EQ(DMREALIZEOBJECT(&bm, OBJ_FONT, &lf, &gdiFont, &xform), sizeof gdiFont);
    const RECT bmClip{2, 2, 40, 40};
    const DWORD direct = DMSTRBLT(&bm, 4, 4, &bmClip, "Ag", 2, &gdiFont, &dm_, &xform);
    const std::vector<BYTE> drawn = bits;
    ASSERT_NE(drawn, std::vector<BYTE>(bits.size(), 0xFF));
    std::fill(bits.begin(), bits.end(), 0xFF);
    EXPECT_EQ(STRBLT(&bm, 4, 4, &bmClip, "Ag", 2, &gdiFont, &dm_, &xform), direct);
    EXPECT_EQ(bits, drawn);
    EXPECT_EQ(DMREALIZEOBJECT(&bm, -OBJ_FONT, &gdiFont, nullptr, nullptr), 1u);
}

TEST_F(TextTest, ShiftRectToBand) {
    struct Case {
        RECT in;
        int16_t dx, dy;
        int16_t result;
        RECT out;
    };
    const std::vector<Case> cases = {
        {{100, 500, 200, 600}, 0, 480, 100, {100, 20, 200, 120}},
        {{-10, 470, 50, 490}, 0, 480, 10, {0, 0, 50, 10}},          // left and top held at 0
        {{300, 500, 200, 600}, 0, 480, -100, {300, 20, 200, 600}},  // no width: bottom kept
        {{50, 0, 60, 10}, 100, 0, -40, {0, 0, -40, 10}},
        {{0, 0, 500, 400}, 0, 480, -80, {0, 0, 500, -80}},  // above the band
    };
    for (const Case& c : cases) {
        RECT r = c.in;
        EXPECT_EQ(ShiftRectToBand(&r, c.dx, c.dy), c.result);
        EXPECT_EQ(std::memcmp(&r, &c.out, sizeof r), 0)
            << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

// ------------------------------------------------------------ work storage

TEST_F(TextTest, LongStringsUseAndReleaseGlobalMemory) {
    const Font f = Realize("Courier 17");
    const int y = kBandTop;
    const std::string s31(31, 'x');
    const std::string s32(32, 'x');

    unsigned calls = KernelAllocationCalls();
    EXPECT_EQ(Text(f, 0, y, s31), Extent(31 * 21, 60));
    EXPECT_EQ(KernelAllocationCalls(), calls);
    EXPECT_EQ(Measure(f, s31), Extent(31 * 21, 60));
    EXPECT_EQ(KernelAllocationCalls(), calls);

    // Codes and layout arrays: two blocks, both gone after the call.
    ClearRuns();
    EXPECT_EQ(Text(f, 0, y, s32), Extent(32 * 21, 60));
    EXPECT_EQ(KernelAllocationCalls(), calls + 2);
    EXPECT_EQ(KernelLiveBlocks(), blocks_);
    EXPECT_EQ(Runs(), (std::vector<Queued>{{0, y, 32 * 21, 0, s32}}));

    // Neither block: the call fails and nothing is queued. Without the
    // layout's block the opaque rectangle is already painted, the text's
    // background is not.
    OpaqueBlack();
    const RECT opaque{0, kBandTop, 10, kBandTop + 10};
    for (unsigned failing : {1u, 2u}) {
        SCOPED_TRACE(failing);
        ClearRuns();
        Whiten();
        KernelFailAllocation(failing);
        EXPECT_EQ(Text(f, 0, y + 20, s32, nullptr, nullptr, &opaque, ETO_OPAQUE), TEXT_FAILED);
        EXPECT_TRUE(Runs().empty());
        ExpectBlackArea(failing == 1 ? RECT{} : RECT{0, 0, 10, 10});
        KernelFailAllocation(failing);
        EXPECT_EQ(Measure(f, s32), TEXT_FAILED);
        KernelResetMemoryFaults();
        EXPECT_EQ(KernelLiveBlocks(), blocks_);
    }

    // Strings that are long for a run count, measured in full.
    const std::string huge(20000, 'x');
    EXPECT_EQ(Measure(f, huge), Extent(20000 * 21, 60));
    EXPECT_EQ(KernelLiveBlocks(), blocks_);
}

TEST_F(TextTest, AFailedRunEndsTheStringAndKeepsTheRunsBefore) {
    dm_.CharacterExtra = 1;
    std::string s;
    for (int i = 0; i < 80; ++i) s += static_cast<char>('0' + i % 10);
    // Every character is a run of 17 bytes. After the call's two blocks, the
    // third allocation grows the row queue for the 33rd run and the fourth
    // the text buffer for the 61st. A run that fails ends the string; the
    // failed one stays in the buffer, but out of the row queue, when only
    // the queue could not grow.
    struct Case {
        unsigned failing;
        size_t inBuffer;
    };
    for (const Case& c : {Case{3, 33}, Case{4, 60}}) {
        SCOPED_TRACE(c.failing);
        Enable(0);  // a row queue and text buffer at their first size
        const Font f = Realize("Courier 17");
        KernelFailAllocation(c.failing);
        EXPECT_EQ(Text(f, 0, kBandTop, s), TEXT_FAILED);
        KernelResetMemoryFaults();
        const std::vector<Queued> runs = Runs();
        ASSERT_EQ(runs.size(), c.inBuffer);
        const int last = static_cast<int>(c.inBuffer) - 1;
        EXPECT_EQ(runs.back(), (Queued{last * 22, kBandTop, 21, 0, std::string(1, s[last])}));
    }

    // With room for them every character is queued.
    Enable(0);
    EXPECT_EQ(Text(Realize("Courier 17"), 0, kBandTop, s), Extent(80 * 22, 60));
    EXPECT_EQ(Runs().size(), 80u);
}

}  // namespace
