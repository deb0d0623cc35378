#include "host/documents/page.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

#include "host/documents/readers.h"

namespace documents {

namespace {

size_t RowBytesFor(int width, PixelFormat format) {
    return format == PixelFormat::kGrey8 ? static_cast<size_t>(width)
                                         : (static_cast<size_t>(width) + 7) / 8;
}

constexpr size_t kHugePage = size_t{2} << 20;

// Storage of size bytes, not filled. From half a huge page up it is mapped
// on its own at a huge-page boundary with the advice to back it with huge
// pages: the kernel then clears and charges one 2 MB page where it would
// fault in 512 small ones. Its last huge page is mapped whole when the
// storage fills half of it; a smaller rest stays in small pages. Where huge
// pages are off the advice does nothing and only the pages touched are
// taken.
std::shared_ptr<uint8_t> StorageFor(size_t size) {
    if (size < kHugePage / 2)
        return std::shared_ptr<uint8_t>(new uint8_t[size ? size : 1],
                                        std::default_delete<uint8_t[]>());
    const size_t small = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t length = (size + small - 1) / small * small;
    if (size % kHugePage >= kHugePage / 2) length = (size + kHugePage - 1) / kHugePage * kHugePage;
    auto map = [](size_t bytes) {
        void* mapped =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        return reinterpret_cast<uintptr_t>(mapped);
    };
    // The kernel puts a mapping of whole huge pages at their boundary where
    // it can; else it is mapped a huge page longer and cut to the boundary
    // on both sides.
    uintptr_t start = map(length);
    if (start % kHugePage != 0) {
        munmap(reinterpret_cast<void*>(start), length);
        const uintptr_t base = map(length + kHugePage);
        start = (base + kHugePage - 1) / kHugePage * kHugePage;
        if (start > base) munmap(reinterpret_cast<void*>(base), start - base);
        if (const size_t after = base + kHugePage - start; after > 0)
            munmap(reinterpret_cast<void*>(start + length), after);
    }
    madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
    return std::shared_ptr<uint8_t>(reinterpret_cast<uint8_t*>(start),
                                    [length](uint8_t* p) { munmap(p, length); });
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

Page Page::ForRows(int width, int height, PixelFormat format, size_t stride, size_t room) {
    stride = std::max(stride, RowBytesFor(width, format));
    return Page(width, height, format, stride,
                StorageFor(stride * static_cast<size_t>(height) + room));
}

Page Page::White(int width, int height, PixelFormat format, size_t stride) {
    Page page(width, height, format, std::max(stride, RowBytesFor(width, format)), nullptr);
    page.SetInkRowsOnly(std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(height)));
    return page;
}

size_t Page::rowBytes() const { return RowBytesFor(width_, format_); }

void Page::SetInkRows(std::shared_ptr<const std::vector<uint8_t>> rows) {
    if (whiteRow_) StoreWhiteRows();
    inkRows_ = std::move(rows);
}

void Page::SetInkRowsOnly(std::shared_ptr<const std::vector<uint8_t>> rows) {
    SetInkRows(std::move(rows));
    if (!inkRows_) return;
    auto white = std::shared_ptr<uint8_t>(new uint8_t[stride_ ? stride_ : 1],
                                          std::default_delete<uint8_t[]>());
    std::memset(white.get(), 0xFF, stride_);
    whiteRow_ = std::move(white);
}

void Page::StoreWhiteRows() {
    // Copies of the page share the storage; those that still read these
    // rows as the white row never read the bytes written here. A White
    // page's copies keep reading white.
    if (!pixels_) pixels_ = StorageFor(stride_ * static_cast<size_t>(height_));
    for (size_t y = 0; y < static_cast<size_t>(height_); ++y)
        if ((*inkRows_)[y] == 0) std::memset(pixels_.get() + y * stride_, 0xFF, stride_);
    whiteRow_.reset();
}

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
