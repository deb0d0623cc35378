// PDF pages: the page source over a PdfDocument, and the loading of the
// module that reads PDFs with poppler (host/documents/pdf_module.cpp),
// found beside the program or in its library folder.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>

#include "host/documents/pdf_module.h"
#include "host/documents/readers.h"

namespace documents {

namespace {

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
            // The size the raster will have, refused before poppler is asked
            // for it.
            const double dotsW = width * options_.pdfXDpi / 72.0 + 0.5;
            const double dotsH = height * options_.pdfYDpi / 72.0 + 0.5;
            if (!(dotsW >= 1 && dotsH >= 1 && dotsW <= kMaxPageSide && dotsH <= kMaxPageSide)) {
                *error = document_->name() + ": page " + std::to_string(index + 1) +
                         ": the page is too large to print";
                return false;
            }
            const int w = static_cast<int>(dotsW), h = static_cast<int>(dotsH);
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

using OpenFunction = PdfDocument* (*)(const Bytes*, const std::string*, std::string*);

// The module's opening function, loaded once; null with *problem when the
// module cannot be had.
OpenFunction LoadModule(std::string* problem) {
    static OpenFunction open = nullptr;
    static std::string failure;
    static std::once_flag once;
    std::call_once(once, [] {
        char self[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string dir = ".";
        if (n > 0) {
            self[n] = 0;
            dir = self;
            dir = dir.substr(0, dir.rfind('/'));
        }
        std::string tried;
        const std::string name = kPdfModuleName;
        for (const std::string& path :
             {dir + "/" + name, dir + "/" RX40J_MODULE_DIR_FROM_BIN "/" + name}) {
            void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                tried += std::string(tried.empty() ? "" : "; ") + dlerror();
                continue;
            }
            open = reinterpret_cast<OpenFunction>(dlsym(handle, "rx40j_open_pdf"));
            if (open != nullptr) return;
            tried += path + " has no rx40j_open_pdf";
        }
        failure = "the PDF reader cannot be loaded (" + tried + ")";
    });
    if (open == nullptr) *problem = failure;
    return open;
}

}  // namespace

std::unique_ptr<PdfDocument> PdfDocument::Open(Bytes bytes, const std::string& name,
                                               std::string* error) {
    std::string problem;
    OpenFunction open = LoadModule(&problem);
    if (open == nullptr) {
        *error = name + ": " + problem;
        return nullptr;
    }
    return std::unique_ptr<PdfDocument>(open(&bytes, &name, error));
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
