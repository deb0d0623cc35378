// The papers of the PPD, made from the driver's paper table, limits and page
// geometry: each paper's PageSize keyword, size and imageable area, and the
// limits and margins of custom sizes. Shared by the PPD generator and the
// filter, so that what the PPD promises is what the filter prints.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/paper.h"

namespace rx40jcups {

// The part of a page both densities print with the usual margins and
// speed, in tenths of an inch from the page's top-left corner.
struct CommonArea {
    double left, top, width, height;
};

// The area of a page of width x height tenths.
CommonArea CommonPrintableArea(uint16_t widthTenths, uint16_t heightTenths);

struct PpdPaper {
    int16_t row;           // PaperTable row
    std::string keyword;   // the PageSize choice
    std::string text;      // the name the user sees: the driver's own
    double width, height;  // the sheet, in points
    // ImageableArea, in points from the sheet's bottom-left corner.
    double left, bottom, right, top;
};

// One paper per PaperTable row, in the table's order. A row whose name has
// no keyword here ends the program with a message (a new paper needs one).
std::vector<PpdPaper> PpdPapers();

// The PaperTable row of a PageSize keyword, -1 for none.
int16_t PaperRowForKeyword(const std::string& keyword);

// Custom sizes: the page limits of the driver in points, and the margins
// (left, bottom, right, top, in points) within which every custom page of
// whole tenths is printed by both densities.
struct CustomLimits {
    double minWidth, maxWidth, minHeight, maxHeight;
    double left, bottom, right, top;
};
CustomLimits CustomPageLimits();

// Points of tenths of an inch.
constexpr double TenthsToPoints(double tenths) { return tenths * 7.2; }

}  // namespace rx40jcups
