// PDF pages rendered through poppler, from PDFs the tests write themselves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/documents/documents.h"
#include "host/documents/readers.h"
#include "tests/support/pdf.h"
#include "tests/host/documents/fixtures.h"

using documents::Page;
using documents::ReadResult;

// Poppler finds fonts through fontconfig, which keeps what it loaded until
// the process ends; the leak checker is told not to count that.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

documents::Bytes AsBytes(const std::string& s) {
    return std::make_shared<std::vector<uint8_t>>(s.begin(), s.end());
}

std::unique_ptr<documents::PageSource> Open(const std::string& pdf, int dpi, std::string* error) {
    documents::Options options;
    options.pdfXDpi = options.pdfYDpi = dpi;
    return documents::OpenPages(AsBytes(pdf), "test.pdf", options, error);
}

// A black rectangle 2 by 1 inches whose top-left corner is 1 inch from the
// page's left and top edges (PDF's origin is the bottom-left corner).
const char kBox[] = "0 g 72 648 144 72 re f";

TEST(PdfReader, ABlackRectangleLandsExactlyWhereItIsDrawn) {
    std::string pdf = MakePdf({kBox});
    for (int dpi : {360, 180}) {
        std::string error;
        auto source = Open(pdf, dpi, &error);
        ASSERT_TRUE(source) << error;
        EXPECT_EQ(source->PageCount(), 1);
        Page page;
        ASSERT_EQ(source->Next(&page, &error), ReadResult::kPage) << error;
        EXPECT_EQ(page.format(), documents::PixelFormat::kGrey8);
        EXPECT_EQ(page.width(), dpi * 17 / 2);
        EXPECT_EQ(page.height(), dpi * 11);
        EXPECT_EQ(page.xDpi(), dpi);
        EXPECT_EQ(page.yDpi(), dpi);
        long wrong = 0;
        for (int y = 0; y < page.height(); ++y) {
            const uint8_t* row = page.Row(y);
            for (int x = 0; x < page.width(); ++x) {
                bool inside = x >= dpi && x < 3 * dpi && y >= dpi && y < 2 * dpi;
                if (row[x] != (inside ? 0 : 255)) {
                    if (++wrong < 5) {
                        ADD_FAILURE()
                            << dpi << " dpi: dot " << x << "," << y << " is " << int(row[x]);
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0) << dpi << " dpi";
        EXPECT_EQ(source->Next(&page, &error), ReadResult::kEnd);
        EXPECT_TRUE(page.empty());
    }
}

TEST(PdfReader, TextAndLinesAreSolidAndOnlyRealGreyIsGrey) {
    // Text, a thin diagonal line, and a 50% grey box at the bottom.
    std::string pdf =
        MakePdf({"BT /F1 36 Tf 72 700 Td (Orvex 40) Tj ET "
                 "0.7 w 72 400 m 500 600 l S "
                 "0.5 g 72 72 144 72 re f"});
    std::string error;
    auto source = Open(pdf, 180, &error);
    ASSERT_TRUE(source) << error;
    Page page;
    ASSERT_EQ(source->Next(&page, &error), ReadResult::kPage) << error;
    long black = 0, other = 0;
    // Everything above the grey box: black or white only.
    for (int y = 0; y < 180 * 9; ++y) {
        for (int x = 0; x < page.width(); ++x) {
            uint8_t v = page.Row(y)[x];
            black += v == 0;
            other += v != 0 && v != 255;
        }
    }
    EXPECT_GT(black, 500);
    EXPECT_EQ(other, 0) << "anti-aliased dots";
    // The grey box, 1 to 3 inches across, 9.5 to 10 inches down.
    uint8_t grey = page.Row(180 * 39 / 4)[360];
    EXPECT_NEAR(grey, 128, 2);
}

TEST(PdfReader, PagesAreRenderedOneAtATimeAndCanBePassedOver) {
    std::string pdf = MakePdf({kBox, "0 g 0 0 72 72 re f", "0 g 540 720 72 72 re f"});
    std::string error;
    auto source = Open(pdf, 72, &error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->PageCount(), 3);
    Page page;
    ASSERT_EQ(source->Next(&page, &error), ReadResult::kPage) << error;
    EXPECT_EQ(page.Row(100)[100], 0);
    ASSERT_EQ(source->Skip(&error), ReadResult::kPage);
    ASSERT_EQ(source->Next(&page, &error), ReadResult::kPage) << error;
    // The third page's square is at the top right.
    EXPECT_EQ(page.Row(10)[page.width() - 10], 0);
    EXPECT_EQ(page.Row(page.height() - 10)[10], 255);
    EXPECT_EQ(source->Next(&page, &error), ReadResult::kEnd);
    EXPECT_EQ(source->Skip(&error), ReadResult::kEnd);
}

TEST(PdfReader, TheRasterOutlivesTheDocument) {
    Page page;
    {
        std::string error;
        auto source = Open(MakePdf({kBox}), 72, &error);
        ASSERT_TRUE(source) << error;
        ASSERT_EQ(source->Next(&page, &error), ReadResult::kPage) << error;
    }
    EXPECT_EQ(page.Row(80)[100], 0);
    EXPECT_EQ(page.Row(10)[10], 255);
}

TEST(PdfReader, BrokenPdfsAreRefusedNamingTheFile) {
    std::string good = MakePdf({kBox});
    std::string noPages = good;
    noPages.replace(noPages.find("/Count 1"), 8, "/Count 0");
    noPages.replace(noPages.find("[4 0 R ]"), 8, "[       ]");
    struct Case {
        const char* what;
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        {"cut in half", good.substr(0, good.size() / 2), "truncated"},
        {"cut before the marker", good.substr(0, good.size() - 7), "truncated"},
        {"header and marker only", "%PDF-1.4\n%%EOF\n", "test.pdf: "},
        {"no pages", noPages, "test.pdf: "},
    };
    for (const Case& c : cases) {
        std::string error;
        auto source = Open(c.bytes, 72, &error);
        if (source) {
            Page page;
            ASSERT_EQ(source->Next(&page, &error), ReadResult::kError) << c.what;
        }
        EXPECT_EQ(error.rfind("test.pdf: ", 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    }
}

TEST(PdfReader, AHugePageIsRefusedBeforeItIsRendered) {
    std::string pdf = MakePdf({kBox});
    pdf.replace(pdf.find("[0 0 612 792]"), 13, "[0 0 14400 14400]");
    // The xref offsets are off now; poppler rebuilds them.
    std::string error;
    auto source = Open(pdf, 360, &error);
    ASSERT_TRUE(source) << error;
    Page page;
    EXPECT_EQ(source->Next(&page, &error), ReadResult::kError);
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

TEST(PdfReader, APageTellsWhetherItDrawsImages) {
    struct Case {
        const char* what;
        std::string pdf;
        bool images;
    };
    const Case cases[] = {
        {"text and line art", MakePdf({kBox}), false},
        {"an image", MakePdfWithImage({"q 72 0 0 72 72 72 cm /Im1 Do Q"}, PdfImage::kOnPage), true},
        {"an image in a form",
         MakePdfWithImage({"q 72 0 0 72 72 72 cm /Fm1 Do Q"}, PdfImage::kInForm), true},
    };
    for (const Case& c : cases) {
        std::string error;
        auto document = documents::PdfDocument::Open(AsBytes(c.pdf), "test.pdf", &error);
        ASSERT_TRUE(document) << c.what << ": " << error;
        EXPECT_EQ(document->PageHasImages(0), c.images) << c.what;
        EXPECT_FALSE(document->PageHasImages(1)) << c.what << ": no such page";
    }
}

TEST(PdfReader, AResolutionOutsideTheRangeIsRefused) {
    std::string error;
    EXPECT_FALSE(Open(MakePdf({kBox}), 0, &error));
    EXPECT_NE(error.find("dpi"), std::string::npos) << error;
}

}  // namespace
