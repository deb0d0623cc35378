// Netpbm images, P1 to P6, every image of a file a page. PBM stays 1-bit;
// PGM and PPM become grey, scaled from their maximum value.
#include <cstring>

#include "host/documents/readers.h"

namespace documents {

namespace {

bool IsBlank(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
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

    void SkipSpace() {
        while (at_ < size()) {
            uint8_t c = data()[at_];
            if (c == '#') {
                while (at_ < size() && data()[at_] != '\n' && data()[at_] != '\r') ++at_;
            } else if (IsBlank(c)) {
                ++at_;
            } else {
                return;
            }
        }
    }

    // A decimal number of the header or of a plain image's samples.
    bool Number(uint32_t* value, uint32_t largest) {
        SkipSpace();
        if (at_ >= size() || data()[at_] < '0' || data()[at_] > '9') return false;
        uint64_t v = 0;
        while (at_ < size() && data()[at_] >= '0' && data()[at_] <= '9') {
            v = v * 10 + (data()[at_++] - '0');
            if (v > largest) return false;
        }
        *value = static_cast<uint32_t>(v);
        return true;
    }

    bool ReadImage(Page* page, std::string* problem) {
        if (size() - at_ < 2 || data()[at_] != 'P' || data()[at_ + 1] < '1' ||
            data()[at_ + 1] > '6') {
            *problem = count_ > 0 ? "the bytes after the last image are not a netpbm image"
                                  : "not a netpbm image";
            return false;
        }
        int type = data()[at_ + 1] - '0';
        at_ += 2;
        bool bitmap = type == 1 || type == 4;
        uint32_t width = 0, height = 0, maxval = 1;
        if (!Number(&width, kMaxPageSide + 1u) || !Number(&height, kMaxPageSide + 1u) ||
            (!bitmap && !Number(&maxval, 65535))) {
            *problem = at_ >= size() ? "the file ends inside the header (truncated)"
                                     : "the header is not well-formed";
            return false;
        }
        if (maxval == 0) {
            *problem = "the header's maximum value is 0";
            return false;
        }
        if (!PageSizeAllowed(width, height, problem)) return false;
        if (int64_t{width} * height > options_.maxPageDots) {
            *problem = "the image is too large to print";
            return false;
        }
        bool raw = type >= 4;
        if (raw) {
            // One blank ends the header of a raw image.
            if (at_ >= size() || !IsBlank(data()[at_])) {
                *problem = at_ >= size() ? "the file ends inside the header (truncated)"
                                         : "the header is not well-formed";
                return false;
            }
            ++at_;
        }
        int samples = type == 3 || type == 6 ? 3 : 1;
        int sampleBytes = maxval > 255 ? 2 : 1;
        size_t rowBytes = bitmap ? (size_t{width} + 7) / 8 : size_t{width} * samples * sampleBytes;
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
        *page = Page(static_cast<int>(width), static_cast<int>(height),
                     bitmap ? PixelFormat::kMono1 : PixelFormat::kGrey8,
                     bitmap ? (size_t{width} + 15) / 16 * 2 : 0);
        const size_t bitmapBytes = (size_t{width} + 7) / 8;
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
            if (type == 4) {
                // PBM's 1 is black, the page's set bit white.
                const uint8_t* in = data() + at_;
                size_t i = 0;
                for (; i + 8 <= bitmapBytes; i += 8) {
                    uint64_t word;
                    std::memcpy(&word, in + i, 8);
                    word = ~word;
                    std::memcpy(out + i, &word, 8);
                }
                for (; i < bitmapBytes; ++i) out[i] = static_cast<uint8_t>(~in[i]);
                at_ += bitmapBytes;
            } else if (type == 5 || type == 6) {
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

}  // namespace

std::unique_ptr<PageSource> OpenNetpbm(Bytes bytes, const std::string& name, const Options& options,
                                       std::string*) {
    return std::make_unique<NetpbmSource>(std::move(bytes), name, options);
}

}  // namespace documents
