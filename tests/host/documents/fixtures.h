// Documents the tests write themselves, with the formats' own libraries:
// PNG, JPEG and TIFF images and small PDFs.
#pragma once
#include <png.h>
#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/pdf.h"

using FixtureRows = std::vector<std::vector<uint8_t>>;

struct PngImage {
    int width, height, colour, depth;
    FixtureRows rows;
    double dpi = 0;
    bool interlace = false;
    std::vector<png_color> palette = {};
    std::vector<uint8_t> paletteAlpha = {};
};

std::string WritePng(const PngImage& s);

// A JPEG of grey (or RGB) pixels, rows one after another, with a density
// in the unit JFIF numbers (1 per inch, 2 per centimetre).
std::string WriteJpeg(int width, int height, bool colour, const std::vector<uint8_t>& pixels,
                      int densityUnit = 0, int density = 0);

struct TiffPage {
    int width, height;
    uint16_t bits, samples, photometric, compression;
    FixtureRows rows;
    float dpi = 0;
    uint16_t unit = RESUNIT_INCH;
};

// A TIFF with a directory for each page.
std::string WriteTiff(const std::vector<TiffPage>& pages);
