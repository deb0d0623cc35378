// Page rasters placed on the printable area: a whole page on the paper with
// its margins cut, an image dot for dot, a page fitted, and the ink cut.
#include <gtest/gtest.h>

#include "host/raster_page.h"

namespace {

using documents::Page;
using documents::PixelFormat;

RasterDevice Device() {
    RasterDevice d;
    d.width = 40;
    d.height = 30;
    d.leftMargin = 5;
    d.topMargin = 3;
    return d;
}

void SetMonoBlack(Page* page, int x, int y) {
    page->Row(y)[x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
}

TEST(RasterPage, AWholePageLiesOnThePaperDotForDotWithItsMarginsCut) {
    const RasterDevice d = Device();
    // A 1-bit page of the paper's size at the device's resolution: a
    // diagonal of dots, and a dot in the left margin.
    Page page(d.width + 2 * d.leftMargin, d.height + 2 * d.topMargin, PixelFormat::kMono1);
    page.SetResolution(360, 360);
    for (int i = 0; i < 36; ++i) SetMonoBlack(&page, i + 7, i);
    PlacedRaster placed;
    std::string error;
    ASSERT_TRUE(PlaceRaster(page, RasterPlacement::kPaper, {}, d, &placed, &error)) << error;
    ASSERT_TRUE(placed.bits);
    EXPECT_EQ(placed.x, 0);
    EXPECT_EQ(placed.y, 0);
    ASSERT_EQ(placed.bits->width(), d.width);
    ASSERT_EQ(placed.bits->height(), d.height);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            EXPECT_EQ(placed.bits->Black(x, y), x + d.leftMargin - 7 == y + d.topMargin)
                << x << "," << y;
    // Dots of the diagonal fell in the top margin: ink was cut.
    EXPECT_TRUE(placed.cut);

    Page inside(d.width + 2 * d.leftMargin, d.height + 2 * d.topMargin, PixelFormat::kMono1);
    SetMonoBlack(&inside, d.leftMargin, d.topMargin);
    ASSERT_TRUE(PlaceRaster(inside, RasterPlacement::kPaper, {}, d, &placed, &error));
    EXPECT_FALSE(placed.cut);
    EXPECT_TRUE(placed.bits->Black(0, 0));
}

TEST(RasterPage, ABlackAndWhiteImageIsDrawnFromItsOwnRowsWhenTheyAreInGdisForm) {
    const RasterDevice d = Device();
    // Larger than the area, so its right and bottom are cut; rows of
    // whole 16-bit words (drawn where they are) or of whole bytes (copied).
    for (const size_t stride : {size_t{8}, size_t{7}}) {
        SCOPED_TRACE(stride);
        PlacedRaster placed;
        const uint8_t* rows = nullptr;
        {
            Page page(50, 33, PixelFormat::kMono1, stride);
            for (int i = 0; i < 33; ++i) SetMonoBlack(&page, (i * 7) % 50, i);
            rows = page.Row(0);
            std::string error;
            ASSERT_TRUE(PlaceRaster(page, RasterPlacement::kPrintable, {}, d, &placed, &error));
        }
        // The page is gone; what was placed still holds its dots.
        ASSERT_TRUE(placed.bits);
        EXPECT_EQ(placed.bits->Row(0) == rows, stride % 2 == 0);
        ASSERT_EQ(placed.bits->width(), d.width);
        ASSERT_EQ(placed.bits->height(), d.height);
        EXPECT_EQ(placed.bits->Header()->bmWidthBytes % 2, 0);
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x)
                EXPECT_EQ(placed.bits->Black(x, y), x == (y * 7) % 50) << x << "," << y;
        EXPECT_TRUE(placed.cut);
    }
}

TEST(RasterPage, OneDotBeyondTheAreaIsInkCutWhereverItLies) {
    const RasterDevice d = Device();
    // A page of the paper's size, 50 x 36 dots: the printable area takes
    // columns 5..44 and rows 3..32. One dot at each place beyond it, in
    // grey and in 1-bit pages.
    const struct {
        int x, y;
    } kDots[] = {{0, 10}, {4, 10},  {45, 10}, {46, 10}, {49, 10}, {0, 0},
                 {17, 2}, {31, 33}, {49, 35}, {8, 35},  {7, 0}};
    for (const PixelFormat format : {PixelFormat::kGrey8, PixelFormat::kMono1}) {
        for (const auto& dot : kDots) {
            SCOPED_TRACE(std::to_string(dot.x) + "," + std::to_string(dot.y) +
                         (format == PixelFormat::kGrey8 ? " grey" : " 1-bit"));
            Page page(50, 36, format);
            if (format == PixelFormat::kGrey8)
                page.Row(dot.y)[dot.x] = 254;
            else
                SetMonoBlack(&page, dot.x, dot.y);
            PlacedRaster placed;
            std::string error;
            ASSERT_TRUE(PlaceRaster(page, RasterPlacement::kPaper, {}, d, &placed, &error));
            EXPECT_TRUE(placed.cut);
        }
        Page white(50, 36, format);
        PlacedRaster placed;
        std::string error;
        ASSERT_TRUE(PlaceRaster(white, RasterPlacement::kPaper, {}, d, &placed, &error));
        EXPECT_FALSE(placed.cut);
    }
}

TEST(RasterPage, AnImageAtItsResolutionOrFittedAndCentred) {
    const RasterDevice d = Device();
    // A grey image of 20 x 10 pixels at 180 dpi: 40 x 20 dots at 360.
    Page image(20, 10, PixelFormat::kGrey8);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) image.Row(y)[x] = (x + y) % 2 ? 255 : 0;
    image.SetResolution(180, 180);
    PlacedRaster placed;
    std::string error;
    ASSERT_TRUE(PlaceRaster(image, RasterPlacement::kPrintable, {}, d, &placed, &error));
    ASSERT_TRUE(placed.bits);
    EXPECT_EQ(placed.bits->width(), 40);
    EXPECT_EQ(placed.bits->height(), 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) EXPECT_EQ(placed.bits->Black(x, y), (x / 2 + y / 2) % 2 == 0);
    EXPECT_FALSE(placed.cut);

    // Taken at 90 dpi it is 80 x 40 dots: what lies beyond the area is cut.
    RasterOptions at90;
    at90.dpi = 90;
    ASSERT_TRUE(PlaceRaster(image, RasterPlacement::kPrintable, at90, d, &placed, &error));
    EXPECT_EQ(placed.bits->width(), d.width);
    EXPECT_EQ(placed.bits->height(), d.height);
    EXPECT_TRUE(placed.cut);

    // Fitted, it is scaled down to the width, centred, nothing cut; the
    // checkerboard becomes an even grey.
    RasterOptions fit;
    fit.fit = true;
    ASSERT_TRUE(PlaceRaster(image, RasterPlacement::kPrintable, fit, d, &placed, &error));
    EXPECT_FALSE(placed.cut);
    EXPECT_EQ(placed.x, 0);
    EXPECT_EQ(placed.bits->width(), 40);
    EXPECT_EQ(placed.bits->height(), 20);
    EXPECT_EQ(placed.y, 5);
    Page big(80, 40, PixelFormat::kGrey8);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) big.Row(y)[x] = (x + y) % 2 ? 255 : 0;
    ASSERT_TRUE(PlaceRaster(big, RasterPlacement::kPrintable, fit, d, &placed, &error));
    ASSERT_EQ(placed.bits->width(), 40);
    int black = 0;
    for (int y = 0; y < placed.bits->height(); ++y)
        for (int x = 0; x < 40; ++x) black += placed.bits->Black(x, y);
    EXPECT_NEAR(black, 40 * 20 / 2, 40);

    // A resolution that would make it larger than any page is refused.
    image.SetResolution(1e-6, 1e-6);
    EXPECT_FALSE(PlaceRaster(image, RasterPlacement::kPrintable, {}, d, &placed, &error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

}  // namespace
