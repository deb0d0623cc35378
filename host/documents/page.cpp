#include "host/documents/page.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/documents/readers.h"

namespace documents {

namespace {

size_t RowBytesFor(int width, PixelFormat format) {
    return format == PixelFormat::kGrey8 ? static_cast<size_t>(width)
                                         : (static_cast<size_t>(width) + 7) / 8;
}

}  // namespace

Page::Page(int width, int height, PixelFormat format, size_t stride)
    : width_(width),
      height_(height),
      format_(format),
      stride_(std::max(stride, RowBytesFor(width, format))) {
    size_t size = stride_ * static_cast<size_t>(height);
    pixels_ =
        std::shared_ptr<uint8_t>(new uint8_t[size ? size : 1], std::default_delete<uint8_t[]>());
    std::memset(pixels_.get(), 0xFF, size);
}

Page::Page(int width, int height, PixelFormat format, size_t stride,
           std::shared_ptr<uint8_t> pixels)
    : width_(width),
      height_(height),
      format_(format),
      stride_(stride),
      pixels_(std::move(pixels)) {}

size_t Page::rowBytes() const { return RowBytesFor(width_, format_); }

ReadResult PageSource::Skip(std::string* error) {
    Page page;
    return Next(&page, error);
}

ReadResult SinglePageSource::Next(Page* page, std::string* error) {
    page->Clear();
    if (done_) return ReadResult::kEnd;
    done_ = true;
    return ReadGuarded(page, name_, 1, error, [&] { return Decode(page, error); });
}

bool PageSizeAllowed(int64_t width, int64_t height, std::string* problem) {
    if (width <= 0 || height <= 0) {
        *problem = "the image has no dots (" + std::to_string(width) + " x " +
                   std::to_string(height) + ")";
        return false;
    }
    if (width > kMaxPageSide || height > kMaxPageSide || width * height > kMaxPageDots) {
        *problem = "the image is too large to print (" + std::to_string(width) + " x " +
                   std::to_string(height) + " dots)";
        return false;
    }
    return true;
}

}  // namespace documents
