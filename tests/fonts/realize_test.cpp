// Enumeration and realization of the device fonts on an enabled device:
// the fonts offered and their order, the lookup by name, the mismatch score
// and the font it chooses, the realized font's fields per pitch and density,
// soft fonts from an installed font directory, and names that must be cut.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/device.h"
#include "core/environment.h"
#include "draw/draw.h"
#include "fonts/catalogue.h"
#include "fonts/devfont.h"
#include "fonts/realize.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/raster.h"
#include "platform/kernel/kernel.h"
#include "tests/fonts/soft_font_files.h"
#include "tests/support/test_support.h"

namespace {

// The tests call the driver entry points ENABLE, ENUMDFONTS and REALIZEOBJECT as GDI would, and
// FindDeviceFace and FontPenalty directly. Data flows from SoftFont records through Install, which
// writes index and data files to a scratch directory, to Enable, which stores that directory and
// the print mode in the port's environment and starts a device. Enumerate and Realize then query
// that device, so a test installs first, enables second and queries last. The driver's font
// catalogue, its count and LoadedWidthFont are globals, which some tests read or change directly.
constexpr char kPort[] = "LPT1:";
// Enumeration order: catalogue row 0 at pitch codes 1 to 4, then the proportional row 1 at pitch
// code 0. The size takes two places, so "Courier  5" has two spaces and a name with one space does
// not match.
const std::vector<std::string> kResidentNames = {"Courier 10", "Courier 12", "Courier 17",
                                                 "Courier  5", "Courier PS"};

// ------------------------------------------------------ font directory

using namespace soft_font_files;

// ----------------------------------------------------------- enumeration

struct Offer {
    LOGFONT lf;
    TEXTMETRIC tm;
    int16_t type;
};

struct Recorder {
    std::vector<Offer> offers;
    size_t stopAt = 0;  // the call that returns 0; 0 never
};

// Copies both structures, so the offers stay valid after the enumeration returns. The size after
// push_back is the number of this call counted from 1: with stopAt 2 the second font is still
// recorded and then 0 is returned, while stopAt 0 can't match.
int16_t RecordFont(const LOGFONT* lf, const TEXTMETRIC* tm, int16_t type, void* data) {
    auto* r = static_cast<Recorder*>(data);
    r->offers.push_back({*lf, *tm, type});
    return r->offers.size() == r->stopAt ? 0 : 1;
}

std::vector<std::string> Names(const std::vector<Offer>& offers) {
    std::vector<std::string> names;
    for (const Offer& o : offers) names.emplace_back(o.lf.lfFaceName);
    return names;
}

// The zeroed LOGFONT and the copy limit of one less than the field keep the name terminated.
// Arguments left at 0 ask for nothing, so a pitch, width or weight of 0 adds no mismatch to the
// score.
LOGFONT Request(const char* face, BYTE pitchFamily = 0, int16_t width = 0, int16_t weight = 0,
                BYTE italic = 0) {
    LOGFONT lf{};
    std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
    lf.lfPitchAndFamily = pitchFamily;
    lf.lfWidth = width;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    return lf;
}

// ---------------------------------------------------------------- fixture

struct Mode {
    // Zero prints at 360 dpi, 1 at 180 dpi.
    int16_t lowDensity = 0;
    int16_t highSpeed = 0;
    bool landscape = false;
    // Soft fonts whose fontId equals this are offered by enumeration; the others are merely
    // installed. The default 0 is the identifier of none of the fonts these tests install.
    int16_t selectFont = 0;
};

class RealizeTest : public DriverTest {
protected:
    // The device is disabled while its PDEVICE still exists, and the open-file count is checked
    // after that, so a file held until DISABLE is not reported as a leak. The pointer is null if a
    // test never enabled a device.
    void TearDown() override {
        if (pd_ != nullptr) DISABLE(pd_.get());
        pd_.reset();
        EXPECT_EQ(KernelOpenFiles(), 0u);
        DriverTest::TearDown();
    }

    // A font without glyphs is listed in the index but gets no data file, which is how a test sets
    // up a missing file. Call this before Enable, since the catalogue is filled from the index
    // when the device is enabled.
    void Install(const std::vector<SoftFont>& fonts) {
        WriteHostFile(dir_.File("RX40J.DFI"), IndexFile(fonts));
        for (const SoftFont& f : fonts)
            if (!f.glyphs.empty()) WriteHostFile(dir_.File(f.file), DataFile(f.glyphs));
    }

    // Enables a printer device on the port with the scratch directory as its
    // font directory, as GDI does for a printer DC.
    PDEVICE* Enable(const Mode& m = {}) {
        // A test may enable repeatedly with different modes. The old device has to be disabled
        // first, because assigning pd_ below frees its PDEVICE.
        if (pd_ != nullptr) DISABLE(pd_.get());
        ENVIRONMENT r;
        BuildDefaultEnvironment(TestModule(), nullptr, &r);
        // The page dimensions are swapped along with the orientation flag: 85 by 110 in portrait,
        // 110 by 85 in landscape.
        r.dxWidth = m.landscape ? 110 : 85;
        r.dxHeight = m.landscape ? 85 : 110;
        r.dxUnit = 0;
        r.dxLandscape = m.landscape ? 1 : 0;
        r.dxLowDensity = m.lowDensity;
        r.dxHighSpeed = m.highSpeed;
        // Clearing the whole field removes the default path and leaves a NUL after the copy, which
        // stops one byte short of the end.
        std::memset(r.dxFontPath, 0, sizeof r.dxFontPath);
        std::strncpy(r.dxFontPath, dir_.path().c_str(), sizeof r.dxFontPath - 1);
        r.dxSelectFont = m.selectFont;
        // ENABLE is given a null environment pointer below, so the mode reaches the device through
        // the record stored here for the port. The store must therefore come before ENABLE.
        EXPECT_EQ(SetEnvironment(kPort, &r, sizeof r), static_cast<int16_t>(sizeof r));
        pd_ = std::make_unique<PDEVICE>();
        EXPECT_EQ(ENABLE(pd_.get(), 0, "RX40J", kPort, nullptr), 1);
        return pd_.get();
    }

    // Needs an enabled device. The Recorder travels through ENUMDFONTS as the callback's data
    // pointer; result, if wanted, receives the return value: 1 when the enumeration ran to its
    // end, even with nothing offered, and 0 when the callback stopped it.
    Recorder Enumerate(LPCSTR face = nullptr, size_t stopAt = 0, int16_t* result = nullptr) {
        Recorder r;
        r.stopAt = stopAt;
        const int16_t n = ENUMDFONTS(pd_.get(), face, RecordFont, &r);
        if (result != nullptr) *result = n;
        return r;
    }

    // Realizes the request through REALIZEOBJECT; bytes past the DEVFONT
    // must be left alone.
    DEVFONT Realize(const LOGFONT& request, TEXTXFORM* tx = nullptr) {
        // Sixteen guard bytes follow the font, all preset to 0xA5, so a write beyond DEVFONT_SIZE
        // shows up as a changed byte with its index.
        std::vector<BYTE> out(DEVFONT_SIZE + 16, 0xA5);
        // With an output buffer the call returns 1; with a null one it returns the size needed
        // instead.
        EXPECT_EQ(REALIZEOBJECT(pd_.get(), OBJ_FONT, &request, out.data(), tx), 1u);
        for (size_t i = DEVFONT_SIZE; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << i;
        DEVFONT font;
        std::memcpy(&font, out.data(), sizeof font);
        return font;
    }

    // dfFace is an offset from the start of the DEVFONT, not a pointer, so the name can be looked
    // up in a copy of the font as well.
    static std::string Face(const DEVFONT& font) { return DevFontName(&font, font.info.fi.dfFace); }

    std::unique_ptr<PDEVICE> pd_;
};

// Soft fonts of several tests: an offered proportional font, an installed
// fixed one and an installed proportional one with other widths.
const SoftFont kRoman{"Roman", "ROMAN.SFP", 0x22, 1, 400, 0, 850, {{0x58, 48}, {0x41, 50}}};
// Fixed pitch, bold, italic and in code page 437, so it differs from the resident fonts in each
// attribute tested. Its glyph width of 30 has no effect: a fixed font takes its width from the
// pitch, 36 dots for "Gothic 10".
const SoftFont kGothic{"Gothic", "GOTHIC.SFP", 0x31, 2, 700, 1, 437, {{0x58, 30}}};
// The widths 20 and 24 differ from Roman's 48 and 50, so a font realized with the other one's
// widths is noticed.
const SoftFont kScript{"Script", "SCRIPT.SFP", 0x22, 3, 700, 0, 850, {{0x58, 20}, {0x41, 24}}};

// ---------------------------------------------------------- enumeration

TEST_F(RealizeTest, EnumeratesTheResidentFontsInOrderAtEachDensity) {
    struct Case {
        int16_t lowDensity;
        int16_t height, aspect;
        std::vector<int16_t> widths;
    };
    // Widths are listed in the order of kResidentNames. Those at 180 dpi are half of those at 360,
    // rounded up: 36 gives 18 and 21 gives 11.
    for (const Case& c :
         {Case{0, 60, 360, {36, 30, 21, 72, 42}}, Case{1, 30, 180, {18, 15, 11, 36, 21}}}) {
        SCOPED_TRACE(c.lowDensity);
        Enable({.lowDensity = c.lowDensity});
        // A start value that is neither 0 nor 1 can't be mistaken for a real return value.
        int16_t result = -5;
        const Recorder r = Enumerate(nullptr, 0, &result);
        EXPECT_EQ(result, 1);
        // Must stop the test on a mismatch, since the loop indexes the names and widths with the
        // positions of the offers.
        ASSERT_EQ(Names(r.offers), kResidentNames);
        for (size_t i = 0; i < r.offers.size(); ++i) {
            SCOPED_TRACE(kResidentNames[i]);
            const Offer& o = r.offers[i];
            const bool proportional = i == 4;
            // The unary plus turns a field into a plain int, so byte-sized values are compared and
            // printed as numbers rather than characters.
            EXPECT_EQ(+o.type, RASTER_FONTTYPE | DEVICE_FONTTYPE);
            EXPECT_EQ(+o.lf.lfHeight, c.height);
            EXPECT_EQ(+o.lf.lfWidth, c.widths[i]);
            EXPECT_EQ(+o.lf.lfWeight, 400);
            EXPECT_EQ(+o.lf.lfItalic, 0);
            EXPECT_EQ(+o.lf.lfOutPrecision, OUT_CHARACTER_PRECIS);
            EXPECT_EQ(+o.lf.lfPitchAndFamily, proportional ? 0x22 : 0x31);
            EXPECT_EQ(+o.tm.tmHeight, c.height);
            EXPECT_EQ(+o.tm.tmAveCharWidth, c.widths[i]);
            EXPECT_EQ(+o.tm.tmMaxCharWidth, c.widths[i]);
            // The two structures code the pitch differently. In LOGFONT the low bits are 1 for
            // fixed and 2 for variable; in TEXTMETRIC a set low bit means variable. So 0x22
            // becomes 0x21 and 0x31 becomes 0x30, with the family in the high half unchanged.
            EXPECT_EQ(+o.tm.tmPitchAndFamily, proportional ? 0x21 : 0x30);
            EXPECT_EQ(+o.tm.tmWeight, 400);
            EXPECT_EQ(+o.tm.tmDigitizedAspectX, c.aspect);
        }
    }
}

TEST_F(RealizeTest, ACallbackReturningZeroEndsTheEnumeration) {
    Enable();
    int16_t result = -5;
    // The second font appears in the result because the callback records it before returning 0;
    // the third is not offered.
    const Recorder r = Enumerate(nullptr, 2, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Names(r.offers), (std::vector<std::string>{"Courier 10", "Courier 12"}));
}

TEST_F(RealizeTest, OffersTheSelectedSoftFontsAfterTheResidentOnesInIndexOrder) {
    // Two entries share the selected identifier: both are offered.
    SoftFont second = kScript;
    // Script now carries identifier 2 as well, while Roman keeps 1 and so must be absent from the
    // offers.
    second.fontId = kGothic.fontId;
    Install({kRoman, kGothic, second});
    Enable({.selectFont = static_cast<int16_t>(kGothic.fontId)});
    const Recorder r = Enumerate();
    std::vector<std::string> expected = kResidentNames;
    // A fixed soft font is offered once per pitch, a proportional one just once as PS, so two
    // index entries give five names.
    for (const char* name : {"Gothic 10", "Gothic 12", "Gothic 17", "Gothic  5", "Script PS"})
        expected.emplace_back(name);
    ASSERT_EQ(Names(r.offers), expected);

    // Five resident fonts come first, so "Gothic 10" has index 5 and "Gothic 12" index 6.
    const Offer& gothic = r.offers[6];  // "Gothic 12"
    EXPECT_EQ(+gothic.lf.lfWeight, 700);
    EXPECT_EQ(+gothic.lf.lfItalic, 1);
    EXPECT_EQ(+gothic.lf.lfPitchAndFamily, 0x31);
    EXPECT_EQ(+gothic.lf.lfWidth, 30);
    EXPECT_EQ(+gothic.tm.tmItalic, 1);
    // The proportional soft font reports the widths of its data file.
    const Offer& script = r.offers.back();
    EXPECT_EQ(+script.lf.lfWidth, 20);
    EXPECT_EQ(+script.tm.tmAveCharWidth, 20);
    EXPECT_EQ(+script.tm.tmMaxCharWidth, 24);
    EXPECT_EQ(+script.tm.tmPitchAndFamily, 0x21);
    // The identifier is the 2 that Script was given above. Gothic has the same one, but its fixed
    // pitches load no widths.
    EXPECT_EQ(LoadedWidthFont, kGothic.fontId);
}

TEST_F(RealizeTest, EnumeratesANamedFontOnlyWhenItIsOffered) {
    Install({kRoman, kGothic});
    struct Case {
        const char* face;
        int16_t highSpeed;
        std::vector<std::string> offered;
    };
    // Roman is selected in each case below, so a null or empty name yields the five resident fonts
    // and then "Roman PS".
    std::vector<std::string> all = kResidentNames;
    all.emplace_back("Roman PS");
    const Case cases[] = {
        {"Courier 12", 0, {"Courier 12"}},
        {"Courier  5", 0, {"Courier  5"}},
        {"Roman PS", 0, {"Roman PS"}},
        {"Courier", 0, {}},     // a base name alone is no font
        {"courier 10", 0, {}},  // names compare case-sensitively
        {"Gothic 10", 0, {}},   // installed, not selected
        {"Roman 10", 0, {}},    // a proportional font has no fixed pitches
        {"", 0, all},
        {nullptr, 0, all},
        // High-speed graphic mode prints the 10-pitch resident font only.
        {nullptr, 1, {"Courier 10"}},
        {"", 1, {"Courier 10"}},
        {"Courier 10", 1, {"Courier 10"}},
        {"Courier 12", 1, {}},
        {"Roman PS", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face ? c.face : "(null)") + (c.highSpeed ? " high speed" : ""));
        // The speed mode is read from the environment, so each case enables the device anew.
        Enable({.highSpeed = c.highSpeed, .selectFont = static_cast<int16_t>(kRoman.fontId)});
        int16_t result = -5;
        const Recorder r = Enumerate(c.face, 0, &result);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(Names(r.offers), c.offered);
    }
}

TEST_F(RealizeTest, NothingIsOfferedOnALandscapePageOrAMemoryBitmap) {
    Install({kRoman});
    Enable({.landscape = true, .selectFont = 1});
    // Confirms that the landscape setting reached the device; otherwise the empty lists below
    // would have some other cause.
    ASSERT_NE(pd_->pdLandscape, 0);
    for (const char* face : {static_cast<const char*>(nullptr), "Courier 10", "Roman PS"}) {
        int16_t result = -5;
        EXPECT_TRUE(Enumerate(face, 0, &result).offers.empty());
        EXPECT_EQ(result, 1);
    }
    // A zeroed BITMAP has type 0, which in GDI marks a memory bitmap, so the driver must tell it
    // from a PDEVICE before using any device field.
    BITMAP bitmap{};
    Recorder r;
    EXPECT_EQ(ENUMDFONTS(&bitmap, nullptr, RecordFont, &r), 1);
    EXPECT_TRUE(r.offers.empty());
}

TEST_F(RealizeTest, FindsTheFirstOfferedFontOfAName) {
    Install({kRoman, kGothic});
    Enable({.selectFont = static_cast<int16_t>(kRoman.fontId)});
    struct Case {
        const char* name;
        // Catalogue row and pitch code, with 0 for proportional and 1 to 4 for 10, 12, 17 and 5
        // characters per inch. Both are -1 when no offered font has the name.
        int16_t row, pitch;
    };
    for (const Case& c :
         {Case{"Courier 10", 0, 1}, Case{"Courier  5", 0, 4}, Case{"Courier PS", 1, 0},
          Case{"Roman PS", 2, 0}, Case{"Gothic 12", -1, -1}, Case{"Courier 5", -1, -1}}) {
        SCOPED_TRACE(c.name);
        // Starting at 9 shows that a failed lookup stores -1 in both results and does not leave
        // them as they were.
        int16_t row = 9, pitch = 9;
        FindDeviceFace(c.name, &row, &pitch);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(pitch, c.pitch);
    }
}

// ------------------------------------------------------------- penalty

TEST_F(RealizeTest, PenaltyAddsEachMismatch) {
    // Row 2: an installed proportional soft font of weight 700, family
    // FF_MODERN.
    SoftFont bold = kScript;
    // Requests that name no family are scored as if they asked for FF_MODERN. With this family the
    // bold font differs from such a request in weight alone.
    bold.pitchFamily = 0x32;
    Install({bold});
    Enable();
    struct Case {
        const char* name;
        LOGFONT request;
        // Passed straight to FontPenalty, so a single device enabled at 360 dpi serves the 180 dpi
        // cases too.
        int16_t lowDensity;
        int row, pitch;
        uint16_t score;
    };
    // The costs add up: 8192 for another face name, 4096 for another family, 2048 for another
    // pitch kind, 16 per dot of width difference, 4 for italic and 1 per full hundred of weight.
    // Width 30 against the 36 dots of pitch 1 costs 6 * 16 = 96. A proportional font counts as
    // width 0, hence 30 * 16 = 480. Width -30 is 60 dots away from 30 and costs 960. Weight 499
    // counts as 4 hundreds, the same as 400. Width 4132 is 4096 dots from 36, and 4096 * 16 =
    // 65536 is held at 65535.
    const Case cases[] = {
        {"exact face", Request("Courier 12"), 0, 0, 2, 0},
        {"base name, fixed", Request("Courier"), 0, 0, 3, 8192},
        {"base name, proportional", Request("Courier"), 0, 1, 0, 8192 + 4096},
        {"unknown swiss variable, PS", Request("Nothing", 0x22), 0, 1, 0, 8192},
        {"unknown swiss variable, 10", Request("Nothing", 0x22), 0, 0, 1, 8192 + 2048 + 4096},
        {"fixed pitch asked of PS", Request("", 0x21), 0, 1, 0, 2048},
        {"width 30 at pitch 2", Request("", 0, 30), 0, 0, 2, 0},
        {"width 30 at pitch 1", Request("", 0, 30), 0, 0, 1, 96},
        {"width 30 at pitch 3", Request("", 0, 30), 0, 0, 3, 144},
        {"width 30 at pitch 4", Request("", 0, 30), 0, 0, 4, 672},
        {"width 30 proportional", Request("", 0x20, 30), 0, 1, 0, 480},
        {"width 30 at pitch 2, 180 dpi", Request("", 0, 30), 1, 0, 2, 240},
        {"width 11 at pitch 3, 180 dpi", Request("", 0, 11), 1, 0, 3, 0},
        {"negative width", Request("", 0, -30), 0, 0, 2, 960},
        {"italic", Request("", 0, 0, 0, 1), 0, 0, 1, 4},
        {"bold against normal", Request("", 0, 0, 700), 0, 0, 1, 3},
        {"normal against bold soft font", Request("", 0, 0, 400), 0, 2, 0, 3},
        {"weight rounded down", Request("", 0, 0, 499), 0, 0, 1, 0},
        // The score saturates rather than wrapping to a small number.
        {"width difference of 4096", Request("", 0, 4132), 0, 0, 1, 65535},
        {"largest width", Request("", 0, 32767), 0, 0, 4, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FontPenalty(&c.request, c.row, c.pitch, c.lowDensity), c.score);
    }
}

// ------------------------------------------------------------- choice

TEST_F(RealizeTest, RealizesTheBestMatchingFont) {
    Install({kRoman, kGothic});
    struct Case {
        const char* name;
        Mode mode;
        LOGFONT request;
        const char* face;
    };
    // "Courier" matches no full name, so the four fixed pitches tie at 8192 and the first wins.
    // The bold italic request costs a resident font 3 + 4 = 7 but Gothic nothing, so an unselected
    // soft font is chosen. At width 32767 even the 5-pitch font reaches the 65535 limit; a choice
    // by that score alone would tie and give "Courier 10".
    const Case cases[] = {
        {"exact resident face", {}, Request("Courier 12"), "Courier 12"},
        {"first of equal scores", {}, Request("Courier"), "Courier 10"},
        {"nothing asked", {}, Request(""), "Courier 10"},
        {"unknown swiss variable", {}, Request("Nothing", 0x22), "Courier PS"},
        {"width 30", {}, Request("", 0, 30), "Courier 12"},
        {"width 72", {}, Request("", 0, 72), "Courier  5"},
        {"width 11 at 180 dpi", {.lowDensity = 1}, Request("", 0, 11), "Courier 17"},
        // Widths far off still rank by their real distance.
        {"width 4132", {}, Request("", 0, 4132), "Courier  5"},
        {"width 32767", {}, Request("", 0, 32767), "Courier  5"},
        {"offered soft font", {}, Request("Roman PS", 0x22), "Roman PS"},
        // Installed but not selected: realized on an exact match all the same.
        {"installed soft font", {}, Request("Gothic 17", 0x31), "Gothic 17"},
        {"bold italic fixed", {}, Request("", 0x31, 0, 700, 1), "Gothic 10"},
        {"high speed, 12 asked", {.highSpeed = 1}, Request("Courier 12"), "Courier 10"},
        {"high speed, soft font asked", {.highSpeed = 1}, Request("Roman PS", 0x22), "Courier 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Roman is selected in each case and Gothic is not, so the Gothic results show that
        // realization also considers fonts that enumeration leaves out.
        Mode m = c.mode;
        m.selectFont = static_cast<int16_t>(kRoman.fontId);
        Enable(m);
        EXPECT_EQ(Face(Realize(c.request)), c.face);
    }
}

// ------------------------------------------------------- realized font

TEST_F(RealizeTest, RealizedResidentFontsPerPitchAndDensity) {
    struct Case {
        const char* face;
        int16_t lowDensity;
        BYTE pitch, pitchAndFamily;
        // The average width is filled for both kinds of font, but pixWidth is 0 for a proportional
        // one, which marks that its characters differ in width.
        int16_t average, pixWidth;
        DWORD flags;
        BYTE command;
        // Nonzero in one case here: 17 pitch at 180 dpi, where half of 21 dots is not a whole
        // number and the width is rounded up to 11.
        WORD correction;
        BYTE enlarged;
    };
    const Case cases[] = {
        {"Courier 10", 0, 1, 0x30, 36, 36, DFF_FIXED, 12, 0, 0},
        {"Courier 10", 1, 1, 0x30, 18, 18, DFF_FIXED, 12, 0, 0},
        {"Courier 12", 0, 2, 0x30, 30, 30, DFF_FIXED, 13, 0, 0},
        {"Courier 12", 1, 2, 0x30, 15, 15, DFF_FIXED, 13, 0, 0},
        {"Courier 17", 0, 3, 0x30, 21, 21, DFF_FIXED, 14, 0, 0},
        {"Courier 17", 1, 3, 0x30, 11, 11, DFF_FIXED, 14, 47, 0},
        {"Courier  5", 0, 4, 0x30, 72, 72, DFF_FIXED, 15, 0, 1},
        {"Courier  5", 1, 4, 0x30, 36, 36, DFF_FIXED, 15, 0, 1},
        {"Courier PS", 0, 0, 0x21, 42, 0, DFF_PROPORTIONAL, 11, 0, 0},
        {"Courier PS", 1, 0, 0x21, 21, 0, DFF_PROPORTIONAL, 11, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + (c.lowDensity ? " 180" : " 360"));
        Enable({.lowDensity = c.lowDensity});
        const DEVFONT font = Realize(Request(c.face));
        const FONTINFO& fi = font.info.fi;
        const FONTEXTRA& fx = font.extra;
        // Byte offsets of the device and face names inside the realized font; DevFontName resolves
        // them against the font's address.
        EXPECT_EQ(+fi.dfDevice, 74u);
        EXPECT_EQ(+fi.dfFace, 106u);
        EXPECT_STREQ(DevFontName(&font, fi.dfDevice), "Orvex RX-40j");
        EXPECT_EQ(Face(font), c.face);
        EXPECT_EQ(+fi.dfType, 0x0084);
        EXPECT_EQ(+fi.dfVertRes, c.lowDensity ? 180 : 360);
        EXPECT_EQ(+fi.dfPixHeight, c.lowDensity ? 30 : 60);
        // Three quarters of the height: 45 of 60, and at 180 dpi 22.5 of 30, rounded up to 23.
        EXPECT_EQ(+fi.dfAscent, c.lowDensity ? 23 : 45);
        EXPECT_EQ(+fi.dfWeight, 400);
        EXPECT_EQ(+fi.dfItalic, 0);
        EXPECT_EQ(+fi.dfPitchAndFamily, c.pitchAndFamily);
        EXPECT_EQ(+fi.dfAvgWidth, c.average);
        EXPECT_EQ(+fi.dfMaxWidth, c.average);
        EXPECT_EQ(+fi.dfPixWidth, c.pixWidth);
        EXPECT_EQ(+fi.dfFlags, c.flags);
        for (BYTE b : font.info.fiReserved) EXPECT_EQ(b, 0);
        EXPECT_EQ(+fx.fxPitch, c.pitch);
        EXPECT_EQ(+fx.fxCommand, c.command);
        EXPECT_EQ(+fx.fxCorrection, c.correction);
        EXPECT_EQ(+fx.fxEnlarged, c.enlarged);
        EXPECT_EQ(+fx.fxWidthSlot, 1);
        // Value 1 is also what the soft fonts in code page 850 get; one in code page 437 gets 0.
        EXPECT_EQ(+fx.fxCodePage, 1);
        EXPECT_EQ(+fx.fxSoftFont, 0);
        EXPECT_STREQ(fx.fxFileName, "");
    }
}

TEST_F(RealizeTest, RealizeObjectSizeDeletionAndTextTransform) {
    Enable();
    // Asked for its size, nothing is written.
    TEXTXFORM untouched;
    // A byte pattern rather than zeros, so that even a zero written to the transform would be
    // noticed.
    std::memset(&untouched, 0x5A, sizeof untouched);
    TEXTXFORM tx = untouched;
    const LOGFONT courier = Request("Courier 12");
    EXPECT_EQ(REALIZEOBJECT(pd_.get(), OBJ_FONT, &courier, nullptr, &tx), DEVFONT_SIZE);
    EXPECT_EQ(std::memcmp(&tx, &untouched, sizeof tx), 0);
    std::vector<BYTE> out(DEVFONT_SIZE, 0xA5);
    // A negative object number asks for deletion. It succeeds without touching the buffer, since
    // the realized font holds nothing that has to be released.
    EXPECT_EQ(REALIZEOBJECT(pd_.get(), -OBJ_FONT, &courier, out.data(), &tx), 1u);
    EXPECT_EQ(out, std::vector<BYTE>(DEVFONT_SIZE, 0xA5));

    // The request's attributes go into the transform, with the matching
    // accelerator bits.
    struct Case {
        const char* name;
        BYTE italic, underline, strikeOut;
        int16_t weight;
        // Bit 0x0001 is set in each case, underline adds 0x0800 and strike out 0x1000, which
        // together make 0x1801. Italic and weight 700 add no bits.
        int16_t accelerator;
    };
    for (const Case& c : {Case{"plain", 0, 0, 0, 0, 0x0001}, Case{"underline", 0, 1, 0, 0, 0x0801},
                          Case{"strike out", 0, 0, 1, 0, 0x1001},
                          Case{"both, italic bold", 1, 1, 1, 700, 0x1801}}) {
        SCOPED_TRACE(c.name);
        LOGFONT request = courier;
        request.lfItalic = c.italic;
        request.lfUnderline = c.underline;
        request.lfStrikeOut = c.strikeOut;
        request.lfWeight = c.weight;
        // Reset for each case, so a field that realization fails to fill shows the pattern and not
        // the previous case's value.
        tx = untouched;
        const DEVFONT font = Realize(request, &tx);
        EXPECT_EQ(+tx.txfAccelerator, c.accelerator);
        EXPECT_EQ(+tx.txfUnderline, c.underline);
        EXPECT_EQ(+tx.txfStrikeOut, c.strikeOut);
        EXPECT_EQ(+tx.txfItalic, c.italic);
        EXPECT_EQ(+tx.txfWeight, c.weight);
        // Height and width come from the font chosen, as the request leaves both at 0, whereas
        // weight, italic, underline and strike out are taken from the request.
        EXPECT_EQ(+tx.txfHeight, 60);
        EXPECT_EQ(+tx.txfWidth, 30);
        EXPECT_EQ(+tx.txfOutPrecision, OUT_CHARACTER_PRECIS);
        // The font realized keeps its own weight and slant.
        EXPECT_EQ(Face(font), "Courier 12");
        EXPECT_EQ(+font.info.fi.dfWeight, 400);
        EXPECT_EQ(+font.info.fi.dfItalic, 0);
    }
}

// ----------------------------------------------------------- soft fonts

TEST_F(RealizeTest, ProportionalSoftFontsTakeTheirWidthsFromTheirDataFiles) {
    SoftFont missing = kScript;
    missing.face = "Missing";
    missing.file = "MISSING.SFP";
    missing.fontId = 4;
    // Without glyphs Install lists the font but writes no file, so loading its widths must fail.
    missing.glyphs.clear();  // no data file
    Install({kRoman, kScript, missing});
    struct Case {
        const char* face;
        int16_t lowDensity;
        int16_t average, maximum;
        WORD id;
        const char* file;
        WORD loaded;  // LoadedWidthFont afterwards
    };
    const Case cases[] = {
        {"Roman PS", 0, 48, 50, 1, "ROMAN.SFP", 1},
        {"Roman PS", 1, 24, 25, 1, "ROMAN.SFP", 1},
        {"Script PS", 0, 20, 24, 3, "SCRIPT.SFP", 3},
        // Without its file the font has what slot 2 held: here Roman's.
        {"Missing PS", 0, 48, 50, 4, "MISSING.SFP", 1},
    };
    Enable({.selectFont = 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + (c.lowDensity ? " 180" : " 360"));
        // Density is changed on the live device instead of enabling it again, so the widths
        // already in the slot carry over from case to case.
        pd_->pdLowDensity = c.lowDensity;
        // Loads Roman first so that the slot's contents are known. The case before left Script's
        // widths of 20 and 24 there, which would then be reported for the missing font.
        if (c.id == 4) {
            Realize(Request("Roman PS", 0x22));
            ASSERT_EQ(LoadedWidthFont, 1);
        }
        const DEVFONT font = Realize(Request(c.face, 0x22, 0, 700));
        const FONTINFO& fi = font.info.fi;
        EXPECT_EQ(Face(font), c.face);
        EXPECT_EQ(+fi.dfAvgWidth, c.average);
        EXPECT_EQ(+fi.dfMaxWidth, c.maximum);
        EXPECT_EQ(+fi.dfPixWidth, 0);
        EXPECT_EQ(+fi.dfFlags, DFF_PROPORTIONAL);
        EXPECT_EQ(+fi.dfPitchAndFamily, 0x21);
        EXPECT_EQ(+font.extra.fxWidthSlot, WS_SOFTFONT);
        // Soft fonts use the resident fonts' command numbers plus 10: 11 becomes 21 for PS, and 12
        // to 15 become 22 to 25 for the fixed pitches.
        EXPECT_EQ(+font.extra.fxCommand, 21);
        EXPECT_EQ(+font.extra.fxPitch, 0);
        EXPECT_EQ(+font.extra.fxCodePage, 1);
        EXPECT_EQ(+font.extra.fxSoftFont, c.id);
        EXPECT_STREQ(font.extra.fxFileName, c.file);
        // For the missing font this stays at Roman's 1: a failed load does not claim the slot,
        // though fxSoftFont already names identifier 4.
        EXPECT_EQ(LoadedWidthFont, c.loaded);
    }
}

TEST_F(RealizeTest, FixedSoftFontsUseThePitchTable) {
    Install({kGothic});
    Enable({.selectFont = static_cast<int16_t>(kGothic.fontId)});
    struct Case {
        const char* face;
        BYTE pitch, command, enlarged;
        int16_t width;
    };
    for (const Case& c : {Case{"Gothic 10", 1, 22, 0, 36}, Case{"Gothic 12", 2, 23, 0, 30},
                          Case{"Gothic 17", 3, 24, 0, 21}, Case{"Gothic  5", 4, 25, 1, 72}}) {
        SCOPED_TRACE(c.face);
        const DEVFONT font = Realize(Request(c.face, 0x31, 0, 700, 1));
        const FONTINFO& fi = font.info.fi;
        EXPECT_EQ(Face(font), c.face);
        // The same widths as the resident font of that pitch, not the 30 dots of the glyph in the
        // data file.
        EXPECT_EQ(+fi.dfPixWidth, c.width);
        EXPECT_EQ(+fi.dfAvgWidth, c.width);
        EXPECT_EQ(+fi.dfFlags, DFF_FIXED);
        EXPECT_EQ(+fi.dfPitchAndFamily, 0x30);
        EXPECT_EQ(+fi.dfWeight, 700);
        EXPECT_EQ(+fi.dfItalic, 1);
        EXPECT_EQ(+font.extra.fxPitch, c.pitch);
        EXPECT_EQ(+font.extra.fxCommand, c.command);
        EXPECT_EQ(+font.extra.fxEnlarged, c.enlarged);
        // Code page 437: translated with AnsiTo437, slot 0 never read.
        EXPECT_EQ(+font.extra.fxCodePage, 0);
        EXPECT_EQ(+font.extra.fxWidthSlot, 0);
        EXPECT_EQ(+font.extra.fxSoftFont, kGothic.fontId);
        EXPECT_STREQ(font.extra.fxFileName, "GOTHIC.SFP");
    }
    // Fixed pitches never load widths.
    EXPECT_EQ(LoadedWidthFont, 0);
}

TEST_F(RealizeTest, SoftFontsWithoutFixedOrVariablePitchBitsAreProportional) {
    // In the low two bits 1 means fixed and 2 variable; here neither or both are set.
    for (BYTE pitchFamily : {BYTE{0x30}, BYTE{0x33}}) {
        SCOPED_TRACE(+pitchFamily);
        SoftFont odd = kRoman;
        odd.pitchFamily = pitchFamily;
        Install({odd});
        Enable({.selectFont = 1});
        const Recorder r = Enumerate("Roman PS");
        ASSERT_EQ(r.offers.size(), 1u);
        // The pitch bits are brought to plain variable, 2, for both inputs, and the family 0x30 is
        // kept.
        EXPECT_EQ(+r.offers[0].lf.lfPitchAndFamily, 0x32);
        EXPECT_EQ(+r.offers[0].tm.tmPitchAndFamily, 0x31);
        const DEVFONT font = Realize(Request("Roman PS", 0x32));
        EXPECT_EQ(Face(font), "Roman PS");
        EXPECT_EQ(+font.info.fi.dfPitchAndFamily, 0x31);
        EXPECT_EQ(+font.info.fi.dfFlags, DFF_PROPORTIONAL);
        EXPECT_EQ(+font.info.fi.dfAvgWidth, 48);
    }
}

// ---------------------------------------------------------- long names

TEST_F(RealizeTest, LongFaceNamesAreCutToFitTheNameFields) {
    Enable();
    // A row whose base name fills its field without a terminating NUL.
    FONTENTRY& row = FontCatalogue[FontCount];
    // Starts from the resident proportional row, so the fields not set below hold usable values
    // and the new font is offered as PS.
    row = FontCatalogue[1];
    std::memset(row.feFaceName, 'W', sizeof row.feFaceName);
    row.feGroup = FE_GROUP_SOFT;
    row.feAvail = FE_OFFERED;
    row.feSoftFont = 9;
    std::memset(row.feFileName, 'F', sizeof row.feFileName);
    ++FontCount;
    // The base name is cut so that the pitch suffix survives: 28 characters plus " PS" make 31,
    // which leaves one byte for the NUL in a 32-byte face name.
    const std::string cut = std::string(FE_BASENAME_CHARS, 'W') + " PS";
    ASSERT_EQ(cut.size(), 31u);

    const Recorder r = Enumerate();
    // The five resident fonts and the row added above.
    ASSERT_EQ(r.offers.size(), 6u);
    EXPECT_EQ(std::string(r.offers.back().lf.lfFaceName), cut);
    EXPECT_EQ(Enumerate(cut.c_str()).offers.size(), 1u);

    const DEVFONT font = Realize(Request(cut.c_str(), 0x22));
    EXPECT_EQ(Face(font), cut);
    EXPECT_EQ(+font.extra.fxSoftFont, 9);
    // One character less than the field, since the copy in the realized font is terminated
    // although the catalogue's field is not.
    EXPECT_EQ(std::string(font.extra.fxFileName), std::string(FX_FILENAME_SIZE - 1, 'F'));

    // A request whose face name fills its field is read no further, and
    // matches no font.
    LOGFONT full = Request("", 0x22);
    std::memset(full.lfFaceName, 'W', sizeof full.lfFaceName);
    // The cost of a wrong name alone: family and pitch agree with the row, and the request asks
    // for no width, weight or italic.
    EXPECT_EQ(FontPenalty(&full, FontCount - 1, 0, 0), 8192);
}

}  // namespace
