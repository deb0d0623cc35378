/*
 * Holds one-bit images whose rows may be owned, shared with a wider bitmap or replaced by one
 * common white row, tests runs of dots for white, and parses PBM data into such images. Reading
 * through a const object leaves the map of inked rows in place, while taking a row for writing
 * first stores the white rows and then drops the map, so the map can't go stale. The PBM reader
 * fills a local bitmap and moves it to the caller only after the last dot is accepted, so refused
 * input leaves the caller's image as it was.
 */
#include "host/monobitmap.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <utility>

#include "host/read_limited.h"

namespace {

// Images larger than this on a side are refused: nothing printable is that
// big, and it keeps a hostile header from asking for gigabytes.
constexpr long kLargestSide = 32767;

// A cursor over PBM bytes. It holds only a view, so the data must outlive it. A failed Number may
// leave at_ partway through the digits, so scanning can't simply be retried from there.
class PbmScanner {
public:
    explicit PbmScanner(std::string_view data) : data_(data) {}

    // Skips blanks and comments (a '#' to the end of its line).
    void SkipSpace() {
        while (at_ < data_.size()) {
            char c = data_[at_];
            // The inner loop stops on the line end without taking it; the next pass skips it as a
            // blank.
            if (c == '#') {
                while (at_ < data_.size() && data_[at_] != '\n' && data_[at_] != '\r') ++at_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++at_;
            } else {
                return;
            }
        }
    }
    // Sets *value only on success. The character after the last digit is left unread, so that
    // after the height of a raw image SingleSpace still finds the blank that ends the header.
    bool Number(long* value) {
        SkipSpace();
        if (at_ >= data_.size() || !std::isdigit(static_cast<unsigned char>(data_[at_])))
            return false;
        long v = 0;
        while (at_ < data_.size() && std::isdigit(static_cast<unsigned char>(data_[at_]))) {
            v = v * 10 + (data_[at_++] - '0');
            // Tested after each digit, so v never passes 327679 and can't overflow however many
            // digits follow: 32768 is refused at its fifth digit.
            if (v > kLargestSide) return false;
        }
        *value = v;
        return true;
    }
    // The one blank that ends a raw header.
    bool SingleSpace() {
        if (at_ >= data_.size() || !std::isspace(static_cast<unsigned char>(data_[at_])))
            return false;
        // Exactly one character is taken. The first byte of raw dots may itself have the value of
        // a blank, such as 0x20, and skipping it would shift the whole image.
        ++at_;
        return true;
    }
    int Bit() {  // plain format: next '0' or '1', -1 otherwise
        // Blanks between digits are optional: "10" and "1 0" give the same two dots.
        SkipSpace();
        if (at_ >= data_.size()) return -1;
        char c = data_[at_++];
        return c == '0' ? 0 : c == '1' ? 1 : -1;
    }
    size_t at() const { return at_; }
    void Seek(size_t at) { at_ = at; }

private:
    std::string_view data_;
    size_t at_ = 0;
};

}  // namespace

// Rounds each row up to whole 16-bit words: a width of 17 takes (17 + 15) / 16 * 2 = 4 bytes. The
// ink map and the white row stay null, so every row is stored.
MonoBitmap::MonoBitmap(int width, int height)
    : width_(width), height_(height), widthBytes_(((width + 15) / 16) * 2) {
    const size_t size = static_cast<size_t>(widthBytes_) * height;
    // An image without dots still gets one byte, so bits_ is not null. The array deleter is needed
    // because shared_ptr<BYTE> would otherwise use plain delete on memory from new[].
    bits_ = std::shared_ptr<BYTE>(new BYTE[size ? size : 1], std::default_delete<BYTE[]>());
    std::memset(bits_.get(), 0xFF, size);
}

// Without an ink map the white row is dropped, so a set whiteRow_ means that inkRows_ is set too;
// Row and StoreWhiteRows read the map relying on that. The test looks at the member, not the
// moved-from parameter, and so needs inkRows_ declared before whiteRow_.
MonoBitmap::MonoBitmap(int width, int height, int widthBytes, std::shared_ptr<BYTE> bits,
                       std::shared_ptr<const uint8_t> inkRows, std::shared_ptr<const BYTE> whiteRow)
    : width_(width),
      height_(height),
      widthBytes_(widthBytes),
      bits_(std::move(bits)),
      inkRows_(std::move(inkRows)),
      whiteRow_(inkRows_ ? std::move(whiteRow) : nullptr) {}

MonoBitmap::MonoBitmap(const MonoBitmap& other) : MonoBitmap(other.width_, other.height_) {
    // widthBytes_ is the copy's own, often smaller than that of a part of a wider bitmap. It
    // covers just the words that hold dots, which is as far as a shared white row has to reach.
    for (int y = 0; y < height_; ++y)
        std::memcpy(Row(y), other.Row(y), static_cast<size_t>(widthBytes_));
}

// The copy is made first and then moved in, so a failed allocation leaves this bitmap unchanged.
MonoBitmap& MonoBitmap::operator=(const MonoBitmap& other) {
    if (this != &other) *this = MonoBitmap(other);
    return *this;
}

// Clears the bit for black and sets it for white: x = 10 is bit 0x20 of byte 1. The coordinates
// are not checked, so the caller keeps them inside the image.
void MonoBitmap::SetBlack(int x, int y, bool black) {
    BYTE& b = Row(y)[x / 8];
    BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
    b = black ? static_cast<BYTE>(b & ~bit) : static_cast<BYTE>(b | bit);
}

// Callers test whiteRow_ first, which guarantees the ink map read here.
void MonoBitmap::StoreWhiteRows() {
    // The words that hold the row's dots, and no more: the rows may be a
    // part of wider ones, which go on past it.
    const size_t words = static_cast<size_t>((width_ + 15) / 16 * 2);
    for (int y = 0; y < height_; ++y)
        if (inkRows_.get()[y] == 0)
            std::memset(bits_.get() + static_cast<size_t>(y) * widthBytes_, 0xFF, words);
    // From here on the const Row reads bits_ for every row, and the work isn't done twice. The ink
    // map stays, since the same rows are still white.
    whiteRow_.reset();
}

// A reader of bmBits knows nothing of the ink map, so the white rows must be in the bits before
// the header goes out.
BITMAP* MonoBitmap::Header() {
    if (whiteRow_) StoreWhiteRows();
    return InkRowsHeader();
}

// Refills the one header_ member, so a pointer from an earlier call sees the new values. The
// 16-bit fields limit width, height and row bytes to 32767.
BITMAP* MonoBitmap::InkRowsHeader() {
    header_ = BITMAP{};
    header_.bmType = 0;
    header_.bmWidth = static_cast<int16_t>(width_);
    header_.bmHeight = static_cast<int16_t>(height_);
    header_.bmWidthBytes = static_cast<int16_t>(widthBytes_);
    header_.bmPlanes = 1;
    header_.bmBitsPixel = 1;
    header_.bmBits = bits_.get();
    header_.bmWidthPlanes = static_cast<DWORD>(widthBytes_) * static_cast<DWORD>(height_);
    return &header_;
}

// Compares eight bytes at a time, then the rest singly. memcpy is used because bytes + i need not
// be aligned for a uint64_t. An empty range counts as white.
bool BytesWhite(const BYTE* bytes, size_t from, size_t to) {
    size_t i = from;
    for (; i + 8 <= to; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if (word != ~uint64_t{0}) return false;
    }
    for (; i < to; ++i)
        if (bytes[i] != 0xFF) return false;
    return true;
}

// Masks the partial bytes at both ends and compares the whole ones between. For dots 3 to 21,
// firstWhole is 1 and lastWhole 2: byte 0 is tested with 0x1F, byte 1 whole and byte 2 with 0xF8.
bool DotsWhite(const BYTE* row, int from, int to) {
    if (from >= to) return true;
    // The mask of dots [a, b) within their one byte.
    auto dots = [](int a, int b) {
        // Working from b - 1 makes an end on a byte boundary count as the end of this byte: b = 8
        // shifts by 8 and cuts nothing off, where b & 7 would give an empty mask.
        return static_cast<BYTE>((0xFF >> (a & 7)) & ~(0xFF >> (((b - 1) & 7) + 1)));
    };
    // The whole bytes among them, and the parts of bytes on either side;
    // all of them within one byte when none is whole.
    const int firstWhole = (from + 7) / 8, lastWhole = to / 8;
    // The range lies strictly inside one byte: dots 3 to 6 give firstWhole 1, lastWhole 0 and the
    // mask 0x1C.
    if (firstWhole > lastWhole) {
        const BYTE mask = dots(from, to);
        return (row[from / 8] & mask) == mask;
    }
    if (from % 8 != 0) {
        const BYTE mask = dots(from, firstWhole * 8);
        if ((row[from / 8] & mask) != mask) return false;
    }
    if (!BytesWhite(row, static_cast<size_t>(firstWhole), static_cast<size_t>(lastWhole)))
        return false;
    // When to falls on a byte boundary, row[lastWhole] is beyond the range and may be beyond the
    // row, so it must not be read.
    if (to % 8 != 0) {
        const BYTE mask = dots(lastWhole * 8, to);
        if ((row[lastWhole] & mask) != mask) return false;
    }
    return true;
}

bool ReadPbm(const std::string& path, MonoBitmap* image, std::string* error) {
    std::string data;
    if (!ReadLimited(path, &data, error)) return false;
    return ReadPbm(data, path, image, error);
}

bool ReadPbm(std::string_view data, const std::string& path, MonoBitmap* image,
             std::string* error) {
    if (data.size() < 2 || data[0] != 'P' || (data[1] != '1' && data[1] != '4')) {
        *error = path + " is not a PBM image (P1 or P4)";
        return false;
    }
    bool raw = data[1] == '4';
    PbmScanner scan(data);
    scan.Seek(2);
    long width = 0, height = 0;
    if (!scan.Number(&width) || !scan.Number(&height) || width <= 0 || height <= 0) {
        *error = path + ": bad PBM size (1 to " + std::to_string(kLargestSide) + " dots a side)";
        return false;
    }
    MonoBitmap result(static_cast<int>(width), static_cast<int>(height));
    // The file pads rows to bytes, the bitmap to 16-bit words: a width of 17 has 3 bytes in the
    // file and 4 here, the fourth keeping the 0xFF set by the constructor.
    const size_t rowBytes = static_cast<size_t>((width + 7) / 8);
    if (raw) {
        if (!scan.SingleSpace()) {
            *error = path + ": malformed PBM header";
            return false;
        }
        // at() is at most the data's size, so the subtraction can't wrap. Bytes after the last row
        // are ignored.
        if (data.size() - scan.at() < rowBytes * static_cast<size_t>(height)) {
            *error = path + ": the image data is cut short";
            return false;
        }
        // A raw row is the bitmap's row with the bits inverted (a set bit is
        // black there); the bits past the width are padding and stay white.
        const BYTE tail = width % 8 != 0 ? static_cast<BYTE>(0xFF >> (width % 8)) : BYTE{0};
        const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data()) + scan.at();
        for (long y = 0; y < height; ++y, p += rowBytes) {
            BYTE* row = result.Row(static_cast<int>(y));
            size_t i = 0;
            for (; i + 8 <= rowBytes; i += 8) {
                uint64_t word;
                std::memcpy(&word, p + i, sizeof word);
                word = ~word;
                std::memcpy(row + i, &word, sizeof word);
            }
            for (; i < rowBytes; ++i) row[i] = static_cast<BYTE>(~p[i]);
            // A width of 10 gives a tail of 0x3F, which turns the six padding bits white whatever
            // the file holds in them.
            row[rowBytes - 1] |= tail;
        }
    } else {
        // Line ends in the file carry no meaning here; dots are counted off width at a time.
        for (long y = 0; y < height; ++y) {
            BYTE* row = result.Row(static_cast<int>(y));
            for (long x = 0; x < width; ++x) {
                int bit = scan.Bit();
                if (bit < 0) {
                    *error = path +
                             ": the image data is cut short or holds something other than 0 and 1";
                    return false;
                }
                // The rows start out white, so only black dots are written.
                if (bit == 1) row[x / 8] = static_cast<BYTE>(row[x / 8] & ~(0x80 >> (x % 8)));
            }
        }
    }
    *image = std::move(result);
    return true;
}
