// TIFF through libtiff, every directory a page: 1-bit black-and-white images
// (fax compressions among them) as they are, everything else through
// libtiff's RGBA reader as grey, alpha laid over white.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <tiffio.h>

#include "host/documents/readers.h"

namespace documents {

namespace {

// The most libtiff allocates in one piece for a file of ours.
constexpr tmsize_t kLargestAllocation = tmsize_t{1} << 30;

// The handle libtiff passes back to the callbacks below: a view of the document's bytes, which it
// does not own, the read position, and the first error message since message was last emptied.
struct TiffInput {
    const uint8_t* data;
    uint64_t size;
    uint64_t at;
    char message[300];
};

// Copies what is left when fewer than length bytes remain: with size 100 and at 90, a request for
// 20 gives 10, and the next gives 0. The test for at >= size comes first because SeekProc can
// leave the position past the end, where size - at would wrap round.
tmsize_t ReadProc(thandle_t h, void* out, tmsize_t length) {
    auto* in = static_cast<TiffInput*>(h);
    if (length <= 0 || in->at >= in->size) return 0;
    uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(length), in->size - in->at);
    std::memcpy(out, in->data + in->at, n);
    in->at += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }

// A negative offset arrives as a huge unsigned number, and the addition wraps to the right place:
// SEEK_CUR with -4 from 100 gives 96. The result is not checked against size; ReadProc returns 0
// past the end.
toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
    auto* in = static_cast<TiffInput*>(h);
    uint64_t base = whence == SEEK_CUR ? in->at : whence == SEEK_END ? in->size : 0;
    in->at = base + offset;
    return in->at;
}

int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t h) { return static_cast<TiffInput*>(h)->size; }

// Offers the whole buffer as the mapped file, so libtiff can read from memory in place of calling
// ReadProc. The const_cast only fits the signature: the file is opened with "r", and the bytes are
// not to be written.
int MapProc(thandle_t h, void** base, toff_t* size) {
    auto* in = static_cast<TiffInput*>(h);
    *base = const_cast<uint8_t*>(in->data);
    *size = in->size;
    return 1;
}

// Nothing to release: the mapping is TiffSource's own buffer.
void UnmapProc(thandle_t, void*, toff_t) {}

// Keeps the first message only, since later ones tend to follow from it; text beyond 299
// characters is cut. The nonzero return tells libtiff the error is dealt with, so its global
// handler does not print it as well.
int OnError(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* in = static_cast<TiffInput*>(user);
    if (in->message[0] == 0) std::vsnprintf(in->message, sizeof in->message, format, args);
    return 1;
}

// Returning 1 without storing anything drops the warning, so it neither reaches libtiff's global
// handler nor turns up in an error message.
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Open must succeed before Next or Skip is called, as both use tiff_ unchecked. Next moves to a
// directory and decodes it, while Skip only moves, so damaged image data in a skipped page goes
// unnoticed.
class TiffSource : public PageSource {
public:
    TiffSource(Bytes bytes, std::string name, const Options& options)
        : bytes_(std::move(bytes)), name_(std::move(name)), options_(options) {
        input_ = {bytes_->data(), bytes_->size(), 0, {0}};
    }
    ~TiffSource() override {
        // Closing here, in the destructor's body, comes before the members are destroyed, so
        // libtiff's callbacks can still use input_ and bytes_.
        if (tiff_) TIFFClose(tiff_);
    }

    bool Open(std::string* error) {
        TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
        if (opts == nullptr) {
            *error = name_ + ": out of memory for the TIFF reader";
            return false;
        }
        // Keeps a damaged file's huge sizes from becoming huge allocations: a single request above
        // 1 GiB fails inside libtiff.
        TIFFOpenOptionsSetMaxSingleMemAlloc(opts, kLargestAllocation);
        TIFFOpenOptionsSetErrorHandlerExtR(opts, OnError, &input_);
        TIFFOpenOptionsSetWarningHandlerExtR(opts, OnWarning, &input_);
        tiff_ = TIFFClientOpenExt(name_.c_str(), "r", &input_, ReadProc, WriteProc, SeekProc,
                                  CloseProc, SizeProc, MapProc, UnmapProc, opts);
        // The options are needed only during the open call, so they are freed whether or not it
        // succeeded.
        TIFFOpenOptionsFree(opts);
        if (tiff_ == nullptr) {
            *error = Problem("not a readable TIFF image");
            return false;
        }
        return true;
    }

    ReadResult Next(Page* page, std::string* error) override {
        page->Clear();
        ReadResult r = Advance(error);
        if (r != ReadResult::kPage) return r;
        r = ReadGuarded(page, name_, index_ + 1, error, [&] { return Decode(page, error); });
        // A page that failed to decode ends the document: from here on Advance refuses every call.
        failed_ = r == ReadResult::kError;
        return r;
    }

    ReadResult Skip(std::string* error) override { return Advance(error); }

private:
    // Moves to the next directory: the first one is open already.
    ReadResult Advance(std::string* error) {
        if (failed_) {
            *error = name_ + ": no pages are read after an error";
            return ReadResult::kError;
        }
        // Opening the file has already read the first directory, so the first call only takes
        // index_ from -1 to 0. Later calls read the next directory, after emptying the message so
        // that an old error is not blamed on this page.
        if (index_ >= 0) {
            if (TIFFLastDirectory(tiff_)) return ReadResult::kEnd;
            input_.message[0] = 0;
            if (!TIFFReadDirectory(tiff_)) {
                // index_ still counts the page before: at index_ 0, page 1 was the last one
                // reached and the message names page 2.
                failed_ = true;
                *error = Problem("page " + std::to_string(index_ + 2) + " cannot be read");
                return ReadResult::kError;
            }
        }
        ++index_;
        return ReadResult::kPage;
    }

    std::string Problem(const std::string& what) const {
        std::string message = name_ + ": " + what;
        if (input_.message[0]) message += std::string(": ") + input_.message;
        return message;
    }

    bool Decode(Page* page, std::string* error) {
        input_.message[0] = 0;
        uint32_t width = 0, height = 0;
        uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
        TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_PLANARCONFIG, &planar);
        // PHOTOMETRIC has no default in libtiff, and the initial 0 equals PHOTOMETRIC_MINISWHITE,
        // so a missing tag has to be told apart from a real 0.
        bool hasPhotometric = TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
        std::string pageName = "page " + std::to_string(index_ + 1);
        std::string problem;
        if (!PageSizeAllowed(width, height, &problem)) {
            *error = name_ + ": " + pageName + ": " + problem;
            return false;
        }
        // The product is taken in 64 bits: 70000 x 70000 is 4,900,000,000, which would wrap in 32.
        // The test comes before any page memory is allocated.
        if (int64_t{width} * height > options_.maxPageDots) {
            *error = name_ + ": " + pageName + ": the image is too large to print";
            return false;
        }
        // DecodeMono reads by scanlines, which libtiff does not allow for tiled images, so tiled
        // black-and-white pages take the grey path.
        bool mono =
            bits == 1 && samples == 1 && hasPhotometric &&
            (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) &&
            !TIFFIsTiled(tiff_);
        bool ok = mono ? DecodeMono(page, width, height, photometric == PHOTOMETRIC_MINISWHITE)
                       : DecodeGrey(page, width, height);
        if (!ok) {
            *error = Problem(pageName + " cannot be read");
            return false;
        }
        float xres = 0, yres = 0;
        uint16_t unit = RESUNIT_INCH;
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_RESOLUTIONUNIT, &unit);
        if (TIFFGetField(tiff_, TIFFTAG_XRESOLUTION, &xres) &&
            TIFFGetField(tiff_, TIFFTAG_YRESOLUTION, &yres) && xres > 0 && yres > 0 &&
            unit != RESUNIT_NONE) {
            // Dots per centimetre become dots per inch: 118 gives 299.72. With RESUNIT_NONE the
            // two values are only a ratio, so no resolution is set.
            double scale = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
            page->SetResolution(xres * scale, yres * scale);
        }
        return true;
    }

    bool DecodeMono(Page* page, uint32_t width, uint32_t height, bool inkIsOne) {
        *page = Page(static_cast<int>(width), static_cast<int>(height), PixelFormat::kMono1);
        // TIFFReadScanline writes a full scanline straight into the page's row, so the two sizes
        // must agree or it would run past the row.
        if (static_cast<size_t>(TIFFScanlineSize(tiff_)) != page->stride()) return false;
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = page->Row(static_cast<int>(y));
            if (TIFFReadScanline(tiff_, row, y, 0) < 0) return false;
            // The page keeps white as 1, so rows with ink as 1 are inverted: 0xF0 becomes 0x0F.
            // Unused bits at the end of a row flip too.
            if (inkIsOne) {
                for (size_t i = 0; i < page->stride(); ++i) row[i] = static_cast<uint8_t>(~row[i]);
            }
        }
        return true;
    }

    bool DecodeGrey(Page* page, uint32_t width, uint32_t height) {
        char message[1024];
        TIFFRGBAImage image;
        if (!TIFFRGBAImageOK(tiff_, message) || !TIFFRGBAImageBegin(&image, tiff_, 1, message)) {
            // An error caught by OnError is kept; otherwise the reason from the RGBA reader takes
            // its place, cut to 299 characters so that the copy is terminated.
            if (input_.message[0] == 0) {
                message[sizeof input_.message - 1] = 0;
                std::memcpy(input_.message, message, sizeof input_.message);
            }
            return false;
        }
        // libtiff's default puts the bottom row first; this makes row 0 of the buffer the top row
        // of each chunk.
        image.req_orientation = ORIENTATION_TOPLEFT;
        // Rows are taken a strip (or a row of tiles) at a time, so that no
        // strip is decoded twice; at least 64 rows a time.
        uint32_t chunk = 0;
        if (TIFFIsTiled(tiff_)) {
            TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &chunk);
        } else {
            TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &chunk);
        }
        // Strips of 16 rows are read 64 rows at a time. Without a ROWSPERSTRIP tag the default is
        // a huge number, which the image height limits.
        chunk = std::min(std::max<uint32_t>(chunk, 64), height);
        bool ok = true;
        try {
            *page = Page(static_cast<int>(width), static_cast<int>(height), PixelFormat::kGrey8);
            std::vector<uint32_t> rgba(size_t{width} * chunk);
            for (uint32_t y = 0; y < height && ok; y += chunk) {
                // The last chunk may be shorter: 150 rows in chunks of 64 are read as 64, 64 and
                // 22.
                uint32_t rows = std::min(chunk, height - y);
                image.row_offset = static_cast<int>(y);
                image.col_offset = 0;
                if (!TIFFRGBAImageGet(&image, rgba.data(), width, rows)) {
                    ok = false;
                    break;
                }
                for (uint32_t r = 0; r < rows; ++r) {
                    const uint32_t* in = rgba.data() + size_t{r} * width;
                    uint8_t* out = page->Row(static_cast<int>(y + r));
                    for (uint32_t x = 0; x < width; ++x) {
                        uint32_t p = in[x];
                        // Colours come with their alpha multiplied in: over
                        // white, the paper shows through by 255 - alpha.
                        unsigned grey = Luminance(TIFFGetR(p), TIFFGetG(p), TIFFGetB(p));
                        // Black at alpha 128 gives 0 + 255 - 128 = 127, and white at the same
                        // alpha, stored as 128, gives 255. The limit catches colours larger than
                        // their alpha, which would pass 255 and wrap.
                        out[x] = static_cast<uint8_t>(std::min(255u, grey + 255 - TIFFGetA(p)));
                    }
                }
            }
        } catch (...) {
            // The page or the buffer may run out of memory; libtiff's image state is freed before
            // the exception goes on to ReadGuarded, which turns it into a message.
            TIFFRGBAImageEnd(&image);
            throw;
        }
        TIFFRGBAImageEnd(&image);
        return ok;
    }

    Bytes bytes_;
    std::string name_;
    Options options_;
    TiffInput input_;
    TIFF* tiff_ = nullptr;
    int index_ = -1;  // the directory being read
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<PageSource> OpenTiff(Bytes bytes, const std::string& name, const Options& options,
                                     std::string* error) {
    // The source is made on the heap before it is opened because libtiff keeps the address of
    // input_; returning the pointer leaves the object where it is.
    auto source = std::make_unique<TiffSource>(std::move(bytes), name, options);
    if (!source->Open(error)) return nullptr;
    return source;
}

}  // namespace documents
