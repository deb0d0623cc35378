// Reads arbitrary bytes as a document: content detection, then each reader
// on them. Every reader must either refuse with a message naming the
// document or give well-formed pages, which are read to their last byte
// and dithered.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/dither/dither.h"
#include "host/documents/documents.h"
#include "host/documents/readers.h"

// Poppler finds fonts through fontconfig, which keeps what it loaded until
// the process ends; the leak checker is told not to count that.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using documents::Bytes;
using documents::Options;
using documents::PageSource;

// Fuzzed headers may ask for large pages; these keep each run short.
constexpr int kMostPages = 4;

void Check(bool ok) {
    if (!ok) std::abort();
}

void ReadPages(PageSource* source) {
    std::string error;
    for (int n = 0; n < kMostPages; ++n) {
        documents::Page page;
        documents::ReadResult r = source->Next(&page, &error);
        if (r == documents::ReadResult::kEnd) return;
        if (r == documents::ReadResult::kError) {
            Check(error.rfind("fuzz: ", 0) == 0 && error.size() > 6);
            Check(page.empty());
            return;
        }
        Check(page.width() > 0 && page.height() > 0 && !page.empty());
        Check(page.stride() >= page.rowBytes());
        Check(page.xDpi() >= 0 && page.yDpi() >= 0);
        std::vector<uint8_t> band(dither::BandRowBytes(page.width()));
        dither::Ditherer ditherer(dither::Mode::kDiffusion, page.width());
        for (int y = 0; y < page.height(); ++y) {
            if (page.format() == documents::PixelFormat::kMono1) {
                dither::CopyMonoRow(page.Row(y), page.width(), band.data());
            } else {
                ditherer.Row(y, page.Row(y), band.data());
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    documents::Detection found = documents::Detect(data, size);
    Check(!found.description.empty());
    Bytes bytes = std::make_shared<std::vector<uint8_t>>(data, data + size);
    Options options;
    options.pdfXDpi = options.pdfYDpi = 18;
    options.maxPageDots = 1 << 20;

    std::string error;
    auto source = documents::OpenPages(bytes, "fuzz", options, &error);
    if (source) {
        ReadPages(source.get());
    } else {
        Check(error.rfind("fuzz: ", 0) == 0 && error.size() > 6);
    }
    // Each image reader on the same bytes, whatever their magic number says
    // (the PDF reader is reached above when the bytes are a PDF).
    for (auto open :
         {documents::OpenPng, documents::OpenJpeg, documents::OpenTiff, documents::OpenNetpbm}) {
        error.clear();
        auto direct = open(bytes, "fuzz", options, &error);
        if (direct) {
            ReadPages(direct.get());
        } else {
            Check(error.rfind("fuzz: ", 0) == 0);
        }
    }
    return 0;
}
