/*
 * Pairs the driver's paper rows with CUPS PageSize keywords and works out sheet sizes and margins
 * in points. The margins all come from CommonPrintableArea, which asks the driver for a page's
 * geometry at both densities and keeps the overlap. PpdPapers applies it to the table's papers,
 * and CustomPageLimits sweeps it over the custom sizes. PaperRowForKeyword goes from keyword back
 * to row through the same keyword table.
 */
#include "host/cups/ppd_papers.h"

#include <cups/cups.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rx40jcups {

namespace {

// The PageSize keyword of each of the driver's papers. Where the standard
// size of the keyword is not the driver's paper, the driver's size is used.
struct Keyword {
    const char* paper;
    const char* keyword;
};
constexpr Keyword kKeywords[] = {
    {"Letter", "Letter"},
    {"Legal", "Legal"},
    {"Statement", "Statement"},
    {"Executive", "7.5x10"},  // the driver's Executive is 7.5 x 10 inches
    {"A4", "A4"},
    {"A5", "A5"},
    {"B5", "B5"},
    {"Folio", "FanFoldGermanLegal"},  // 8.5 x 13 inches
    {"Quatro", "Quarto"},
    {"Note", "Note"},
    {"Enveloppe #10", "Env10"},
};

// The name must equal the row's peName exactly, case included. The row is used as an index
// unchecked, so callers stay within 0 to PAPER_COUNT - 1.
const char* KeywordOfRow(int16_t row) {
    for (const Keyword& k : kKeywords)
        if (std::strcmp(k.paper, PaperTable[row].peName) == 0) return k.keyword;
    return nullptr;
}

PAGEGEOM Geometry(uint16_t widthTenths, uint16_t heightTenths, bool lowDensity) {
    // Fields not set here stay zero, so the density is the only setting that differs between the
    // two calls for a page.
    ENVIRONMENT record{};
    record.dxWidth = static_cast<int16_t>(widthTenths);
    record.dxHeight = static_cast<int16_t>(heightTenths);
    record.dxUnit = 0;
    record.dxLowDensity = lowDensity ? 1 : 0;
    PAGEGEOM g{};
    GetPageGeometry(&record, &g);
    return g;
}

}  // namespace

CommonArea CommonPrintableArea(uint16_t widthTenths, uint16_t heightTenths) {
    // These start values give way to the first density's edges; the second can only narrow the
    // area. If a page 85 wide prints 82 at one density and 80 at the other, the spans are 1.5 to
    // 83.5 and 2.5 to 82.5, so left is 2.5 and the width 80.
    double left = 0, top = 0, right = 1e9, bottom = 1e9;
    for (bool low : {false, true}) {
        const PAGEGEOM g = Geometry(widthTenths, heightTenths, low);
        // The driver centres the printable area on its page.
        const double l = (g.pgPageWidthTenths - g.pgPrintWidthTenths) / 2.0;
        const double t = (g.pgPageHeightTenths - g.pgPrintHeightTenths) / 2.0;
        left = std::max(left, l);
        top = std::max(top, t);
        right = std::min(right, l + g.pgPrintWidthTenths);
        bottom = std::min(bottom, t + g.pgPrintHeightTenths);
    }
    return CommonArea{left, top, right - left, bottom - top};
}

std::vector<PpdPaper> PpdPapers() {
    std::vector<PpdPaper> papers;
    for (int16_t row = 0; row < PAPER_COUNT; ++row) {
        const PAPERENTRY& e = PaperTable[row];
        const char* keyword = KeywordOfRow(row);
        if (keyword == nullptr) {
            std::fprintf(stderr, "rx40j: the paper \"%s\" has no PageSize keyword\n", e.peName);
            std::exit(1);
        }
        PpdPaper p{row,
                   keyword,
                   e.peName,
                   TenthsToPoints(e.peWidthTenths),
                   TenthsToPoints(e.peHeightTenths),
                   0,
                   0,
                   0,
                   0};
        // The standard sheet of the keyword, when the driver takes it for
        // this paper (its size in whole tenths or millimetres is the row's).
        if (pwg_media_t* m = pwgMediaForPPD(keyword)) {
            const auto tenths = [](int hundredthsMm) {
                return static_cast<uint16_t>(std::lround(hundredthsMm / 254.0));
            };
            const auto mm = [](int hundredthsMm) {
                return static_cast<uint16_t>(std::lround(hundredthsMm / 100.0));
            };
            // CUPS gives sizes in hundredths of a millimetre. A4's 21000 x 29700 becomes 83 x 117
            // tenths or 210 x 297 mm; if either finds this row, the width is the exact 595.28
            // points, not the 597.6 of 83 tenths.
            if (FindPaperBySize(tenths(m->width), tenths(m->length), 0) == row ||
                FindPaperBySize(mm(m->width), mm(m->length), 1) == row) {
                p.width = m->width * 72.0 / 2540.0;
                p.height = m->length * 72.0 / 2540.0;
            }
        }
        const CommonArea a = CommonPrintableArea(static_cast<uint16_t>(e.peWidthTenths),
                                                 static_cast<uint16_t>(e.peHeightTenths));
        p.left = TenthsToPoints(a.left);
        p.right = TenthsToPoints(a.left + a.width);
        // The area is measured down from the top edge but the PPD counts up from the bottom, so
        // both values are taken from the final p.height. On a 792 point sheet, a top of 2.5 tenths
        // is 18 points, giving 774.
        p.top = p.height - TenthsToPoints(a.top);
        p.bottom = p.height - TenthsToPoints(a.top + a.height);
        papers.push_back(std::move(p));
    }
    return papers;
}

int16_t PaperRowForKeyword(const std::string& keyword) {
    for (int16_t row = 0; row < PAPER_COUNT; ++row) {
        const char* k = KeywordOfRow(row);
        // The null test must come first, as a std::string cannot be compared with a null pointer.
        // The first matching row wins, so a keyword shared by two rows would hide the later one.
        if (k != nullptr && keyword == k) return row;
    }
    return -1;
}

CustomLimits CustomPageLimits() {
    const LIMITENTRY& minPage = LimitTable[LIMIT_MINIPAGE];
    const LIMITENTRY& maxPage = LimitTable[LIMIT_MAXIPAGE];
    CustomLimits c{TenthsToPoints(minPage.leWidthTenths),
                   TenthsToPoints(maxPage.leWidthTenths),
                   TenthsToPoints(minPage.leHeightTenths),
                   TenthsToPoints(maxPage.leHeightTenths),
                   0,
                   0,
                   0,
                   0};
    // The widest margins any page within the limits has.
    double left = 0, right = 0, top = 0, bottom = 0;
    // Width and height are swept apart, the other side held at 110 or 85, which relies on the
    // margins across not depending on the height, nor those down on the width. The right margin is
    // what remains: 85 - 2.5 - 80 = 2.5.
    for (int w = minPage.leWidthTenths; w <= maxPage.leWidthTenths; ++w) {
        const CommonArea a = CommonPrintableArea(static_cast<uint16_t>(w), 110);
        left = std::max(left, a.left);
        right = std::max(right, w - a.left - a.width);
    }
    for (int h = minPage.leHeightTenths; h <= maxPage.leHeightTenths; ++h) {
        const CommonArea a = CommonPrintableArea(85, static_cast<uint16_t>(h));
        top = std::max(top, a.top);
        bottom = std::max(bottom, h - a.top - a.height);
    }
    c.left = TenthsToPoints(left);
    c.right = TenthsToPoints(right);
    c.top = TenthsToPoints(top);
    c.bottom = TenthsToPoints(bottom);
    return c;
}

}  // namespace rx40jcups
