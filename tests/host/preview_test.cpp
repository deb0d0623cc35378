// rx40j preview: jobs printed by rx40j print and previewed come out as the
// printer puts them on paper: an image's dots exactly, resident characters'
// ink inside the cells the emulator reads, soft-font glyphs dot for dot from
// their bitmaps; PDF pages of the paper's size; refused streams name the
// offset and leave no output; what falls off the paper is reported.
#include <cairo.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "core/paper.h"
#include "emulator/printer_stream.h"
#include "host/preview/preview.h"
#include "host/settings_flags.h"
#include "tests/emulator/stream_job.h"
#include "tests/host/program.h"
#include "tests/host/soft_font_files.h"

namespace {

// A PNG read back, pixels as 0xRRGGBB.
struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool Ink(int x, int y) const { return At(x, y) != kPreviewPaper && At(x, y) != kPreviewTint; }
};

Image ReadPng(const std::string& path) {
    Image image;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << path;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        image.width = cairo_image_surface_get_width(s);
        image.height = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < image.height; ++y) {
            const uint32_t* row =
                reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
            for (int x = 0; x < image.width; ++x) image.pixels.push_back(row[x] & 0xFFFFFF);
        }
    }
    cairo_surface_destroy(s);
    return image;
}

// Reads a job as the preview does: at 360 dpi, the head starting 72 rows
// (0.2 inch) down the sheet, or on its top edge for small margins.
PrinterStreamResult ReadJob(const std::string& bytes, bool smallMargins = false) {
    PrinterStreamOptions options;
    options.headStartRow = smallMargins ? 0 : 72;
    PrinterStreamResult r = ReadPrinterStream(bytes, options);
    EXPECT_TRUE(r.ok) << r.error;
    return r;
}

class Preview : public DriverTest {
protected:
    // rx40j with the arguments; its exit status, standard error in *err.
    int Run(const std::string& arguments, std::string* err = nullptr) {
        std::string e;
        const int status = RunProgram(dir_, arguments, nullptr, &e);
        if (err) *err = e;
        return status;
    }
    void PrintJob(const std::string& arguments, const std::string& job) {
        std::string err;
        ASSERT_EQ(Run("print " + arguments + " -o " + job, &err), 0) << arguments << ": " << err;
    }
    void PreviewJob(const std::string& job, const std::string& out, const std::string& flags = "") {
        std::string err;
        ASSERT_EQ(Run("preview " + job + " -o " + out + flags, &err), 0)
            << job << flags << ": " << err;
    }
};

// A PBM image printed at the top left of the printable area comes back in
// the preview dot for dot, a pixel a dot at the job's density, and the rest
// of the sheet holds no ink.
TEST_F(Preview, PrintedImageComesBackDotForDot) {
    struct Case {
        const char* flags;
        int dpi;
        bool smallMargins;
    };
    const Case cases[] = {
        {"", 360, false}, {" --density 180", 180, false}, {" --margins", 360, true}};
    std::mt19937 random(13);
    const int w = 700, h = 530;
    std::string pbm = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    std::vector<std::vector<bool>> ink(h, std::vector<bool>(w));
    const int rowBytes = (w + 7) / 8;
    for (int y = 0; y < h; ++y) {
        for (int i = 0; i < rowBytes; ++i) {
            uint8_t byte = static_cast<uint8_t>(y < 8 || y >= h - 8 ? 0xFF : random() & random());
            if (i * 8 + 8 > w) byte &= static_cast<uint8_t>(0xFF << (i * 8 + 8 - w));
            for (int b = 0; b < 8 && i * 8 + b < w; ++b) ink[y][i * 8 + b] = byte & (0x80 >> b);
            pbm += static_cast<char>(byte);
        }
    }
    WriteHostFile(dir_.File("image.pbm"), pbm);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("flags:") + c.flags);
        SettingsFlags flags;
        flags.density = static_cast<int16_t>(c.dpi);
        flags.margins = c.smallMargins;
        ENVIRONMENT e;
        BuildSettingsEnvironment(TestModule(), flags, &e);
        PAGEGEOM g;
        GetPageGeometry(&e, &g);
        const int top = (g.pgPageHeightDots - g.pgPrintHeightDots) / 2;
        // Column 0 lies 0.3 inch right of the sheet's left edge.
        const int left = 108 * c.dpi / 360;

        PrintJob(dir_.File("image.pbm") + c.flags, dir_.File("image.prn"));
        PreviewJob(dir_.File("image.prn"), dir_.File("image.png"),
                   c.smallMargins ? " --margins" : "");
        const Image png = ReadPng(dir_.File("image.png"));
        ASSERT_EQ(png.width, g.pgPageWidthDots);
        ASSERT_EQ(png.height, 11 * c.dpi);
        int64_t wrong = 0, outside = 0;
        for (int y = 0; y < png.height; ++y) {
            for (int x = 0; x < png.width; ++x) {
                const bool inImage = x >= left && x < left + w && y >= top && y < top + h;
                if (inImage && png.Ink(x, y) != ink[y - top][x - left]) ++wrong;
                if (inImage && png.Ink(x, y) && png.At(x, y) != 0) ++wrong;
                if (!inImage && png.Ink(x, y)) ++outside;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(outside, 0);
        // The rows above the head's start and the columns left of column 0
        // are tinted, the printable area is not.
        const int headStart = c.smallMargins ? 0 : 72 * c.dpi / 360;
        if (headStart > 0) {
            EXPECT_EQ(png.At(left + w + 10, headStart - 1), kPreviewTint);
        }
        EXPECT_EQ(png.At(left + w + 10, headStart), kPreviewPaper);
        EXPECT_EQ(png.At(left - 1, png.height - 1), kPreviewTint);
        EXPECT_EQ(png.At(left, png.height - 1), kPreviewPaper);
        EXPECT_EQ(png.At(png.width - 1, png.height - 1), kPreviewPaper);
    }
}

// The test page's resident characters (every pitch, proportional, bold,
// enlarged, condensed) are drawn with their ink inside the cells where the
// emulator reads each character, every visible one with ink, and the cells
// advance by the printer's own widths.
TEST_F(Preview, ResidentCharactersInkTheirCells) {
    PrintJob("--test-page", dir_.File("test.prn"));
    PreviewJob(dir_.File("test.prn"), dir_.File("test.png"));
    const PrinterStreamResult job = ReadJob(ReadHostFile(dir_.File("test.prn")));
    ASSERT_EQ(job.pages.size(), 1u);
    const PrintedPage& page = job.pages[0];
    const Image png = ReadPng(dir_.File("test.png"));
    ASSERT_EQ(png.width, page.sheet.right - page.sheet.left);
    ASSERT_EQ(png.height, page.dots.height);
    // The sheet's pixel of a dot of the page.
    const int left = static_cast<int>(-page.sheet.left);
    auto dot = [&](int x, int y) { return page.dots.Dot(x - left, y); };

    std::vector<uint8_t> inCell(static_cast<size_t>(png.width) * png.height, 0);
    bool bold = false, enlarged = false, condensed = false, proportional = false;
    for (size_t i = 0; i < page.characters.size(); ++i) {
        const PrintedChar& ch = page.characters[i];
        bold |= ch.emphasized;
        enlarged |= ch.enlarged;
        condensed |= ch.pitch == 17;
        proportional |= ch.pitch == 0;
        const int64_t advance = ch.pitch == 17  ? 21
                                : ch.pitch != 0 ? 360 / ch.pitch
                                                : ResidentProportionalWidth(ch.code);
        EXPECT_EQ(ch.advanceSub, advance * (ch.enlarged ? 2 : 1) * kSubdots) << "character " << i;
        if (i > 0 && page.characters[i - 1].offset + 1 == ch.offset) {
            EXPECT_EQ(ch.xSub, page.characters[i - 1].xSub + page.characters[i - 1].advanceSub);
        }
        const int from = left + static_cast<int>(ch.xSub / kSubdots);
        const int to = left + static_cast<int>((ch.xSub + ch.advanceSub + kSubdots - 1) / kSubdots);
        int64_t cellInk = 0;
        for (int y = static_cast<int>(ch.row); y < ch.row + kCellHeight360; ++y) {
            for (int x = from; x < to; ++x) {
                inCell[static_cast<size_t>(y) * png.width + x] = 1;
                if (png.Ink(x, y) && !dot(x, y)) ++cellInk;
            }
        }
        if (ch.code > 0x20) {
            EXPECT_GT(cellInk, 0) << "character " << i << " code " << int{ch.code};
        }
    }
    EXPECT_TRUE(bold && enlarged && condensed && proportional);
    int64_t stray = 0;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x)
            if (png.Ink(x, y) && !dot(x, y) && !inCell[static_cast<size_t>(y) * png.width + x])
                if (++stray < 20) ADD_FAILURE() << x << "," << y << " " << png.At(x, y);
    EXPECT_EQ(stray, 0) << "ink outside the characters' cells and the page's dots";
}

// A line in a downloaded soft font is drawn from the glyphs' own bitmaps,
// each at the cell the emulator reads, and nothing else inks the page.
TEST_F(Preview, SoftFontGlyphsMatchTheirBitmaps) {
    const std::string fonts = dir_.File("fonts");
    SoftFontFiles::Write(fonts);
    WriteHostFile(dir_.File("soft.txt"), "Soft glyphs: WMmi!| {x}\nand ~a second~ line\n");
    PrintJob(dir_.File("soft.txt") + " --port P: --font-dir " + fonts +
                 " --soft-font 0101 --font \"Testface PS\"",
             dir_.File("soft.prn"));
    PreviewJob(dir_.File("soft.prn"), dir_.File("soft.png"));
    const PrinterStreamResult job = ReadJob(ReadHostFile(dir_.File("soft.prn")));
    ASSERT_EQ(job.pages.size(), 1u);
    const PrintedPage& page = job.pages[0];
    const Image png = ReadPng(dir_.File("soft.png"));

    // The picture the glyph files give, placed where each character printed.
    DotBitmap expected(png.width, png.height);
    int glyphs = 0;
    for (const PrintedChar& ch : page.characters) {
        if (!SoftFontFiles::Downloaded(ch.code)) {
            EXPECT_EQ(ch.code, ' ');
            continue;
        }
        ASSERT_TRUE(ch.glyph);
        ++glyphs;
        for (int col = 0; col < SoftFontFiles::Width(ch.code); ++col) {
            const std::string column = SoftFontFiles::Column(ch.code, col);
            for (int dot = 0; dot < 48; ++dot)
                if (static_cast<uint8_t>(column[dot / 8]) & (0x80 >> dot % 8))
                    expected.Set(static_cast<int>(ch.x360 - page.sheet.left) + col,
                                 static_cast<int>(ch.row) + dot);
        }
    }
    EXPECT_EQ(glyphs, 36);
    int64_t wrong = 0;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x)
            if (png.Ink(x, y) != expected.Dot(x, y) || (png.Ink(x, y) && png.At(x, y) != 0))
                ++wrong;
    EXPECT_EQ(wrong, 0);
}

// Three pages to one PDF: three pages of Letter. To PNG: a file a page,
// under NAME-N or the %d pattern, for the pages asked for.
TEST_F(Preview, PagesGoToOnePdfOrAPngEach) {
    WriteHostFile(dir_.File("three.txt"), "first page\fsecond page\fthird page\n");
    PrintJob(dir_.File("three.txt"), dir_.File("three.prn"));
    PreviewJob(dir_.File("three.prn"), dir_.File("three.pdf"));
    const std::string info = CommandOutput("pdfinfo -f 1 -l 3 " + dir_.File("three.pdf"));
    EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
    for (int n = 1; n <= 3; ++n)
        EXPECT_NE(info.find("Page    " + std::to_string(n) + " size:  612 x 792 pts"),
                  std::string::npos)
            << info;

    PreviewJob(dir_.File("three.prn"), dir_.File("page.png"), " --dpi 36");
    for (int n = 1; n <= 3; ++n) {
        const Image png = ReadPng(dir_.File("page-" + std::to_string(n) + ".png"));
        EXPECT_EQ(png.width, 306);
        EXPECT_EQ(png.height, 396);
    }
    PreviewJob(dir_.File("three.prn"), dir_.File("p%d.png"), " --pages 2-3 --dpi 36");
    EXPECT_FALSE(HostFileExists(dir_.File("p1.png")));
    EXPECT_TRUE(HostFileExists(dir_.File("p2.png")));
    EXPECT_TRUE(HostFileExists(dir_.File("p3.png")));

    std::string err;
    EXPECT_EQ(
        Run("preview " + dir_.File("three.prn") + " -o " + dir_.File("x.png") + " --pages 4", &err),
        2);
    EXPECT_NE(err.find("the job has 3"), std::string::npos) << err;
    EXPECT_FALSE(HostFileExists(dir_.File("x.png")));
}

// print --preview draws the bytes it just wrote, as rx40j preview draws
// them from the file; a job on standard output cannot be read back.
TEST_F(Preview, PrintDrawsTheBytesItWrote) {
    WriteHostFile(dir_.File("two.txt"), "first page\fsecond page\n");
    std::string err;
    ASSERT_EQ(Run("print " + dir_.File("two.txt") + " -o " + dir_.File("two.prn") + " --preview " +
                      dir_.File("printed.pdf"),
                  &err),
              0)
        << err;
    PreviewJob(dir_.File("two.prn"), dir_.File("previewed.pdf"));
    const std::string info = CommandOutput("pdfinfo " + dir_.File("printed.pdf"));
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    ASSERT_EQ(Run("print " + dir_.File("two.txt") + " -o " + dir_.File("two.prn") + " --preview " +
                      dir_.File("printed.png"),
                  &err),
              0)
        << err;
    PreviewJob(dir_.File("two.prn"), dir_.File("previewed.png"));
    for (const char* page : {"-1.png", "-2.png"})
        EXPECT_EQ(ReadHostFile(dir_.File(std::string("printed") + page)),
                  ReadHostFile(dir_.File(std::string("previewed") + page)))
            << page;
    EXPECT_EQ(Run("print " + dir_.File("two.txt") + " -o - --preview " + dir_.File("x.png"), &err),
              2);
    EXPECT_FALSE(HostFileExists(dir_.File("x-1.png")));
}

// A stream the printer would not take is refused with exit 2 and a message
// naming the offset and the bytes there, and an existing output file is
// left as it was; a link in the output's place is not replaced.
TEST_F(Preview, CorruptAndTruncatedStreamsAreRefusedAtTheirOffset) {
    std::string pbm = "P4\n16 60\n" + std::string(2 * 60, '\xFF');
    WriteHostFile(dir_.File("block.pbm"), pbm);
    PrintJob(dir_.File("block.pbm"), dir_.File("job.prn"));
    const std::string good = ReadHostFile(dir_.File("job.prn"));
    const size_t graphics = good.find(
        "\x1C"
        "CB");
    ASSERT_NE(graphics, std::string::npos);
    struct Case {
        const char* name;
        std::string bytes;
        size_t offset;
        std::string shown;  // the bytes the message names
    };
    std::string sequence = good, control = good;
    sequence[graphics + 1] = 'Z';
    control[graphics] = '\x07';
    const Case cases[] = {
        {"an FS sequence it does not know", sequence, graphics + 1, "bytes 5A 42 04 04"},
        {"a control byte it does not know", control, graphics, "bytes 07 43 42 04"},
        {"graphics cut off", good.substr(0, graphics + 20), graphics, "bytes 1C 43 42 04 04"},
        {"a page without its form feed", good.substr(0, good.size() - 1), good.size() - 1,
         "the end of the stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteHostFile(dir_.File("bad.prn"), c.bytes);
        WriteHostFile(dir_.File("out.png"), "kept");
        std::string err;
        EXPECT_EQ(Run("preview " + dir_.File("bad.prn") + " -o " + dir_.File("out.png"), &err), 2);
        EXPECT_NE(err.find("offset " + std::to_string(c.offset) + ", " + c.shown),
                  std::string::npos)
            << err;
        EXPECT_EQ(ReadHostFile(dir_.File("out.png")), "kept");
    }

    WriteHostFile(dir_.File("target"), "kept");
    ASSERT_EQ(symlink(dir_.File("target").c_str(), dir_.File("link.png").c_str()), 0);
    std::string err;
    EXPECT_EQ(Run("preview " + dir_.File("job.prn") + " -o " + dir_.File("link.png"), &err), 1);
    EXPECT_NE(err.find("link.png is not a regular file"), std::string::npos) << err;
    EXPECT_EQ(ReadHostFile(dir_.File("target")), "kept");
}

// Ink sent past the sheet's right edge is reported with the offset of its
// first byte and left off the picture; ink on the sheet right of the head's
// travel is drawn on the tint and reported too. The job, on a sheet 10
// inches wide, comes on standard input.
TEST_F(Preview, InkOffThePaperIsReported) {
    Job job;
    // The head travels to 2952/360 inch from column 0, the sheet's right
    // edge lies at 3600 - 108 = 3492.
    job.Open(11, 100).Feed(4, 200).Move(980);                                          // at 2940
    job.Columns(4, std::vector<ByteVector>(20, ByteVector(6, 0xFF))).Cr().Move(1160);  // at 3480
    const size_t data = job.size() + 7;
    job.Columns(4, std::vector<ByteVector>(20, ByteVector(6, 0xFF))).Cr().Ff();
    WriteHostFile(dir_.File("off.prn"), std::string(job.b.begin(), job.b.end()));
    std::string err;
    ASSERT_EQ(Run("preview - -o " + dir_.File("off.png") + " < " + dir_.File("off.prn"), &err), 0)
        << err;
    EXPECT_NE(
        err.find("page 1: 384 dots and 0 characters fall off the paper, the first sent at offset " +
                 std::to_string(data + 12 * 6)),
        std::string::npos)
        << err;
    EXPECT_NE(err.find("page 1: 960 dots and 0 characters lie where the head cannot reach"),
              std::string::npos)
        << err;
    const Image png = ReadPng(dir_.File("off.png"));
    ASSERT_EQ(png.width, 3600);
    const int left = 108, row = 272;
    EXPECT_EQ(png.At(left + 2951, row), 0u);
    EXPECT_EQ(png.At(left + 2952, row + 47), 0u);  // unreachable, drawn on the tint
    EXPECT_EQ(png.At(left + 2960, row), kPreviewTint);
    EXPECT_EQ(png.At(left + 3491, row), 0u);
    EXPECT_EQ(png.At(left + 2951, row + 48), kPreviewPaper);
}

// Below the job's density, each pixel is as dark as the share of it the
// dots cover.
TEST(PreviewDensity, FewerPixelsAverageTheDots) {
    Job job;
    job.Open().Feed(4, 200);
    // Columns 0 and 1: the top dot of column 0 only; columns 2 to 5: all 48.
    job.Columns(4, {ByteVector{0x80, 0, 0, 0, 0, 0}, ByteVector(6, 0), ByteVector(6, 0xFF),
                    ByteVector(6, 0xFF), ByteVector(6, 0xFF), ByteVector(6, 0xFF)})
        .Cr()
        .Ff();
    TempDir dir;
    struct Case {
        int dpi;
        int x, y;
        uint32_t expected;
    };
    // The head's top dot is on row 72 + 200 = 272.
    const Case cases[] = {
        {180, 54, 136, 0xBFBFBF},  // 1 of 4 dots; column 0 is 108/360 inch in
        {180, 55, 136, 0x000000},  // all 4
        {90, 27, 68, 0x707070},    // 9 of 16
        {360, 108, 272, 0x000000}, {360, 109, 272, kPreviewPaper},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("dpi " + std::to_string(c.dpi));
        PreviewOptions options;
        options.dpi = c.dpi;
        const PreviewResult r =
            PreviewStream(job.b.data(), job.size(), dir.File("grey.png"), options);
        ASSERT_EQ(r.status, 0) << r.error;
        EXPECT_EQ(r.density, 360);
        const Image png = ReadPng(dir.File("grey.png"));
        EXPECT_EQ(png.width, 3060 * c.dpi / 360);
        EXPECT_EQ(png.At(c.x, c.y), c.expected);
    }
}

}  // namespace
