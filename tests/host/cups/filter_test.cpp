// The CUPS filter through CUPS's own chain (cupsfilter, no daemon): each
// document's pages as CUPS rasterizes them for the PPD, dithered, must be
// what the printer prints, dot for dot, where the page puts them, and
// nothing else.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/paper.h"
#include "emulator/printer_stream.h"
#include "host/cups/ppd_papers.h"
#include "host/dither/dither.h"
#include "tests/support/pdf.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Grey to the page's very edges (CUPS must cut it to the imageable area),
// a ramp of greys, solid black and solid white.
std::string PageContent(double width, double height) {
    // PDF measures y upwards from the bottom edge, so on a page 792 high the last bar, at height -
    // 12, runs from 780 to 792, along the top. Later rectangles paint over earlier ones: the grey
    // must come first, or it would hide the rest.
    char text[512];
    std::snprintf(text, sizeof text,
                  "0.6 g 0 0 %.2f %.2f re f\n"
                  "0 g 40 40 90 30 re f\n"
                  "1 g 60 %.2f 80 60 re f\n"
                  "0.1 g 150 100 40 200 re f 0.3 g 190 100 40 200 re f 0.8 g 230 100 40 200 re f\n"
                  "0 g 0 %.2f %.2f 12 re f\n",
                  width, height, height - 150, height - 12, width);
    return text;
}

// A grey image: a ramp over a checkerboard.
std::string MakePgm() {
    // These sizes must agree with the "300 200" in the header, since a PGM reader takes the pixel
    // count from there. The ramp goes from 0 to 299 * 255 / 300 = 254; below it squares of 20
    // pixels alternate, starting with black at x = 0, y = 100, where 0 + 5 is odd.
    const int w = 300, h = 200;
    std::string out = "P5\n300 200\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out += static_cast<char>(y < 100 ? x * 255 / w : ((x / 20 + y / 20) % 2 ? 0 : 255));
    return out;
}

// Gives the exit status of the command, or -1 if the shell did not exit normally, so a run ended
// by a signal is not mistaken for success.
int RunShell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One page as CUPS handed it to the filter.
struct RasterPage {
    // Gives the size of pixels and also the page's place on the sheet, which the tests work out
    // from cupsPageSize and cupsImagingBBox.
    cups_page_header2_t header;
    std::vector<uint8_t> pixels;  // cupsHeight rows of cupsBytesPerLine
};

// Errors are not reported here: a file that cannot be opened gives no pages, and a page whose
// pixels come up short is dropped and ends the reading. Callers must therefore check the number of
// pages they get.
std::vector<RasterPage> ReadRaster(const fs::path& path) {
    std::vector<RasterPage> pages;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return pages;
    cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_READ);
    RasterPage page;
    while (r != nullptr && cupsRasterReadHeader2(r, &page.header)) {
        // The buffer is sized anew from each header, as pages of one stream may differ, and
        // push_back copies it, so the one page object can serve for the next header.
        page.pixels.resize(static_cast<size_t>(page.header.cupsBytesPerLine) *
                           page.header.cupsHeight);
        if (cupsRasterReadPixels(r, page.pixels.data(),
                                 static_cast<unsigned>(page.pixels.size())) != page.pixels.size())
            break;
        pages.push_back(page);
    }
    if (r != nullptr) cupsRasterClose(r);
    close(fd);
    return pages;
}

// The printable area of the driver on the sheet, in dots.
struct Rect {
    int left, top, width, height;
};

// A paperRow of 0 or more takes the size from PaperTable and ignores the two sizes passed; a
// negative one uses them, in tenths of an inch, for custom paper. Fields not set below stay 0,
// which leaves the page upright and measured in inches.
Rect PrintableArea(int16_t paperRow, uint16_t widthTenths, uint16_t heightTenths, int dpi,
                   bool highSpeed, bool narrow) {
    ENVIRONMENT record{};
    record.dxWidth =
        static_cast<int16_t>(paperRow >= 0 ? PaperTable[paperRow].peWidthTenths : widthTenths);
    record.dxHeight =
        static_cast<int16_t>(paperRow >= 0 ? PaperTable[paperRow].peHeightTenths : heightTenths);
    record.dxLowDensity = dpi == 180 ? 1 : 0;
    record.dxHighSpeed = highSpeed ? 1 : 0;
    record.dxMargins = narrow ? 1 : 0;
    PAGEGEOM g;
    GetPageGeometry(&record, &g);
    // The geometry gives only the two sizes, so the printable area is taken as centred on the
    // sheet, with half the difference on either side. An odd difference loses its half dot to the
    // integer division.
    return Rect{(g.pgPageWidthDots - g.pgPrintWidthDots) / 2,
                (g.pgPageHeightDots - g.pgPrintHeightDots) / 2, g.pgPrintWidthDots,
                g.pgPrintHeightDots};
}

// SetUpTestSuite and TearDownTestSuite are inherited, so each suite built on this fixture makes
// its own directory and removes it at its end. Tests of one suite share that directory and
// overwrite each other's files; they must not run at the same time within one process.
class CupsFilter : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp writes the name it chose over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/rx40j-cupsfilter-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // CUPS's own filters and ours in a ServerBin of the test's own.
        const fs::path serverBin = dir_ / "serverbin";
        fs::create_directories(serverBin / "filter");
        for (const auto& entry :
             fs::directory_iterator(fs::path(RX40J_CUPS_SYSTEM_SERVERBIN) / "filter"))
            fs::create_symlink(entry.path(), serverBin / "filter" / entry.path().filename());
        // The link's name is what counts: CUPS looks a filter up in ServerBin/filter by the name
        // the PPD gives it, whatever the built program is called.
        fs::create_symlink(RX40J_FILTER, serverBin / "filter" / "rastertorx40j");
        fs::create_directory_symlink(fs::path(RX40J_CUPS_SYSTEM_SERVERBIN) / "daemon",
                                     serverBin / "daemon");
        WriteHostFile(dir_ / "cups-files.conf", "ServerBin " + serverBin.string() + "\n");
    }
    // remove_all deletes symbolic links without following them, so the system's own filters stay
    // untouched.
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    // cupsfilter with the PPD to the printer's bytes (printer) or to the
    // raster CUPS makes for it; the exit status.
    static int CupsFilterTo(bool printer, const fs::path& document, const std::string& options,
                            const fs::path& out) {
        // With -e cupsfilter also runs the filter the PPD names, which a printer/ type asks for;
        // the raster type stops one step earlier. The same document and options thus give both
        // what our filter is fed and what it makes of it.
        const std::string to = printer ? "-e -m printer/rx40j" : "-m application/vnd.cups-raster";
        // The command goes through the shell unquoted, so options can hold several -o arguments
        // but the paths must be free of spaces. Messages go to the output's name with ".log"
        // added, which the tests show when a run fails.
        return RunShell("cupsfilter -c " + (dir_ / "cups-files.conf").string() +
                        " -p " RX40J_PPD " " + to + " " + options + " " + document.string() +
                        " > " + out.string() + " 2> " + out.string() + ".log");
    }

    // Static because the suite's set-up runs before there is a test object. ctest's separate
    // processes each get a directory of their own from mkdtemp, so the fixed file names used below
    // do not clash between them.
    static fs::path dir_;
};

fs::path CupsFilter::dir_;

// pageSize is used twice, as the PageSize option for CUPS and as the keyword that finds the
// driver's paper row. dithering and mode must name the same method: the first goes to the filter,
// the second to the ditherer that builds the expected dots.
struct Case {
    const char* document;  // letter.pdf, a4.pdf, ... or image.pgm
    const char* pageSize;
    int dpi;
    bool highSpeed = false;
    bool narrow = false;
    const char* dithering = "Diffusion";  // RX40JDithering
    dither::Mode mode = dither::Mode::kDiffusion;
    size_t pages = 1;
};

// The bytes of a case's document.
std::string Document(const std::string& name) {
    // Sizes are in points, 72 to the inch, so 612 x 792 is 8.5 x 11 inches. They should fit the
    // case's pageSize, or CUPS has a document of one size to put on paper of another. A name not
    // listed here falls through to the grey image.
    if (name == "letter.pdf") return MakePdf({PageContent(612, 792)}, 612, 792);
    if (name == "a4.pdf") return MakePdf({PageContent(595.28, 841.89)}, 595.28, 841.89);
    if (name == "env10.pdf") return MakePdf({PageContent(296.99, 684)}, 296.99, 684);
    if (name == "custom.pdf") return MakePdf({PageContent(360, 504)}, 360, 504);
    // The second page starts without the error the first one's diffusion left.
    if (name == "two.pdf")
        return MakePdf({PageContent(612, 792), "0.5 g 100 100 300 300 re f"}, 612, 792);
    return MakePgm();
}

// Each case is a test of its own, so that ctest runs them side by side.
class CupsFilterPage : public CupsFilter, public ::testing::WithParamInterface<Case> {};

// GoogleTest finds this by its name and argument type and uses it to describe a failing case;
// without it the parameter would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.document << " on " << c.pageSize << " at " << c.dpi << " dpi";
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    const Case& c = info.param;
    std::string name = std::string(c.document) + "_" + c.pageSize + "_" + std::to_string(c.dpi) +
                       (c.highSpeed ? "_high_speed" : "") + (c.narrow ? "_narrow" : "") +
                       (c.mode != dither::Mode::kDiffusion ? std::string("_") + c.dithering : "");
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

// The values after the density are highSpeed, narrow, dithering, mode and pages, in that order:
// 180, false, true means 180 dpi at the usual speed with narrow margins. Those left out take the
// defaults in Case.
INSTANTIATE_TEST_SUITE_P(
    Cases, CupsFilterPage,
    ::testing::Values(
        Case{"letter.pdf", "Letter", 360}, Case{"letter.pdf", "Letter", 180},
        Case{"a4.pdf", "A4", 360}, Case{"a4.pdf", "A4", 180, false, true},
        Case{"env10.pdf", "Env10", 360}, Case{"env10.pdf", "Env10", 180},
        Case{"custom.pdf", "Custom.360x504", 360},
        Case{"custom.pdf", "Custom.360x504", 180, false, true},
        Case{"two.pdf", "Letter", 180, false, false, "Diffusion", dither::Mode::kDiffusion, 2},
        Case{"letter.pdf", "Letter", 360, false, false, "Ordered", dither::Mode::kOrdered},
        Case{"custom.pdf", "Custom.360x504", 180, false, false, "Threshold",
             dither::Mode::kThreshold},
        Case{"image.pgm", "A4", 360}, Case{"image.pgm", "Letter", 180},
        // An 11-inch page in high-speed mode: A4's bottom is cut off.
        Case{"a4.pdf", "A4", 360, true}),
    CaseName);

// The document goes through CUPS twice with the same options, once to the raster and once to the
// printer's bytes. The raster is dithered here and laid out as a bitmap of the sheet, the bytes
// are read back into dots, and the two bitmaps must agree.
TEST_P(CupsFilterPage, PrintsWhatCupsRasterizedDotForDotWhereThePagePutsIt) {
    const Case& c = GetParam();
    WriteHostFile(dir_ / c.document, Document(c.document));
    std::string options = std::string("-o PageSize=") + c.pageSize +
                          " -o Resolution=" + std::to_string(c.dpi) + "dpi";
    if (c.highSpeed) options += " -o RX40JHighSpeed=True";
    if (c.narrow) options += " -o RX40JMargins=Narrow";
    options += std::string(" -o RX40JDithering=") + c.dithering;
    SCOPED_TRACE(std::string(c.document) + " " + options);
    const fs::path raster = dir_ / "page.ras", printed = dir_ / "page.prn";
    ASSERT_EQ(CupsFilterTo(false, dir_ / c.document, options, raster), 0)
        << ReadHostFile(raster.string() + ".log");
    ASSERT_EQ(CupsFilterTo(true, dir_ / c.document, options, printed), 0)
        << ReadHostFile(printed.string() + ".log");

    const std::vector<RasterPage> pages = ReadRaster(raster);
    // Both page counts are asserted before the loop, since it indexes the two lists with the same
    // n.
    ASSERT_EQ(pages.size(), c.pages);
    PrinterStreamOptions readOptions;
    readOptions.dpi = c.dpi;
    // With the usual margins the head starts a fifth of an inch down, 72 rows at 360 dpi or 36 at
    // 180; with narrow margins it starts at the edge. The reader needs this to count rows from the
    // sheet's top, as the expected bitmap does.
    readOptions.headStartRow = c.narrow ? 0 : c.dpi / 5;
    const PrinterStreamResult result = ReadPrinterStream(ReadHostFile(printed), readOptions);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.pages.size(), c.pages);
    for (size_t n = 0; n < c.pages; ++n) {
        SCOPED_TRACE("page " + std::to_string(n + 1));
        const cups_page_header2_t& h = pages[n].header;
        // The pixels are handed to the ditherer as they are, one byte of grey each with 0 as
        // black, so another depth or colour space would make the comparison meaningless.
        ASSERT_EQ(h.cupsBitsPerColor, 8u);
        ASSERT_EQ(h.cupsColorSpace, CUPS_CSPACE_SW);
        ASSERT_EQ(h.HWResolution[0], static_cast<unsigned>(c.dpi));
        const PrintedPage& out = result.pages[n];
        EXPECT_EQ(out.highSpeed, c.highSpeed);

        // The sheet, and the raster's corner on it, in dots.
        const double scale = c.dpi / 72.0;
        const int sheetWidth = static_cast<int>(std::lround(h.cupsPageSize[0] * scale));
        const int sheetHeight = static_cast<int>(std::lround(h.cupsPageSize[1] * scale));
        const int left = static_cast<int>(std::lround(h.cupsImagingBBox[0] * scale));
        // The imaging box is measured in points from the sheet's bottom-left corner, while the
        // rows of dots count from the top. The distance down is therefore the page height less the
        // box's upper edge.
        const int top =
            static_cast<int>(std::lround((h.cupsPageSize[1] - h.cupsImagingBBox[3]) * scale));
        const int16_t row = rx40jcups::PaperRowForKeyword(c.pageSize);
        // A tenth of an inch is 7.2 points, so 612 points give 85 and the custom page of 360 x 504
        // gives 50 x 70. Rounding absorbs sizes such as 595.28, which is 82.68 tenths and becomes
        // 83.
        const auto tenths = [](float points) {
            return static_cast<uint16_t>(std::lround(points / 7.2));
        };
        const Rect area =
            PrintableArea(row, tenths(h.cupsPageSize[0]), tenths(h.cupsPageSize[1]), c.dpi,
                          c.highSpeed, c.narrow);
        const int width = static_cast<int>(h.cupsWidth);
        const int height = static_cast<int>(h.cupsHeight);
        // What CUPS rendered lies on the sheet and, but for the cut-off
        // high-speed page, within what the driver prints.
        ASSERT_GE(left, 0);
        ASSERT_GE(top, 0);
        ASSERT_LE(left + width, sheetWidth);
        ASSERT_LE(top + height, sheetHeight);
        ASSERT_GE(left, area.left);
        ASSERT_GE(top, area.top);
        ASSERT_LE(left + width, area.left + area.width);
        // The high-speed page has to run past the bottom of the area, or the cut in the loop below
        // would go untested. A new high-speed case therefore needs a page long enough to be cut
        // off.
        if (!c.highSpeed)
            ASSERT_LE(top + height, area.top + area.height);
        else
            ASSERT_GT(top + height, area.top + area.height);

        // The raster, dithered, where CUPS put it, cut to the printable
        // area: rows count from the sheet's top edge, columns from the
        // head's leftmost position, the printable area's left edge.
        DotBitmap expected(area.width, sheetHeight);
        // A new ditherer for each page keeps error left at the foot of one page out of the next.
        // Rows must be given in order from 0, because diffusion carries error from each row down
        // to those after it.
        dither::Ditherer ditherer(c.mode, width);
        std::vector<uint8_t> dots(dither::BandRowBytes(width));
        for (int y = 0; y < height; ++y) {
            const uint8_t* grey =
                pages[n].pixels.data() + static_cast<size_t>(y) * h.cupsBytesPerLine;
            ditherer.Row(y, grey, dots.data());
            // Cut rows are dithered but not drawn. They are the last ones of the page, so they
            // have no part in the dots above them.
            if (top + y >= area.top + area.height) continue;
            // A clear bit is ink here, and the leftmost dot is the highest bit: x = 10 is bit 0x20
            // of byte 1. Subtracting area.left turns a column of the sheet into one of the head;
            // the assertions above keep it from going negative.
            for (int x = 0; x < width; ++x)
                if ((dots[x / 8] & (0x80 >> (x % 8))) == 0)
                    expected.Set(left - area.left + x, top + y);
        }
        // Without ink in the expected page, a filter that printed nothing would pass the
        // comparison.
        EXPECT_GT(expected.InkCount(), 0);
        DotComparison same = CompareRegion(out.dots, 0, 0, expected);
        EXPECT_TRUE(same.same) << same.message;
        // Nothing printed anywhere else, on the sheet or beyond it.
        EXPECT_EQ(out.dots.InkCount(), expected.InkCount());
    }
}

TEST_F(CupsFilter, PpdPassesCupstestppdWithTheFilterInstalled) {
    const fs::path root = dir_ / "root";
    const std::string command = "cupstestppd -R " + root.string() + " " RX40J_PPD " > " +
                                (dir_ / "cupstestppd.log").string() + " 2>&1";
    // The first run has to fail, which shows that cupstestppd does look for the filter below root;
    // otherwise the pass further down would prove nothing about it.
    EXPECT_NE(RunShell(command), 0) << "passed without the filter";
    // relative_path drops the leading slash. Joining an absolute path to root would discard root
    // and point at the system's own directory.
    fs::create_directories(root / fs::path(RX40J_CUPS_SYSTEM_SERVERBIN).relative_path() / "filter");
    fs::create_symlink(RX40J_FILTER, root / fs::path(RX40J_CUPS_SYSTEM_SERVERBIN).relative_path() /
                                         "filter" / "rastertorx40j");
    EXPECT_EQ(RunShell(command), 0) << ReadHostFile(dir_ / "cupstestppd.log");
    EXPECT_NE(ReadHostFile(dir_ / "cupstestppd.log").find(": PASS"), std::string::npos);
}

// The numbers of a PPD line "*KEY choice/text: "n n ..."" for each choice.
std::map<std::string, std::vector<double>> PpdNumbers(const std::string& ppd,
                                                      const std::string& key) {
    std::map<std::string, std::vector<double>> out;
    // The groups are the choice, its text with the slash, and the quoted part. A line
    // *ImageableArea Letter/US Letter: "18 36 594 756" adds four numbers under "Letter". The key
    // goes into the pattern as it is, so it must be free of regex characters.
    const std::regex line("^\\*" + key + " ([^/:]+)(/[^:]*)?: \"([^\"]*)\"");
    std::istringstream in(ppd);
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (!std::regex_search(text, m, line)) continue;
        std::istringstream numbers(m[3].str());
        // A choice listed twice has its numbers appended to the same entry, so the callers' checks
        // for exactly 2 or 4 values catch it. A choice without numbers gets no entry.
        for (double v; numbers >> v;) out[m[1].str()].push_back(v);
    }
    return out;
}

// In 1/360 inch from the sheet's top-left corner.
struct Box {
    // right and bottom are the edges themselves, one past the last dot, so they equal left or top
    // plus the size.
    long left, top, right, bottom;
};

// What both densities print of a page, with the usual margins and speed.
Box BothDensities(int16_t row, uint16_t widthTenths, uint16_t heightTenths) {
    // One dot at 180 dpi is two at 360, so the second area is doubled before the two are
    // intersected: the larger left and top, the smaller right and bottom. A left of 88 at 360 dpi
    // and 45 at 180 gives 90.
    const Rect a = PrintableArea(row, widthTenths, heightTenths, 360, false, false);
    const Rect b = PrintableArea(row, widthTenths, heightTenths, 180, false, false);
    return Box{std::max(a.left, 2 * b.left), std::max(a.top, 2 * b.top),
               std::min(a.left + a.width, 2 * (b.left + b.width)),
               std::min(a.top + a.height, 2 * (b.top + b.height))};
}

TEST_F(CupsFilter, PpdOffersEveryPaperWithTheAreaBothDensitiesPrint) {
    const std::string ppd = ReadHostFile(RX40J_PPD);
    const auto areas = PpdNumbers(ppd, "ImageableArea");
    const auto sheets = PpdNumbers(ppd, "PaperDimension");
    EXPECT_EQ(areas.size(), static_cast<size_t>(PAPER_COUNT));
    for (int16_t row = 0; row < PAPER_COUNT; ++row) {
        // PpdPapers and PaperTable are parallel: the same row must be the same paper in both. The
        // lookup by keyword has to lead back to that row, as the print tests find their paper
        // through it.
        const std::string keyword = rx40jcups::PpdPapers()[row].keyword;
        SCOPED_TRACE(std::string(PaperTable[row].peName) + " " + keyword);
        EXPECT_EQ(rx40jcups::PaperRowForKeyword(keyword), row);
        // The at() calls below would throw for a missing keyword, so its absence is asserted
        // first.
        ASSERT_TRUE(areas.count(keyword) && sheets.count(keyword));
        EXPECT_NE(ppd.find("*PageSize " + keyword + "/"), std::string::npos);
        EXPECT_NE(ppd.find("*PageRegion " + keyword + "/"), std::string::npos);
        const std::vector<double>& sheet = sheets.at(keyword);
        const std::vector<double>& area = areas.at(keyword);
        ASSERT_EQ(sheet.size(), 2u);
        ASSERT_EQ(area.size(), 4u);
        // The sheet is the driver's paper, to the nearest tenth of an inch.
        EXPECT_EQ(std::lround(sheet[0] / 7.2), PaperTable[row].peWidthTenths);
        EXPECT_EQ(std::lround(sheet[1] / 7.2), PaperTable[row].peHeightTenths);
        const Box both = BothDensities(row, 0, 0);
        // ImageableArea lists left, bottom, right and top in points from the bottom-left corner,
        // and a point is five units of 1/360 inch. Vertical values are turned over first: on a
        // sheet 792 high, a top of 774 is 18 points down, or 90 units.
        EXPECT_EQ(std::lround(area[0] * 5), both.left);
        EXPECT_EQ(std::lround((sheet[1] - area[3]) * 5), both.top);
        EXPECT_EQ(std::lround(area[2] * 5), both.right);
        EXPECT_EQ(std::lround((sheet[1] - area[1]) * 5), both.bottom);
    }

    // Custom sizes: the driver's page limits, and margins within which
    // both densities print every page of whole tenths.
    std::vector<double> margins;
    std::istringstream in(ppd.substr(ppd.find("*HWMargins:") + 11));
    // The size is tested before the read, so the loop stops after four numbers. They are left,
    // bottom, right and top, which is why index 3 is compared with the top and index 1 with the
    // bottom.
    for (double v; margins.size() < 4 && in >> v;) margins.push_back(v);
    ASSERT_EQ(margins.size(), 4u);
    const LIMITENTRY& small = LimitTable[LIMIT_MINIPAGE];
    const LIMITENTRY& large = LimitTable[LIMIT_MAXIPAGE];
    // Multiplying first keeps the integer arithmetic right: 85 * 36 / 5 is 612, whereas 36 / 5
    // alone would be cut to 7. The newline at the end stops a longer maximum from matching by its
    // first digits.
    EXPECT_NE(ppd.find("*ParamCustomPageSize Width: 1 points " +
                       std::to_string(small.leWidthTenths * 36 / 5) + " " +
                       std::to_string(large.leWidthTenths * 36 / 5) + "\n"),
              std::string::npos);
    EXPECT_NE(ppd.find("*ParamCustomPageSize Height: 2 points " +
                       std::to_string(small.leHeightTenths * 36 / 5) + " " +
                       std::to_string(large.leHeightTenths * 36 / 5) + "\n"),
              std::string::npos);
    // Sizes that fail are counted and checked once after the loops, so a wrong margin gives one
    // failure instead of one for each of the many sizes.
    int outside = 0;
    for (int w = small.leWidthTenths; w <= large.leWidthTenths; ++w)
        for (int h = small.leHeightTenths; h <= large.leHeightTenths; ++h) {
            // Row -1 makes PrintableArea use the size passed. A tenth of an inch is 36 units of
            // 1/360, so the sheet's far edges are w * 36 and h * 36, from which the right and
            // bottom margins are taken off.
            const Box both = BothDensities(-1, static_cast<uint16_t>(w), static_cast<uint16_t>(h));
            const long width = w * 36, height = h * 36;
            outside += std::lround(margins[0] * 5) < both.left ||
                       std::lround(margins[3] * 5) < both.top ||
                       width - std::lround(margins[2] * 5) > both.right ||
                       height - std::lround(margins[1] * 5) > both.bottom;
        }
    EXPECT_EQ(outside, 0);
}

TEST_F(CupsFilter, BlankPaperPrintsNoInk) {
    WriteHostFile(dir_ / "blank.pdf", MakePdf({""}, 612, 792));
    for (int dpi : {360, 180}) {
        SCOPED_TRACE(dpi);
        const fs::path printed = dir_ / "blank.prn";
        ASSERT_EQ(CupsFilterTo(true, dir_ / "blank.pdf",
                               "-o Resolution=" + std::to_string(dpi) + "dpi", printed),
                  0)
            << ReadHostFile(printed.string() + ".log");
        PrinterStreamOptions readOptions;
        readOptions.dpi = dpi;
        readOptions.headStartRow = dpi / 5;
        const PrinterStreamResult result = ReadPrinterStream(ReadHostFile(printed), readOptions);
        ASSERT_TRUE(result.ok) << result.error;
        ASSERT_EQ(result.pages.size(), 1u);
        EXPECT_TRUE(result.pages[0].dots.Blank());
        // Stricter than the check for ink: an empty page must not even send graphics commands that
        // print nothing.
        EXPECT_EQ(result.pages[0].counts.graphics, 0);
    }
}

// A raster stream of pages written here, as a filter before ours would
// write it, for what CUPS's chain does not make: 1-bit and black-is-255
// pages, and faulty ones.
struct SyntheticPage {
    cups_page_header2_t header;
    std::vector<uint8_t> pixels;
    // Usually cupsHeight; a smaller number makes WriteRaster stop early and leaves the page cut
    // short, though its header still promises all the rows.
    unsigned rowsWritten;
};

// A Letter page of the PPD's imageable area at dpi, of bits per dot in
// the colour space, all rows 0.
SyntheticPage LetterPage(int dpi, unsigned bits, cups_cspace_t space) {
    const rx40jcups::PpdPaper letter = rx40jcups::PpdPapers()[PAPER_ROW_LETTER];
    // Zeroed first, so that header fields not set below have a known value in the stream.
    SyntheticPage p{};
    cups_page_header2_t& h = p.header;
    h.HWResolution[0] = h.HWResolution[1] = static_cast<unsigned>(dpi);
    h.cupsPageSize[0] = static_cast<float>(letter.width);
    h.cupsPageSize[1] = static_cast<float>(letter.height);
    h.PageSize[0] = 612;
    h.PageSize[1] = 792;
    h.cupsImagingBBox[0] = static_cast<float>(letter.left);
    h.cupsImagingBBox[1] = static_cast<float>(letter.bottom);
    h.cupsImagingBBox[2] = static_cast<float>(letter.right);
    h.cupsImagingBBox[3] = static_cast<float>(letter.top);
    std::snprintf(h.cupsPageSizeName, sizeof h.cupsPageSizeName, "Letter");
    h.cupsWidth = static_cast<unsigned>(std::lround((letter.right - letter.left) * dpi / 72));
    h.cupsHeight = static_cast<unsigned>(std::lround((letter.top - letter.bottom) * dpi / 72));
    h.cupsBitsPerColor = bits;
    h.cupsBitsPerPixel = space == CUPS_CSPACE_RGB ? 3 * bits : bits;
    h.cupsNumColors = space == CUPS_CSPACE_RGB ? 3 : 1;
    h.cupsColorSpace = space;
    // Rows are padded to whole bytes: 1001 dots of 1 bit take (1001 + 7) / 8 = 126 bytes. The
    // header must state this size, as both the writer here and the reader step from row to row by
    // it.
    h.cupsBytesPerLine = (h.cupsWidth * h.cupsBitsPerPixel + 7) / 8;
    // What 0 means depends on the colour space: no ink in CUPS_CSPACE_K, black in CUPS_CSPACE_SW.
    p.pixels.assign(static_cast<size_t>(h.cupsBytesPerLine) * h.cupsHeight, 0);
    p.rowsWritten = h.cupsHeight;
    return p;
}

// Its assertions end only this function, not the calling test, which goes on to run the filter. An
// empty list gives a stream without any page.
void WriteRaster(const fs::path& path, const std::vector<SyntheticPage>& pages) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
    ASSERT_NE(r, nullptr);
    // Each page is copied because the CUPS calls take pointers to data that is not const.
    for (SyntheticPage page : pages) {
        ASSERT_TRUE(cupsRasterWriteHeader2(r, &page.header));
        // A page cut short must be the last in the list, or the header of the next would be read
        // as its missing rows.
        cupsRasterWritePixels(r, page.pixels.data(),
                              page.header.cupsBytesPerLine * page.rowsWritten);
    }
    cupsRasterClose(r);
    close(fd);
}

class RasterToRx40j : public CupsFilter {
protected:
    // Runs the filter on a raster file; its exit status, output and messages.
    static int Filter(const fs::path& raster, std::string* out, std::string* messages) {
        const fs::path prn = dir_ / "direct.prn", log = dir_ / "direct.log";
        // The arguments are those CUPS gives a filter: job, user, title, copies, options and file.
        // The quoted '' keeps the options' place, so that the file stays the sixth.
        int status = RunShell(std::string(RX40J_FILTER) + " 7 user title 1 '' " + raster.string() +
                              " > " + prn.string() + " 2> " + log.string());
        *out = ReadHostFile(prn);
        *messages = ReadHostFile(log);
        return status;
    }
};

TEST_F(RasterToRx40j, OneBitAndBlackIsHighPagesPrintTheirDotsAsGiven) {
    // A black bar 10 rows deep, a dot on its own, and the last row's right end.
    auto ink = [](const cups_page_header2_t& h, unsigned x, unsigned y) {
        // x + 3 >= width marks the last three dots of the last row, where a lost final byte or row
        // would show. The bar covers rows 100 to 109 and columns 20 to 699, so neither of its ends
        // falls on a byte boundary.
        return (y >= 100 && y < 110 && x >= 20 && x < 700) || (x == 1000 && y == 300) ||
               (y == h.cupsHeight - 1 && x + 3 >= h.cupsWidth);
    };
    struct Case {
        unsigned bits;
        std::vector<int> dpis;  // a page at each; a page at another density is a job of its own
    };
    // The same dots go in as 1-bit and as 8-bit pages, and then as two pages of one stream at
    // different densities.
    const Case cases[] = {{1, {360}}, {8, {360}}, {1, {360, 180}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.dpis.size()) + " pages");
        std::vector<SyntheticPage> pages;
        for (int dpi : c.dpis) {
            SyntheticPage page = LetterPage(dpi, c.bits, CUPS_CSPACE_K);
            const cups_page_header2_t& h = page.header;
            for (unsigned y = 0; y < h.cupsHeight; ++y)
                for (unsigned x = 0; x < h.cupsWidth; ++x)
                    if (ink(h, x, y)) {
                        uint8_t* row =
                            page.pixels.data() + static_cast<size_t>(y) * h.cupsBytesPerLine;
                        // In a 1-bit row the highest bit is the leftmost dot: x = 20 sets 0x08 in
                        // byte 2. The row starts out as zeros, so or-ing keeps the dots already
                        // set.
                        if (c.bits == 1)
                            row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                        else
                            row[x] = 255;
                    }
            pages.push_back(std::move(page));
        }
        WriteRaster(dir_ / "page.ras", pages);
        std::string out, messages;
        ASSERT_EQ(Filter(dir_ / "page.ras", &out, &messages), 0) << messages;
        // CUPS counts printed pages from these lines, each with the page's number and its copies.
        // Finding the one for the last page shows that the filter got through the whole stream.
        EXPECT_NE(messages.find("PAGE: " + std::to_string(pages.size()) + " 1"), std::string::npos)
            << messages;

        // Read at 360 dpi, where a 180-dpi dot covers 2 x 2.
        PrinterStreamOptions options;
        options.headStartRow = 72;
        const PrinterStreamResult result = ReadPrinterStream(out, options);
        ASSERT_TRUE(result.ok) << result.error;
        ASSERT_EQ(result.pages.size(), pages.size());
        for (size_t n = 0; n < pages.size(); ++n) {
            const cups_page_header2_t& h = pages[n].header;
            // k is 1 at 360 dpi and 2 at 180. Positions are worked out in the page's own dots and
            // scaled by k only when set.
            const int dpi = c.dpis[n], k = 360 / dpi;
            const Rect area = PrintableArea(PAPER_ROW_LETTER, 0, 0, dpi, false, false);
            const int left =
                static_cast<int>(std::lround(h.cupsImagingBBox[0] * dpi / 72)) - area.left;
            const int top = static_cast<int>(
                std::lround((h.cupsPageSize[1] - h.cupsImagingBBox[3]) * dpi / 72));
            DotBitmap expected(area.width * k, static_cast<int>(top + h.cupsHeight) * k);
            // d runs over the k x k square of each dot, with d % k as the column and d / k as the
            // row. At 180 dpi a dot in column 50 fills columns 100 and 101 on two rows.
            for (unsigned y = 0; y < h.cupsHeight; ++y)
                for (unsigned x = 0; x < h.cupsWidth; ++x)
                    if (ink(h, x, y))
                        for (int d = 0; d < k * k; ++d)
                            expected.Set((left + static_cast<int>(x)) * k + d % k,
                                         (top + static_cast<int>(y)) * k + d / k);
            DotComparison same = CompareRegion(result.pages[n].dots, 0, 0, expected);
            EXPECT_TRUE(same.same) << same.message;
            EXPECT_EQ(result.pages[n].dots.InkCount(), expected.InkCount());
        }
    }
}

TEST_F(RasterToRx40j, RefusesWhatItCannotPrintWithAnError) {
    SyntheticPage colour = LetterPage(360, 8, CUPS_CSPACE_RGB);
    SyntheticPage dpi300 = LetterPage(300, 8, CUPS_CSPACE_SW);
    SyntheticPage shortPage = LetterPage(180, 8, CUPS_CSPACE_SW);
    // The header is left as it was, so the stream ends in the middle of a page.
    shortPage.rowsWritten = shortPage.header.cupsHeight / 2;
    struct Bad {
        const char* what;
        std::vector<SyntheticPage> pages;
        const char* message;
    };
    const Bad cases[] = {
        {"colour", {colour}, "ERROR: Page 1: the page is not 8-bit grey or 1-bit black"},
        {"300 dpi", {dpi300}, "ERROR: Page 1: the printer prints at 360 or 180 dpi, not 300 x 300"},
        {"cut short", {shortPage}, "ERROR: Page 1: the raster ended after line"},
        {"no pages", {}, "ERROR: No pages found"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        WriteRaster(dir_ / "bad.ras", c.pages);
        std::string out, messages;
        // Each refusal needs both the exit status 1 and its own message, so a filter that fails
        // for another reason does not pass. These checks do not end the test, and the remaining
        // cases still run.
        EXPECT_EQ(Filter(dir_ / "bad.ras", &out, &messages), 1);
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    }
    std::string out, messages;
    EXPECT_EQ(Filter(dir_ / "no-such.ras", &out, &messages), 1);
    EXPECT_NE(messages.find("ERROR: Unable to open raster file"), std::string::npos) << messages;
}

}  // namespace
