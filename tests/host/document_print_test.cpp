// rx40j print with documents: PDFs, images of every kind the readers take
// and netpbm files, printed by the program and read back by the printer
// emulator dot by dot; where the pages land, how grey becomes dots, the
// job's pages, copies and standard input, and the files refused.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "emulator/printer_stream.h"
#include "host/device_context.h"
#include "host/settings_flags.h"
#include "tests/host/documents/fixtures.h"
#include "tests/host/program.h"

namespace {

struct Layout {
    int dpi = 360;
    int width = 0, height = 0;          // printable area, dots
    int leftMargin = 0, topMargin = 0;  // of the page as the application sees it
    int headStartRow = 0;
    bool landscape = false;
};

// Where ink lies on a page, as the emulator read it, in the printable
// area's coordinates of the application's page.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    int64_t area() const { return int64_t{right - left} * (bottom - top); }
};

class DocumentPrint : public DriverTest {
protected:
    Layout Open(bool landscape, int dpi) {
        DriverEntryPoints driver;
        EXPECT_TRUE(ResolveEntryPoints(TestModule(), &driver));
        SettingsFlags flags;
        flags.paperRow = 0;  // Letter
        flags.landscape = landscape;
        flags.density = static_cast<int16_t>(dpi);
        ENVIRONMENT e;
        BuildSettingsEnvironment(TestModule(), flags, &e);
        DeviceContext dc(driver, "DP:", e, true);
        EXPECT_TRUE(dc.ok()) << dc.error();
        Layout l;
        l.dpi = dc.info().dpLogPixelsX;
        l.width = dc.info().dpHorzRes;
        l.height = dc.info().dpVertRes;
        l.leftMargin = dc.device()->pdLeftMargin;
        l.topMargin = dc.device()->pdTopMargin;
        l.headStartRow = dc.device()->pdHeadStartRow;
        l.landscape = landscape;
        return l;
    }
    static std::string Flags(const Layout& l) {
        return std::string(" --paper Letter") + (l.landscape ? " --landscape" : "") +
               " --density " + std::to_string(l.dpi);
    }

    // Runs rx40j print with arguments into out.prn (exit 0 expected) and
    // reads the job back.
    PrinterStreamResult Print(const std::string& arguments, const Layout& l,
                              std::string* err = nullptr) {
        std::string errors;
        EXPECT_EQ(RunProgram(dir_, "print " + arguments + Flags(l) + " -o " + dir_.File("out.prn"),
                             nullptr, &errors),
                  0)
            << arguments << ": " << errors;
        if (err) *err = errors;
        PrinterStreamOptions options;
        options.dpi = l.dpi;
        options.headStartRow = l.headStartRow;
        PrinterStreamResult r = ReadPrinterStream(ReadHostFile(dir_.File("out.prn")), options);
        EXPECT_TRUE(r.ok) << arguments << ": " << r.error;
        return r;
    }

    // Whether the printable area's dot (x, y) of the page is inked. A turned
    // page's (x, y) lies on the paper at column y, row leftMargin + width - 1 - x.
    static bool Ink(const PrintedPage& page, const Layout& l, int x, int y) {
        if (l.landscape) return page.dots.Dot(y, l.leftMargin + l.width - 1 - x);
        return page.dots.Dot(x, l.topMargin + y);
    }
    static int64_t InkIn(const PrintedPage& page, const Layout& l, const Box& b) {
        if (b.right <= b.left || b.bottom <= b.top) return 0;
        if (l.landscape)
            return page.dots.InkCount(b.top, l.leftMargin + l.width - b.right, b.bottom - b.top,
                                      b.right - b.left);
        return page.dots.InkCount(b.left, l.topMargin + b.top, b.right - b.left, b.bottom - b.top);
    }
    // The smallest box holding every inked dot of the page's printable area.
    // A turned page's (x, y) lies on the paper at column y, row
    // leftMargin + width - 1 - x; the paper is walked row by row.
    static Box InkBounds(const PrintedPage& page, const Layout& l) {
        Box b{l.width, l.height, 0, 0};
        const int rows = l.landscape ? l.width : l.height;
        const int columns = std::min(l.landscape ? l.height : l.width, page.dots.width);
        const int firstRow = l.landscape ? l.leftMargin : l.topMargin;
        for (int r = 0; r < rows; ++r) {
            if (!page.dots.Contains(0, firstRow + r)) continue;
            const uint8_t* dots = page.dots.Row(firstRow + r);
            for (int c = 0; dots != nullptr && c < columns; ++c) {
                if (dots[c] == 0) continue;
                const int x = l.landscape ? l.width - 1 - r : c, y = l.landscape ? c : r;
                b.left = std::min(b.left, x), b.right = std::max(b.right, x + 1);
                b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y + 1);
            }
        }
        return b;
    }
};

// A raw netpbm image of one grey level per column (PGM), or all one level.
std::string Pgm(int width, int height, const std::vector<uint8_t>& columns) {
    std::string out = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out += static_cast<char>(columns[static_cast<size_t>(x) * columns.size() / width]);
    return out;
}

TEST_F(DocumentPrint, PdfPagesLieOnThePaperWithWhatFallsOffCut) {
    for (bool landscape : {false, true}) {
        for (int dpi : {360, 180}) {
            SCOPED_TRACE(std::string(landscape ? "landscape " : "portrait ") + std::to_string(dpi));
            const Layout l = Open(landscape, dpi);
            const int pageHeight = landscape ? 612 : 792, pageWidth = landscape ? 792 : 612;
            // A box 2 by 0.5 inches, 1 inch from the page's left and top edges.
            const std::string box =
                "0 g 72 " + std::to_string(pageHeight - 72 - 36) + " 144 36 re f";
            WriteHostFile(dir_.File("box.pdf"), MakePdf({box}, pageWidth, pageHeight));
            std::string err;
            PrinterStreamResult r = Print(dir_.File("box.pdf"), l, &err);
            ASSERT_EQ(r.pages.size(), 1u);
            const Box expected{dpi - l.leftMargin, dpi - l.topMargin, 3 * dpi - l.leftMargin,
                               dpi * 3 / 2 - l.topMargin};
            EXPECT_EQ(InkIn(r.pages[0], l, expected), expected.area());
            EXPECT_EQ(r.pages[0].dots.InkCount(), expected.area());
            EXPECT_EQ(err.find("cut"), std::string::npos) << err;

            // A square inch at the page's corner prints where it meets the
            // printable area, and the job says ink was cut.
            WriteHostFile(dir_.File("corner.pdf"),
                          MakePdf({box + " 0 " + std::to_string(pageHeight - 72) + " 72 72 re f"},
                                  pageWidth, pageHeight));
            r = Print(dir_.File("corner.pdf"), l, &err);
            ASSERT_EQ(r.pages.size(), 1u);
            const Box corner{0, 0, std::max(0, dpi - l.leftMargin), std::max(0, dpi - l.topMargin)};
            EXPECT_EQ(InkIn(r.pages[0], l, corner), corner.area());
            EXPECT_EQ(r.pages[0].dots.InkCount(), expected.area() + corner.area());
            EXPECT_NE(err.find("ink outside the printable area was cut"), std::string::npos) << err;

            // Fitted, nothing is cut: the page's proportions, centred.
            r = Print(dir_.File("corner.pdf") + " --fit", l, &err);
            ASSERT_EQ(r.pages.size(), 1u);
            EXPECT_EQ(err.find("cut"), std::string::npos) << err;
            const Box fitted = InkBounds(r.pages[0], l);
            const double scale = std::min(double(l.width) * 72 / dpi / pageWidth,
                                          double(l.height) * 72 / dpi / pageHeight);
            EXPECT_NEAR(fitted.left, (l.width - pageWidth * scale * dpi / 72) / 2, 2);
            EXPECT_NEAR(fitted.top, (l.height - pageHeight * scale * dpi / 72) / 2, 2);
            EXPECT_NEAR(fitted.right - fitted.left, 3 * dpi * scale, 2);
        }
    }
}

TEST_F(DocumentPrint, GreyFollowsItsLevelInEveryDitherAndBlackAndWhiteStaySolid) {
    const Layout l = Open(false, 360);
    const std::vector<uint8_t> levels = {0, 36, 73, 109, 146, 182, 219, 255};
    const int strip = 96, height = 288;
    WriteHostFile(dir_.File("ramp.pgm"), Pgm(strip * 8, height, levels));
    for (const char* mode : {"diffusion", "ordered", "threshold"}) {
        SCOPED_TRACE(mode);
        PrinterStreamResult r = Print(dir_.File("ramp.pgm") + " --dither " + mode, l);
        ASSERT_EQ(r.pages.size(), 1u);
        int64_t inStrips = 0;
        for (size_t i = 0; i < levels.size(); ++i) {
            const Box b{static_cast<int>(i) * strip, 0, static_cast<int>(i + 1) * strip, height};
            const int64_t ink = InkIn(r.pages[0], l, b);
            inStrips += ink;
            const double coverage = double(ink) / double(b.area());
            double expected = 1.0 - levels[i] / 255.0;
            if (std::string(mode) == "threshold") expected = levels[i] < 128 ? 1.0 : 0.0;
            if (levels[i] == 0 || levels[i] == 255)
                EXPECT_EQ(coverage, expected) << "level " << int(levels[i]);
            else
                EXPECT_NEAR(coverage, expected, 0.03) << "level " << int(levels[i]);
        }
        EXPECT_EQ(r.pages[0].dots.InkCount(), inStrips);
    }
    // A white page prints no ink; a black one no hole.
    WriteHostFile(dir_.File("white.pgm"), Pgm(500, 400, {255}));
    WriteHostFile(dir_.File("black.pgm"), Pgm(500, 400, {0}));
    PrinterStreamResult r = Print(dir_.File("white.pgm") + " " + dir_.File("black.pgm"), l);
    ASSERT_EQ(r.pages.size(), 2u);
    EXPECT_TRUE(r.pages[0].dots.Blank());
    EXPECT_EQ(InkIn(r.pages[1], l, Box{0, 0, 500, 400}), 500 * 400);
    EXPECT_EQ(r.pages[1].dots.InkCount(), 500 * 400);
}

TEST_F(DocumentPrint, APdfsGreyIsDiffusedAcrossItsBandsAsOneRaster) {
    // A grey box 2 inches wide and over 8 inches high on the printable
    // area's top-left corner, rendered in several bands, prints dot for dot
    // as the same grey as one image does.
    const Layout l = Open(false, 360);
    const int width = 720, height = 3000;
    const double left = l.leftMargin * 0.2, top = l.topMargin * 0.2;
    WriteHostFile(dir_.File("grey.pdf"), MakePdf({"0.501961 g " + std::to_string(left) + " " +
                                                  std::to_string(792 - top - height * 0.2) + " " +
                                                  std::to_string(width * 0.2) + " " +
                                                  std::to_string(height * 0.2) + " re f"}));
    WriteHostFile(dir_.File("grey.pgm"), Pgm(width, height, {128}));
    for (const char* mode : {"diffusion", "ordered"}) {
        SCOPED_TRACE(mode);
        const std::string dither = std::string(" --dither ") + mode;
        PrinterStreamResult pdf = Print(dir_.File("grey.pdf") + dither, l);
        PrinterStreamResult image = Print(dir_.File("grey.pgm") + dither, l);
        ASSERT_EQ(pdf.pages.size(), 1u);
        ASSERT_EQ(image.pages.size(), 1u);
        EXPECT_NEAR(double(pdf.pages[0].dots.InkCount()) / (width * height), 0.5, 0.01);
        EXPECT_EQ(pdf.pages[0].dots.ToText(), image.pages[0].dots.ToText());
    }
}

// An image of every kind, all black, w x h pixels at a stated resolution.
struct ImageCase {
    const char* what;
    std::string bytes;
    int width, height;
    int dpi;  // 0: none stated
};

std::vector<ImageCase> BlackImages() {
    const int w = 120, h = 40;
    auto bits = [&](bool inkIsOne) {
        return FixtureRows(h, std::vector<uint8_t>((w + 7) / 8, inkIsOne ? 0xFF : 0x00));
    };
    auto header = [&](const char* magic, bool maxval) {
        return std::string(magic) + "\n" + std::to_string(w) + " " + std::to_string(h) + "\n" +
               (maxval ? "255\n" : "");
    };
    std::string plainBits, plainGrey, plainColour;
    for (int i = 0; i < w * h; ++i) plainBits += "1 ", plainGrey += "0 ", plainColour += "0 0 0 ";
    return {
        {"1-bit PNG at 180 dpi", WritePng({w, h, PNG_COLOR_TYPE_GRAY, 1, bits(false), 180}), w, h,
         180},
        {"grey PNG at 120 dpi",
         WritePng({w, h, PNG_COLOR_TYPE_GRAY, 8, FixtureRows(h, std::vector<uint8_t>(w, 0)), 120}),
         w, h, 120},
        {"JPEG at 90 dpi", WriteJpeg(w, h, false, std::vector<uint8_t>(w * h, 0), 1, 90), w, h, 90},
        {"fax TIFF at 360 dpi",
         WriteTiff({{w, h, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, bits(true), 360}}),
         w, h, 360},
        {"grey TIFF at 180 dpi",
         WriteTiff({{w, h, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW,
                     FixtureRows(h, std::vector<uint8_t>(w, 0)), 180}}),
         w, h, 180},
        {"plain PBM", header("P1", false) + plainBits, w, h, 0},
        {"plain PGM", header("P2", true) + plainGrey, w, h, 0},
        {"plain PPM", header("P3", true) + plainColour, w, h, 0},
        {"raw PBM", header("P4", false) + std::string(size_t{(w + 7) / 8} * h, '\xFF'), w, h, 0},
        {"raw PGM", header("P5", true) + std::string(size_t{w} * h, '\0'), w, h, 0},
        {"raw PPM", header("P6", true) + std::string(size_t{w} * h * 3, '\0'), w, h, 0},
    };
}

TEST_F(DocumentPrint, ImagesOfEveryKindAtTheirResolutionAndFitted) {
    const Layout l = Open(false, 360);
    for (const ImageCase& c : BlackImages()) {
        SCOPED_TRACE(c.what);
        WriteHostFile(dir_.File("image"), c.bytes);
        PrinterStreamResult r = Print(dir_.File("image"), l);
        ASSERT_EQ(r.pages.size(), 1u);
        const int scale = c.dpi == 0 ? 1 : 360 / c.dpi;
        const Box at{0, 0, c.width * scale, c.height * scale};
        EXPECT_EQ(InkIn(r.pages[0], l, at), at.area());
        EXPECT_EQ(r.pages[0].dots.InkCount(), at.area());

        // Fitted: as wide as the printable area, its proportions kept, centred.
        r = Print(dir_.File("image") + " --fit", l);
        ASSERT_EQ(r.pages.size(), 1u);
        const Box fitted = InkBounds(r.pages[0], l);
        EXPECT_EQ(fitted.left, 0);
        EXPECT_EQ(fitted.right, l.width);
        EXPECT_NEAR(fitted.bottom - fitted.top, double(l.width) * c.height / c.width, 1.5);
        EXPECT_NEAR(fitted.top, l.height - fitted.bottom, 1.5);
        EXPECT_EQ(r.pages[0].dots.InkCount(), fitted.area());
    }
    // --dpi takes the place of the resolution stated, or of none.
    WriteHostFile(dir_.File("small.pbm"), "P4\n16 2\n\xFF\xFF\xFF\xFF");
    PrinterStreamResult r = Print(dir_.File("small.pbm") + " --dpi 90", l);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(InkIn(r.pages[0], l, Box{0, 0, 64, 8}), 64 * 8);
    EXPECT_EQ(r.pages[0].dots.InkCount(), 64 * 8);
}

TEST_F(DocumentPrint, PagesCopiesAndStandardInput) {
    const Layout l = Open(false, 360);
    // Page n has a box an inch wide and n tenths of an inch (36 n dots)
    // high, an inch from the page's top.
    std::vector<std::string> contents;
    for (int n = 1; n <= 4; ++n)
        contents.push_back("0 g 72 " + std::to_string(720 - 7.2 * n) + " 72 " +
                           std::to_string(7.2 * n) + " re f");
    auto pageNumber = [&](const PrintedPage& page) {
        return static_cast<int>((page.dots.InkCount() + 180 * 36) / (360 * 36));
    };
    WriteHostFile(dir_.File("four.pdf"), MakePdf(contents));
    WriteHostFile(dir_.File("dot.pbm"), "P1 1 1\n1\n");
    struct Case {
        std::string args;
        std::vector<int> pages;  // the PDF's page numbers printed; 0 the PBM
    };
    const Case cases[] = {
        {dir_.File("four.pdf"), {1, 2, 3, 4}},
        {dir_.File("four.pdf") + " --pages 2-3", {2, 3}},
        {dir_.File("four.pdf") + " --pages 4,1-2", {1, 2, 4}},
        {dir_.File("four.pdf") + " --pages 3-", {3, 4}},
        {dir_.File("four.pdf") + " " + dir_.File("dot.pbm") + " --pages 1,4 --copies 2",
         {1, 4, 0, 1, 4, 0}},
        {"- < " + dir_.File("four.pdf") + " --pages -2", {1, 2}},
        {dir_.File("dot.pbm") + " - < " + dir_.File("four.pdf") + " --pages 1", {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        PrinterStreamResult r = Print(c.args, l);
        ASSERT_EQ(r.pages.size(), c.pages.size());
        for (size_t i = 0; i < c.pages.size(); ++i) {
            if (c.pages[i] == 0)
                EXPECT_EQ(r.pages[i].dots.InkCount(), 1) << "page " << i;
            else
                EXPECT_EQ(pageNumber(r.pages[i]), c.pages[i]) << "page " << i;
        }
    }
    // A multi-page TIFF chooses its pages alike.
    FixtureRows black(4, std::vector<uint8_t>(1, 0xFF));
    std::vector<TiffPage> tiff;
    for (int n = 1; n <= 3; ++n)
        tiff.push_back({8 * n, 4, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4,
                        FixtureRows(4, std::vector<uint8_t>(static_cast<size_t>(n), 0xFF))});
    WriteHostFile(dir_.File("three.tif"), WriteTiff(tiff));
    PrinterStreamResult r = Print(dir_.File("three.tif") + " --pages 2", l);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].dots.InkCount(), 16 * 4);

    // The closing line counts the pages and the bytes; --quiet says nothing.
    std::string err;
    Print(dir_.File("four.pdf") + " --pages 2-3", l, &err);
    char size[32];
    std::snprintf(size, sizeof size, "%.1f KB", ReadHostFile(dir_.File("out.prn")).size() / 1024.0);
    EXPECT_EQ(err, "2 pages, " + std::string(size) + " written to " + dir_.File("out.prn") + "\n");
    Print(dir_.File("four.pdf") + " --quiet", l, &err);
    EXPECT_EQ(err, "");
    // Ranges that choose nothing, or are not ranges, are refused.
    for (const char* bad :
         {"--pages 9", "--pages 0", "--pages 3-1", "--pages x", "--pages 1,,2", "--copies 0"}) {
        EXPECT_EQ(
            RunProgram(
                dir_, "print " + dir_.File("four.pdf") + " " + bad + " -o " + dir_.File("none.prn"),
                nullptr, &err),
            2)
            << bad;
        EXPECT_FALSE(HostFileExists(dir_.File("none.prn"))) << bad;
    }
}

// A raw PBM file read straight keeps only its rows with ink; a page the
// size of the paper is mapped, where a row never written reads as black.
// Printed dot for dot, fitted or scaled, and twice, it gives the bytes of
// the same image from standard input, which is read whole with every row
// stored: runs of inked rows between white ones inside one band, a band
// with a single inked row, and white bands; and a blank page.
TEST_F(DocumentPrint, ARawBitmapReadStraightPrintsAsTheSameImageReadWhole) {
    const Layout l = Open(false, 360);
    const int w = 3060, h = 3960, rowBytes = (w + 7) / 8;
    std::string bits(size_t{rowBytes} * h, '\0');
    int64_t inked = 0;
    auto blackRow = [&](int y, int from, int to) {
        for (int x = from; x < to; ++x) bits[size_t{rowBytes} * y + x / 8] |= char(0x80 >> (x % 8));
        inked += to - from;
    };
    for (int y = 100; y < 148; y += 3) blackRow(y, 10, 2000);
    blackRow(500, 0, 1);
    for (int y = 1000; y < 1010; ++y) blackRow(y, 1500, 1700);
    blackRow(2000, 40, 41), blackRow(2003, 40, 41);
    WriteHostFile(dir_.File("page.pbm"),
                  "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n" + bits);
    // Prints file read straight into file.prn and from standard input into
    // stdin.prn, with options.
    auto printBoth = [&](const std::string& file, const std::string& options) {
        const std::string tail = options + Flags(l) + " -o ";
        std::string err;
        ASSERT_EQ(RunProgram(dir_, "print " + dir_.File(file) + tail + dir_.File("file.prn"),
                             nullptr, &err),
                  0)
            << err;
        ASSERT_EQ(RunProgram(dir_, "print - < " + dir_.File(file) + tail + dir_.File("stdin.prn"),
                             nullptr, &err),
                  0)
            << err;
    };
    for (const char* options : {"", " --fit", " --dpi 180", " --copies 2"}) {
        SCOPED_TRACE(options);
        ASSERT_NO_FATAL_FAILURE(printBoth("page.pbm", options));
        const std::string printed = ReadHostFile(dir_.File("file.prn"));
        EXPECT_TRUE(printed == ReadHostFile(dir_.File("stdin.prn")));
        if (*options != '\0') continue;
        PrinterStreamOptions read;
        read.dpi = l.dpi;
        read.headStartRow = l.headStartRow;
        const PrinterStreamResult r = ReadPrinterStream(printed, read);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.pages.size(), 1u);
        EXPECT_EQ(r.pages[0].dots.InkCount(), inked);
        EXPECT_TRUE(Ink(r.pages[0], l, 0, 500));
        EXPECT_TRUE(Ink(r.pages[0], l, 40, 2003));
        EXPECT_FALSE(Ink(r.pages[0], l, 40, 2002));
    }
    // A blank page, which is placed as nothing, prints as the same page read whole.
    WriteHostFile(dir_.File("blank.pbm"), "P4\n" + std::to_string(w) + " " + std::to_string(h) +
                                              "\n" + std::string(bits.size(), '\0'));
    ASSERT_NO_FATAL_FAILURE(printBoth("blank.pbm", ""));
    EXPECT_TRUE(ReadHostFile(dir_.File("file.prn")) == ReadHostFile(dir_.File("stdin.prn")));
}

TEST_F(DocumentPrint, FilesNoReaderTakesOrThatAreBrokenAreRefused) {
    const Layout l = Open(false, 360);
    const std::string pdf = MakePdf({"0 g 72 72 144 144 re f"});
    const std::string png =
        WritePng({64, 64, PNG_COLOR_TYPE_GRAY, 8, FixtureRows(64, std::vector<uint8_t>(64, 90))});
    std::vector<uint8_t> noise(64 * 64);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 37);
    const std::string jpeg = WriteJpeg(64, 64, false, noise);
    const std::string tiff = WriteTiff({{64, 64, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE,
                                         FixtureRows(64, std::vector<uint8_t>(64, 7))}});
    const std::string ppm = "P6\n64 64\n255\n" + std::string(64 * 64 * 3, '\x40');
    auto corrupt = [](std::string bytes, size_t at) {
        for (size_t i = at; i < at + 16 && i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;  // part of the message
    };
    const Case cases[] = {
        {"program",
         std::string("\x7F"
                     "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0",
                     20) +
             std::string(200, '\0'),
         "an ELF executable"},
        {"drawing.ps", "%!PS-Adobe-3.0\n72 72 moveto\nshowpage\n", "no interpreter is linked"},
        {"archive", std::string("PK\x03\x04", 4) + std::string(40, '\x01'), "ZIP archive"},
        {"cut.pdf", pdf.substr(0, pdf.size() / 2), "truncated"},
        {"bad.pdf", "%PDF-1.4\n" + std::string(300, 'x') + "\n%%EOF\n", "bad.pdf"},
        {"cut.png", png.substr(0, png.size() - 30), "cut.png"},
        {"bad.png", corrupt(png, 60), "bad.png"},
        {"cut.jpg", jpeg.substr(0, jpeg.size() / 2), "cut.jpg"},
        {"bad.jpg", corrupt(jpeg, 3), "bad.jpg"},
        {"cut.tif", tiff.substr(0, tiff.size() / 2), "cut.tif"},
        {"bad.tif", corrupt(tiff, 0), "bad.tif"},
        {"cut.ppm", ppm.substr(0, ppm.size() / 2), "truncated"},
        {"bad.ppm", "P6\n64 x\n255\n" + ppm.substr(13), "not well-formed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteHostFile(dir_.File("older.prn"), "older");
        WriteHostFile(dir_.File(c.name), c.bytes);
        std::string err;
        for (const char* out : {"new.prn", "older.prn"}) {
            EXPECT_EQ(
                RunProgram(dir_, "print " + dir_.File(c.name) + Flags(l) + " -o " + dir_.File(out),
                           nullptr, &err),
                2);
            EXPECT_NE(err.find(dir_.File(c.name)), std::string::npos) << err;
            EXPECT_NE(err.find(c.says), std::string::npos) << err;
        }
        EXPECT_FALSE(HostFileExists(dir_.File("new.prn")));
        EXPECT_EQ(ReadHostFile(dir_.File("older.prn")), "older");
    }
}

TEST_F(DocumentPrint, AnEmptyTextPrintsNothingAndSaysSo) {
    WriteHostFile(dir_.File("empty.txt"), "");
    std::string err;
    EXPECT_EQ(RunProgram(dir_, "print " + dir_.File("empty.txt") + " -o " + dir_.File("out.prn"),
                         nullptr, &err),
              0);
    EXPECT_NE(err.find(dir_.File("empty.txt") + " is empty"), std::string::npos) << err;
    EXPECT_FALSE(HostFileExists(dir_.File("out.prn")));
}

}  // namespace
