// The environment record: validity, defaults from the profile, merges of a
// caller's DEVMODE, the public fields and the profile keys.
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/environment.h"
#include "core/paper.h"
#include "platform/gdi/devmode.h"
#include "platform/kernel/kernel.h"
#include "resources/rx40j.h"
#include "tests/support/test_support.h"

namespace {

// Checks the record code from both ends: profile text goes in and comes out of Build as fields,
// while records go into SaveEnvironmentSettings and come out as exact profile text. Merge and sync
// tests mostly skip the profile, starting from zeroed records made by Private, with Caller
// supplying the request. Two parameterized suites run tables whose rows hold both the input and
// the expected fields. A profile has to be written before the Build or read that depends on it,
// and a test that writes none runs on built-in defaults.
class EnvironmentTest : public DriverTest {
protected:
    // A null profile name makes the builder take the driver's section from WIN.INI; a test that
    // passes a name sends it to that file instead. The record is returned by value, so a test may
    // alter its copy freely.
    ENVIRONMENT Build(LPCSTR profileFile = nullptr) {
        ENVIRONMENT r;
        // A 16-bit field the builder skipped would come back as 0xA5A5, or -23131, and fail its
        // comparison, whereas a zero fill would hide the gap wherever 0 is expected.
        std::memset(&r, 0xA5, sizeof r);  // every field must be written
        BuildDefaultEnvironment(TestModule(), profileFile, &r);
        return r;
    }
};

// A record holding only the private fields the merge and the geometry read.
ENVIRONMENT Private(int w, int h, int unit, int landscape, int low = 0, int highSpeed = 0) {
    ENVIRONMENT r;
    // The header stays zero too, so the device name is empty and IsValidEnvironment would refuse
    // such a record. Merge, sync and save are called on it all the same, so they must not depend
    // on a valid header.
    std::memset(&r, 0, sizeof r);
    r.dxWidth = static_cast<int16_t>(w);
    r.dxHeight = static_cast<int16_t>(h);
    r.dxUnit = static_cast<int16_t>(unit);
    r.dxLandscape = static_cast<int16_t>(landscape);
    r.dxLowDensity = static_cast<int16_t>(low);
    r.dxHighSpeed = static_cast<int16_t>(highSpeed);
    return r;
}

// Sets just the three values a merge acts on. The fill also gives dmFields 0x5A5A5A5A, where the
// DM_ORIENTATION bit (1) is clear, yet the merge cases expect the orientation to be applied: the
// values themselves decide, and a 0 asks for no change.
DEVMODE Caller(int paperSize, int orientation, int quality) {
    DEVMODE d;
    std::memset(&d, 0x5A, sizeof d);  // fields the merge must not read
    d.dmPaperSize = static_cast<int16_t>(paperSize);
    d.dmOrientation = static_cast<int16_t>(orientation);
    d.dmPrintQuality = static_cast<int16_t>(quality);
    return d;
}

// ------------------------------------------------------------- validity

TEST_F(EnvironmentTest, ValidityTestsVersionNameAndSizesOnly) {
    const ENVIRONMENT good = Build();
    EXPECT_EQ(IsValidEnvironment(&good), TRUE);

    ENVIRONMENT r = good;
    r.dmSpecVersion = 0;
    r.dmFields = 0;
    // The private part starts at dxWidth, right behind the 64-byte DEVMODE, so this overwrites its
    // 146 bytes up to the end of the record. Validity must not depend on any of them.
    std::memset(&r.dxWidth, 0xFF, sizeof r - sizeof(DEVMODE));
    std::memset(r.dmDeviceName + sizeof DeviceName, 'x',
                sizeof r.dmDeviceName - sizeof DeviceName);  // after the terminator
    EXPECT_EQ(IsValidEnvironment(&r), TRUE);

    r = good;
    r.dmDriverVersion = 121;
    EXPECT_EQ(IsValidEnvironment(&r), FALSE);
    r = good;
    // 210 is the size of the whole record, 64 + 146. dmSize must count the DEVMODE alone, with the
    // private bytes counted in dmDriverExtra.
    r.dmSize = 210;
    EXPECT_EQ(IsValidEnvironment(&r), FALSE);
    r = good;
    r.dmDriverExtra = 0;
    EXPECT_EQ(IsValidEnvironment(&r), FALSE);
    // The names differ from the real one by letter case, by a missing last letter, by one letter
    // too many and by being empty, so neither a case-blind nor a prefix comparison would pass.
    for (const char* name : {"ORVEX RX-40J", "Orvex RX-40", "Orvex RX-40jx", ""}) {
        r = good;
        std::memset(r.dmDeviceName, 0, sizeof r.dmDeviceName);
        std::memcpy(r.dmDeviceName, name, std::strlen(name));
        EXPECT_EQ(IsValidEnvironment(&r), FALSE) << '"' << name << '"';
    }
    EXPECT_EQ(IsValidEnvironment(nullptr), FALSE);
}

TEST_F(EnvironmentTest, ValidityReadsOnlyTheDevmodeHeader) {
    // A bare 64-byte DEVMODE on the heap, so a read past it is caught by the
    // address checker, and a name that fills its field without a terminator.
    const ENVIRONMENT good = Build();
    std::vector<char> header(sizeof(DEVMODE));
    std::memcpy(header.data(), &good, header.size());
    EXPECT_EQ(IsValidEnvironment(header.data()), TRUE);

    std::memset(header.data(), 'O', CCHDEVICENAME);
    EXPECT_EQ(IsValidEnvironment(header.data()), FALSE);
}

// ------------------------------------------------------------- defaults

TEST_F(EnvironmentTest, MetricDefaultsAreA4InMillimetres) {
    WriteWinIni("[intl]\r\niMeasure=0\r\n");
    const ENVIRONMENT r = Build();
    EXPECT_STREQ(r.dmDeviceName, "Orvex RX-40j");
    EXPECT_EQ(r.dmSpecVersion, 0x0300);
    EXPECT_EQ(r.dmDriverVersion, 122);
    EXPECT_EQ(r.dmSize, 64);
    EXPECT_EQ(r.dmDriverExtra, 146);
    EXPECT_EQ(r.dmFields, 131u);
    EXPECT_EQ(r.dxUnit, 1);
    EXPECT_EQ(r.dxWidth, 210);
    EXPECT_EQ(r.dxHeight, 297);
    EXPECT_EQ(r.dxLandscape, 0);
    EXPECT_EQ(r.dxLowDensity, 0);
    EXPECT_EQ(r.dxHighSpeed, 0);
    EXPECT_EQ(r.dxMargins, 0);
    EXPECT_EQ(r.dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(r.dmOrientation, DMORIENT_PORTRAIT);
    // A built record states its quality in dpi, 360 or 180, while MergeDevMode and
    // SyncPublicFields write the negative DMRES codes. Code that reads this field has to accept
    // both forms.
    EXPECT_EQ(r.dmPrintQuality, 360);
    // dmPaperLength carries the 210 mm across the page and dmPaperWidth the 297 mm down it; the
    // parameterized test below holds the builder to the same pairing.
    EXPECT_EQ(r.dmPaperLength, 210);
    EXPECT_EQ(r.dmPaperWidth, 297);
    EXPECT_STREQ(r.dxFontPath, "");
    EXPECT_EQ(r.dxSelectFont, 0);
    EXPECT_EQ(r.dxLoadedFont, 0);
    EXPECT_EQ(r.dmScale, 0);
    EXPECT_EQ(r.dmCopies, 0);
    EXPECT_EQ(r.dmDefaultSource, 0);
    EXPECT_EQ(r.dmColor, 0);
    EXPECT_EQ(r.dmDuplex, 0);
    EXPECT_EQ(IsValidEnvironment(&r), TRUE);
}

TEST_F(EnvironmentTest, WithoutWinIniDefaultsAreLetterInTenths) {
    // No WIN.INI at all: no [intl] "imeasure", no section.
    EXPECT_EQ(GetIntlMeasure(), 1);
    const ENVIRONMENT r = Build();
    EXPECT_EQ(r.dxUnit, 0);
    EXPECT_EQ(r.dxWidth, 85);
    EXPECT_EQ(r.dxHeight, 110);
    EXPECT_EQ(r.dmPaperSize, DMPAPER_LETTER);
    // Converted from tenths of an inch and rounded: 85 x 2.54 = 215.9 gives 216, and 110 x 2.54 =
    // 279.4 gives 279.
    EXPECT_EQ(r.dmPaperLength, 216);
    EXPECT_EQ(r.dmPaperWidth, 279);
    EXPECT_EQ(r.dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(IsValidEnvironment(&r), TRUE);
}

struct DefaultCase {
    const char* name;
    const char* winIni;
    int unit, width, height, landscape, lowDensity, highSpeed;
    int paperSize, orientation, quality;
};

// Lets the test framework print a failing parameter by its case name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& out, const DefaultCase& c) { return out << c.name; }

class DefaultRecordTest : public EnvironmentTest,
                          public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultRecordTest, BuildsFromTheProfile) {
    const DefaultCase& c = GetParam();
    WriteWinIni(c.winIni);
    const ENVIRONMENT r = Build();
    EXPECT_EQ(r.dxUnit, c.unit);
    EXPECT_EQ(r.dxWidth, c.width);
    EXPECT_EQ(r.dxHeight, c.height);
    EXPECT_EQ(r.dxLandscape, c.landscape);
    EXPECT_EQ(r.dxLowDensity, c.lowDensity);
    EXPECT_EQ(r.dxHighSpeed, c.highSpeed);
    EXPECT_EQ(r.dxMargins, 0) << "Margins is never read";
    EXPECT_EQ(r.dmPaperSize, c.paperSize);
    EXPECT_EQ(r.dmOrientation, c.orientation);
    EXPECT_EQ(r.dmPrintQuality, c.quality);
    // The length and width fields carry the clamped page size in millimetres.
    PAGEGEOM g;
    // The expected millimetres are worked out from the built record rather than listed in the
    // table, so this checks that the builder and the geometry code agree after clamping.
    GetPageGeometry(&r, &g);
    EXPECT_EQ(r.dmPaperLength, g.pgPageWidthMm);
    EXPECT_EQ(r.dmPaperWidth, g.pgPageHeightMm);
}

// After the profile text, the numbers are unit, width, height, landscape, low density, high speed,
// paper code, orientation and quality. An unusable Unit falls back to the default chosen by
// imeasure. Clamping follows orientation: 300 by 10 tenths is landscape, so the long side drops to
// 170 and the short side rises to 40, a size no paper has, hence DMPAPER_USER. 65535 by 65535 mm
// is read unsigned and counts as portrait, giving 216 by 432. High speed cuts a length of 140
// tenths to 110, which turns the page into Letter.
const DefaultCase kDefaultCases[] = {
    {"BadUnitTakesMetricDefault", "[intl]\nimeasure=0\n[Orvex RX-40j]\nUnit=7\n", 1, 210, 297, 0, 0,
     0, DMPAPER_A4, 1, 360},
    {"BadUnitTakesInchDefault", "[Orvex RX-40j]\nUnit=2\n", 0, 85, 110, 0, 0, 0, DMPAPER_LETTER, 1,
     360},
    {"UnitOverridesIntl", "[intl]\nimeasure=0\n[Orvex RX-40j]\nUnit=0\n", 0, 85, 110, 0, 0, 0,
     DMPAPER_LETTER, 1, 360},
    {"BadDensityGraphicAndMarginsIgnored", "[Orvex RX-40j]\nDensity=5\nGraphic=2\nMargins=1\n", 0,
     85, 110, 0, 0, 0, DMPAPER_LETTER, 1, 360},
    {"LowDensity", "[Orvex RX-40j]\nDensity=1\n", 0, 85, 110, 0, 1, 0, DMPAPER_LETTER, 1, 180},
    {"WideShortPageClamped", "[Orvex RX-40j]\nWidth=300\nHeight=10\nUnit=0\n", 0, 170, 40, 1, 0, 0,
     DMPAPER_USER, 2, 360},
    // Wider than tall but printed unrotated; the record still says landscape.
    {"StatementTurned", "[Orvex RX-40j]\nWidth=85\nHeight=55\nUnit=0\n", 0, 85, 55, 1, 0, 0,
     DMPAPER_STATEMENT, 2, 360},
    {"HighSpeedFixesLength", "[Orvex RX-40j]\nWidth=85\nHeight=140\nGraphic=1\n", 0, 85, 110, 0, 0,
     1, DMPAPER_LETTER, 1, 360},
    {"HugeSizesClamped", "[Orvex RX-40j]\nWidth=65535\nHeight=65535\nUnit=1\n", 1, 216, 432, 0, 0,
     0, DMPAPER_USER, 1, 360},
    {"ZeroSizesClamped", "[Orvex RX-40j]\nWidth=0\nHeight=0\nUnit=1\n", 1, 101, 101, 0, 0, 0,
     DMPAPER_USER, 1, 360},
    {"A4InTenths", "[Orvex RX-40j]\nWidth=83\nHeight=117\n", 0, 83, 117, 0, 0, 0, DMPAPER_A4, 1,
     360},
    {"LandscapeA4InMm", "[Orvex RX-40j]\nWidth=297\nHeight=210\nUnit=1\n", 1, 297, 210, 1, 0, 0,
     DMPAPER_A4, 2, 360},
};

// The case name becomes part of the test name, so names must be unique within the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Profiles, DefaultRecordTest, ::testing::ValuesIn(kDefaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnvironmentTest, FontSettingsAreTakenAsTheyCome) {
    WriteWinIni("[Orvex RX-40j]\nFontPath=C:\\FONTS\\RX\nSelect=-7\n");
    const ENVIRONMENT r = Build();
    EXPECT_STREQ(r.dxFontPath, "C:\\FONTS\\RX");
    EXPECT_EQ(r.dxSelectFont, 0) << "the profile reads a minus sign as 0";

    WriteWinIni("[Orvex RX-40j]\nSelect=65535\n");
    // 65535 is kept as a 16-bit word, so the signed field shows -1.
    EXPECT_EQ(Build().dxSelectFont, -1);
}

// A path longer than its field is refused, not cut into another one; a
// path of 127 characters fills the field.
TEST_F(EnvironmentTest, LongFontPathIsRefusedNotCut) {
    // 128 characters is the first length that fails, since the terminator would need a 129th byte;
    // 300 is far beyond the field.
    for (size_t length : {size_t{128}, size_t{300}}) {
        // The prefix is three characters long, so the path has exactly the wanted length.
        const std::string longPath = "C:\\" + std::string(length - 3, 'F');
        WriteWinIni("[Orvex RX-40j]\nFontPath=" + longPath + "\nSelect=5\n");
        const ENVIRONMENT r = Build();
        EXPECT_EQ(std::string(r.dxFontPath), "") << length;
        // Every byte is checked, not just the first, so no piece of the refused path may remain
        // behind the terminator.
        for (char c : r.dxFontPath) EXPECT_EQ(c, '\0');
        EXPECT_EQ(r.dxSelectFont, 5);  // the field after the path is intact
        EXPECT_EQ(r.dxLoadedFont, 0);
    }
    const std::string fits = "C:\\" + std::string(124, 'F');
    WriteWinIni("[Orvex RX-40j]\nFontPath=" + fits + "\n");
    EXPECT_EQ(std::string(Build().dxFontPath), fits);
}

TEST_F(EnvironmentTest, PrivateProfileHoldsTheSectionButIntlComesFromWinIni) {
    WriteWinIni("[intl]\nimeasure=0\n[Orvex RX-40j]\nWidth=999\nHeight=999\nDensity=1\n");
    const std::string privateFile = dir_.File("rx40j.ini");
    WriteHostFile(privateFile, "[Orvex RX-40j]\nWidth=148\nHeight=210\nFontPath=D:\\SOFT\n");
    const ENVIRONMENT r = Build(privateFile.c_str());
    EXPECT_EQ(r.dxUnit, 1);  // metric from WIN.INI's [intl]
    EXPECT_EQ(r.dxWidth, 148);
    EXPECT_EQ(r.dxHeight, 210);
    // Density=1 stands only in WIN.INI. A key missing from the private file takes its default and
    // does not fall back to the section of the same name there.
    EXPECT_EQ(r.dxLowDensity, 0);
    EXPECT_EQ(r.dmPaperSize, DMPAPER_A5);
    EXPECT_STREQ(r.dxFontPath, "D:\\SOFT");

    // A bare name is looked for beside WIN.INI.
    const ENVIRONMENT bare = Build("RX40J.INI");
    // The file was created as rx40j.ini but asked for in capitals, so the lookup must ignore case
    // as well.
    EXPECT_EQ(bare.dxWidth, 148);
}

TEST_F(EnvironmentTest, EmptyProfileNameIsAFileNotWinIni) {
    WriteWinIni("[Orvex RX-40j]\nWidth=58\nHeight=83\nDensity=1\n");
    const ENVIRONMENT r = Build("");
    EXPECT_EQ(r.dxWidth, 85);
    EXPECT_EQ(r.dxHeight, 110);
    EXPECT_EQ(r.dxLowDensity, 0);
    EXPECT_EQ(Build().dxWidth, 58);  // while WIN.INI itself does hold them
}

// ----------------------------------------------------------------- merge

struct MergeCase {
    const char* name;
    ENVIRONMENT start;
    // The caller's request, passed to Caller as it stands; 0 leaves that setting alone.
    int paperSize, orientation, quality;
    int width, height, landscape, lowDensity;
    // Public fields expected after the merge. They describe the resulting record rather than echo
    // the request: a request for code 2 ends as code 1, and a quality of -1 as -2.
    int dmPaperSize, dmOrientation, dmPrintQuality;
};

std::ostream& operator<<(std::ostream& out, const MergeCase& c) { return out << c.name; }

class MergeTest : public EnvironmentTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(MergeTest, AppliesPaperOrientationAndQuality) {
    const MergeCase& c = GetParam();
    ENVIRONMENT r = c.start;
    // Marker values for three public fields that a merge must leave untouched, even when it
    // changes the paper.
    r.dmPaperLength = 1234;
    r.dmPaperWidth = 4321;
    r.dmFields = 0xDEADBEEF;
    const DEVMODE d = Caller(c.paperSize, c.orientation, c.quality);
    MergeDevMode(&d, &r);
    EXPECT_EQ(r.dxWidth, c.width);
    EXPECT_EQ(r.dxHeight, c.height);
    EXPECT_EQ(r.dxLandscape, c.landscape);
    EXPECT_EQ(r.dxLowDensity, c.lowDensity);
    EXPECT_EQ(r.dxUnit, c.start.dxUnit);
    EXPECT_EQ(r.dmPaperSize, c.dmPaperSize);
    EXPECT_EQ(r.dmOrientation, c.dmOrientation);
    EXPECT_EQ(r.dmPrintQuality, c.dmPrintQuality);
    EXPECT_EQ(r.dmPaperLength, 1234);
    EXPECT_EQ(r.dmPaperWidth, 4321);
    EXPECT_EQ(r.dmFields, 0xDEADBEEFu);
}

// These records are filled at run time during static initialization, which goes from top to bottom
// within a file, so they must stay above the table that copies them.
const ENVIRONMENT kLetter = Private(85, 110, 0, 0);
const ENVIRONMENT kLetterTurned = Private(110, 85, 0, 1);
const ENVIRONMENT kLetterLow = Private(85, 110, 0, 0, 1);
const ENVIRONMENT kA4Mm = Private(210, 297, 1, 0);
const ENVIRONMENT kLetterHighSpeed = Private(85, 110, 0, 0, 0, 1);
const ENVIRONMENT kOversized = Private(300, 300, 0, 0);

// After the starting record come the request, the four private results and the three public ones.
// With a usable paper code, orientation 2 turns the sheet and any other value shown gives
// portrait: code 9 with 2 makes 83 by 117 into 117 by 83. With paper code 0, orientation 1 means
// portrait, 0 keeps the record as it is, and 2 or 9 means landscape. An unusable code such as 256,
// 3, 30 or -1 blocks the orientation too. Qualities -1, -2, -3 and 180 select low density, -4 and
// 360 high, and 300 keeps what was there.
const MergeCase kMergeCases[] = {
    {"A4LandscapeInTenths", kLetter, 9, 2, 0, 117, 83, 1, 0, 9, 2, -4},
    {"A4PortraitInMm", kLetterTurned, 9, 1, 0, 83, 117, 0, 0, 9, 1, -4},
    {"LegalInMm", kA4Mm, 5, 0, 0, 216, 356, 0, 0, 5, 1, -4},
    {"A5AnyOrientation", kLetter, 11, 7, 0, 58, 83, 0, 0, 11, 1, -4},
    {"LetterSmallIsLetter", kA4Mm, 2, 1, 0, 216, 279, 0, 0, 1, 1, -4},
    // Statement turned is wider than tall but printed unrotated.
    {"StatementLandscape", kLetter, 6, 2, 0, 85, 55, 1, 0, 6, 2, -4},
    {"EnvelopeLandscape", kLetter, 20, 2, 0, 95, 41, 1, 0, 20, 2, -4},
    {"UserCodeChangesNothing", kLetter, 256, 2, 0, 85, 110, 0, 0, 1, 1, -4},
    {"UnmappedCodeChangesNothing", kLetter, 3, 2, 0, 85, 110, 0, 0, 1, 1, -4},
    {"CodeBeyondMapChangesNothing", kLetter, 30, 2, 0, 85, 110, 0, 0, 1, 1, -4},
    {"NegativeCodeChangesNothing", kLetter, -1, 2, 0, 85, 110, 0, 0, 1, 1, -4},
    {"PortraitSwapsLandscapeRecord", kLetterTurned, 0, 1, 0, 85, 110, 0, 0, 1, 1, -4},
    {"PortraitKeepsPortraitRecord", kLetter, 0, 1, 0, 85, 110, 0, 0, 1, 1, -4},
    {"LandscapeSwapsPortraitRecord", kLetter, 0, 2, 0, 110, 85, 1, 0, 1, 2, -4},
    {"OtherOrientationIsLandscape", kLetter, 0, 9, 0, 110, 85, 1, 0, 1, 2, -4},
    {"ZeroOrientationChangesNothing", kLetterTurned, 0, 0, 0, 110, 85, 1, 0, 1, 2, -4},
    {"UnlistedQualityKeepsDensity", kLetterLow, 0, 0, 300, 85, 110, 0, 1, 1, 1, -2},
    {"DraftSelectsLowDensity", kLetter, 0, 0, -1, 85, 110, 0, 1, 1, 1, -2},
    {"MediumSelectsLowDensity", kLetter, 0, 0, -3, 85, 110, 0, 1, 1, 1, -2},
    {"DpiSelectsLowDensity", kLetter, 0, 0, 180, 85, 110, 0, 1, 1, 1, -2},
    {"HighSelectsHighDensity", kLetterLow, 0, 0, -4, 85, 110, 0, 0, 1, 1, -4},
    {"DpiSelectsHighDensity", kLetterLow, 0, 0, 360, 85, 110, 0, 0, 1, 1, -4},
    // A change clamps the whole record; high-speed mode fixes the length.
    {"LegalInHighSpeedBecomesLetter", kLetterHighSpeed, 5, 1, 0, 85, 110, 0, 0, 1, 1, -4},
    {"DensityChangeClampsSize", kOversized, 0, 0, -2, 85, 170, 0, 1, 256, 1, -2},
    // Without a change the size is left alone; only the public fields move.
    {"NoChangeLeavesSizeUnclamped", kOversized, 0, 0, 0, 300, 300, 0, 0, 256, 1, -4},
};

INSTANTIATE_TEST_SUITE_P(Callers, MergeTest, ::testing::ValuesIn(kMergeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnvironmentTest, MergeLeavesTheRestOfTheRecord) {
    WriteWinIni("[Orvex RX-40j]\nFontPath=C:\\F\nSelect=4\n");
    ENVIRONMENT r = Build();
    // Build leaves both of these fields at 0, so they get other values here to show that the merge
    // carries them through.
    r.dxLoadedFont = 9;
    r.dxMargins = 1;
    ENVIRONMENT expected = r;
    const DEVMODE d = Caller(DMPAPER_A4, DMORIENT_PORTRAIT, DMRES_LOW);
    MergeDevMode(&d, &r);
    // These five are the only fields this request may change, since the orientation is portrait
    // already. The byte comparison below then covers the rest, including the font path and the
    // header.
    expected.dxWidth = 83;
    expected.dxHeight = 117;
    expected.dxLowDensity = 1;
    expected.dmPaperSize = DMPAPER_A4;
    expected.dmPrintQuality = DMRES_LOW;
    EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0);

    // The caller's record may be the same memory as the one merged into.
    ENVIRONMENT self = Private(85, 110, 0, 0);
    self.dmPaperSize = DMPAPER_A4;
    self.dmOrientation = DMORIENT_LANDSCAPE;
    self.dmPrintQuality = 0;
    // The public fields are request and result at once here, so the merge must take the request
    // before it rewrites them. Deriving them first from 85 by 110 would replace the A4 code with
    // Letter and lose the request.
    MergeDevMode(reinterpret_cast<const DEVMODE*>(&self), &self);
    EXPECT_EQ(self.dxWidth, 117);
    EXPECT_EQ(self.dxHeight, 83);
}

TEST_F(EnvironmentTest, SyncDerivesPublicFieldsFromPrivateOnes) {
    ENVIRONMENT r = Private(110, 85, 0, 1, 1);
    r.dmPaperLength = 7;
    r.dmPaperWidth = 8;
    SyncPublicFields(&r);
    EXPECT_EQ(r.dmPaperSize, DMPAPER_LETTER);
    EXPECT_EQ(r.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(r.dmPrintQuality, DMRES_LOW);
    EXPECT_EQ(r.dmPaperLength, 7);
    EXPECT_EQ(r.dmPaperWidth, 8);

    // 100 by 100 mm matches no paper in either direction, so the code falls back to the user size.
    r = Private(100, 100, 1, 0, 0);
    SyncPublicFields(&r);
    EXPECT_EQ(r.dmPaperSize, DMPAPER_USER);
    EXPECT_EQ(r.dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(r.dmPrintQuality, DMRES_HIGH);
}

// --------------------------------------------------------------- profile

TEST_F(EnvironmentTest, SaveWritesTheEightKeysInOrder) {
    WriteWinIni("[intl]\nimeasure=0\n");
    ENVIRONMENT r = Private(216, 356, 1, 0, 1, 1);
    r.dxMargins = 1;
    // The loaded font is working state and not a setting: 77 must not show up in the saved text.
    r.dxLoadedFont = 77;
    r.dxSelectFont = -2;
    std::strcpy(r.dxFontPath, "C:\\FONTS");
    SaveEnvironmentSettings(TestModule(), nullptr, &r);
    // The section is added behind the existing text, which stays as it was, and the new lines end
    // in a bare newline like those already in the file. Select is written as an unsigned word, so
    // -2 becomes 65534.
    EXPECT_EQ(WinIni(),
              "[intl]\nimeasure=0\n"
              "[Orvex RX-40j]\n"
              "Width=216\nHeight=356\nUnit=1\nDensity=1\nGraphic=1\nMargins=1\n"
              "FontPath=C:\\FONTS\nSelect=65534\n");

    // Saved again, the keys are replaced in place; read back, the record
    // comes out the same except for what is not saved or never read.
    r.dxWidth = 210;
    r.dxHeight = 297;
    r.dxHighSpeed = 0;
    // An empty path is stored as an empty value, so its line keeps its place instead of
    // disappearing.
    r.dxFontPath[0] = '\0';
    SaveEnvironmentSettings(TestModule(), nullptr, &r);
    EXPECT_EQ(WinIni(),
              "[intl]\nimeasure=0\n"
              "[Orvex RX-40j]\n"
              "Width=210\nHeight=297\nUnit=1\nDensity=1\nGraphic=0\nMargins=1\n"
              "FontPath=\nSelect=65534\n");
    const ENVIRONMENT back = Build();
    EXPECT_EQ(back.dxWidth, 210);
    EXPECT_EQ(back.dxHeight, 297);
    EXPECT_EQ(back.dxUnit, 1);
    EXPECT_EQ(back.dxLowDensity, 1);
    EXPECT_EQ(back.dxHighSpeed, 0);
    EXPECT_EQ(back.dxMargins, 0);
    // 65534 goes back into the 16-bit field as -2, so a negative selection survives the round trip
    // even though the file never holds a minus sign.
    EXPECT_EQ(back.dxSelectFont, -2);
    EXPECT_EQ(back.dxLoadedFont, 0);
    EXPECT_STREQ(back.dxFontPath, "");
}

TEST_F(EnvironmentTest, SaveToPrivateProfileLeavesWinIniAlone) {
    WriteWinIni("[intl]\r\nimeasure=0\r\n");
    const std::string privateFile = dir_.File("setup.ini");
    ENVIRONMENT r = Private(85, 110, 0, 0);
    // A path that fills its whole field, without a terminator.
    std::memset(r.dxFontPath, 'P', sizeof r.dxFontPath);
    // The save has to bound its own read of the path, as no terminator stops it. It writes 127
    // characters, the most the field can hold with a terminator, so the saved path is short enough
    // to be read back.
    SaveEnvironmentSettings(TestModule(), privateFile.c_str(), &r);
    EXPECT_EQ(WinIni(), "[intl]\r\nimeasure=0\r\n");
    EXPECT_EQ(ReadHostFile(privateFile),
              "[Orvex RX-40j]\r\nWidth=85\r\nHeight=110\r\nUnit=0\r\nDensity=0\r\nGraphic=0\r\n"
              "Margins=0\r\nFontPath=" +
                  std::string(127, 'P') + "\r\nSelect=0\r\n");
}

TEST_F(EnvironmentTest, SettingHelpersUseTheKeyNamesOfTheModule) {
    WriteWinIni("[orvex rx-40j]\nheight=123\nFontPath=abcdefgh\n");
    // Section and key are written in lower case here, so finding 123 shows that both are matched
    // without regard to case.
    EXPECT_EQ(ReadSettingInt(TestModule(), nullptr, IDS_KEY_HEIGHT, 5), 123);
    EXPECT_EQ(ReadSettingInt(TestModule(), nullptr, IDS_KEY_WIDTH, 5), 5);

    char buffer[6];
    std::memset(buffer, 'z', sizeof buffer);
    // The size passed is one less than the buffer, which leaves the last byte as a guard. Size 5
    // allows four characters and the terminator. This helper cuts a long value; refusing an
    // overlong font path is left to the record builder.
    ReadSettingString(TestModule(), nullptr, IDS_KEY_FONTPATH, buffer, 5);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(buffer[5], 'z');
    // A key that is absent yields an empty string, replacing the text left by the previous read.
    ReadSettingString(TestModule(), nullptr, IDS_KEY_SELECT, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "");

    WriteSettingInt(TestModule(), nullptr, IDS_KEY_MARGINS, -1);
    WriteSettingString(TestModule(), nullptr, IDS_KEY_UNIT, "1");
    // New keys join the section already present, under its existing spelling, and -1 is stored as
    // the unsigned word 65535.
    EXPECT_EQ(WinIni(), "[orvex rx-40j]\nheight=123\nFontPath=abcdefgh\nMargins=65535\nUnit=1\n");
}

TEST_F(EnvironmentTest, KeyWithoutANameIsNeitherReadNorWritten) {
    // 249 is not in the module's string table; without a key name nothing
    // is looked up and nothing is written.
    WriteWinIni("[Orvex RX-40j]\n=5\n");
    // The section holds a line with no key name, so a lookup made with an empty key could find 5.
    // Getting 42 shows that the default is returned without such a lookup.
    EXPECT_EQ(ReadSettingInt(TestModule(), nullptr, 249, 42), 42);
    char buffer[8] = "junk";
    ReadSettingString(TestModule(), nullptr, 249, buffer, sizeof buffer);
    // The earlier contents must be cleared even though no lookup takes place, so a caller never
    // mistakes them for a setting.
    EXPECT_STREQ(buffer, "");
    WriteSettingInt(TestModule(), nullptr, 249, 7);
    WriteSettingString(TestModule(), nullptr, 249, "x");
    // The text must be unchanged to the byte. The guard matters in the write helpers too, because
    // the Windows profile writer deletes a whole section when it is given a null key.
    EXPECT_EQ(WinIni(), "[Orvex RX-40j]\n=5\n");
}

TEST_F(EnvironmentTest, IntlMeasureComesFromWinIni) {
    WriteWinIni("[intl]\niMeasure=0\n");
    EXPECT_EQ(GetIntlMeasure(), 0);
    // The file changes between the two calls, so the measure has to be read afresh and not kept
    // from the first one.
    WriteWinIni("[intl]\niMeasure=1\n");
    EXPECT_EQ(GetIntlMeasure(), 1);
}

TEST_F(EnvironmentTest, FormatDecimalReadsTheWordUnsigned) {
    const struct {
        int16_t value;
        const char* text;
    } cases[] = {{0, "0"},         {1, "1"},          {9, "9"},      {10, "10"},   {297, "297"},
                 {32767, "32767"}, {-32768, "32768"}, {-2, "65534"}, {-1, "65535"}};
    // From 0 to 32767 the signed and unsigned readings agree; below zero the text is the value
    // plus 65536, so -2 gives 65534. -32768 is the edge, since its magnitude does not fit a signed
    // 16-bit word.
    for (const auto& c : cases) EXPECT_STREQ(FormatDecimal(c.value), c.text) << c.value;
}

}  // namespace
