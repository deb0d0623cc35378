// PDFs the tests write themselves: pages of one size, one content stream
// each, with Helvetica as font F1.
#pragma once
#include <string>
#include <vector>

// Pages of width x height points (Letter unless told).
std::string MakePdf(const std::vector<std::string>& contents, double width = 612,
                    double height = 792);
