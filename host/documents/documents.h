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

// The pages of a document, its kind found from the bytes; name is what
// messages call it. Null with *error when no reader takes the bytes (the
// message says what they seem to be) or the document is unreadable.
std::unique_ptr<PageSource> OpenPages(Bytes bytes, const std::string& name,
                                      const Options& options, std::string* error);
// The same for a file, read whole first.
std::unique_ptr<PageSource> OpenPages(const std::string& path, const Options& options,
                                      std::string* error);

}  // namespace documents
