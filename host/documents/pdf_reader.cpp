// PDF through poppler's C++ interface. Pages are rendered one at a time,
// when asked for, in grey at the resolution asked for, with no anti-aliasing
// of text or line art: their edges stay solid black, and only what the
// document really has in grey is grey.
#include <algorithm>
#include <climits>
#include <mutex>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include "host/documents/readers.h"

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

// One page source over a PdfDocument, rendering whole pages.
class PdfSource : public PageSource {
public:
    PdfSource(std::unique_ptr<PdfDocument> document, const Options& options)
        : document_(std::move(document)), options_(options) {}

    int PageCount() const override { return document_->PageCount(); }

    ReadResult Next(Page* page, std::string* error) override {
        page->Clear();
        if (next_ >= document_->PageCount()) return ReadResult::kEnd;
        int index = next_++;
        return ReadGuarded(page, document_->name(), index + 1, error, [&] {
            double width = 0, height = 0;
            if (!document_->PageSize(index, &width, &height, error)) return false;
            int w = static_cast<int>(width * options_.pdfXDpi / 72.0 + 0.5);
            int h = static_cast<int>(height * options_.pdfYDpi / 72.0 + 0.5);
            return document_->Render(index, options_.pdfXDpi, options_.pdfYDpi, w, 0, h, page,
                                     error, options_.maxPageDots);
        });
    }

    ReadResult Skip(std::string*) override {
        if (next_ >= document_->PageCount()) return ReadResult::kEnd;
        ++next_;
        return ReadResult::kPage;
    }

private:
    std::unique_ptr<PdfDocument> document_;
    Options options_;
    int next_ = 0;
};

}  // namespace

PdfDocument::PdfDocument(Bytes bytes, std::string name)
    : bytes_(std::move(bytes)), name_(std::move(name)),
      renderer_(std::make_unique<poppler::page_renderer>()) {}

PdfDocument::~PdfDocument() = default;

std::string PdfDocument::Problem(const std::string& what) const {
    std::string message = name_ + ": " + what;
    if (!lastPopplerMessage.empty()) message += ": " + lastPopplerMessage;
    return message;
}

std::unique_ptr<PdfDocument> PdfDocument::Open(Bytes bytes, const std::string& name,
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
    std::unique_ptr<PdfDocument> d(new PdfDocument(std::move(bytes), name));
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

bool PdfDocument::PageSize(int index, double* width, double* height, std::string* error) {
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

bool PdfDocument::Render(int index, double xDpi, double yDpi, int width, int top, int rows,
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
    *page = Page(image->width(), image->height(), PixelFormat::kGrey8,
                 static_cast<size_t>(image->bytes_per_row()),
                 std::shared_ptr<uint8_t>(image, pixels));
    page->SetResolution(xDpi, yDpi);
    return true;
}

std::unique_ptr<PageSource> OpenPdf(Bytes bytes, const std::string& name, const Options& options,
                                    std::string* error) {
    if (options.pdfXDpi <= 0 || options.pdfYDpi <= 0 || options.pdfXDpi > 2880 ||
        options.pdfYDpi > 2880) {
        *error = name + ": a PDF is rendered at 1 to 2880 dpi, not " +
                 std::to_string(options.pdfXDpi) + " x " + std::to_string(options.pdfYDpi);
        return nullptr;
    }
    std::unique_ptr<PdfDocument> document = PdfDocument::Open(std::move(bytes), name, error);
    if (!document) return nullptr;
    return std::make_unique<PdfSource>(std::move(document), options);
}

}  // namespace documents
