// PNG through libpng: 1-bit grey images as they are, everything else as
// grey, alpha laid over white.
#include <csetjmp>
#include <cstring>
#include <png.h>

#include "host/documents/readers.h"

namespace documents {

namespace {

struct PngInput {
    const uint8_t* data;
    size_t size;
    size_t at;
    char message[200];
};

void ReadBytes(png_structp png, png_bytep out, size_t length) {
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    if (in->size - in->at < length) png_error(png, "the file ends inside the image (truncated)");
    std::memcpy(out, in->data + in->at, length);
    in->at += length;
}

void OnError(png_structp png, png_const_charp message) {
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    if (in->message[0] == 0) std::snprintf(in->message, sizeof in->message, "%s", message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// What the header says, read before the rows.
struct PngLayout {
    png_uint_32 width = 0, height = 0;
    int channels = 0;   // after the transformations: 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
    bool mono = false;  // 1-bit grey, rows kept packed
    double xDpi = 0, yDpi = 0;
};

// The libpng calls that can jump back on an error, kept apart from any
// object with a destructor. rows is called once the layout is known and
// returns the row pointers (null to stop).
using RowsFor = png_bytepp (*)(void* context, const PngLayout& layout);

bool ReadPng(png_structp png, png_infop info, PngLayout* layout, RowsFor rowsFor, void* context) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, kMaxPageSide, kMaxPageSide);
    // Of the chunks besides the image libpng is told to read only the
    // resolution; the rest (text, colour profiles and the like) it passes
    // over a piece at a time. It would make room for a chunk's whole stated
    // length before reading it, and a file of a few kilobytes can state
    // gigabytes.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    static const png_byte kResolution[] = "pHYs";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kResolution, 1);
    png_read_info(png, info);
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &layout->width, &layout->height, &depth, &colour, &interlace, nullptr,
                 nullptr);
    bool transparent = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    layout->mono = depth == 1 && colour == PNG_COLOR_TYPE_GRAY && !transparent;
    if (!layout->mono) {
        png_set_expand(png);  // palette to RGB, low depths to 8 bits, tRNS to alpha
        png_set_strip_16(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    layout->channels = png_get_channels(png, info);
    png_uint_32 xppu = 0, yppu = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xppu, &yppu, &unit) && unit == PNG_RESOLUTION_METER) {
        layout->xDpi = xppu * 0.0254;
        layout->yDpi = yppu * 0.0254;
    }
    png_bytepp rows = rowsFor(context, *layout);
    if (rows == nullptr) return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

class PngSource : public SinglePageSource {
public:
    PngSource(Bytes bytes, const std::string& name, const Options& options)
        : SinglePageSource(name), bytes_(std::move(bytes)), options_(options) {}

protected:
    bool Decode(Page* page, std::string* error) override {
        PngInput in{bytes_->data(), bytes_->size(), 0, {0}};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &in, OnError, OnWarning);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        if (info == nullptr) {
            png_destroy_read_struct(&png, nullptr, nullptr);
            *error = name() + ": out of memory for the PNG reader";
            return false;
        }
        png_set_read_fn(png, &in, ReadBytes);
        context_ = {this, page, {}, {}, {}};
        bool ok = ReadPng(png, info, &layout_, &PngSource::RowsFor, &context_);
        png_destroy_read_struct(&png, &info, nullptr);
        if (!ok) {
            if (!context_.problem.empty()) {
                *error = name() + ": " + context_.problem;
            } else {
                *error = name() + ": not a readable PNG image: " +
                         (in.message[0] ? in.message : "libpng refused it");
            }
            return false;
        }
        if (!layout_.mono) ToGrey(page);
        page->SetResolution(layout_.xDpi, layout_.yDpi);
        return true;
    }

private:
    struct Context {
        PngSource* self;
        Page* page;
        std::vector<uint8_t> decoded;  // the rows as libpng gives them
        std::vector<png_bytep> rows;
        std::string problem;
    };

    static png_bytepp RowsFor(void* context, const PngLayout& layout) {
        auto* c = static_cast<Context*>(context);
        try {
            if (!PageSizeAllowed(layout.width, layout.height, &c->problem)) return nullptr;
            if (int64_t{layout.width} * layout.height > c->self->options_.maxPageDots) {
                c->problem = "the image is too large to print";
                return nullptr;
            }
            size_t stride;
            uint8_t* base;
            if (layout.mono) {
                *c->page = Page(static_cast<int>(layout.width), static_cast<int>(layout.height),
                                PixelFormat::kMono1);
                stride = c->page->stride();
                base = c->page->Row(0);
            } else {
                *c->page = Page(static_cast<int>(layout.width), static_cast<int>(layout.height),
                                PixelFormat::kGrey8);
                if (layout.channels == 1) {
                    stride = c->page->stride();
                    base = c->page->Row(0);
                } else {
                    stride = size_t{layout.width} * layout.channels;
                    c->decoded.resize(stride * layout.height);
                    base = c->decoded.data();
                }
            }
            c->rows.resize(layout.height);
            for (png_uint_32 y = 0; y < layout.height; ++y) c->rows[y] = base + y * stride;
            return c->rows.data();
        } catch (const std::bad_alloc&) {
            c->problem = "out of memory for the image";
            return nullptr;
        }
    }

    void ToGrey(Page* page) {
        int channels = layout_.channels;
        if (channels == 1) return;
        size_t stride = size_t{layout_.width} * channels;
        for (int y = 0; y < page->height(); ++y) {
            const uint8_t* in = context_.decoded.data() + static_cast<size_t>(y) * stride;
            uint8_t* out = page->Row(y);
            for (int x = 0; x < page->width(); ++x, in += channels) {
                switch (channels) {
                    case 2: out[x] = OverWhite(in[0], in[1]); break;
                    case 3: out[x] = Luminance(in[0], in[1], in[2]); break;
                    default: out[x] = OverWhite(Luminance(in[0], in[1], in[2]), in[3]); break;
                }
            }
        }
        context_.decoded = {};
    }

    Bytes bytes_;
    Options options_;
    PngLayout layout_;
    Context context_;
};

}  // namespace

std::unique_ptr<PageSource> OpenPng(Bytes bytes, const std::string& name, const Options& options,
                                    std::string*) {
    return std::make_unique<PngSource>(std::move(bytes), name, options);
}

}  // namespace documents
