// PDFs the tests write themselves: pages of one size, one content stream
// each, with Helvetica as font F1.
#pragma once
#include <string>
#include <vector>

// Pages of width x height points (Letter unless told).
std::string MakePdf(const std::vector<std::string>& contents, double width = 612,
                    double height = 792);

// Where the pages of MakePdfWithImage have a 16 x 16 grey ramp image:
// among their resources as /Im1, or only inside a form /Fm1 that draws it
// on the unit square.
enum class PdfImage { kOnPage, kInForm };
// Pages as MakePdf makes them, whose contents may paint the image with
// "/Im1 Do" or the form with "/Fm1 Do".
std::string MakePdfWithImage(const std::vector<std::string>& contents, PdfImage where,
                             double width = 612, double height = 792);
