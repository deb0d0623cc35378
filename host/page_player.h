// The part of GDI that plays an application's pages into the driver: it
// opens the device, asks for bands with NEXTBAND and draws each page's
// content into every band through the driver's entry points, in page
// coordinates cut to the band, as GDI does.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/device_context.h"
#include "host/monobitmap.h"
#include "host/print_font.h"

// One drawing call of a page, replayed into each band it touches.
class DrawOp {
public:
    virtual ~DrawOp() = default;
    // band is the band's rectangle in page coordinates.
    virtual void Play(DeviceContext& dc, const RECT& band) const = 0;
};

// Copies an image to the page with its top-left corner at (x, y). An image
// copied onto white (the first drawing of its page, with SRCCOPY) is left
// out of the bands where its part is white: they stay as they are, white,
// and are not even looked at by the driver.
class BlitImage : public DrawOp {
public:
    BlitImage(std::shared_ptr<MonoBitmap> image, int x, int y, DWORD rop = SRCCOPY,
              bool ontoWhite = false)
        : image_(std::move(image)), x_(x), y_(y), rop_(rop), ontoWhite_(ontoWhite) {}
    void Play(DeviceContext& dc, const RECT& band) const override;

private:
    std::shared_ptr<MonoBitmap> image_;
    int x_, y_;
    DWORD rop_;
    bool ontoWhite_;
};

// Fills a rectangle with a brush.
class FillRect : public DrawOp {
public:
    FillRect(const RECT& rect, const LOGBRUSH& brush, DWORD rop = PATCOPY)
        : rect_(rect), brush_(brush), rop_(rop) {}
    void Play(DeviceContext& dc, const RECT& band) const override;

private:
    RECT rect_;
    LOGBRUSH brush_;
    DWORD rop_;
};

// A line of ANSI text with its cells' top-left corner at (x, y), in a
// realized font, optionally justified: extra dots spread over its breaks
// as SetTextJustification asks. A device font goes to the driver's
// EXTTEXTOUT with the band as the clip, which queues what starts in the
// band; GDI's own fonts are drawn into every band the text touches with
// STRBLT, GDI spacing the words of a justified line itself.
class TextOut : public DrawOp {
public:
    TextOut(std::shared_ptr<const PrintFont> font, int x, int y, std::string ansi,
            int16_t breakExtra = 0, int16_t breakCount = 0);
    void Play(DeviceContext& dc, const RECT& band) const override;

    int x() const { return x_; }
    int y() const { return y_; }
    const std::string& text() const { return text_; }
    const PrintFont& font() const { return *font_; }
    // Width of the line as set, justification included.
    int width() const { return width_; }

private:
    std::shared_ptr<const PrintFont> font_;
    int x_, y_;
    std::string text_;
    DRAWMODE mode_;
    int width_;
};

struct Page {
    std::vector<std::unique_ptr<DrawOp>> ops;
};

// Prints pages as one document on an open device. Returns 1 when the job
// went through, else the job state the driver reported (0 or a negative
// spooler error), with error set.
int16_t PlayDocument(DeviceContext& dc, const std::string& title, const std::vector<Page>& pages,
                     std::string* error);

// The same in steps, for a job that makes its pages as it goes: STARTDOC,
// one page (number counts from 1, for the message), ENDDOC. Each returns 1
// or the failed state with error set; a page that fails aborts the job,
// and so does ENDDOC of a job whose soft font could not be sent
// (PDF_FONT_NOT_SENT), with 0.
int16_t StartDocument(DeviceContext& dc, const std::string& title, std::string* error);
int16_t PlayPage(DeviceContext& dc, const Page& page, size_t number, std::string* error);
int16_t EndDocument(DeviceContext& dc, std::string* error);

// Hands over a document's pages one at a time, as the job needs them: 1
// with *page filled, 0 after the last page, -1 when the page could not be
// made, with *error saying why.
using PageSupplier = std::function<int(Page* page, std::string* error)>;

// Prints the pages next supplies as one document, each page let go once it
// is printed. A page that could not be made aborts the job (nothing of it
// is kept) and sets *inputFailed; the result is then 0 with *error from
// next. Otherwise as PlayDocument.
int16_t PlayPages(DeviceContext& dc, const std::string& title, const PageSupplier& next,
                  std::string* error, bool* inputFailed);
