/*
 * Prints a job page by page from rows of dots. Start opens the document; BeginPage, a Row for each
 * line and EndPage follow for each page; End closes it. Rows go straight into one bitmap, which
 * EndPage wraps in a page with a single blit and plays to the device. started_ alone decides
 * whether the destructor aborts, so a path that ends or loses the job has to clear it.
 */
#include "host/raster_job.h"

#include <algorithm>

#include "host/page_player.h"
#include "output/job.h"

RasterJob::RasterJob(const DriverEntryPoints& driver, const std::string& port,
                     const ENVIRONMENT& settings)
    : dc_(driver, port, settings) {
    if (!dc_.ok()) {
        error_ = dc_.error();
        return;
    }
    dc_.Control(GETPRINTINGOFFSET, nullptr, &offset_);
}

RasterJob::~RasterJob() {
    if (started_) dc_.Control(ABORTDOC, nullptr, nullptr);
}

bool RasterJob::Start(const std::string& title) {
    if (!ok()) return false;
    if (StartDocument(dc_, title, &error_) != 1) return false;
    started_ = true;
    pages_ = 0;
    return true;
}

bool RasterJob::BeginPage(int width, int height, documents::PixelFormat format, int x, int y,
                          dither::Mode mode) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " dots";
    if (width <= 0 || height <= 0) {
        error_ = "the page's raster is empty (" + size + ")";
        return false;
    }
    if (width > documents::kMaxPageSide || height > documents::kMaxPageSide ||
        int64_t{width} * height > documents::kMaxPageDots) {
        error_ = "the page's raster is too large (" + size + ")";
        return false;
    }
    // Shared, because the blit made in EndPage holds the bitmap as well.
    bitmap_ = std::make_shared<MonoBitmap>(width, height);
    ditherer_ = format == documents::PixelFormat::kGrey8
                    ? std::make_unique<dither::Ditherer>(mode, width)
                    : nullptr;
    x_ = x;
    y_ = y;
    row_ = 0;
    inked_ = false;
    return true;
}

void RasterJob::Row(const uint8_t* row) {
    // Also covers a call before BeginPage or after EndPage, when there is no bitmap.
    if (!bitmap_ || row_ >= bitmap_->height()) return;
    BYTE* out = bitmap_->Row(row_);
    if (ditherer_)
        ditherer_->Row(row_, row, out);
    else
        dither::CopyMonoRow(row, bitmap_->width(), out);
    // Padding bits are white, so any clear bit is ink.
    if (!inked_)
        inked_ = std::any_of(out, out + bitmap_->widthBytes(), [](BYTE b) { return b != 0xFF; });
    ++row_;
}

bool RasterJob::EndPage() {
    if (!started_) {
        error_ = "no job was started";
        return false;
    }
    Page page;
    // A blank page still goes to PlayPage, with no operations, so it is counted and fed like the
    // others.
    if (bitmap_ && inked_) page.ops.push_back(std::make_unique<BlitImage>(bitmap_, x_, y_));
    bitmap_.reset();
    ditherer_.reset();
    if (PlayPage(dc_, page, static_cast<size_t>(pages_) + 1, &error_) != 1) {
        started_ = false;  // PlayPage aborted the job
        return false;
    }
    ++pages_;
    return true;
}

bool RasterJob::End() {
    if (!started_) {
        error_ = "no job was started";
        return false;
    }
    // Cleared before the call, so that the destructor does not abort a document whose end has
    // failed.
    started_ = false;
    return EndDocument(dc_, &error_) == 1;
}
