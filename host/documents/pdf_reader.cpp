// PDF pages: the page source over a PdfDocument, and the opening of one
// through the module that reads PDFs with poppler
// (host/documents/pdf_module.cpp).
#include "host/documents/pdf_module.h"
#include "host/documents/readers.h"
#include "host/modules/module_loader.h"

namespace documents {

namespace {

// One page source over a PdfDocument, rendering whole pages.
class PdfSource : public PageSource {
public:
    PdfSource(std::unique_ptr<PdfDocument> document, const Options& options)
        : document_(std::move(document)), options_(options) {}

    int PageCount() const override { return document_->PageCount(); }

    // The counter moves on before the page is read, so a page that fails is not tried again: the
    // next call goes on to the one after it. Messages count pages from 1, hence index + 1.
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
            // Page sizes are in points, 72 to the inch, and the added 0.5 makes the later cast
            // round to nearest: 100 points at 203 dpi give 282.44, so 282 dots.
            const double dotsH = height * options_.pdfYDpi / 72.0 + 0.5;
            // Written as a negated test so that a NaN size, which fails every comparison, is
            // refused too. It has to come before the casts to int, which are undefined for values
            // out of range.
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

    // Neither measures nor renders the page, so one that Next would fail on still counts as
    // skipped.
    ReadResult Skip(std::string*) override {
        if (next_ >= document_->PageCount()) return ReadResult::kEnd;
        ++next_;
        return ReadResult::kPage;
    }

private:
    std::unique_ptr<PdfDocument> document_;
    Options options_;
    // Zero-based index of the page to deliver next, shared by Next and Skip.
    int next_ = 0;
};

using OpenFunction = PdfDocument* (*)(const Bytes*, const std::string*, std::string*);

}  // namespace

std::unique_ptr<PdfDocument> PdfDocument::Open(Bytes bytes, const std::string& name,
                                               std::string* error) {
    std::string problem;
    // The cast is unchecked: OpenFunction must match the declaration of rx40j_open_pdf in
    // pdf_module.h.
    auto open =
        reinterpret_cast<OpenFunction>(ModuleSymbol(kPdfModuleName, "rx40j_open_pdf", &problem));
    if (open == nullptr) {
        *error = name + ": the PDF reader cannot be loaded (" + problem + ")";
        return nullptr;
    }
    // Takes ownership of the raw pointer. The module gets the addresses of a parameter and a
    // caller's string, so the document must not keep those pointers.
    return std::unique_ptr<PdfDocument>(open(&bytes, &name, error));
}

std::unique_ptr<PageSource> OpenPdf(Bytes bytes, const std::string& name, const Options& options,
                                    std::string* error) {
    // Checked first, so a bad resolution is reported without loading the module.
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
