// A print job of raster pages: each page is a raster of 8-bit grey or 1-bit
// rows placed at an offset on the printable area, turned into dots by the
// dithering routine and played into the driver's bands through the
// module's entry points, as GDI plays a page holding one bitmap. For the
// programs that get their pages as rows (a CUPS raster stream, a printer
// application's job).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/device_context.h"
#include "host/dither/dither.h"
#include "host/documents/page.h"
#include "host/monobitmap.h"

class RasterJob {
public:
    // Opens the device for port with settings; check ok(). The port's
    // output must already be routed.
    RasterJob(const DriverEntryPoints& driver, const std::string& port,
              const ENVIRONMENT& settings);
    // A job started and not ended is aborted.
    ~RasterJob();
    RasterJob(const RasterJob&) = delete;
    RasterJob& operator=(const RasterJob&) = delete;

    bool ok() const { return dc_.ok(); }
    // What went wrong last.
    const std::string& error() const { return error_; }

    // The printable area in dots, and where its top-left corner lies on the
    // page (the driver's GETPRINTINGOFFSET), at the job's density.
    int printWidth() const { return dc_.info().dpHorzRes; }
    int printHeight() const { return dc_.info().dpVertRes; }
    int leftMargin() const { return offset_.x; }
    int topMargin() const { return offset_.y; }
    int dpi() const { return dc_.info().dpLogPixelsX; }
    int pages() const { return pages_; }

    // STARTDOC; false with error() set when the driver refuses it.
    bool Start(const std::string& title);
    // Begins a page whose raster is width x height dots of format with its
    // top-left corner at (x, y) of the printable area; what falls outside
    // the area is not printed. Grey is dithered in mode, from the raster's
    // own top-left dot. False for a raster too large or empty.
    bool BeginPage(int width, int height, documents::PixelFormat format, int x, int y,
                   dither::Mode mode = dither::Mode::kDiffusion);
    // The page's next row, top to bottom: width grey values (0 black) or
    // (width + 7) / 8 bytes of 1-bit dots (the most significant bit
    // leftmost, a set bit white). Rows past the raster's height are ignored.
    void Row(const uint8_t* row);
    // Plays the page into the bands; rows not given stay white, and a page
    // without ink sends no band. False with error() set when the job failed
    // (it is then aborted).
    bool EndPage();
    // ENDDOC; false with error() set when the job could not be completed.
    bool End();

private:
    DeviceContext dc_;
    POINT offset_{};
    bool started_ = false;
    int pages_ = 0;
    std::string error_;
    // The page being built.
    std::shared_ptr<MonoBitmap> bitmap_;
    std::unique_ptr<dither::Ditherer> ditherer_;
    int x_ = 0, y_ = 0, row_ = 0;
    bool inked_ = false;
};
