// A page as the document readers give it: a raster of 8-bit grey (0 black to
// 255 white) or, for black-and-white sources, of 1-bit dots (the most
// significant bit leftmost, a set bit white), with the resolution the
// document states.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace documents {

enum class PixelFormat { kGrey8, kMono1 };

class Page {
public:
    Page() = default;
    // A page of its own storage, every byte 0xFF (white), its rows stride
    // bytes apart (0: rowBytes()).
    Page(int width, int height, PixelFormat format, size_t stride = 0);
    // A page over storage kept alive by owner (a renderer's image).
    Page(int width, int height, PixelFormat format, size_t stride, std::shared_ptr<uint8_t> pixels);
    // A page of its own storage for a reader that writes every byte of it,
    // the bytes past rowBytes() included, or every byte of the rows it
    // stores (SetInkRowsOnly): nothing is filled first, and a
    // large raster is mapped on huge pages where the system offers them, so
    // that its first touch costs few page faults. room: bytes of storage
    // past the last row, for the reader's own use.
    static Page ForRows(int width, int height, PixelFormat format, size_t stride = 0,
                        size_t room = 0);
    // A page of white rows that stores none of them (see SetInkRowsOnly):
    // its storage is made when a writer first takes a row.
    static Page White(int width, int height, PixelFormat format, size_t stride = 0);

    int width() const { return width_; }
    int height() const { return height_; }
    PixelFormat format() const { return format_; }
    size_t stride() const { return stride_; }
    // Bytes of a row that hold dots: width for grey, width / 8 rounded up for 1-bit.
    size_t rowBytes() const;
    // Row y; a row not stored (see SetInkRowsOnly) reads as whiteRow().
    const uint8_t* Row(int y) const {
        if (whiteRow_ && (*inkRows_)[static_cast<size_t>(y)] == 0) return whiteRow_.get();
        return pixels_.get() + static_cast<size_t>(y) * stride_;
    }
    // Row y to write: the rows not stored are stored white first.
    uint8_t* Row(int y) {
        if (whiteRow_) StoreWhiteRows();
        return pixels_.get() + static_cast<size_t>(y) * stride_;
    }
    bool empty() const { return pixels_ == nullptr && whiteRow_ == nullptr; }
    // The storage, for a view of the rows that outlives the page: the rows
    // not stored are not in it (null for a White page).
    const std::shared_ptr<uint8_t>& pixels() const { return pixels_; }

    // Dots per inch the document states for each axis, 0 when it states none.
    double xDpi() const { return xDpi_; }
    double yDpi() const { return yDpi_; }
    void SetResolution(double xDpi, double yDpi) {
        xDpi_ = xDpi;
        yDpi_ = yDpi;
    }

    // Which rows hold a dot that is not white, as the reader found while it
    // wrote them (a raw bitmap's): row y's entry is nonzero for ink. Null
    // when it is not known; a page whose rows are changed afterwards must
    // drop it.
    const std::shared_ptr<const std::vector<uint8_t>>& inkRows() const { return inkRows_; }
    void SetInkRows(std::shared_ptr<const std::vector<uint8_t>> rows);
    // The same for a page whose storage holds only the rows with ink: the
    // white ones were never written, and read as whiteRow() (a blank page
    // touches none of its storage).
    void SetInkRowsOnly(std::shared_ptr<const std::vector<uint8_t>> rows);
    // Null when every row is stored, else stride() bytes of white, which
    // the rows not stored read as.
    const std::shared_ptr<const uint8_t>& whiteRow() const { return whiteRow_; }
    // Whether row y is known to be all white.
    bool RowWhite(int y) const { return inkRows_ && (*inkRows_)[static_cast<size_t>(y)] == 0; }

    // Lets the raster go.
    void Clear() { *this = Page(); }

private:
    // Writes the rows not stored white, into the storage.
    void StoreWhiteRows();

    int width_ = 0, height_ = 0;
    PixelFormat format_ = PixelFormat::kGrey8;
    size_t stride_ = 0;
    double xDpi_ = 0, yDpi_ = 0;
    std::shared_ptr<uint8_t> pixels_;
    std::shared_ptr<const std::vector<uint8_t>> inkRows_;
    std::shared_ptr<const uint8_t> whiteRow_;
};

enum class ReadResult { kPage, kEnd, kError };

// The pages of one document, read one at a time: a source holds no more
// than the page it is reading, and lets the caller's previous page go before
// it reads the next.
class PageSource {
public:
    virtual ~PageSource() = default;
    // The next page into *page. kEnd after the last one; kError with *error
    // naming the document and the problem.
    virtual ReadResult Next(Page* page, std::string* error) = 0;
    // Passes over the next page without giving it (a PDF does not render it).
    virtual ReadResult Skip(std::string* error);
    // The number of pages when the document states it (PDF), else -1.
    virtual int PageCount() const { return -1; }
};

// The largest page raster a reader makes, in dots: a page 50 inches on a
// side at 360 dpi fits, and a hostile header cannot ask for gigabytes.
constexpr int64_t kMaxPageDots = int64_t{18000} * 18000;
// The largest number of dots on one side of a page.
constexpr int kMaxPageSide = 65535;

// Whether a width x height raster is within the limits above; else false
// with *problem saying why.
bool PageSizeAllowed(int64_t width, int64_t height, std::string* problem);

}  // namespace documents
