/*
 * Prints pages by asking the driver for one band after another and replaying the page's operations
 * into each until an empty band ends the page. Operations keep page coordinates and skip the bands
 * their rectangle doesn't meet, so one page can be replayed for any number of bands. A job runs
 * start, pages, end in that order, and 1 is the only success value. A page that fails aborts the
 * job before its state is returned, so callers must not abort it again.
 */
#include "host/page_player.h"

#include "output/job.h"
#include "platform/user/user.h"

namespace {

DRAWMODE CopyDrawMode() {
    DRAWMODE mode{};
    mode.Rop2 = R2_COPYPEN;
    mode.bkMode = OPAQUE;
    mode.bkColor = 0xFFFFFFFF;
    mode.LbkColor = RGB(255, 255, 255);
    return mode;
}

// Whether columns [left, right) of the image's rows [top, bottom) are all
// white.
bool PartWhite(const MonoBitmap& image, int left, int top, int right, int bottom) {
    // The const reference matters: it picks the Row that keeps the ink map and serves white rows
    // not stored. The writable Row would drop the map while BlitImage::Play is still stepping
    // through it.
    for (int y = top; y < bottom; ++y)
        if (!DotsWhite(image.Row(y), left, right)) return false;
    return true;
}

}  // namespace

// Cuts the image to the band and subtracts x_ and y_ to get back to image coordinates: with y_ =
// 100 and a band starting at 256, drawing begins with image row 156. Page coordinates are 16-bit,
// so the image's far edges must stay within 32767.
void BlitImage::Play(DeviceContext& dc, const RECT& band) const {
    RECT image{static_cast<int16_t>(x_), static_cast<int16_t>(y_),
               static_cast<int16_t>(x_ + image_->width()),
               static_cast<int16_t>(y_ + image_->height())};
    RECT part;
    if (!IntersectRect(&part, &image, &band)) return;
    DRAWMODE mode = CopyDrawMode();
    // Image rows [top, bottom) of the part, from the bitmap header.
    auto blit = [&](BITMAP* header, int top, int bottom) {
        dc.driver().BitBlt(dc.device(), part.left, static_cast<int16_t>(y_ + top), header,
                           static_cast<int16_t>(part.left - x_), static_cast<int16_t>(top),
                           static_cast<int16_t>(part.right - part.left),
                           static_cast<int16_t>(bottom - top), rop_, nullptr, &mode);
    };
    // Both conditions are needed: another raster operation could change the page even where the
    // image is white, and white rows over earlier drawing would have to cover it.
    if (ontoWhite_ && rop_ == SRCCOPY) {
        // Onto white, white rows need no drawing: each run of rows between
        // those known white is drawn where it holds ink, and the rows known
        // white are not read (the image may not store them).
        const int left = part.left - x_, right = part.right - x_, bottom = part.bottom - y_;
        // With ink in rows 2, 3 and 6 of 8, two blits go out, for rows 2 to 4 and 6 to 7. Without
        // an ink map no row is known white, and the whole part forms one run.
        for (int top = part.top - y_; top < bottom;) {
            while (top < bottom && image_->RowWhite(top)) ++top;
            int end = top;
            while (end < bottom && !image_->RowWhite(end)) ++end;
            // The map speaks for the image's full width, so a run may have its ink outside the
            // columns in this band; those columns are tested dot by dot. An end equal to top means
            // that only white rows were left.
            if (end > top && !PartWhite(*image_, left, top, right, end))
                blit(image_->InkRowsHeader(), top, end);
            top = end;
        }
        return;
    }
    // The driver may read every row here, so Header, which stores the white ones first, is used in
    // place of InkRowsHeader.
    blit(image_->Header(), part.top - y_, part.bottom - y_);
}

// Realizes the brush in two calls: without a buffer the driver returns the size, and with one it
// fills it in.
void FillRect::Play(DeviceContext& dc, const RECT& band) const {
    RECT part;
    if (!IntersectRect(&part, &rect_, &band)) return;
    // The brush is realized for the device, aligned to the page's origin.
    DWORD size = dc.driver().RealizeObject(dc.device(), OBJ_BRUSH, &brush_, nullptr, nullptr);
    // Play has no result to report through, so a brush that can't be realized leaves the rectangle
    // undrawn.
    if (size == 0 || size > 4096) return;
    std::vector<BYTE> physical(size);
    if (dc.driver().RealizeObject(dc.device(), OBJ_BRUSH, &brush_, physical.data(), nullptr) == 0)
        return;
    DRAWMODE mode = CopyDrawMode();
    // There is no source bitmap, so rop_ must be an operation that uses only the pattern and the
    // page.
    dc.driver().BitBlt(dc.device(), part.left, part.top, nullptr, 0, 0,
                       static_cast<int16_t>(part.right - part.left),
                       static_cast<int16_t>(part.bottom - part.top), rop_, physical.data(), &mode);
    // The negative object type tells the driver to let the brush go. It has to follow the BitBlt,
    // which still uses physical.
    dc.driver().RealizeObject(dc.device(), -OBJ_BRUSH, &brush_, physical.data(), nullptr);
}

// Works out the justified width once, so Play can test the line against each band without
// measuring again. The justification must be set in mode_ before JustificationSpacing reads it,
// and font must not be null.
TextOut::TextOut(std::shared_ptr<const PrintFont> font, int x, int y, std::string ansi,
                 int16_t breakExtra, int16_t breakCount)
    : font_(std::move(font)), x_(x), y_(y), text_(std::move(ansi)), mode_(TextDrawMode()) {
    SetTextJustification(&mode_, breakExtra, breakCount);
    width_ = font_->Extent(text_);
    for (int extra : JustificationSpacing(mode_, text_)) width_ += extra;
}

void TextOut::Play(DeviceContext& dc, const RECT& band) const {
    if (text_.empty()) return;
    RECT box{static_cast<int16_t>(x_), static_cast<int16_t>(y_), static_cast<int16_t>(x_ + width_),
             static_cast<int16_t>(y_ + font_->cellHeight())};
    RECT part;
    if (!IntersectRect(&part, &box, &band)) return;
    const auto count = static_cast<int16_t>(text_.size());
    // A device font gets the whole line in one call, with the justification left in mode_ for the
    // driver.
    if (font_->device()) {
        RECT clip = band;
        dc.driver().ExtTextOut(dc.device(), static_cast<int16_t>(x_), static_cast<int16_t>(y_),
                               &clip, text_.data(), count, font_->physical(), &mode_,
                               font_->xform(), nullptr, nullptr, 0);
        return;
    }
    // GDI's fonts: GDI places the words of a justified line itself and
    // hands the driver plain strings.
    DRAWMODE plain = mode_;
    // The loop below adds the spacing by moving x, so the driver must not be told to add it as
    // well.
    SetTextJustification(&plain, 0, 0);
    std::vector<int> spacing = JustificationSpacing(mode_, text_);
    int x = x_;
    size_t start = 0;
    for (size_t i = 0; i < text_.size(); ++i) {
        // A piece ends at a character with extra spacing or at the end of the text. If the blank
        // in "ab cd" has 3 extra dots, "ab " is drawn first, and "cd" follows at x plus its
        // advances plus 3.
        if (spacing[i] == 0 && i + 1 < text_.size()) continue;
        // Characters start to i are set at their own advances; after i comes
        // its extra spacing.
        RECT clip = band;
        dc.driver().StrBlt(dc.device(), static_cast<int16_t>(x), static_cast<int16_t>(y_), &clip,
                           text_.data() + start, static_cast<int16_t>(i + 1 - start),
                           font_->physical(), &plain, font_->xform());
        // Within a piece only the last character can have spacing. The cast keeps characters above
        // 0x7F from becoming negative widths' indexes.
        for (size_t k = start; k <= i; ++k)
            x += font_->Width(static_cast<BYTE>(text_[k])) + spacing[k];
        start = i + 1;
    }
}

// Whatever the driver answers other than 1 comes back as 0. No ABORTDOC is sent, as no job was
// started.
int16_t StartDocument(DeviceContext& dc, const std::string& title, std::string* error) {
    if (dc.Control(STARTDOC, title.c_str(), nullptr) != 1) {
        *error = "the print job could not be started";
        return 0;
    }
    return 1;
}

int16_t PlayPage(DeviceContext& dc, const Page& page, size_t number, std::string* error) {
    for (;;) {
        // Cleared on every round, so a driver that leaves the rectangle alone ends the page and
        // doesn't get the previous band drawn again.
        RECT band{};
        int16_t state = dc.Control(NEXTBAND, nullptr, &band);
        if (state != 1) {
            *error = "the printer job failed on page " + std::to_string(number) +
                     " (spooler result " + std::to_string(state) + ")";
            dc.Control(ABORTDOC, nullptr, nullptr);
            return state;
        }
        if (band.left >= band.right || band.top >= band.bottom) return 1;  // page done
        // The order of ops is kept in every band, because later drawing may lie over earlier.
        for (const auto& op : page.ops) op->Play(dc, band);
    }
}

int16_t EndDocument(DeviceContext& dc, std::string* error) {
    // A job whose soft font never reached the printer would print its text
    // in whatever the printer holds: it is dropped, and an older output
    // stays as it was.
    if (dc.device() != nullptr && (dc.device()->pdFlags & PDF_FONT_NOT_SENT) != 0) {
        // This comes before ENDDOC, while the job can still be dropped.
        dc.Control(ABORTDOC, nullptr, nullptr);
        *error = "a soft font the job uses could not be sent to the printer";
        return 0;
    }
    int16_t ended = dc.Control(ENDDOC, nullptr, nullptr);
    if (ended != 1) {
        *error =
            "the print job could not be completed (spooler result " + std::to_string(ended) + ")";
        return ended;
    }
    return 1;
}

int16_t PlayPages(DeviceContext& dc, const std::string& title, const PageSupplier& next,
                  std::string* error, bool* inputFailed) {
    *inputFailed = false;
    if (int16_t started = StartDocument(dc, title, error); started != 1) return started;
    for (size_t n = 1;; ++n) {
        // A new Page each round means the last page's operations are freed before the next page is
        // made.
        Page page;
        int got = next(&page, error);
        // A supplier with no pages at all still gives a started and ended document.
        if (got == 0) break;
        if (got < 0) {
            *inputFailed = true;
            dc.Control(ABORTDOC, nullptr, nullptr);
            return 0;
        }
        // PlayPage has already aborted the job, so the state is only passed up. *inputFailed stays
        // false, which tells a printer failure from an input failure.
        if (int16_t state = PlayPage(dc, page, n, error); state != 1) return state;
    }
    return EndDocument(dc, error);
}

int16_t PlayDocument(DeviceContext& dc, const std::string& title, const std::vector<Page>& pages,
                     std::string* error) {
    if (int16_t started = StartDocument(dc, title, error); started != 1) return started;
    for (size_t n = 0; n < pages.size(); ++n)
        if (int16_t state = PlayPage(dc, pages[n], n + 1, error); state != 1) return state;
    return EndDocument(dc, error);
}
