// PDF through poppler's C++ interface, in a module of its own that the
// program loads when it first meets a PDF: poppler and the libraries it
// stands on cost every command their loading time otherwise. Pages are
// rendered when asked for, in grey at the resolution asked for, with no
// anti-aliasing of text or line art: their edges stay solid black, and only
// what the document really has in grey is grey.
#include <algorithm>
#include <climits>
#include <mutex>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include "host/documents/pdf_module.h"

namespace documents {

namespace {

// Poppler's messages, kept for the error of the page being read instead of
// going to the standard error stream.
thread_local std::string lastPopplerMessage;

void OnPopplerMessage(const std::string& message, void*) { lastPopplerMessage = message; }

void RoutePopplerMessages() {
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function(OnPopplerMessage, nullptr); });
}

// A whole PDF has its end-of-file marker within its last 1024 bytes (writers
// may add a little after it); a file without one was cut short.
bool HasEndMarker(const std::vector<uint8_t>& bytes) {
    static const char kMarker[] = "%%EOF";
    auto from = bytes.end() - static_cast<ptrdiff_t>(std::min<size_t>(bytes.size(), 1024 + 5));
    return std::search(from, bytes.end(), kMarker, kMarker + 5) != bytes.end();
}

class PopplerDocument : public PdfDocument {
public:
    static std::unique_ptr<PopplerDocument> Open(Bytes bytes, const std::string& name,
                                                 std::string* error);
    ~PopplerDocument() override;

    int PageCount() const override { return pages_; }
    const std::string& name() const override { return name_; }
    bool PageSize(int index, double* width, double* height, std::string* error) override;
    bool Render(int index, double xDpi, double yDpi, int width, int top, int rows, Page* page,
                std::string* error, int64_t maxDots) override;

private:
    PopplerDocument(Bytes bytes, std::string name);
    std::string Problem(const std::string& what) const;

    Bytes bytes_;
    std::string name_;
    std::unique_ptr<poppler::document> document_;
    std::unique_ptr<poppler::page_renderer> renderer_;
    int pages_ = 0;
};

PopplerDocument::PopplerDocument(Bytes bytes, std::string name)
    : bytes_(std::move(bytes)),
      name_(std::move(name)),
      renderer_(std::make_unique<poppler::page_renderer>()) {}

PopplerDocument::~PopplerDocument() = default;

std::string PopplerDocument::Problem(const std::string& what) const {
    std::string message = name_ + ": " + what;
    if (!lastPopplerMessage.empty()) message += ": " + lastPopplerMessage;
    return message;
}

std::unique_ptr<PopplerDocument> PopplerDocument::Open(Bytes bytes, const std::string& name,
                                                       std::string* error) {
    RoutePopplerMessages();
    if (!HasEndMarker(*bytes)) {
        *error = name + ": the PDF has no end-of-file marker (truncated)";
        return nullptr;
    }
    if (bytes->size() > static_cast<size_t>(INT32_MAX)) {
        *error = name + ": the PDF is too large";
        return nullptr;
    }
    std::unique_ptr<PopplerDocument> d(new PopplerDocument(std::move(bytes), name));
    lastPopplerMessage.clear();
    d->document_.reset(poppler::document::load_from_raw_data(
        reinterpret_cast<const char*>(d->bytes_->data()), static_cast<int>(d->bytes_->size())));
    if (!d->document_) {
        *error = d->Problem("not a readable PDF document");
        return nullptr;
    }
    if (d->document_->is_locked()) {
        *error = name + ": the PDF is protected by a password";
        return nullptr;
    }
    d->pages_ = d->document_->pages();
    if (d->pages_ <= 0) {
        *error = d->Problem("the PDF has no pages");
        return nullptr;
    }
    d->renderer_->set_render_hints(0);  // no anti-aliasing, no hinting
    d->renderer_->set_image_format(poppler::image::format_gray8);
    d->renderer_->set_paper_color(0xFFFFFFFF);
    return d;
}

bool PopplerDocument::PageSize(int index, double* width, double* height, std::string* error) {
    lastPopplerMessage.clear();
    std::unique_ptr<poppler::page> p(index >= 0 && index < pages_ ? document_->create_page(index)
                                                                  : nullptr);
    if (!p) {
        *error = Problem("page " + std::to_string(index + 1) + " cannot be read");
        return false;
    }
    // The page's own rotation turns it.
    poppler::rectf box = p->page_rect(poppler::media_box);
    *width = box.width();
    *height = box.height();
    if (p->orientation() == poppler::page::landscape ||
        p->orientation() == poppler::page::seascape) {
        std::swap(*width, *height);
    }
    return true;
}

bool PopplerDocument::Render(int index, double xDpi, double yDpi, int width, int top, int rows,
                             Page* page, std::string* error, int64_t maxDots) {
    std::string pageName = "page " + std::to_string(index + 1);
    lastPopplerMessage.clear();
    std::unique_ptr<poppler::page> p(index >= 0 && index < pages_ ? document_->create_page(index)
                                                                  : nullptr);
    if (!p) {
        *error = Problem(pageName + " cannot be read");
        return false;
    }
    // The size the raster will have, refused before poppler is asked for it.
    std::string problem;
    if (!(xDpi > 0 && yDpi > 0) || !PageSizeAllowed(width, rows, &problem) ||
        int64_t{width} * rows > maxDots) {
        *error = name_ + ": " + pageName + ": " +
                 (problem.empty() ? "the page is too large to print" : problem);
        return false;
    }
    auto image = std::make_shared<poppler::image>(
        renderer_->render_page(p.get(), xDpi, yDpi, 0, top, width, rows));
    if (!image->is_valid() || image->format() != poppler::image::format_gray8 ||
        image->width() <= 0 || image->height() <= 0) {
        *error = Problem(pageName + " cannot be rendered");
        return false;
    }
    uint8_t* pixels = reinterpret_cast<uint8_t*>(image->data());
    *page =
        Page(image->width(), image->height(), PixelFormat::kGrey8,
             static_cast<size_t>(image->bytes_per_row()), std::shared_ptr<uint8_t>(image, pixels));
    page->SetResolution(xDpi, yDpi);
    return true;
}

}  // namespace

}  // namespace documents

extern "C" documents::PdfDocument* rx40j_open_pdf(const documents::Bytes* bytes,
                                                  const std::string* name, std::string* error) {
    try {
        return documents::PopplerDocument::Open(*bytes, *name, error).release();
    } catch (const std::bad_alloc&) {
        *error = *name + ": out of memory opening it";
        return nullptr;
    }
}
