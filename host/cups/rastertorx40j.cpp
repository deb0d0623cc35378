// rastertorx40j: the CUPS filter of the RX-40j. It reads CUPS raster pages
// (8-bit grey or 1-bit), takes the driver's settings for each page from its
// header (PageSize, Resolution and the PPD's RX40JHighSpeed and RX40JMargins,
// which arrive as cupsInteger0 and cupsInteger1), turns the grey into dots
// with the dithering routine (RX40JDithering, cupsInteger2) and plays the
// pages through the driver's band loop in-process; the printer bytes go to
// standard output, progress and errors to standard error as CUPS reads them.
//   rastertorx40j JOB USER TITLE COPIES OPTIONS [FILE]
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/module.h"
#include "host/commands.h"
#include "host/cups/ppd_papers.h"
#include "host/output_target.h"
#include "host/raster_job.h"
#include "host/settings_flags.h"

namespace {

// The port the job goes through; the spooler sends it to standard output.
constexpr char kPort[] = "CUPS:";

// The driver's settings of a page from its raster header; false with a
// message when the page cannot be printed.
bool SettingsOfPage(HINSTANCE module, const cups_page_header2_t& h, ENVIRONMENT* settings,
                    std::string* error) {
    if (h.HWResolution[0] != h.HWResolution[1] ||
        (h.HWResolution[0] != 360 && h.HWResolution[0] != 180)) {
        *error = "the printer prints at 360 or 180 dpi, not " + std::to_string(h.HWResolution[0]) +
                 " x " + std::to_string(h.HWResolution[1]);
        return false;
    }
    SettingsFlags flags;
    flags.density = static_cast<int16_t>(h.HWResolution[0]);
    flags.portrait = true;
    const int16_t row = rx40jcups::PaperRowForKeyword(h.cupsPageSizeName);
    if (row >= 0) {
        flags.paperRow = row;
    } else {
        // A custom size, in whole tenths of an inch.
        flags.unit = 0;
        flags.width = static_cast<uint16_t>(std::lround(h.cupsPageSize[0] / 7.2));
        flags.height = static_cast<uint16_t>(std::lround(h.cupsPageSize[1] / 7.2));
    }
    flags.highSpeed = h.cupsInteger[0] != 0;
    flags.normalSpeed = !flags.highSpeed;
    flags.margins = h.cupsInteger[1] != 0;
    flags.normalMargins = !flags.margins;
    BuildDefaultEnvironment(module, nullptr, settings);
    ApplySettingsFlags(flags, settings);
    return true;
}

bool SameSettings(const ENVIRONMENT& a, const ENVIRONMENT& b) {
    return a.dxWidth == b.dxWidth && a.dxHeight == b.dxHeight && a.dxUnit == b.dxUnit &&
           a.dxLandscape == b.dxLandscape && a.dxLowDensity == b.dxLowDensity &&
           a.dxHighSpeed == b.dxHighSpeed && a.dxMargins == b.dxMargins;
}

// How the rows of a page are read: grey (0 black) or 1-bit (a set bit
// white), with the colour space's own sense of 0 turned round where needed.
struct RowFormat {
    documents::PixelFormat format;
    bool invert;
};

bool RowFormatOfPage(const cups_page_header2_t& h, RowFormat* out, std::string* error) {
    const bool white = h.cupsColorSpace == CUPS_CSPACE_W || h.cupsColorSpace == CUPS_CSPACE_SW;
    const bool black = h.cupsColorSpace == CUPS_CSPACE_K;
    if ((!white && !black) || h.cupsNumColors > 1 || h.cupsBitsPerPixel != h.cupsBitsPerColor ||
        (h.cupsBitsPerColor != 8 && h.cupsBitsPerColor != 1)) {
        *error = "the page is not 8-bit grey or 1-bit black (colour space " +
                 std::to_string(h.cupsColorSpace) + ", " + std::to_string(h.cupsBitsPerPixel) +
                 " bits a dot)";
        return false;
    }
    const size_t needed = h.cupsBitsPerColor == 8 ? h.cupsWidth : (h.cupsWidth + 7) / 8;
    if (h.cupsBytesPerLine < needed) {
        *error = "the page's lines are shorter than its width";
        return false;
    }
    *out = RowFormat{
        h.cupsBitsPerColor == 8 ? documents::PixelFormat::kGrey8 : documents::PixelFormat::kMono1,
        black};
    return true;
}

// The dithering of a page: RX40JDithering's choice.
bool DitherOfPage(const cups_page_header2_t& h, dither::Mode* mode, std::string* error) {
    switch (h.cupsInteger[2]) {
        case 0: *mode = dither::Mode::kDiffusion; return true;
        case 1: *mode = dither::Mode::kOrdered; return true;
        case 2: *mode = dither::Mode::kThreshold; return true;
    }
    *error = "no dithering " + std::to_string(h.cupsInteger[2]) +
             " (0 diffusion, 1 ordered, 2 threshold)";
    return false;
}

// Where the raster lies on the printable area, in dots: CUPS renders the
// page's imageable area, whose corner the header gives in points from the
// sheet's bottom-left corner; the driver's area begins at its margins.
void RasterOrigin(const cups_page_header2_t& h, const RasterJob& job, int* x, int* y) {
    double left = h.cupsImagingBBox[0], top = h.cupsImagingBBox[3];
    if (top == 0) {
        left = h.ImagingBoundingBox[0];
        top = h.ImagingBoundingBox[3];
    }
    const double height = h.cupsPageSize[1] != 0 ? h.cupsPageSize[1] : h.PageSize[1];
    const double scale = job.dpi() / 72.0;
    *x = static_cast<int>(std::lround(left * scale)) - job.leftMargin();
    *y = static_cast<int>(std::lround((height - top) * scale)) - job.topMargin();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr, "Usage: rastertorx40j job user title copies options [file]\n");
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN);
    int fd = 0;
    if (argc == 7) {
        fd = open(argv[6], O_RDONLY);
        if (fd < 0) {
            std::fprintf(stderr, "ERROR: Unable to open raster file %s: %s\n", argv[6],
                         std::strerror(errno));
            return 1;
        }
    }
    // The job's settings come from the job alone: no user's profile.
    setenv("RX40J_WININI", "/dev/null", 0);
    // An installed filter finds the module where it was installed.
    setenv("RX40J_MODULE_PATH", RX40J_MODULE_DIR, 0);

    HINSTANCE module = LoadDriverModule();
    DriverEntryPoints driver;
    if (module == 0 || !ResolveEntryPoints(module, &driver)) {
        std::fprintf(stderr, "ERROR: The RX40J driver module could not be loaded\n");
        return 1;
    }
    RouteOutputTarget(kPort, "-");

    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    if (raster == nullptr) {
        std::fprintf(stderr, "ERROR: The input is not a CUPS raster stream\n");
        return 1;
    }
    const std::string title = argv[3];
    std::unique_ptr<RasterJob> job;
    ENVIRONMENT jobSettings{};
    cups_page_header2_t h;
    std::vector<uint8_t> line;
    int page = 0;
    std::string error;
    auto fail = [&](const std::string& message) {
        std::fprintf(stderr, "ERROR: Page %d: %s\n", page, message.c_str());
        job.reset();
        cupsRasterClose(raster);
        if (fd != 0) close(fd);
        return 1;
    };
    while (cupsRasterReadHeader2(raster, &h)) {
        ++page;
        ENVIRONMENT settings;
        RowFormat rows;
        dither::Mode mode;
        if (!SettingsOfPage(module, h, &settings, &error) || !RowFormatOfPage(h, &rows, &error) ||
            !DitherOfPage(h, &mode, &error))
            return fail(error);
        // A page of other settings starts a job of its own.
        if (!job || !SameSettings(settings, jobSettings)) {
            if (job && !job->End()) return fail(OutputFailure("-", job->error()));
            job.reset();
            job = std::make_unique<RasterJob>(driver, kPort, settings);
            jobSettings = settings;
            if (!job->ok() || !job->Start(title)) return fail(job->error());
        }
        std::fprintf(stderr, "INFO: Printing page %d\n", page);
        int x = 0, y = 0;
        RasterOrigin(h, *job, &x, &y);
        std::fprintf(
            stderr,
            "DEBUG: page %d: %ux%u dots at %u dpi, %s, at %d,%d of the %dx%d printable area\n",
            page, h.cupsWidth, h.cupsHeight, h.HWResolution[0], h.cupsPageSizeName, x, y,
            job->printWidth(), job->printHeight());
        if (!job->BeginPage(static_cast<int>(h.cupsWidth), static_cast<int>(h.cupsHeight),
                            rows.format, x, y, mode))
            return fail(job->error());
        line.resize(h.cupsBytesPerLine);
        for (unsigned n = 0; n < h.cupsHeight; ++n) {
            if (cupsRasterReadPixels(raster, line.data(), h.cupsBytesPerLine) != h.cupsBytesPerLine)
                return fail("the raster ended after line " + std::to_string(n) + " of " +
                            std::to_string(h.cupsHeight));
            if (rows.invert)
                for (uint8_t& b : line) b = static_cast<uint8_t>(~b);
            job->Row(line.data());
        }
        if (!job->EndPage()) return fail(OutputFailure("-", job->error()));
        std::fprintf(stderr, "PAGE: %d 1\n", page);
    }
    cupsRasterClose(raster);
    if (fd != 0) close(fd);
    if (page == 0) {
        std::fprintf(stderr, "ERROR: No pages found\n");
        return 1;
    }
    if (!job->End()) {
        std::fprintf(stderr, "ERROR: %s\n", OutputFailure("-", job->error()).c_str());
        return 1;
    }
    std::fprintf(stderr, "INFO: Ready to print\n");
    return 0;
}
