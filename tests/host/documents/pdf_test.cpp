// PDF pages rendered through poppler, from PDFs the tests write themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

// The grey of the 16 x 16 ramp MakePdfWithImage draws, at a sample.
int Ramp(int column, int row) { return (column + row) * 255 / 30; }

// A page rendered whole, then again in bands of an odd height that cut the
// image, which must come out the same.
void ExpectBandsEqualTheWholePage(documents::PdfDocument* document, const Page& whole,
                                  const char* what) {
    const int bandRows = 97;
    long wrong = 0;
    for (int top = 0; top < whole.height(); top += bandRows) {
        const int rows = std::min(bandRows, whole.height() - top);
        Page band;
        std::string error;
        ASSERT_TRUE(document->Render(0, 360, 360, whole.width(), top, rows, &band, &error,
                                     int64_t{whole.width()} * rows))
            << what << ": " << error;
        for (int y = 0; y < rows; ++y)
            wrong += std::memcmp(band.Row(y), whole.Row(top + y), whole.width()) != 0;
    }
    EXPECT_EQ(wrong, 0) << what << ": rows that differ when rendered in bands";
}

TEST(PdfReader, AnImageLandsSampleForSampleWhereItIsDrawn) {
    // The ramp on a 2-inch square whose bottom-left corner is 1 inch from the
    // page's left and bottom edges: at 360 dpi dots 360 to 1079 across and
    // 2880 to 3599 down, 45 dots a sample. Each case says which sample a dot
    // at (column, row) of that square shows, or -1 where the page is white.
    struct Case {
        const char* what;
        const char* content;
        int (*grey)(int column, int row);
    };
    const Case cases[] = {
        {"upright", "q 144 0 0 144 72 72 cm /Im1 Do Q", [](int c, int r) { return Ramp(c, r); }},
        {"mirrored left to right", "q -144 0 0 144 216 72 cm /Im1 Do Q",
         [](int c, int r) { return Ramp(15 - c, r); }},
        {"upside down", "q 144 0 0 -144 72 216 cm /Im1 Do Q",
         [](int c, int r) { return Ramp(c, 15 - r); }},
        // The clip's edges a little inside the quarter's, not on a dot's
        // edge, where rounding could go either way.
        {"clipped to its lower left quarter",
         "q 72.06 72.06 71.88 71.88 re W n 144 0 0 144 72 72 cm /Im1 Do Q",
         [](int c, int r) { return c < 8 && r >= 8 ? Ramp(c, r) : -1; }},
        // Turned a quarter, which Splash draws itself, a dot wider than
        // the square at its edges.
        {"turned", "q 0 144 -144 0 216 72 cm /Im1 Do Q",
         [](int c, int r) { return Ramp(15 - r, c); }},
    };
    for (const Case& c : cases) {
        std::string error;
        auto document = documents::PdfDocument::Open(
            AsBytes(MakePdfWithImage({c.content}, PdfImage::kOnPage)), "test.pdf", &error);
        ASSERT_TRUE(document) << c.what << ": " << error;
        Page page;
        ASSERT_TRUE(document->Render(0, 360, 360, 3060, 0, 3960, &page, &error, 3060 * 3960))
            << c.what << ": " << error;
        const bool splash = std::string(c.what) == "turned";
        long wrong = 0;
        for (int y = 0; y < page.height(); ++y) {
            const uint8_t* dots = page.Row(y);
            for (int x = 0; x < page.width(); ++x) {
                const bool inside = x >= 360 && x < 1080 && y >= 2880 && y < 3600;
                const int column = (x - 360) / 45, row = (y - 2880) / 45;
                const int grey = inside ? c.grey(column, row) : -1;
                // Splash's own drawing is checked at the middle of each
                // sample and away from the square's edges.
                const bool near = x >= 358 && x < 1082 && y >= 2878 && y < 3602;
                const bool checked =
                    !splash || (inside ? (x - 360) % 45 == 22 && (y - 2880) % 45 == 22 : !near);
                if (checked && dots[x] != (grey < 0 ? 255 : grey) && ++wrong < 4) {
                    ADD_FAILURE() << c.what << ": dot " << x << "," << y << " is " << int(dots[x])
                                  << ", not " << grey;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << c.what;
        if (!splash) ExpectBandsEqualTheWholePage(document.get(), page, c.what);
    }
}

TEST(PdfReader, AnImageInTheContentIsPassedOverInBandsItMisses) {
    // A 2 x 2 inline image near the top, then a black box near the bottom:
    // a band below the image still finds the box after it.
    const std::string content =
        "q 72 0 0 72 72 648 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x01\x80\x80\xfe EI Q "
        "0 g 72 72 72 72 re f";
    std::string error;
    auto document = documents::PdfDocument::Open(AsBytes(MakePdf({content})), "test.pdf", &error);
    ASSERT_TRUE(document) << error;
    Page band;
    // 360 dpi: the box is dots 360 to 719 across, 3240 to 3599 down.
    ASSERT_TRUE(document->Render(0, 360, 360, 3060, 3200, 500, &band, &error, 3060 * 500)) << error;
    EXPECT_EQ(band.Row(3300 - 3200)[500], 0);
    EXPECT_EQ(band.Row(3300 - 3200)[800], 255);
    Page top;
    ASSERT_TRUE(document->Render(0, 360, 360, 3060, 0, 720, &top, &error, 3060 * 720)) << error;
    EXPECT_EQ(top.Row(400)[400], 1);  // the image's first sample
    EXPECT_EQ(top.Row(400)[700], 0x80);
}

// One page rendered whole at 360 dpi by a document of its own.
Page RenderAlone(const std::string& pdf) {
    std::string error;
    auto document = documents::PdfDocument::Open(AsBytes(pdf), "test.pdf", &error);
    Page page;
    EXPECT_TRUE(document) << error;
    if (document) {
        EXPECT_TRUE(document->Render(0, 360, 360, 3060, 0, 3960, &page, &error, 3060 * 3960))
            << error;
    }
    return page;
}

TEST(PdfReader, AGlyphDrawnAgainHasTheDotsOfItsOwnSizeAndShape) {
    // The same letters at sizes, scalings and matrices that each make other
    // dots, each drawn twice, a whole number of dots apart, starting 1 inch
    // from the left: the second time from the glyphs kept the first time.
    // Each must come out the same both times, and as it does on a page where
    // it is the only text, after the others on one page.
    struct Text {
        const char* content;
        int apart;  // dots between the two
    };
    const Text texts[] = {
        {"BT /F1 12 Tf 72 700 Td (H-g\') Tj 144 0 Td (H-g\') Tj ET", 720},
        {"BT /F1 24 Tf 72 600 Td (H-g\') Tj 72 0 Td (H-g\') Tj ET", 360},
        {"BT /F1 24 Tf 150 Tz 72 500 Td (H-g\') Tj 96 0 Td (H-g\') Tj ET", 480},
        {"q 2 0 0 2 0 0 cm BT /F1 12 Tf 36 200 Td (H-g\') Tj 36 0 Td (H-g\') Tj ET Q", 360},
        {"BT /F1 12 Tf 0.5 0 0 1 72 300 Tm (H-g\') Tj 288 0 Td (H-g\') Tj ET", 720},
        {"0.5 g BT /F1 24 Tf 72 150 Td (H-g\') Tj 72 0 Td (H-g\') Tj ET", 360},
    };
    std::string all;
    for (const Text& t : texts) all += std::string("q ") + t.content + " Q\n";
    const Page together = RenderAlone(MakePdf({all}));
    ASSERT_FALSE(together.empty());
    std::vector<uint8_t> expected(size_t{3060} * 3960, 255);
    for (const Text& t : texts) {
        const Page alone = RenderAlone(MakePdf({t.content}));
        ASSERT_FALSE(alone.empty()) << t.content;
        long inked = 0, differ = 0;
        for (int y = 0; y < 3960; ++y) {
            const uint8_t* dots = alone.Row(y);
            for (int x = 360; x < 360 + t.apart; ++x) {
                inked += dots[x] != 255;
                differ += dots[x] != dots[x + t.apart];
            }
        }
        EXPECT_GT(inked, 100) << t.content;
        EXPECT_EQ(differ, 0) << t.content << ": dots that differ the second time";
        for (int y = 0; y < 3960; ++y) {
            const uint8_t* dots = alone.Row(y);
            uint8_t* e = &expected[size_t{3060} * y];
            for (int x = 0; x < 3060; ++x) e[x] = std::min(e[x], dots[x]);
        }
    }
    long wrong = 0, black = 0;
    for (int y = 0; y < 3960; ++y) {
        const uint8_t* dots = together.Row(y);
        const uint8_t* e = &expected[size_t{3060} * y];
        for (int x = 0; x < 3060; ++x) {
            black += dots[x] == 0;
            wrong += dots[x] != e[x];
        }
    }
    EXPECT_GT(black, 1000);
    EXPECT_EQ(wrong, 0);
}

TEST(PdfReader, AResolutionOutsideTheRangeIsRefused) {
    std::string error;
    EXPECT_FALSE(Open(MakePdf({kBox}), 0, &error));
    EXPECT_NE(error.find("dpi"), std::string::npos) << error;
}

}  // namespace
