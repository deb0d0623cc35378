// The standard papers, the paper-code map, the page and printable-area
// limits, and the page geometry computed from an environment record.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/environment.h"

// One standard paper. The inch and millimetre columns are separate
// values, not conversions of each other.
struct PAPERENTRY {
    int16_t peWidthTenths;
    int16_t peHeightTenths;
    int16_t peWidthMm;
    int16_t peHeightMm;
    const char* peName;
    int16_t peCode;  // DMPAPER code
};

// One page or printable-area limit; leCode is -1 in every row.
struct LIMITENTRY {
    int16_t leWidthTenths;
    int16_t leHeightTenths;
    int16_t leWidthMm;
    int16_t leHeightMm;
    const char* leName;
    int16_t leCode;
};

constexpr int16_t PAPER_COUNT = 11;
constexpr int16_t PAPER_CODE_COUNT = 27;  // codes 0..26
constexpr int16_t LIMIT_COUNT = 5;

// Rows of PaperTable the defaults refer to.
constexpr int16_t PAPER_ROW_LETTER = 0;
constexpr int16_t PAPER_ROW_A4 = 4;

// Rows of LimitTable.
constexpr int16_t LIMIT_MINIPAGE = 0;
constexpr int16_t LIMIT_MAXIPAGE = 1;
constexpr int16_t LIMIT_MINIPRINT = 2;
constexpr int16_t LIMIT_MAXIPRINT = 3;
constexpr int16_t LIMIT_HSG_HEIGHT = 4;

// The order of PaperTable is the order of the setup dialog's list and of
// the paper capability answers, and the tie-break of FindPaperBySize.
extern const PAPERENTRY PaperTable[PAPER_COUNT];
// PaperTable row of each paper code 0..26, or -1.
extern const int16_t PaperCodeMap[PAPER_CODE_COUNT];
extern const LIMITENTRY LimitTable[LIMIT_COUNT];

// The page and its printable area as the application sees them (width
// before height), in dots, millimetres and tenths of an inch.
#pragma pack(push, 1)
struct PAGEGEOM {
    uint16_t pgPageWidthDots;
    uint16_t pgPageHeightDots;
    uint16_t pgPageWidthMm;
    uint16_t pgPageHeightMm;
    uint16_t pgPageWidthTenths;
    uint16_t pgPageHeightTenths;
    uint16_t pgPrintWidthDots;
    uint16_t pgPrintHeightDots;
    uint16_t pgPrintWidthMm;
    uint16_t pgPrintHeightMm;
    uint16_t pgPrintWidthTenths;
    uint16_t pgPrintHeightTenths;
    uint16_t pgLandscape;  // 1 when the page is printed turned
};
#pragma pack(pop)
static_assert(sizeof(PAGEGEOM) == 26);
static_assert(offsetof(PAGEGEOM, pgPageWidthDots) == 0);
static_assert(offsetof(PAGEGEOM, pgPrintWidthDots) == 12);
static_assert(offsetof(PAGEGEOM, pgLandscape) == 24);

// Fills geometry from dxWidth, dxHeight, dxUnit, dxLowDensity, dxHighSpeed
// and dxMargins of record; the record is not changed.
void GetPageGeometry(const ENVIRONMENT* record, PAGEGEOM* geometry);
// PaperTable row of size a by b (or b by a) in tenths of an inch when unit
// is 0, millimetres otherwise; -1 when none.
int16_t FindPaperBySize(uint16_t a, uint16_t b, int16_t unit);
// peCode of the row FindPaperBySize finds, or DMPAPER_USER.
int16_t PaperCodeForSize(uint16_t width, uint16_t height, int16_t unit);
// PaperCodeMap entry of a code 0..26, -1 for any other code.
int16_t PaperRowForCode(int16_t code);

// Unit conversions of the driver (integer division, 16-bit results).
inline uint16_t TenthsToMm(uint16_t tenths) {
    return static_cast<uint16_t>((static_cast<uint32_t>(tenths) * 254 + 49) / 100);
}
inline uint16_t MmToTenths(uint16_t mm) {
    return static_cast<uint16_t>((static_cast<uint32_t>(mm) * 100 + 126) / 254);
}
