// The document readers: a file's bytes, read whole, become a source of page
// rasters (host/documents/page.h) when they are a PDF, PNG, JPEG, TIFF or
// netpbm document. Every refusal names the document and the problem.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/documents/detect.h"
#include "host/documents/page.h"

namespace documents {

// The largest input taken, read whole.
constexpr size_t kMaxInputBytes = size_t{256} << 20;

using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

struct Options {
    // Resolution a PDF's pages are rendered at, dots per inch on each axis.
    int pdfXDpi = 360;
    int pdfYDpi = 360;
    // The largest page raster made, in dots.
    int64_t maxPageDots = kMaxPageDots;
};

// The whole content of a file, at most kMaxInputBytes. False with *error
// ("PATH: reason") when it cannot be read or is larger.
bool ReadInput(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);
// The same from an open descriptor (standard input), named name in messages.
bool ReadDescriptor(int fd, const std::string& name, std::vector<uint8_t>* bytes,
                    std::string* error);

// A regular file that holds one raw PBM image (P4), with at most a few
// blanks after it, read straight into its page: the file goes a piece at a
// time through one small buffer, and only the rows with ink are turned to
// the page's polarity into their places; the page stores no other row
// (Page::SetInkRowsOnly), and a blank page no storage at all.
// False, with nothing held, for any other file and for one that cannot be
// read so (unreadable, too large, changed while it is read): those are
// read whole, and refused if they must be, by the readers.
bool ReadPbmFile(const std::string& path, const Options& options, Page* page);

// The pages of a document, its kind found from the bytes; name is what
// messages call it. Null with *error when no reader takes the bytes (the
// message says what they seem to be) or the document is unreadable.
std::unique_ptr<PageSource> OpenPages(Bytes bytes, const std::string& name, const Options& options,
                                      std::string* error);
// The same for a file, read whole first.
std::unique_ptr<PageSource> OpenPages(const std::string& path, const Options& options,
                                      std::string* error);

// A PDF whose pages are rendered a band of rows at a time, at any
// resolution: for printing one page on several threads, each with a
// document of its own, or a page fitted to the paper.
class PdfDocument {
public:
    // Null with *error naming the document and the problem.
    static std::unique_ptr<PdfDocument> Open(Bytes bytes, const std::string& name,
                                             std::string* error);
    PdfDocument() = default;
    virtual ~PdfDocument() = default;
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    virtual int PageCount() const = 0;
    virtual const std::string& name() const = 0;
    // The size of page index (from 0) in points, turned by its own rotation.
    virtual bool PageSize(int index, double* width, double* height, std::string* error) = 0;
    // Whether page index draws images: the slowest pages, whose images
    // poppler scales whole for every band they fall in when it draws them
    // itself.
    virtual bool PageHasImages(int index) = 0;
    // Rows [top, top + rows) of page index rendered in 8-bit grey at xDpi by
    // yDpi, width dots wide from the page's left edge. False with *error,
    // and nothing rendered, for a raster of more than maxDots.
    virtual bool Render(int index, double xDpi, double yDpi, int width, int top, int rows,
                        Page* page, std::string* error, int64_t maxDots = kMaxPageDots) = 0;
    // As Render, for a caller done with the rows before it renders again:
    // they may be the document's own, kept for its next band, and are good
    // until its next rendering or its end. A band of the same size then
    // costs no fresh memory.
    virtual bool RenderInPlace(int index, double xDpi, double yDpi, int width, int top, int rows,
                               Page* page, std::string* error, int64_t maxDots) = 0;
};

}  // namespace documents
