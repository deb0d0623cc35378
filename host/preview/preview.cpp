#include "host/preview/preview.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <png.h>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "emulator/printer_stream.h"
#include "host/preview/faces.h"

namespace {

// The head's top dot stands this far below the sheet's top edge when a page
// begins, in 1/360 inch, unless the paper is loaded for small margins.
constexpr int kHeadStart360 = 72;

constexpr uint32_t kPaper = kPreviewPaper;
constexpr uint32_t kTint = kPreviewTint;

// A second impression of an emphasized character lies 1/180 inch right of
// the first; of a double-struck one, 1/360 inch lower.
constexpr double kEmphasisShift = 2;
constexpr double kDoubleStrikeShift = 1;

bool EndsWithPdf(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".pdf";
}

std::string Hex(const uint8_t* bytes, size_t size, size_t offset, size_t count) {
    std::string s;
    for (size_t i = offset; i < size && i < offset + count; ++i) {
        char h[4];
        std::snprintf(h, sizeof h, "%s%02X", s.empty() ? "" : " ", bytes[i]);
        s += h;
    }
    return s;
}

// Where the refused bytes lie, with the bytes themselves.
std::string Refusal(const PrinterStreamResult& r, const uint8_t* bytes, size_t size) {
    std::string at = "offset " + std::to_string(r.errorOffset);
    if (r.errorOffset < size)
        at += ", bytes " + Hex(bytes, size, r.errorOffset, 8);
    else
        at += ", the end of the stream";
    return "the printer does not take the stream at " + at + ": " + r.error;
}

// Writes a file whole: into a new file beside it, moved over the name only
// when complete. A name that is a link, a directory or a device is not
// replaced.
bool WriteWhole(const std::string& path, const std::function<bool(FILE*, std::string*)>& write,
                std::string* error) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        *error = path + " is not a regular file; it is left as it is";
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = dir + "." + base + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        *error = "cannot create a file beside " + path + ": " + std::strerror(errno);
        return false;
    }
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE* f = fdopen(fd, "wb");
    if (f == nullptr) {
        *error = "cannot write " + temp + ": " + std::strerror(errno);
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    std::string why;
    bool good = write(f, &why);
    if (good && (std::fflush(f) != 0 || fsync(fileno(f)) != 0)) {
        why = std::strerror(errno);
        good = false;
    }
    if (std::fclose(f) != 0 && good) {
        why = std::strerror(errno);
        good = false;
    }
    if (good && rename(temp.c_str(), path.c_str()) != 0) {
        why = std::strerror(errno);
        good = false;
    }
    if (!good) {
        unlink(temp.c_str());
        *error = "cannot write " + path + ": " + why;
    }
    return good;
}

cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
    return std::fwrite(data, 1, length, static_cast<FILE*>(closure)) == length
               ? CAIRO_STATUS_SUCCESS
               : CAIRO_STATUS_WRITE_ERROR;
}

void SetColour(cairo_t* cr, uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0);
}

// One printed character's outline: its glyph with the font matrix that puts
// it in its cell, in 1/360 inch.
struct Placed {
    cairo_font_face_t* face;
    cairo_matrix_t matrix;
    cairo_glyph_t glyph;
    bool emphasized, doubleStrike;
};

// The printer's resident faces: fixed pitches in the monospaced face, the
// proportional font in the sans-serif one. The em is the cell's height;
// the glyph is stretched across so that its advance is the character's
// advance on paper (enlarged, condensed and every pitch alike), and a glyph
// whose outline would leave the cell is narrowed or lowered into it.
bool PlaceCharacter(const PrintedChar& ch, OutlineFaces& faces, Placed* out) {
    const OutlineFaces::Face face = ch.pitch != 0 ? OutlineFaces::Mono : OutlineFaces::Sans;
    const FaceGlyph& g = faces.Glyph(face, ch.codePage, ch.code);
    const double advance = static_cast<double>(ch.advanceSub) / kSubdots;
    const double left = static_cast<double>(ch.xSub) / kSubdots;
    const double baseline = static_cast<double>(ch.row) + kCellBaseline360;
    const double dx = ch.emphasized ? kEmphasisShift : 0;
    const double dy = ch.doubleStrike ? kDoubleStrikeShift : 0;
    // The ink keeps half a dot from the cell's edges, where the outline's
    // smoothing would otherwise show beyond them.
    constexpr double kInset = 0.5;
    double sy = kCellHeight360;
    double sx = g.advance > 0 ? advance / g.advance : sy;
    const double width = g.right - g.left;
    const double room = advance - dx - 2 * kInset;
    if (width > 0 && sx * width > room) sx = room / width;
    if (g.top > 0) sy = std::min(sy, (kCellBaseline360 - kInset) / g.top);
    if (g.bottom < 0)
        sy = std::min(sy, (kCellHeight360 - kCellBaseline360 - dy - kInset) / -g.bottom);
    // Move the origin so that the ink lies between the cell's sides.
    double origin = left;
    if (width > 0) {
        origin = std::max(origin, left + kInset - sx * g.left);
        origin = std::min(origin, left + advance - dx - kInset - sx * g.right);
    }
    out->face = faces.face(face);
    cairo_matrix_init(&out->matrix, sx, 0, 0, sy, 0, 0);
    out->glyph = cairo_glyph_t{g.index, origin, baseline};
    out->emphasized = ch.emphasized;
    out->doubleStrike = ch.doubleStrike;
    return width > 0;
}

bool SameFont(const Placed& a, const Placed& b) {
    return a.face == b.face && a.emphasized == b.emphasized && a.doubleStrike == b.doubleStrike &&
           a.matrix.xx == b.matrix.xx && a.matrix.yy == b.matrix.yy;
}

// Draws the page's resident characters (the downloaded glyphs are among its
// dots) on cr, whose user space is in 1/360 inch; runs of one font go in
// one call.
void DrawCharacters(cairo_t* cr, const PrintedPage& page, OutlineFaces& faces) {
    std::vector<Placed> placed;
    placed.reserve(page.characters.size());
    for (const PrintedChar& ch : page.characters) {
        if (ch.glyph) continue;
        Placed p;
        if (PlaceCharacter(ch, faces, &p)) placed.push_back(p);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    std::vector<cairo_glyph_t> run;
    for (size_t i = 0; i < placed.size();) {
        size_t j = i;
        run.clear();
        while (j < placed.size() && SameFont(placed[i], placed[j]))
            run.push_back(placed[j++].glyph);
        const Placed& p = placed[i];
        cairo_set_font_face(cr, p.face);
        cairo_set_font_matrix(cr, &p.matrix);
        for (int strike = 0; strike < (p.doubleStrike ? 2 : 1); ++strike) {
            for (int impression = 0; impression < (p.emphasized ? 2 : 1); ++impression) {
                cairo_save(cr);
                cairo_translate(cr, impression * kEmphasisShift, strike * kDoubleStrikeShift);
                cairo_show_glyphs(cr, run.data(), static_cast<int>(run.size()));
                cairo_restore(cr);
            }
        }
        i = j;
    }
}

// For each dot along an axis at 360 per inch, the pixel at `dpi` it begins
// in and the share of it that falls there (the rest falls in the next one).
struct AxisMap {
    std::vector<int> pixel;
    std::vector<float> share;
};
AxisMap MapAxis(int dots, int dpi) {
    AxisMap m{std::vector<int>(static_cast<size_t>(dots)),
              std::vector<float>(static_cast<size_t>(dots))};
    for (int d = 0; d < dots; ++d) {
        // In units of 1/(360 * dpi) inch: the dot spans [d*dpi, (d+1)*dpi),
        // a pixel [p*360, (p+1)*360).
        const int64_t start = int64_t{d} * dpi, end = start + dpi;
        const int64_t p = start / 360, boundary = (p + 1) * 360;
        m.pixel[static_cast<size_t>(d)] = static_cast<int>(p);
        m.share[static_cast<size_t>(d)] =
            end <= boundary ? 1.0f : static_cast<float>(boundary - start) / static_cast<float>(dpi);
    }
    return m;
}

int Pixels(int64_t length360, int dpi) { return static_cast<int>((length360 * dpi + 359) / 360); }

// For each pixel along an axis at dpi, 1 when its centre lies in [low, high)
// (1/360 inch).
std::vector<uint8_t> Inside(int pixels, int dpi, int64_t low, int64_t high) {
    std::vector<uint8_t> in(static_cast<size_t>(pixels));
    for (int p = 0; p < pixels; ++p) {
        const int64_t centre2 = int64_t{2 * p + 1} * 360;  // twice the centre, times dpi
        in[static_cast<size_t>(p)] = centre2 >= 2 * low * dpi && centre2 < 2 * high * dpi;
    }
    return in;
}

// The PNG's palette: 128 shades from the paper to black, then 128 from the
// tint to black; a pixel's index is its base and how much ink darkens it.
constexpr int kShades = 128;

uint32_t Shade(uint32_t base, int level) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int v = static_cast<int>((base >> shift) & 0xFF);
        out |=
            static_cast<uint32_t>((v * (kShades - 1 - level) + (kShades - 1) / 2) / (kShades - 1))
            << shift;
    }
    return out;
}

// An image of palette indices, written with the fewest bits a pixel that
// hold the shades it uses.
struct PngRows {
    int width = 0, height = 0;
    const std::vector<uint8_t>* indices = nullptr;  // width x height, of the full palette
    // Filled in by PackPalette.
    std::vector<png_color> palette;
    uint8_t compact[2 * kShades] = {};  // full palette index -> index written
    int bits = 8;
    std::vector<png_byte> row;  // one packed row
};

void PackPalette(PngRows* rows) {
    bool used[2 * kShades] = {};
    for (uint8_t i : *rows->indices) used[i] = true;
    for (int i = 0; i < 2 * kShades; ++i) {
        if (!used[i]) continue;
        rows->compact[i] = static_cast<uint8_t>(rows->palette.size());
        const uint32_t c = Shade(i < kShades ? kPaper : kTint, i % kShades);
        rows->palette.push_back(png_color{static_cast<png_byte>(c >> 16),
                                          static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
    }
    const size_t n = rows->palette.size();
    rows->bits = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
    rows->row.assign((static_cast<size_t>(rows->width) * rows->bits + 7) / 8, 0);
}

// libpng reports its failures by a long jump: nothing here needs unwinding.
bool WritePngRows(FILE* f, PngRows& rows, std::string* why) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        *why = "libpng cannot start";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *why = std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    png_init_io(png, f);
    // The sheet is mostly paper: quick compression of runs, no filters.
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(rows.width),
                 static_cast<png_uint_32>(rows.height), rows.bits, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_PLTE(png, info, rows.palette.data(), static_cast<int>(rows.palette.size()));
    png_write_info(png, info);
    const uint8_t* data = rows.indices->data();
    const int perByte = 8 / rows.bits;
    for (int y = 0; y < rows.height; ++y) {
        const uint8_t* in = data + static_cast<size_t>(y) * static_cast<size_t>(rows.width);
        png_byte* out = rows.row.data();
        if (rows.bits == 8) {
            for (int x = 0; x < rows.width; ++x) out[x] = rows.compact[in[x]];
        } else {
            for (size_t i = 0; i < rows.row.size(); ++i) {
                unsigned byte = 0;
                for (int k = 0; k < perByte; ++k) {
                    const size_t x = i * static_cast<size_t>(perByte) + static_cast<size_t>(k);
                    const unsigned v =
                        x < static_cast<size_t>(rows.width) ? rows.compact[in[x]] : 0;
                    byte = (byte << rows.bits) | v;
                }
                out[i] = static_cast<png_byte>(byte);
            }
        }
        png_write_row(png, out);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// How dark each pixel of the sheet at dpi is, 0 (paper) to kShades - 1
// (black): as much of it as the dots cover, then the characters' ink over
// that.
std::vector<uint8_t> InkLevels(const PrintedPage& page, int dpi, OutlineFaces& faces, int w, int h,
                               std::string* error) {
    constexpr int kBlack = kShades - 1;
    std::vector<uint8_t> level(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    const DotBitmap& dots = page.dots;
    // Column 0 lies right of the sheet's left edge; the reader keeps no ink
    // right of its right edge.
    const int left = static_cast<int>(-page.sheet.left);
    const int columns = std::min(dots.width, static_cast<int>(page.sheet.right));
    if (dpi == 360) {
        for (int y = 0; y < std::min(h, dots.height); ++y) {
            const uint8_t* ink = dots.Row(y);
            if (ink == nullptr) continue;
            uint8_t* out = level.data() + static_cast<size_t>(y) * w + left;
            for (int x = 0; x < columns; ++x) out[x] = ink[x] ? kBlack : 0;
        }
    } else {
        const AxisMap across = MapAxis(left + columns, dpi), down = MapAxis(dots.height, dpi);
        std::vector<float> cover(level.size(), 0.0f);
        for (int y = 0; y < dots.height; ++y) {
            const uint8_t* ink = dots.Row(y);
            if (ink == nullptr) continue;
            const int py = down.pixel[static_cast<size_t>(y)];
            const float sy = down.share[static_cast<size_t>(y)];
            float* top = cover.data() + static_cast<size_t>(py) * w;
            float* next = py + 1 < h ? top + w : nullptr;
            for (int x = 0; x < columns; ++x) {
                if (!ink[x]) continue;
                const int px = across.pixel[static_cast<size_t>(x + left)];
                const float sx = across.share[static_cast<size_t>(x + left)];
                top[px] += sx * sy;
                if (sx < 1.0f && px + 1 < w) top[px + 1] += (1.0f - sx) * sy;
                if (next && sy < 1.0f) {
                    next[px] += sx * (1.0f - sy);
                    if (sx < 1.0f && px + 1 < w) next[px + 1] += (1.0f - sx) * (1.0f - sy);
                }
            }
        }
        const float area = static_cast<float>(360.0 / dpi) * static_cast<float>(360.0 / dpi);
        for (size_t i = 0; i < level.size(); ++i)
            level[i] = static_cast<uint8_t>(std::lround(std::min(1.0f, cover[i] / area) * kBlack));
    }
    bool resident = false;
    for (const PrintedChar& ch : page.characters) resident = resident || !ch.glyph;
    if (!resident) return level;

    // The characters' coverage, drawn with cairo; their ink darkens what the
    // dots left.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(mask);
    cairo_scale(cr, dpi / 360.0, dpi / 360.0);
    cairo_translate(cr, static_cast<double>(left), 0);
    DrawCharacters(cr, page, faces);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(mask);
    if (status != CAIRO_STATUS_SUCCESS) {
        *error = std::string("cannot draw the characters: ") + cairo_status_to_string(status);
        cairo_surface_destroy(mask);
        return {};
    }
    cairo_surface_flush(mask);
    const unsigned char* data = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    for (int y = 0; y < h; ++y) {
        const unsigned char* alpha = data + static_cast<size_t>(y) * stride;
        uint8_t* out = level.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            if (alpha[x] == 0) continue;
            const int keep = (kBlack - out[x]) * (255 - alpha[x]);  // of kBlack * 255
            out[x] = static_cast<uint8_t>(kBlack - (keep + 127) / 255);
        }
    }
    cairo_surface_destroy(mask);
    return level;
}

// The sheet at dpi as palette indices: the paper's or the tint's shades by
// where each pixel's centre lies.
std::vector<uint8_t> SheetIndices(const PrintedPage& page, int dpi, OutlineFaces& faces, int* width,
                                  int* height, std::string* error) {
    const SheetRect& sheet = page.sheet;
    const int w = Pixels(sheet.right - sheet.left, dpi), h = Pixels(sheet.bottom - sheet.top, dpi);
    *width = w;
    *height = h;
    std::vector<uint8_t> index = InkLevels(page, dpi, faces, w, h, error);
    if (index.empty()) return index;
    const SheetRect& p = page.printable;
    const std::vector<uint8_t> inX = Inside(w, dpi, p.left - sheet.left, p.right - sheet.left);
    const std::vector<uint8_t> inY = Inside(h, dpi, p.top - sheet.top, p.bottom - sheet.top);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = index.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x)
            if (!inY[static_cast<size_t>(y)] || !inX[static_cast<size_t>(x)]) row[x] += kShades;
    }
    return index;
}

// The page's dots as a one-bit mask at 360 dpi, null for a page without ink.
cairo_surface_t* DotMask(const PrintedPage& page) {
    // Only graphics and downloaded glyphs ink dots; a page of neither is
    // not looked through.
    bool glyphs = false;
    for (const PrintedChar& ch : page.characters) glyphs = glyphs || ch.glyph;
    const DotBitmap& dots = page.dots;
    if ((page.counts.graphicsColumns == 0 && !glyphs) || dots.Blank()) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A1, dots.width, dots.height);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::memset(data, 0, static_cast<size_t>(stride) * static_cast<size_t>(dots.height));
    for (int y = 0; y < dots.height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        const uint8_t* ink = dots.Row(y);
        if (ink == nullptr) continue;
        for (int x = 0; x < dots.width; ++x)
            if (ink[x])
                row[x / 32] |= uint32_t{1}
                               << (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? x % 32
                                                                             : 31 - x % 32);
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// A PDF page: the sheet, its tint, the dots and the characters.
void DrawPdfPage(cairo_t* cr, const PrintedPage& page, OutlineFaces& faces) {
    cairo_save(cr);
    cairo_scale(cr, 72.0 / 360, 72.0 / 360);
    const SheetRect& s = page.sheet;
    const SheetRect& p = page.printable;
    // Column 0 and the sheet's top edge are the origin.
    cairo_translate(cr, static_cast<double>(-s.left), static_cast<double>(-s.top));
    SetColour(cr, kTint);
    cairo_rectangle(cr, static_cast<double>(s.left), static_cast<double>(s.top),
                    static_cast<double>(s.right - s.left), static_cast<double>(s.bottom - s.top));
    cairo_fill(cr);
    SetColour(cr, kPaper);
    cairo_rectangle(cr, static_cast<double>(p.left), static_cast<double>(p.top),
                    static_cast<double>(p.right - p.left), static_cast<double>(p.bottom - p.top));
    cairo_fill(cr);
    if (cairo_surface_t* mask = DotMask(page)) {
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_mask(cr, pattern);
        cairo_pattern_destroy(pattern);
        cairo_surface_destroy(mask);
    }
    DrawCharacters(cr, page, faces);
    cairo_restore(cr);
}

// What of a page the paper does not show: what fell off the sheet, and ink
// or characters where the head cannot reach.
void NotePage(const PrintedPage& page, int number, std::vector<std::string>* notes) {
    const std::string at = "page " + std::to_string(number) + ": ";
    const LeftOut& off = page.offPaper;
    if (off.dots > 0 || off.characters > 0)
        notes->push_back(at + std::to_string(off.dots) + " dots and " +
                         std::to_string(off.characters) +
                         " characters fall off the paper, the first sent at offset " +
                         std::to_string(off.firstOffset));
    const SheetRect& p = page.printable;
    const DotBitmap& d = page.dots;
    const int top = static_cast<int>(p.top), right = static_cast<int>(p.right);
    const int64_t unreached =
        d.InkCount(0, 0, d.width, top) + d.InkCount(right, top, d.width - right, d.height - top);
    int cells = 0;
    for (const PrintedChar& ch : page.characters)
        if (ch.row < p.top || (ch.xSub + ch.advanceSub) > p.right * kSubdots) ++cells;
    if (unreached > 0 || cells > 0)
        notes->push_back(at + std::to_string(unreached) + " dots and " + std::to_string(cells) +
                         " characters lie where the head cannot reach (right of " +
                         std::to_string(p.right) + "/360 inch or above row " +
                         std::to_string(p.top) + ")");
}

}  // namespace

bool ParsePageList(const std::string& list, int count, std::vector<int>* pages,
                   std::string* error) {
    pages->clear();
    if (list.empty()) {
        for (int i = 1; i <= count; ++i) pages->push_back(i);
        return true;
    }
    size_t at = 0;
    while (at <= list.size()) {
        const size_t comma = std::min(list.find(',', at), list.size());
        const std::string item = list.substr(at, comma - at);
        const size_t dash = item.find('-');
        auto number = [&](const std::string& text, int* n) {
            if (text.empty() || text.size() > 6 ||
                text.find_first_not_of("0123456789") != std::string::npos)
                return false;
            *n = std::stoi(text);
            return *n >= 1;
        };
        int first = 0, last = 0;
        bool good = dash == std::string::npos ? number(item, &first) && (last = first, true)
                                              : number(item.substr(0, dash), &first) &&
                                                    number(item.substr(dash + 1), &last);
        if (!good || last < first) {
            *error = "page list \"" + list + "\": \"" + item + "\" is neither N nor N-M";
            return false;
        }
        if (last > count) {
            *error = "page " + std::to_string(last) + " asked for, and the job has " +
                     std::to_string(count);
            return false;
        }
        for (int n = first; n <= last; ++n)
            if (std::find(pages->begin(), pages->end(), n) == pages->end()) pages->push_back(n);
        at = comma + 1;
    }
    std::sort(pages->begin(), pages->end());
    return true;
}

std::vector<std::string> PageFileNames(const std::string& output, const std::vector<int>& pages) {
    std::vector<std::string> names;
    const size_t mark = output.find("%d");
    for (int n : pages) {
        const std::string number = std::to_string(n);
        if (mark != std::string::npos) {
            names.push_back(output.substr(0, mark) + number + output.substr(mark + 2));
        } else if (pages.size() == 1) {
            names.push_back(output);
        } else {
            const size_t slash = output.rfind('/');
            const size_t dot = output.rfind('.');
            const bool hasExtension =
                dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
            names.push_back(hasExtension ? output.substr(0, dot) + "-" + number + output.substr(dot)
                                         : output + "-" + number);
        }
    }
    return names;
}

PreviewResult PreviewStream(const uint8_t* bytes, size_t size, const std::string& output,
                            const PreviewOptions& options) {
    PreviewResult result;
    auto fail = [&](int status, std::string error) {
        result.status = status;
        result.error = std::move(error);
        return result;
    };
    if (options.dpi != 0 && (options.dpi < 10 || options.dpi > 360))
        return fail(2, "a density of " + std::to_string(options.dpi) + " dpi; it is 10 to 360");

    PrinterStreamOptions read;
    read.dpi = 360;
    read.headStartRow = options.smallMargins ? 0 : kHeadStart360;
    read.keepOffPaper = true;
    const PrinterStreamResult job = ReadPrinterStream(bytes, size, read);
    if (!job.ok) return fail(2, Refusal(job, bytes, size));
    result.pagesRead = static_cast<int>(job.pages.size());
    if (job.pages.empty()) return fail(2, "the stream holds no page");
    bool fine = false;
    for (const PrintedPage& p : job.pages) fine = fine || p.counts.fineSteps > 0;
    result.density = fine ? 360 : 180;

    std::vector<int> pages;
    std::string error;
    if (!ParsePageList(options.pages, result.pagesRead, &pages, &error)) return fail(2, error);
    for (int n : pages) NotePage(job.pages[static_cast<size_t>(n - 1)], n, &result.notes);

    OutlineFaces faces;
    if (!faces.ok()) return fail(1, faces.error());

    if (EndsWithPdf(output)) {
        auto write = [&](FILE* f, std::string* why) {
            // Points: 72 an inch, 5 dots of 1/360 inch.
            auto width = [](const SheetRect& s) {
                return static_cast<double>(s.right - s.left) / 5;
            };
            auto height = [](const SheetRect& s) {
                return static_cast<double>(s.bottom - s.top) / 5;
            };
            const PrintedPage& first = job.pages[static_cast<size_t>(pages[0] - 1)];
            cairo_surface_t* pdf = cairo_pdf_surface_create_for_stream(
                WriteToFile, f, width(first.sheet), height(first.sheet));
            cairo_t* cr = cairo_create(pdf);
            for (int n : pages) {
                const PrintedPage& page = job.pages[static_cast<size_t>(n - 1)];
                cairo_pdf_surface_set_size(pdf, width(page.sheet), height(page.sheet));
                DrawPdfPage(cr, page, faces);
                cairo_show_page(cr);
            }
            cairo_status_t status = cairo_status(cr);
            cairo_destroy(cr);
            cairo_surface_finish(pdf);
            if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(pdf);
            cairo_surface_destroy(pdf);
            if (status != CAIRO_STATUS_SUCCESS) *why = cairo_status_to_string(status);
            return status == CAIRO_STATUS_SUCCESS;
        };
        if (!WriteWhole(output, write, &error)) return fail(1, error);
        result.files.push_back(output);
        return result;
    }

    const int dpi = options.dpi != 0 ? options.dpi : result.density;
    const std::vector<std::string> names = PageFileNames(output, pages);
    for (size_t i = 0; i < pages.size(); ++i) {
        const PrintedPage& page = job.pages[static_cast<size_t>(pages[i] - 1)];
        PngRows rows;
        const std::vector<uint8_t> indices =
            SheetIndices(page, dpi, faces, &rows.width, &rows.height, &error);
        if (indices.empty()) return fail(1, names[i] + ": " + error);
        rows.indices = &indices;
        PackPalette(&rows);
        auto write = [&](FILE* f, std::string* why) { return WritePngRows(f, rows, why); };
        const bool written = WriteWhole(names[i], write, &error);
        if (!written) return fail(1, error);
        result.files.push_back(names[i]);
    }
    return result;
}
