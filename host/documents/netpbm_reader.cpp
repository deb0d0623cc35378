// Netpbm images, P1 to P6, every image of a file a page. PBM stays 1-bit;
// PGM and PPM become grey, scaled from their maximum value.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "host/documents/readers.h"

namespace documents {

namespace {

bool IsBlank(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Passes over blanks and comments (a '#' to the end of its line) from *at.
void SkipSpace(const uint8_t* data, size_t size, size_t* at) {
    while (*at < size) {
        uint8_t c = data[*at];
        if (c == '#') {
            while (*at < size && data[*at] != '\n' && data[*at] != '\r') ++*at;
        } else if (IsBlank(c)) {
            ++*at;
        } else {
            return;
        }
    }
}

// A decimal number of the header or of a plain image's samples.
bool Number(const uint8_t* data, size_t size, size_t* at, uint32_t* value, uint32_t largest) {
    SkipSpace(data, size, at);
    if (*at >= size || data[*at] < '0' || data[*at] > '9') return false;
    uint64_t v = 0;
    while (*at < size && data[*at] >= '0' && data[*at] <= '9') {
        v = v * 10 + (data[(*at)++] - '0');
        if (v > largest) return false;
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

// What an image's header says.
struct Header {
    int type = 0;  // 1 to 6, from "P1" to "P6"
    uint32_t width = 0, height = 0, maxval = 1;

    bool bitmap() const { return type == 1 || type == 4; }
    bool raw() const { return type >= 4; }
    int samples() const { return type == 3 || type == 6 ? 3 : 1; }
    int sampleBytes() const { return maxval > 255 ? 2 : 1; }
    // The bytes of a raw row.
    size_t rowBytes() const {
        return bitmap() ? (size_t{width} + 7) / 8 : size_t{width} * samples() * sampleBytes();
    }
};

// Four sums of the words a row's blocks hold, to tell ink: four, so that
// the words are ORed without a chain; named, because GCC keeps an array of
// them in memory.
struct BlockSums {
    uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
};

// The bits of the last byte of a row width dots wide that are dots.
unsigned LastByteDots(uint32_t width) {
    return width % 8 == 0 ? 0xFFu : (0xFF00u >> (width % 8)) & 0xFFu;
}

// The four words of 32 bytes at in, ORed into the sums.
struct Block {
    uint64_t w0, w1, w2, w3;
};
inline Block LoadBlock(const uint8_t* in, BlockSums& sums) {
    Block b;
    std::memcpy(&b.w0, in, 8);
    std::memcpy(&b.w1, in + 8, 8);
    std::memcpy(&b.w2, in + 16, 8);
    std::memcpy(&b.w3, in + 24, 8);
    sums.s0 |= b.w0;
    sums.s1 |= b.w1;
    sums.s2 |= b.w2;
    sums.s3 |= b.w3;
    return b;
}

// Turns 32 bytes from in to out, ORing them into the sums.
inline void TurnBlock(const uint8_t* in, uint8_t* out, BlockSums& sums) {
    Block b = LoadBlock(in, sums);
    b.w0 = ~b.w0;
    b.w1 = ~b.w1;
    b.w2 = ~b.w2;
    b.w3 = ~b.w3;
    std::memcpy(out, &b.w0, 8);
    std::memcpy(out + 8, &b.w1, 8);
    std::memcpy(out + 16, &b.w2, 8);
    std::memcpy(out + 24, &b.w3, 8);
}

// Whether bytes [0, n) of p are all 0, looked at a kilobyte at a time: a
// piece of a blank bitmap is all 0, and is read through at the cache's pace.
bool BytesZeroWords(const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i + 32 <= n) {
        BlockSums sums;
        for (const size_t end = std::min(n, i + 1024); i + 32 <= end; i += 32)
            LoadBlock(p + i, sums);
        if ((sums.s0 | sums.s1 | sums.s2 | sums.s3) != 0) return false;
    }
    for (; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) bool BytesZeroAvx2(const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i + 128 <= n) {
        __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a;
        for (const size_t end = std::min(n, i + 1024); i + 128 <= end; i += 128) {
            const __m256i* v = reinterpret_cast<const __m256i*>(p + i);
            a = _mm256_or_si256(a, _mm256_loadu_si256(v));
            b = _mm256_or_si256(b, _mm256_loadu_si256(v + 1));
            c = _mm256_or_si256(c, _mm256_loadu_si256(v + 2));
            d = _mm256_or_si256(d, _mm256_loadu_si256(v + 3));
        }
        a = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
        if (!_mm256_testz_si256(a, a)) return false;
    }
    return BytesZeroWords(p + i, n - i);
}
#endif

bool BytesZero(const uint8_t* p, size_t n) {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return BytesZeroAvx2(p, n);
#endif
    return BytesZeroWords(p, n);
}

// Whether a row of raw PBM bytes, bytes long holding width dots, has a black
// dot, its padding bits aside.
bool RowHasInk(const uint8_t* in, size_t bytes, uint32_t width) {
    return (in[bytes - 1] & LastByteDots(width)) != 0 || !BytesZero(in, bytes - 1);
}

// Turns rows of raw PBM bytes (a set bit black), each bytes long holding
// width dots and inStride apart from in, into the page's polarity, each
// outStride apart from out (another buffer) with its padding white (the
// bits past the width too, as a row not stored reads), and sets ink[y] to
// whether row y has a black dot.
void TurnRows(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, size_t bytes,
              uint32_t width, uint32_t rows, uint8_t* ink) {
    // Every byte of a row but the last is all dots; the last holds the rest.
    const size_t body = bytes - 1;
    const unsigned dots = LastByteDots(width);
    for (uint32_t y = 0; y < rows; ++y, in += inStride, out += outStride) {
        BlockSums sums;
        size_t i = 0;
        if (body >= 32) {
            for (; i + 32 <= body; i += 32) TurnBlock(in + i, out + i, sums);
            if (i < body) TurnBlock(in + body - 32, out + body - 32, sums);
            i = body;
        }
        for (; i < body; ++i) {
            sums.s0 |= in[i];
            out[i] = static_cast<uint8_t>(~in[i]);
        }
        const uint8_t last = in[body];
        out[body] = static_cast<uint8_t>(~last | ~dots);
        for (i = bytes; i < outStride; ++i) out[i] = 0xFF;
        ink[y] = (sums.s0 | sums.s1 | sums.s2 | sums.s3 | (last & dots)) != 0;
    }
}

// Reads the header of the image at *at, to its first sample; false with
// *problem. later: an image follows another in the file.
bool ReadHeader(const uint8_t* data, size_t size, size_t* at, const Options& options, bool later,
                Header* h, std::string* problem) {
    if (size - *at < 2 || data[*at] != 'P' || data[*at + 1] < '1' || data[*at + 1] > '6') {
        *problem =
            later ? "the bytes after the last image are not a netpbm image" : "not a netpbm image";
        return false;
    }
    h->type = data[*at + 1] - '0';
    *at += 2;
    if (!Number(data, size, at, &h->width, kMaxPageSide + 1u) ||
        !Number(data, size, at, &h->height, kMaxPageSide + 1u) ||
        (!h->bitmap() && !Number(data, size, at, &h->maxval, 65535))) {
        *problem = *at >= size ? "the file ends inside the header (truncated)"
                               : "the header is not well-formed";
        return false;
    }
    if (h->maxval == 0) {
        *problem = "the header's maximum value is 0";
        return false;
    }
    if (!PageSizeAllowed(h->width, h->height, problem)) return false;
    if (int64_t{h->width} * h->height > options.maxPageDots) {
        *problem = "the image is too large to print";
        return false;
    }
    if (h->raw()) {
        // One blank ends the header of a raw image.
        if (*at >= size || !IsBlank(data[*at])) {
            *problem = *at >= size ? "the file ends inside the header (truncated)"
                                   : "the header is not well-formed";
            return false;
        }
        ++*at;
    }
    return true;
}

class NetpbmSource : public PageSource {
public:
    NetpbmSource(Bytes bytes, std::string name, const Options& options)
        : bytes_(std::move(bytes)), name_(std::move(name)), options_(options) {}

    ReadResult Next(Page* page, std::string* error) override { return Read(page, error); }
    ReadResult Skip(std::string* error) override { return Read(nullptr, error); }

private:
    ReadResult Read(Page* page, std::string* error) {
        if (page) page->Clear();
        if (failed_) {
            *error = name_ + ": no pages are read after an error";
            return ReadResult::kError;
        }
        if (count_ > 0) {
            // After an image, blanks may end the file; anything else must be
            // the next image.
            while (at_ < size() && IsBlank(data()[at_])) ++at_;
            if (at_ == size()) return ReadResult::kEnd;
        }
        std::string problem;
        bool ok;
        try {
            ok = ReadImage(page, &problem);
        } catch (const std::bad_alloc&) {
            problem = "out of memory for the image";
            ok = false;
        }
        if (!ok) {
            if (page) page->Clear();
            failed_ = true;
            *error = name_ + ": " +
                     (count_ > 0 ? "image " + std::to_string(count_ + 1) + ": " : "") + problem;
            return ReadResult::kError;
        }
        ++count_;
        return ReadResult::kPage;
    }

    const uint8_t* data() const { return bytes_->data(); }
    size_t size() const { return bytes_->size(); }

    void SkipSpace() { documents::SkipSpace(data(), size(), &at_); }
    bool Number(uint32_t* value, uint32_t largest) {
        return documents::Number(data(), size(), &at_, value, largest);
    }

    bool ReadImage(Page* page, std::string* problem) {
        Header h;
        if (!ReadHeader(data(), size(), &at_, options_, count_ > 0, &h, problem)) return false;
        const bool raw = h.raw();
        const size_t rowBytes = h.rowBytes();
        const uint32_t width = h.width, height = h.height, maxval = h.maxval;
        const int type = h.type;
        if (raw && (size() - at_) / rowBytes < height) {
            *problem = "the file ends inside the image (truncated)";
            return false;
        }
        if (page == nullptr) {
            if (raw) {
                at_ += rowBytes * height;
                return true;
            }
            // A plain image is read to find where it ends.
            Page scratch;
            return ReadRows(&scratch, type, width, height, maxval, problem);
        }
        return ReadRows(page, type, width, height, maxval, problem);
    }

    bool ReadRows(Page* page, int type, uint32_t width, uint32_t height, uint32_t maxval,
                  std::string* problem) {
        bool bitmap = type == 1 || type == 4;
        // A bitmap's rows are a whole number of 16-bit words, as GDI's are,
        // so that the page can be drawn as it is.
        *page = Page::ForRows(static_cast<int>(width), static_cast<int>(height),
                              bitmap ? PixelFormat::kMono1 : PixelFormat::kGrey8,
                              bitmap ? (size_t{width} + 15) / 16 * 2 : 0);
        const size_t bitmapBytes = (size_t{width} + 7) / 8;
        if (type == 4) {
            // PBM's 1 is black, the page's set bit white; the rows that hold
            // ink are noted as they are turned.
            auto ink = std::make_shared<std::vector<uint8_t>>(height);
            TurnRows(data() + at_, bitmapBytes, page->Row(0), page->stride(), bitmapBytes, width,
                     height, ink->data());
            at_ += bitmapBytes * height;
            page->SetInkRows(std::move(ink));
            return true;
        }
        // The rows are written below; a plain bitmap's padding is white.
        if (bitmap && page->stride() > bitmapBytes) {
            for (uint32_t y = 0; y < height; ++y)
                std::memset(page->Row(static_cast<int>(y)) + bitmapBytes, 0xFF,
                            page->stride() - bitmapBytes);
        }
        int samples = type == 3 || type == 6 ? 3 : 1;
        // Scales a sample to 0..255, rounding.
        std::vector<uint8_t> scale;
        if (!bitmap && maxval <= 255 && maxval != 255) {
            scale.resize(maxval + 1);
            for (uint32_t v = 0; v <= maxval; ++v) {
                scale[v] = static_cast<uint8_t>((v * 255 + maxval / 2) / maxval);
            }
        }
        auto to8 = [&](uint32_t v) -> unsigned {
            if (maxval == 255) return v;
            if (maxval < 255) return scale[v];
            return static_cast<unsigned>((uint64_t{v} * 255 + maxval / 2) / maxval);
        };
        std::vector<uint32_t> plainRow;
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* out = page->Row(static_cast<int>(y));
            if (type == 5 || type == 6) {
                const uint8_t* in = data() + at_;
                int sampleBytes = maxval > 255 ? 2 : 1;
                if (type == 5 && sampleBytes == 1) {
                    if (maxval == 255) {
                        std::memcpy(out, in, width);
                    } else {
                        for (uint32_t x = 0; x < width; ++x) {
                            out[x] = static_cast<uint8_t>(to8(std::min<uint32_t>(in[x], maxval)));
                        }
                    }
                } else {
                    for (uint32_t x = 0; x < width; ++x) {
                        unsigned v[3];
                        for (int s = 0; s < samples; ++s, in += sampleBytes) {
                            uint32_t raw = sampleBytes == 2 ? (in[0] << 8) | in[1] : in[0];
                            v[s] = to8(std::min(raw, maxval));
                        }
                        out[x] =
                            samples == 3 ? Luminance(v[0], v[1], v[2]) : static_cast<uint8_t>(v[0]);
                    }
                }
                at_ += size_t{width} * samples * sampleBytes;
            } else if (type == 1) {
                std::memset(out, 0, bitmapBytes);
                for (uint32_t x = 0; x < width; ++x) {
                    SkipSpace();
                    if (at_ >= size()) return Truncated(problem);
                    uint8_t c = data()[at_++];
                    if (c == '0') {
                        out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
                    } else if (c != '1') {
                        *problem = "a sample of the image is not 0 or 1";
                        return false;
                    }
                }
            } else {
                plainRow.resize(size_t{width} * samples);
                for (uint32_t& v : plainRow) {
                    if (!Number(&v, maxval)) {
                        SkipSpace();
                        if (at_ >= size()) return Truncated(problem);
                        *problem = "a sample of the image is not a number up to the maximum value";
                        return false;
                    }
                }
                for (uint32_t x = 0; x < width; ++x) {
                    const uint32_t* v = plainRow.data() + size_t{x} * samples;
                    out[x] = samples == 3 ? Luminance(to8(v[0]), to8(v[1]), to8(v[2]))
                                          : static_cast<uint8_t>(to8(v[0]));
                }
            }
        }
        return true;
    }

    static bool Truncated(std::string* problem) {
        *problem = "the file ends inside the image (truncated)";
        return false;
    }

    Bytes bytes_;
    std::string name_;
    Options options_;
    size_t at_ = 0;
    int count_ = 0;
    bool failed_ = false;
};

// Reads count bytes of fd from offset into place. False when the file
// ends first or cannot be read.
bool ReadAt(int fd, off_t offset, uint8_t* place, size_t count) {
    for (size_t done = 0; done < count;) {
        const ssize_t n = pread(fd, place + done, count - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Whether the bytes of fd from offset to its end are at most a few blanks.
bool OnlyBlanksFrom(int fd, off_t offset) {
    uint8_t rest[4096];
    size_t have = 0;
    for (;;) {
        const ssize_t n =
            pread(fd, rest + have, sizeof rest - have, offset + static_cast<off_t>(have));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        have += static_cast<size_t>(n);
        if (have == sizeof rest) return false;
    }
    for (size_t i = 0; i < have; ++i)
        if (!IsBlank(rest[i])) return false;
    return true;
}

bool ReadPbmDescriptor(int fd, const Options& options, Page* out) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<uint64_t>(st.st_size) > kMaxInputBytes)
        return false;
    // The header, with room for comments.
    uint8_t head[4096];
    ssize_t got;
    do got = pread(fd, head, sizeof head, 0);
    while (got < 0 && errno == EINTR);
    if (got < 3 || head[0] != 'P' || head[1] != '4') return false;
    size_t at = 0;
    Header h;
    std::string problem;
    if (!ReadHeader(head, static_cast<size_t>(got), &at, options, false, &h, &problem))
        return false;
    const size_t rowBytes = h.rowBytes();
    const uint64_t end = at + uint64_t{rowBytes} * h.height;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // After the image, at most a few blanks: a second image, or anything
    // else, is for the whole-file reader.
    if (size < end || size - end >= 4096 || !OnlyBlanksFrom(fd, static_cast<off_t>(end)))
        return false;
    // The file is read a piece of whole rows at a time into one buffer small
    // enough to stay in the cache, where each row is looked at for ink (a
    // quarter megabyte: smaller pieces cost more in reads than they save in
    // the cache, about a third more time for a Letter page at 64 KB); only
    // a row with ink is turned into its place in the page. The white rows'
    // places are never written, and a blank page has no storage at all.
    const size_t stride = (size_t{h.width} + 15) / 16 * 2;
    Page page;
    auto ink = std::make_shared<std::vector<uint8_t>>(h.height);
    constexpr size_t kPiece = size_t{256} << 10;
    const uint32_t rowsAPiece = static_cast<uint32_t>(std::max<size_t>(1, kPiece / rowBytes));
    const std::unique_ptr<uint8_t[]> piece(new uint8_t[size_t{rowsAPiece} * rowBytes]);
    for (uint32_t top = 0; top < h.height; top += rowsAPiece) {
        const uint32_t rows = std::min(rowsAPiece, h.height - top);
        if (!ReadAt(fd, static_cast<off_t>(at + size_t{top} * rowBytes), piece.get(),
                    rows * rowBytes))
            return false;
        // A blank piece is told at once; in one with a bit set, each row is
        // looked at (a set bit may be a row's padding).
        if (BytesZero(piece.get(), size_t{rows} * rowBytes)) continue;
        for (uint32_t r = 0; r < rows; ++r) {
            const uint8_t* in = piece.get() + size_t{r} * rowBytes;
            if (!RowHasInk(in, rowBytes, h.width)) continue;
            if (page.empty())
                page = Page::ForRows(static_cast<int>(h.width), static_cast<int>(h.height),
                                     PixelFormat::kMono1, stride);
            TurnRows(in, rowBytes, page.Row(static_cast<int>(top + r)), stride, rowBytes, h.width,
                     1, ink->data() + top + r);
        }
    }
    if (page.empty())
        page = Page::White(static_cast<int>(h.width), static_cast<int>(h.height),
                           PixelFormat::kMono1, stride);
    else
        page.SetInkRowsOnly(std::move(ink));
    *out = std::move(page);
    return true;
}

}  // namespace

bool ReadPbmFile(const std::string& path, const Options& options, Page* page) {
    page->Clear();
    // Only a regular file is opened here: opening a FIFO would meet its
    // writer, which the stream's own reading must do.
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    int fd;
    do fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    bool taken;
    try {
        taken = ReadPbmDescriptor(fd, options, page);
    } catch (const std::bad_alloc&) {
        taken = false;
    }
    close(fd);
    if (!taken) page->Clear();
    return taken;
}

std::unique_ptr<PageSource> OpenNetpbm(Bytes bytes, const std::string& name, const Options& options,
                                       std::string*) {
    return std::make_unique<NetpbmSource>(std::move(bytes), name, options);
}

}  // namespace documents
