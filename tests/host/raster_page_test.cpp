// Page rasters placed on the printable area: a whole page on the paper with
// its margins cut, an image dot for dot, a page fitted, and the ink cut.
#include <gtest/gtest.h>

#include <cstring>

#include "host/raster_page.h"
#include "tests/support/pdf.h"

// Poppler finds fonts through fontconfig, which keeps what it loaded until
// the process ends; the leak checker is told not to count that.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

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

// A page that stores only its rows with ink (a raw bitmap read straight)
// over storage that reads black where nothing was written: the other rows
// read white from the page, from the bitmap placed from it, from a copy of
// that and from its header, and once a writer takes a row, from the
// storage itself. A page that stores no row is placed as nothing.
TEST(RasterPage, RowsAPageDoesNotStoreReadWhiteWhereverTheyAreRead) {
    const RasterDevice d = Device();
    const int width = 48, height = 36;
    const size_t stride = 6;
    auto storage = std::shared_ptr<uint8_t>(new uint8_t[stride * height](),
                                            std::default_delete<uint8_t[]>());
    Page page(width, height, PixelFormat::kMono1, stride, storage);
    auto ink = std::make_shared<std::vector<uint8_t>>(height);
    for (int y : {2, 3, 20}) {
        std::memset(page.Row(y), 0xFF, stride);
        SetMonoBlack(&page, y, y);
        (*ink)[static_cast<size_t>(y)] = 1;
    }
    page.SetInkRowsOnly(ink);
    // Each page dot scale x scale device dots.
    auto expectOnlyInk = [&](auto black, const char* what, int scale = 1) {
        SCOPED_TRACE(what);
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x) {
                const int px = x / scale, py = y / scale;
                EXPECT_EQ(black(x, y), px < width && px == py && (*ink)[py]) << x << "," << y;
            }
    };
    const Page& view = page;
    EXPECT_TRUE(page.whiteRow());
    EXPECT_EQ(view.Row(0)[0], 0xFF);
    EXPECT_EQ(storage.get()[0], 0x00);

    // Dot for dot the page itself is drawn; scaled, it is read row by row.
    PlacedRaster placed;
    std::string error;
    ASSERT_TRUE(PlaceRaster(page, RasterPlacement::kPrintable, {}, d, &placed, &error));
    ASSERT_TRUE(placed.bits);
    const MonoBitmap& bits = *placed.bits;
    expectOnlyInk([&](int x, int y) { return x < width && bits.Black(x, y); }, "placed");
    const MonoBitmap copy = bits;
    expectOnlyInk([&](int x, int y) { return x < width && copy.Black(x, y); }, "copy");
    EXPECT_EQ(storage.get()[0], 0x00);
    // A part of the rows, from their second word down to the last row:
    // storing its white rows writes that part of each row alone.
    RasterDevice part;
    part.width = 16;
    part.height = height;
    part.leftMargin = 16;
    PlacedRaster partPlaced;
    ASSERT_TRUE(PlaceRaster(page, RasterPlacement::kPaper, {}, part, &partPlaced, &error));
    ASSERT_TRUE(partPlaced.bits);
    EXPECT_TRUE(partPlaced.cut);
    const MonoBitmap& partBits = *partPlaced.bits;
    EXPECT_EQ(partBits.Row(20), view.Row(20) + 2);
    partPlaced.bits->Header();
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = storage.get() + y * stride;
        const bool inked = (*ink)[y] != 0;
        EXPECT_EQ(row[0], y == 2 ? 0xDF : y == 3 ? 0xEF : inked ? 0xFF : 0x00) << y;
        EXPECT_EQ(row[2], y == 20 ? 0xF7 : 0xFF) << y;
        EXPECT_EQ(row[4], inked ? 0xFF : 0x00) << y;
    }
    const BITMAP* header = placed.bits->Header();
    expectOnlyInk(
        [&](int x, int y) {
            return x < width &&
                   (header->bmBits[y * header->bmWidthBytes + x / 8] & (0x80 >> (x % 8))) == 0;
        },
        "header");
    RasterOptions half;
    half.dpi = 180;
    ASSERT_TRUE(PlaceRaster(page, RasterPlacement::kPrintable, half, d, &placed, &error));
    ASSERT_TRUE(placed.bits);
    expectOnlyInk([&](int x, int y) { return placed.bits->Black(x, y); }, "scaled", 2);

    // A page of white rows that stores none is placed as nothing; a writer's
    // row gives it storage, its white rows stored.
    Page other = Page::White(width, height, PixelFormat::kMono1, stride);
    EXPECT_FALSE(other.empty());
    EXPECT_FALSE(other.pixels());
    ASSERT_TRUE(PlaceRaster(other, RasterPlacement::kPrintable, {}, d, &placed, &error));
    EXPECT_FALSE(placed.bits);
    EXPECT_FALSE(placed.cut);
    SetMonoBlack(&other, 1, 30);
    other.SetInkRows(nullptr);
    EXPECT_FALSE(other.whiteRow());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            EXPECT_EQ((other.Row(y)[x / 8] & (0x80 >> (x % 8))) == 0, x == 1 && y == 30);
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

namespace {

// The placed pages of a PDF as a PdfFeed on threads threads gives them.
std::vector<PlacedRaster> FeedPages(const std::string& pdf, int pages, int threads,
                                    const RasterDevice& d) {
    auto bytes = std::make_shared<std::vector<uint8_t>>(pdf.begin(), pdf.end());
    std::vector<int> chosen;
    for (int i = 0; i < pages; ++i) chosen.push_back(i);
    PdfFeed feed("test.pdf", bytes, chosen, threads, {}, d);
    std::vector<PlacedRaster> out;
    for (;;) {
        PlacedRaster page;
        std::string error;
        const documents::ReadResult r = feed.Next(&page, &error);
        if (r == documents::ReadResult::kEnd) break;
        EXPECT_EQ(r, documents::ReadResult::kPage) << error;
        if (r != documents::ReadResult::kPage) break;
        out.push_back(std::move(page));
    }
    return out;
}

TEST(PdfFeed, PagesAreTheSameDotForDotOnOneThreadOrSeveral) {
    // 4 by 5 inches at 360 dpi: text and images split in bands on several
    // threads, a grey bar diffused across their seams, pages with an image
    // started ahead of the pages before them.
    RasterDevice d;
    d.width = 1400;
    d.height = 1760;
    d.leftMargin = 20;
    d.topMargin = 20;
    const std::string text = "BT /F1 28 Tf 20 320 Td (Orvex 40) Tj ET 0.5 g 150 10 60 340 re f";
    const std::string image =
        "q 200 0 0 250 40 40 cm /Im1 Do Q BT /F1 18 Tf 20 330 Td (ramp) Tj ET";
    const std::string pdf =
        MakePdfWithImage({text, image, "BT /F1 40 Tf 10 10 Td (three) Tj ET", image, text},
                         PdfImage::kOnPage, 288, 360);
    const std::vector<PlacedRaster> one = FeedPages(pdf, 5, 1, d);
    ASSERT_EQ(one.size(), 5u);
    for (const PlacedRaster& p : one) ASSERT_TRUE(p.bits);
    int64_t ink = 0;
    for (int y = 0; y < one[1].bits->height(); ++y)
        for (int x = 0; x < one[1].bits->width(); ++x) ink += one[1].bits->Black(x, y);
    EXPECT_GT(ink, 10000) << "the image prints";
    for (int threads : {2, 4}) {
        const std::vector<PlacedRaster> several = FeedPages(pdf, 5, threads, d);
        ASSERT_EQ(several.size(), one.size()) << threads << " threads";
        for (size_t i = 0; i < one.size(); ++i) {
            SCOPED_TRACE(std::to_string(threads) + " threads, page " + std::to_string(i + 1));
            const MonoBitmap &a = *one[i].bits, &b = *several[i].bits;
            ASSERT_EQ(b.width(), a.width());
            ASSERT_EQ(b.height(), a.height());
            EXPECT_EQ(several[i].x, one[i].x);
            EXPECT_EQ(several[i].y, one[i].y);
            EXPECT_EQ(several[i].cut, one[i].cut);
            int wrong = 0;
            for (int y = 0; y < a.height(); ++y)
                wrong += std::memcmp(a.Row(y), b.Row(y), dither::BandRowBytes(a.width())) != 0;
            EXPECT_EQ(wrong, 0) << "rows differ";
        }
    }
}

TEST(PdfFeed, AFeedLeftAfterItsFirstPageEndsItsThreads) {
    // Bands rendered ahead wait for their turn to be dithered; leaving the
    // feed must end them (a hang here is the failure).
    RasterDevice d;
    d.width = 1400;
    d.height = 1760;
    const std::string text = "BT /F1 28 Tf 20 320 Td (Orvex 40) Tj ET 0.5 g 150 10 60 340 re f";
    const std::string pdf = MakePdf({text, text, text, text, text, text}, 288, 360);
    auto bytes = std::make_shared<std::vector<uint8_t>>(pdf.begin(), pdf.end());
    for (int left : {0, 1, 3}) {
        PdfFeed feed("test.pdf", bytes, {0, 1, 2, 3, 4, 5}, 4, {}, d);
        for (int i = 0; i < left; ++i) {
            PlacedRaster page;
            std::string error;
            ASSERT_EQ(feed.Next(&page, &error), documents::ReadResult::kPage) << error;
        }
    }
}

TEST(PdfFeed, APageThatCannotBeReadNamesTheDocumentAndThePage) {
    RasterDevice d;
    d.width = 700;
    d.height = 880;
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    const std::string pdf =
        MakePdfWithImage({"q 100 0 0 100 0 0 cm /Im1 Do Q"}, PdfImage::kOnPage, 144, 180);
    bytes->assign(pdf.begin(), pdf.end());
    PdfFeed feed("test.pdf", bytes, {0, 3}, 4, {}, d);
    PlacedRaster page;
    std::string error;
    EXPECT_EQ(feed.Next(&page, &error), documents::ReadResult::kPage) << error;
    EXPECT_EQ(feed.Next(&page, &error), documents::ReadResult::kError);
    EXPECT_EQ(error.rfind("test.pdf: page 4", 0), 0u) << error;
}

}  // namespace
