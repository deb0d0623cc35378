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

class PdfSource : public PageSource {
public:
    PdfSource(Bytes bytes, std::string name, const Options& options)
        : bytes_(std::move(bytes)), name_(std::move(name)), options_(options) {}

    bool Open(std::string* error) {
        RoutePopplerMessages();
        if (!HasEndMarker(*bytes_)) {
            *error = name_ + ": the PDF has no end-of-file marker (truncated)";
            return false;
        }
        if (bytes_->size() > static_cast<size_t>(INT32_MAX)) {
            *error = name_ + ": the PDF is too large";
            return false;
        }
        lastPopplerMessage.clear();
        document_.reset(poppler::document::load_from_raw_data(
            reinterpret_cast<const char*>(bytes_->data()), static_cast<int>(bytes_->size())));
        if (!document_) {
            *error = Problem("not a readable PDF document");
            return false;
        }
        if (document_->is_locked()) {
            *error = name_ + ": the PDF is protected by a password";
            return false;
        }
        pages_ = document_->pages();
        if (pages_ <= 0) {
            *error = Problem("the PDF has no pages");
            return false;
        }
        renderer_.set_render_hints(0);  // no anti-aliasing, no hinting
        renderer_.set_image_format(poppler::image::format_gray8);
        renderer_.set_paper_color(0xFFFFFFFF);
        return true;
    }

    int PageCount() const override { return pages_; }

    ReadResult Next(Page* page, std::string* error) override {
        page->Clear();
        if (next_ >= pages_) return ReadResult::kEnd;
        int index = next_++;
        return ReadGuarded(page, name_, index + 1, error,
                           [&] { return Render(index, page, error); });
    }

    ReadResult Skip(std::string*) override {
        if (next_ >= pages_) return ReadResult::kEnd;
        ++next_;
        return ReadResult::kPage;
    }

private:
    std::string Problem(const std::string& what) const {
        std::string message = name_ + ": " + what;
        if (!lastPopplerMessage.empty()) message += ": " + lastPopplerMessage;
        return message;
    }

    bool Render(int index, Page* page, std::string* error) {
        std::string pageName = "page " + std::to_string(index + 1);
        lastPopplerMessage.clear();
        std::unique_ptr<poppler::page> p(document_->create_page(index));
        if (!p) {
            *error = Problem(pageName + " cannot be read");
            return false;
        }
        // The size the raster will have, refused before poppler is asked
        // for it; the page's own rotation turns it.
        poppler::rectf box = p->page_rect(poppler::media_box);
        double w = box.width() * options_.pdfXDpi / 72.0;
        double h = box.height() * options_.pdfYDpi / 72.0;
        if (p->orientation() == poppler::page::landscape ||
            p->orientation() == poppler::page::seascape) {
            w = box.height() * options_.pdfXDpi / 72.0;
            h = box.width() * options_.pdfYDpi / 72.0;
        }
        std::string problem;
        if (!(w >= 0.5 && h >= 0.5) || !PageSizeAllowed(static_cast<int64_t>(w + 1),
                                                        static_cast<int64_t>(h + 1), &problem) ||
            (w + 1) * (h + 1) > static_cast<double>(options_.maxPageDots)) {
            *error = name_ + ": " + pageName + ": " +
                     (problem.empty() ? "the page is too large to print" : problem);
            return false;
        }
        auto image = std::make_shared<poppler::image>(
            renderer_.render_page(p.get(), options_.pdfXDpi, options_.pdfYDpi));
        if (!image->is_valid() || image->format() != poppler::image::format_gray8 ||
            image->width() <= 0 || image->height() <= 0) {
            *error = Problem(pageName + " cannot be rendered");
            return false;
        }
        uint8_t* pixels = reinterpret_cast<uint8_t*>(image->data());
        *page = Page(image->width(), image->height(), PixelFormat::kGrey8,
                     static_cast<size_t>(image->bytes_per_row()),
                     std::shared_ptr<uint8_t>(image, pixels));
        page->SetResolution(options_.pdfXDpi, options_.pdfYDpi);
        return true;
    }

    Bytes bytes_;
    std::string name_;
    Options options_;
    std::unique_ptr<poppler::document> document_;
    poppler::page_renderer renderer_;
    int pages_ = 0;
    int next_ = 0;
};

}  // namespace

std::unique_ptr<PageSource> OpenPdf(Bytes bytes, const std::string& name, const Options& options,
                                    std::string* error) {
    if (options.pdfXDpi <= 0 || options.pdfYDpi <= 0 || options.pdfXDpi > 2880 ||
        options.pdfYDpi > 2880) {
        *error = name + ": a PDF is rendered at 1 to 2880 dpi, not " +
                 std::to_string(options.pdfXDpi) + " x " + std::to_string(options.pdfYDpi);
        return nullptr;
    }
    auto source = std::make_unique<PdfSource>(std::move(bytes), name, options);
    if (!source->Open(error)) return nullptr;
    return source;
}

}  // namespace documents
