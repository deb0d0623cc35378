// JPEG through libjpeg-turbo: grey and YCbCr images as their luminance,
// CMYK as the grey of its colour. A file that ends early or whose data is
// corrupt is refused rather than printed with the decoder's grey filling.
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "host/documents/readers.h"

namespace documents {

namespace {

// Progressive files of more scans than this are refused: real ones have a
// dozen, and each scan costs a pass over the whole image.
constexpr int kMostScans = 500;

struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

// Warnings that mean the picture is not what the file was: those are errors
// here. Others (unknown markers, stray bytes between segments) are passed over.
void OnMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE ||
        code == JWRN_MUST_RESYNC || code == JWRN_NOT_SEQUENTIAL || code == JWRN_BOGUS_PROGRESSION) {
        OnError(cinfo);
    }
}

void OnProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMostScans) {
        auto* e = reinterpret_cast<JpegError*>(cinfo->err);
        std::snprintf(e->message, sizeof e->message, "more than %d scans", kMostScans);
        std::longjmp(e->jump, 1);
    }
}

struct JpegJob {
    jpeg_decompress_struct cinfo;
    JpegError error;
    jpeg_progress_mgr progress;
    const Options* options;
    Page* page;
    std::vector<uint8_t>* line;  // one decoded row of a CMYK image
    char problem[120];
};

// Whether the image may be made, else false with the reason in problem.
bool SizeAllowed(int64_t width, int64_t height, const Options& options, char* problem,
                 size_t size) {
    std::string why;
    if (PageSizeAllowed(width, height, &why) && width * height <= options.maxPageDots) return true;
    std::snprintf(problem, size, "%s",
                  why.empty() ? "the image is too large to print" : why.c_str());
    return false;
}

// The libjpeg calls, which may jump back here on an error; job holds every
// object they touch.
bool Decompress(JpegJob* job) {
    j_decompress_ptr cinfo = &job->cinfo;
    if (setjmp(job->error.jump)) return false;
    jpeg_read_header(cinfo, TRUE);
    bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_GRAYSCALE;
    jpeg_calc_output_dimensions(cinfo);
    if (!SizeAllowed(cinfo->output_width, cinfo->output_height, *job->options, job->problem,
                     sizeof job->problem)) {
        return false;
    }
    *job->page = Page(static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height),
                      PixelFormat::kGrey8);
    if (cmyk) job->line->resize(size_t{cinfo->output_width} * 4);
    jpeg_start_decompress(cinfo);
    while (cinfo->output_scanline < cinfo->output_height) {
        int y = static_cast<int>(cinfo->output_scanline);
        JSAMPROW row = cmyk ? job->line->data() : job->page->Row(y);
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
            std::snprintf(job->problem, sizeof job->problem,
                          "the file ends inside the image (truncated)");
            return false;
        }
        if (cmyk) {
            // Adobe's CMYK JPEGs store the inks inverted: each value is how
            // much of the colour's light stays, so the product is the colour.
            bool inverted = cinfo->saw_Adobe_marker;
            const uint8_t* in = job->line->data();
            uint8_t* out = job->page->Row(y);
            for (unsigned x = 0; x < cinfo->output_width; ++x, in += 4) {
                unsigned c = in[0], m = in[1], ye = in[2], k = in[3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    ye = 255 - ye;
                    k = 255 - k;
                }
                out[x] = Luminance(c * k / 255, m * k / 255, ye * k / 255);
            }
        }
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

class JpegSource : public SinglePageSource {
public:
    JpegSource(Bytes bytes, const std::string& name, const Options& options)
        : SinglePageSource(name), bytes_(std::move(bytes)), options_(options) {}

protected:
    bool Decode(Page* page, std::string* error) override {
        auto job = std::make_unique<JpegJob>();
        std::vector<uint8_t> line;
        job->cinfo.err = jpeg_std_error(&job->error.manager);
        job->error.manager.error_exit = OnError;
        job->error.manager.emit_message = OnMessage;
        job->error.message[0] = 0;
        job->problem[0] = 0;
        job->options = &options_;
        job->page = page;
        job->line = &line;
        if (setjmp(job->error.jump)) {
            jpeg_destroy_decompress(&job->cinfo);
            *error = name() + ": out of memory for the JPEG reader";
            return false;
        }
        jpeg_create_decompress(&job->cinfo);
        job->progress.progress_monitor = OnProgress;
        job->cinfo.progress = &job->progress;
        jpeg_mem_src(&job->cinfo, bytes_->data(), static_cast<unsigned long>(bytes_->size()));
        bool ok;
        try {
            ok = Decompress(job.get());
        } catch (const std::bad_alloc&) {
            std::snprintf(job->problem, sizeof job->problem, "out of memory for the image");
            ok = false;
        }
        if (ok) {
            const jpeg_decompress_struct& c = job->cinfo;
            if (c.density_unit == 1 && c.X_density > 0 && c.Y_density > 0) {
                page->SetResolution(c.X_density, c.Y_density);
            } else if (c.density_unit == 2 && c.X_density > 0 && c.Y_density > 0) {
                page->SetResolution(c.X_density * 2.54, c.Y_density * 2.54);
            }
        }
        jpeg_destroy_decompress(&job->cinfo);
        if (!ok) {
            if (job->problem[0]) {
                *error = name() + ": " + job->problem;
            } else {
                *error = name() + ": not a readable JPEG image: " + job->error.message;
            }
        }
        return ok;
    }

private:
    Bytes bytes_;
    Options options_;
};

}  // namespace

std::unique_ptr<PageSource> OpenJpeg(Bytes bytes, const std::string& name, const Options& options,
                                     std::string*) {
    return std::make_unique<JpegSource>(std::move(bytes), name, options);
}

}  // namespace documents
