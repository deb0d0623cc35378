// Paper lookups and the page geometry.
#include <cstring>
#include <ostream>

#include "core/environment.h"
#include "core/paper.h"
#include "platform/gdi/devmode.h"
#include "tests/support/test_support.h"

namespace {

ENVIRONMENT Record(int w, int h, int unit, int low = 0, int highSpeed = 0, int margins = 0) {
    ENVIRONMENT r;
    std::memset(&r, 0, sizeof r);
    r.dxWidth = static_cast<int16_t>(w);
    r.dxHeight = static_cast<int16_t>(h);
    r.dxUnit = static_cast<int16_t>(unit);
    r.dxLowDensity = static_cast<int16_t>(low);
    r.dxHighSpeed = static_cast<int16_t>(highSpeed);
    r.dxMargins = static_cast<int16_t>(margins);
    return r;
}

struct GeometryCase {
    const char* name;
    int width, height, unit, low, highSpeed, margins;
    // page dots, mm, tenths; print dots, mm, tenths; landscape
    uint16_t pageDots[2], pageMm[2], pageTenths[2];
    uint16_t printDots[2], printMm[2], printTenths[2];
    uint16_t landscape;
};

std::ostream& operator<<(std::ostream& out, const GeometryCase& c) { return out << c.name; }

class GeometryTest : public DriverTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(GeometryTest, ComputesPageAndPrintableArea) {
    const GeometryCase& c = GetParam();
    const ENVIRONMENT record = Record(c.width, c.height, c.unit, c.low, c.highSpeed, c.margins);
    ENVIRONMENT before = record;
    PAGEGEOM g;
    std::memset(&g, 0xCC, sizeof g);
    GetPageGeometry(&record, &g);

    EXPECT_EQ(g.pgPageWidthDots, c.pageDots[0]);
    EXPECT_EQ(g.pgPageHeightDots, c.pageDots[1]);
    EXPECT_EQ(g.pgPageWidthMm, c.pageMm[0]);
    EXPECT_EQ(g.pgPageHeightMm, c.pageMm[1]);
    EXPECT_EQ(g.pgPageWidthTenths, c.pageTenths[0]);
    EXPECT_EQ(g.pgPageHeightTenths, c.pageTenths[1]);
    EXPECT_EQ(g.pgPrintWidthDots, c.printDots[0]);
    EXPECT_EQ(g.pgPrintHeightDots, c.printDots[1]);
    EXPECT_EQ(g.pgPrintWidthMm, c.printMm[0]);
    EXPECT_EQ(g.pgPrintHeightMm, c.printMm[1]);
    EXPECT_EQ(g.pgPrintWidthTenths, c.printTenths[0]);
    EXPECT_EQ(g.pgPrintHeightTenths, c.printTenths[1]);
    EXPECT_EQ(g.pgLandscape, c.landscape);
    EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0) << "the record must not change";
}

// name, w, h, unit, low, hsg, margins,
//   page dots, page mm, page tenths, print dots, print mm, print tenths, land
// clang-format off
const GeometryCase kGeometryCases[] = {
    {"A4_mm_high", 210, 297, 1, 0, 0, 0,
     {2988, 4212}, {210, 297}, {83, 117}, {2736, 3744}, {193, 264}, {76, 104}, 0},
    {"A4_mm_low", 210, 297, 1, 1, 0, 0,
     {1494, 2106}, {210, 297}, {83, 117}, {1368, 1872}, {193, 264}, {76, 104}, 0},
    {"Letter_high", 85, 110, 0, 0, 0, 0,
     {3060, 3960}, {216, 279}, {85, 110}, {2808, 3600}, {198, 254}, {78, 100}, 0},
    {"Letter_low", 85, 110, 0, 1, 0, 0,
     {1530, 1980}, {216, 279}, {85, 110}, {1368, 1800}, {193, 254}, {76, 100}, 0},
    {"A4_turned_mm_high", 297, 210, 1, 0, 0, 0,
     {4212, 2988}, {297, 210}, {117, 83}, {3744, 2736}, {264, 193}, {104, 76}, 1},
    {"Letter_turned_low", 110, 85, 0, 1, 0, 0,
     {1980, 1530}, {279, 216}, {110, 85}, {1800, 1368}, {254, 193}, {100, 76}, 1},
    {"A4_small_margins", 210, 297, 1, 0, 0, 1,
     {2988, 4212}, {210, 297}, {83, 117}, {2736, 4032}, {193, 284}, {76, 112}, 0},
    {"Letter_turned_small_margins", 110, 85, 0, 0, 0, 1,
     {3960, 3060}, {279, 216}, {110, 85}, {3744, 2808}, {264, 198}, {104, 78}, 1},
    {"Legal_high_speed", 85, 140, 0, 0, 1, 0,
     {3060, 3960}, {216, 279}, {85, 110}, {2808, 3600}, {198, 254}, {78, 100}, 0},
    {"Landscape_high_speed_tenths", 140, 85, 0, 0, 1, 0,
     {3960, 3060}, {279, 216}, {110, 85}, {3600, 2808}, {254, 198}, {100, 78}, 1},
    {"Landscape_high_speed_mm", 356, 216, 1, 0, 1, 0,
     {3960, 3060}, {279, 216}, {110, 85}, {3600, 2808}, {254, 198}, {100, 78}, 1},
    {"A4_in_tenths", 83, 117, 0, 0, 0, 0,
     {2988, 4212}, {211, 297}, {83, 117}, {2736, 3744}, {193, 264}, {76, 104}, 0},
    {"Statement_turned_unrotated", 85, 55, 0, 0, 0, 0,
     {3060, 1980}, {216, 140}, {85, 55}, {2808, 1584}, {198, 112}, {78, 44}, 0},
    {"Wider_than_widest_is_landscape", 86, 55, 0, 0, 0, 0,
     {3096, 1980}, {218, 140}, {86, 55}, {2736, 1728}, {193, 122}, {76, 48}, 1},
    {"Huge_square_clamped", 1000, 1000, 0, 0, 0, 0,
     {3060, 6120}, {216, 432}, {85, 170}, {2808, 5760}, {198, 406}, {78, 160}, 0},
    {"Largest_unsigned_clamped", 65535, 65535, 0, 0, 0, 0,
     {3060, 6120}, {216, 432}, {85, 170}, {2808, 5760}, {198, 406}, {78, 160}, 0},
    {"Largest_unsigned_mm_clamped", 65535, 65535, 1, 0, 0, 0,
     {3060, 6120}, {216, 432}, {85, 170}, {2808, 5760}, {198, 406}, {78, 160}, 0},
    {"Zero_tenths_high", 0, 0, 0, 0, 0, 0,
     {1440, 1440}, {102, 102}, {40, 40}, {1224, 1008}, {86, 71}, {34, 28}, 0},
    {"Zero_tenths_low", 0, 0, 0, 1, 0, 0,
     {720, 720}, {102, 102}, {40, 40}, {576, 504}, {81, 71}, {32, 28}, 0},
    {"Zero_mm_high", 0, 0, 1, 0, 0, 0,
     {1440, 1440}, {101, 101}, {40, 40}, {1224, 1008}, {86, 71}, {34, 28}, 0},
    {"Longest_landscape_mm_high", 432, 216, 1, 0, 0, 0,
     {6120, 3060}, {432, 216}, {170, 85}, {5760, 2808}, {406, 198}, {160, 78}, 1},
    {"Longest_landscape_mm_low", 432, 216, 1, 1, 0, 0,
     {3060, 1530}, {432, 216}, {170, 85}, {2880, 1368}, {406, 193}, {160, 76}, 1},
    {"Quatro_mm", 215, 275, 1, 0, 0, 0,
     {3060, 3888}, {215, 275}, {85, 108}, {2808, 3456}, {198, 244}, {78, 96}, 0},
    {"Quatro_tenths", 85, 108, 0, 0, 0, 0,
     {3060, 3888}, {216, 274}, {85, 108}, {2808, 3456}, {198, 244}, {78, 96}, 0},
    // Any nonzero unit is millimetres.
    {"Unit_2_is_mm", 210, 297, 2, 0, 0, 0,
     {2988, 4212}, {210, 297}, {83, 117}, {2736, 3744}, {193, 264}, {76, 104}, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Pages, GeometryTest, ::testing::ValuesIn(kGeometryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The band and column code relies on the printable side across the head's
// travel being whole 72-dot steps, and the side along the feed whole
// 144-dot (360 dpi) or 72-dot (180 dpi) steps, for every record, including
// density values other than 0 and 1 that a caller's record may carry.
TEST_F(DriverTest, PrintableAreaIsWholeColumnSteps) {
    const int sizes[] = {0,   1,   30,  40,  41,  55,  83,  85,  86,  99,   101,   117,
                         140, 169, 170, 171, 216, 297, 355, 432, 433, 1000, 32767, 65535};
    for (int unit : {0, 1})
        for (int low : {0, 1, 2, -1})
            for (int hsg : {0, 1})
                for (int margins : {0, 1})
                    for (int w : sizes)
                        for (int h : sizes) {
                            const ENVIRONMENT r = Record(w, h, unit, low, hsg, margins);
                            PAGEGEOM g;
                            GetPageGeometry(&r, &g);
                            const uint16_t across =
                                g.pgLandscape ? g.pgPrintHeightDots : g.pgPrintWidthDots;
                            const uint16_t along =
                                g.pgLandscape ? g.pgPrintWidthDots : g.pgPrintHeightDots;
                            SCOPED_TRACE(::testing::Message()
                                         << w << "x" << h << " unit " << unit << " low " << low
                                         << " hsg " << hsg << " margins " << margins);
                            ASSERT_EQ(across % 72, 0);
                            ASSERT_EQ(along % (low == 0 ? 144 : 72), 0);
                            ASSERT_LE(g.pgPrintWidthTenths, g.pgPageWidthTenths);
                            ASSERT_LE(g.pgPrintHeightTenths, g.pgPageHeightTenths);
                            ASSERT_EQ(g.pgPageWidthDots,
                                      g.pgPageWidthTenths * (low == 0 ? 36 : 18));
                        }
}

// Sizes change units with the driver's two conversions. Millimetres from
// tenths round 2.54 x to the nearest millimetre, a half down; tenths from
// millimetres round x / 2.54 to the nearest tenth (never a half). Each row
// sits next to a rounding edge, so that another constant or a truncation
// changes at least one of them: 254 x mod 100 is 48, 50 or 52 and
// 100 x mod 254 is 126 or 128 in the rows that name it.
struct ConversionCase {
    const char* what;
    uint16_t (*convert)(uint16_t);
    uint16_t from;
    uint16_t to;
};

TEST(UnitConversion, TenthsAndMillimetresRoundAtTheirEdges) {
    const ConversionCase cases[] = {
        {"no tenths", TenthsToMm, 0, 0},
        {"2.54 mm rounds up", TenthsToMm, 1, 3},
        {"30.48 mm rounds down", TenthsToMm, 12, 30},
        {"63.5 mm, a half, rounds down", TenthsToMm, 25, 63},
        {"96.52 mm rounds up", TenthsToMm, 38, 97},
        {"190.5 mm, a half, rounds down", TenthsToMm, 75, 190},
        {"655.32 mm: 254 x + 49 passes 16 bits", TenthsToMm, 258, 655},
        {"65534.54 mm, the largest that fits", TenthsToMm, 25801, 65535},
        {"no millimetres", MmToTenths, 0, 0},
        {"0.39 tenths round down", MmToTenths, 1, 0},
        {"0.79 tenths round up", MmToTenths, 2, 1},
        {"18.504 tenths round up", MmToTenths, 47, 19},
        {"31.496 tenths round down", MmToTenths, 80, 31},
        {"50 tenths exactly", MmToTenths, 127, 50},
        {"257.87 tenths: 100 x + 126 passes 16 bits", MmToTenths, 655, 258},
        {"25801.18 tenths, from the largest millimetres", MmToTenths, 65535, 25801},
    };
    for (const ConversionCase& c : cases) EXPECT_EQ(c.convert(c.from), c.to) << c.what;
}

// Every input against the nearest whole unit worked out from the quotient
// and the remainder.
TEST(UnitConversion, EverySizeRoundsToTheNearestUnit) {
    for (uint32_t tenths = 0; tenths <= 25801; ++tenths) {
        const uint32_t q = tenths * 254 / 100, r = tenths * 254 % 100;
        ASSERT_EQ(TenthsToMm(static_cast<uint16_t>(tenths)), q + (r > 50 ? 1 : 0)) << tenths;
    }
    for (uint32_t mm = 0; mm <= 65535; ++mm) {
        const uint32_t q = mm * 100 / 254, r = mm * 100 % 254;
        ASSERT_EQ(MmToTenths(static_cast<uint16_t>(mm)), q + (r > 127 ? 1 : 0)) << mm;
    }
}

struct FindCase {
    uint16_t a, b;
    int16_t unit;
    int16_t row;
};

TEST_F(DriverTest, FindPaperBySizeSearchesTheUnitsColumnsBothWays) {
    const FindCase cases[] = {
        {85, 110, 0, 0},                      // Letter, never Note (same size, later row)
        {110, 85, 0, 0},                      // Letter turned
        {85, 110, 1, -1},                     // millimetre columns are searched
        {216, 279, 1, 0},  {279, 216, 2, 0},  // any nonzero unit is millimetres
        {83, 117, 0, 4},                      // A4
        {210, 297, 1, 4},  {297, 210, 1, 4},  {85, 55, 0, 2},    // Statement turned
        {41, 95, 0, 10},   {95, 41, 0, 10},   {215, 275, 1, 8},  // Quatro
        {216, 275, 1, -1}, {100, 100, 0, -1}, {0, 0, 0, -1},    {65535, 65535, 1, -1},
    };
    for (const FindCase& c : cases)
        EXPECT_EQ(FindPaperBySize(c.a, c.b, c.unit), c.row)
            << c.a << " by " << c.b << " unit " << c.unit;
}

TEST_F(DriverTest, EveryPaperIsFoundByItsOwnSizeInBothUnits) {
    for (int16_t row = 0; row < PAPER_COUNT; ++row) {
        const PAPERENTRY& p = PaperTable[row];
        const int16_t expected = row == 9 ? 0 : row;  // Note has Letter's size
        EXPECT_EQ(FindPaperBySize(p.peWidthTenths, p.peHeightTenths, 0), expected) << p.peName;
        EXPECT_EQ(FindPaperBySize(p.peWidthMm, p.peHeightMm, 1), expected) << p.peName;
        // The code map leads back to the row of each paper's own code.
        EXPECT_EQ(PaperRowForCode(p.peCode), row) << p.peName;
    }
}

TEST_F(DriverTest, PaperCodeForSizeFallsBackToUserSize) {
    EXPECT_EQ(PaperCodeForSize(100, 100, 0), DMPAPER_USER);
    EXPECT_EQ(PaperCodeForSize(210, 297, 1), DMPAPER_A4);
    EXPECT_EQ(PaperCodeForSize(117, 83, 0), DMPAPER_A4);
    // Note's size is Letter's, so its code does not survive the round trip.
    EXPECT_EQ(PaperRowForCode(DMPAPER_NOTE), 9);
    const PAPERENTRY& note = PaperTable[PaperRowForCode(DMPAPER_NOTE)];
    EXPECT_EQ(PaperCodeForSize(note.peWidthTenths, note.peHeightTenths, 0), DMPAPER_LETTER);
}

TEST_F(DriverTest, PaperRowForCodeCoversExactlyTheMappedCodes) {
    const int16_t expected[27] = {-1, 0, 0,  -1, -1, 1,  2,  3,  -1, 4,  4,  5,  -1, 6,
                                  7,  8, -1, -1, 9,  -1, 10, -1, -1, -1, -1, -1, -1};
    for (int16_t code = 0; code < 27; ++code)
        EXPECT_EQ(PaperRowForCode(code), expected[code]) << "code " << code;
    for (int16_t code : {int16_t{-1}, int16_t{27}, int16_t{256}, int16_t{-32768}, int16_t{32767}})
        EXPECT_EQ(PaperRowForCode(code), -1) << "code " << code;
}

}  // namespace
