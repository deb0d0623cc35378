// Paper tables and the page geometry.
#include "core/paper.h"

#include <algorithm>

#include "platform/gdi/devmode.h"

const PAPERENTRY PaperTable[PAPER_COUNT] = {
    {85, 110, 216, 279, "Letter", DMPAPER_LETTER},
    {85, 140, 216, 356, "Legal", DMPAPER_LEGAL},
    {55, 85, 140, 216, "Statement", DMPAPER_STATEMENT},
    {75, 100, 190, 254, "Executive", DMPAPER_EXECUTIVE},
    {83, 117, 210, 297, "A4", DMPAPER_A4},
    {58, 83, 148, 210, "A5", DMPAPER_A5},
    {72, 101, 182, 257, "B5", DMPAPER_B5},
    {85, 130, 216, 330, "Folio", DMPAPER_FOLIO},
    {85, 108, 215, 275, "Quatro", DMPAPER_QUARTO},
    {85, 110, 216, 279, "Note", DMPAPER_NOTE},
    {41, 95, 104, 241, "Enveloppe #10", DMPAPER_ENV_10},
};

const int16_t PaperCodeMap[PAPER_CODE_COUNT] = {
    -1,                      // 0
    0,  0,                   // 1 Letter, 2 Letter small
    -1, -1,                  // 3, 4
    1,                       // 5 Legal
    2,                       // 6 Statement
    3,                       // 7 Executive
    -1,                      // 8
    4,  4,                   // 9 A4, 10 A4 small
    5,                       // 11 A5
    -1,                      // 12
    6,                       // 13 B5
    7,                       // 14 Folio
    8,                       // 15 Quatro
    -1, -1,                  // 16, 17
    9,                       // 18 Note
    -1,                      // 19
    10,                      // 20 Envelope #10
    -1, -1, -1, -1, -1, -1,  // 21..26
};

const LIMITENTRY LimitTable[LIMIT_COUNT] = {
    {40, 40, 101, 101, "minipage", -1}, {85, 170, 216, 432, "maxipage", -1},
    {34, 30, 86, 76, "miniprint", -1},  {82, 166, 208, 422, "maxiprint", -1},
    {0, 110, 0, 279, "hsg height", -1},
};

namespace {

// A limit row's width and height in the record's unit.
uint16_t LimitWidth(int16_t row, bool mm) {
    const LIMITENTRY& e = LimitTable[row];
    return static_cast<uint16_t>(mm ? e.leWidthMm : e.leWidthTenths);
}
uint16_t LimitHeight(int16_t row, bool mm) {
    const LIMITENTRY& e = LimitTable[row];
    return static_cast<uint16_t>(mm ? e.leHeightMm : e.leHeightTenths);
}

uint16_t Clamp(uint16_t value, uint16_t low, uint16_t high) {
    return std::max(std::min(value, high), low);
}

}  // namespace

void GetPageGeometry(const ENVIRONMENT* record, PAGEGEOM* geometry) {
    const bool mm = record->dxUnit != 0;
    const bool lowDensity = record->dxLowDensity != 0;
    uint16_t w = static_cast<uint16_t>(record->dxWidth);
    uint16_t h = static_cast<uint16_t>(record->dxHeight);

    // A page wider than tall is turned only when it is wider than the widest
    // page the printer takes; the long side is then limited like a height.
    const uint16_t maxWidth = LimitWidth(LIMIT_MAXIPAGE, mm);
    const uint16_t maxHeight = LimitHeight(LIMIT_MAXIPAGE, mm);
    const uint16_t minWidth = LimitWidth(LIMIT_MINIPAGE, mm);
    const uint16_t minHeight = LimitHeight(LIMIT_MINIPAGE, mm);
    const uint16_t fixedLength = LimitHeight(LIMIT_HSG_HEIGHT, mm);
    const bool landscape = w > h && w > maxWidth;
    if (!landscape) {
        if (record->dxHighSpeed == 1) h = fixedLength;
        h = Clamp(h, minHeight, maxHeight);
        w = Clamp(w, minWidth, maxWidth);
    } else {
        if (record->dxHighSpeed == 1) w = fixedLength;
        w = Clamp(w, minHeight, maxHeight);
        h = Clamp(h, minWidth, maxWidth);
    }

    uint16_t wt, ht, wmm, hmm;
    if (!mm) {
        wt = w;
        ht = h;
        wmm = TenthsToMm(w);
        hmm = TenthsToMm(h);
    } else {
        wmm = w;
        hmm = h;
        wt = MmToTenths(w);
        ht = MmToTenths(h);
    }

    // Printable area in tenths: 6 tenths less across the head's travel, 10
    // (or 4 with small margins) less along the feed, within the printable
    // limits. The side across the head is rounded to a whole number of
    // 72-dot steps at either density, the side along the feed to 4 tenths.
    const uint16_t acrossLess = 6;
    const uint16_t alongLess = record->dxMargins != 0 ? 4 : 10;
    const uint16_t maxAcross = static_cast<uint16_t>(LimitTable[LIMIT_MAXIPRINT].leWidthTenths);
    const uint16_t maxAlong = static_cast<uint16_t>(LimitTable[LIMIT_MAXIPRINT].leHeightTenths);
    const uint16_t minAcross = static_cast<uint16_t>(LimitTable[LIMIT_MINIPRINT].leWidthTenths);
    const uint16_t minAlong = static_cast<uint16_t>(LimitTable[LIMIT_MINIPRINT].leHeightTenths);
    const uint16_t acrossMask = lowDensity ? 0xFFFC : 0xFFFE;
    const uint16_t alongMask = 0xFFFC;
    // The page is at least minipage (40 tenths) each way here, so the
    // subtractions cannot wrap.
    uint16_t pw, ph;
    if (!landscape) {
        pw = Clamp(static_cast<uint16_t>(wt - acrossLess), minAcross, maxAcross) & acrossMask;
        ph = Clamp(static_cast<uint16_t>(ht - alongLess), minAlong, maxAlong) & alongMask;
    } else {
        pw = Clamp(static_cast<uint16_t>(wt - alongLess), minAlong, maxAlong) & alongMask;
        ph = Clamp(static_cast<uint16_t>(ht - acrossLess), minAcross, maxAcross) & acrossMask;
    }

    const uint16_t dotsPerTenth = lowDensity ? 18 : 36;
    geometry->pgPageWidthDots = static_cast<uint16_t>(wt * dotsPerTenth);
    geometry->pgPageHeightDots = static_cast<uint16_t>(ht * dotsPerTenth);
    geometry->pgPageWidthMm = wmm;
    geometry->pgPageHeightMm = hmm;
    geometry->pgPageWidthTenths = wt;
    geometry->pgPageHeightTenths = ht;
    geometry->pgPrintWidthDots = static_cast<uint16_t>(pw * dotsPerTenth);
    geometry->pgPrintHeightDots = static_cast<uint16_t>(ph * dotsPerTenth);
    geometry->pgPrintWidthMm = TenthsToMm(pw);
    geometry->pgPrintHeightMm = TenthsToMm(ph);
    geometry->pgPrintWidthTenths = pw;
    geometry->pgPrintHeightTenths = ph;
    geometry->pgLandscape = landscape ? 1 : 0;
}

int16_t FindPaperBySize(uint16_t a, uint16_t b, int16_t unit) {
    auto width = [unit](const PAPERENTRY& e) {
        return static_cast<uint16_t>(unit == 0 ? e.peWidthTenths : e.peWidthMm);
    };
    auto height = [unit](const PAPERENTRY& e) {
        return static_cast<uint16_t>(unit == 0 ? e.peHeightTenths : e.peHeightMm);
    };
    for (int16_t row = 0; row < PAPER_COUNT; ++row)
        if (width(PaperTable[row]) == a && height(PaperTable[row]) == b) return row;
    for (int16_t row = 0; row < PAPER_COUNT; ++row)
        if (width(PaperTable[row]) == b && height(PaperTable[row]) == a) return row;
    return -1;
}

int16_t PaperCodeForSize(uint16_t width, uint16_t height, int16_t unit) {
    const int16_t row = FindPaperBySize(width, height, unit);
    return row < 0 ? DMPAPER_USER : PaperTable[row].peCode;
}

int16_t PaperRowForCode(int16_t code) {
    if (code < 0 || code >= PAPER_CODE_COUNT) return -1;
    return PaperCodeMap[code];
}
