/*
 * Turns a printer's byte codes into outline glyphs with sizes measured in ems. Construction loads
 * one font per face through FreeType, wraps each for cairo and builds a Unicode table per code
 * page. Glyph then goes from byte to character to glyph index to ink box, and keeps each answer
 * for later calls. A failed load leaves error_ set, so ok() has to be checked before face or Glyph
 * is used.
 */
#include "host/preview/faces.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <iconv.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <optional>

namespace {

// Debian's fonts-liberation, and fonts-liberation2 where that is installed.
const char* const kFontDirs[] = {"/usr/share/fonts/truetype/liberation/",
                                 "/usr/share/fonts/truetype/liberation2/"};
// Indexed by Face, so the order must match the enum: Mono, then Sans.
const char* const kFontFiles[OutlineFaces::kFaces] = {"LiberationMono-Regular.ttf",
                                                      "LiberationSans-Regular.ttf"};

// The Unicode character of each byte of a DOS code page, through iconv;
// 0 where it has none.
std::array<uint32_t, 256> CodePageTable(const char* name) {
    // Starts as all zeros, so if iconv lacks the code page only the ASCII half is filled.
    std::array<uint32_t, 256> table{};
    for (int b = 0; b < 0x80; ++b) table[b] = static_cast<uint32_t>(b);
    iconv_t cd = iconv_open("UCS-4LE", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return table;
    for (int b = 0x80; b < 0x100; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[4] = {};
        char* inp = &in;
        char* outp = reinterpret_cast<char*>(out);
        size_t inLeft = 1, outLeft = 4;
        // Puts the converter back in its initial state, so that a byte that failed cannot affect
        // the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Only a full four-byte result counts. In code page 437, byte 0x80 gives C7 00 00 00,
        // which is assembled as U+00C7.
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) && outLeft == 0)
            table[b] = out[0] | (out[1] << 8) | (out[2] << 16) | (uint32_t{out[3]} << 24);
    }
    iconv_close(cd);
    return table;
}

}  // namespace

struct OutlineFaces::Impl {
    FT_Library library = nullptr;
    std::array<FT_Face, kFaces> ft{};
    std::array<cairo_font_face_t*, kFaces> cairo{};
    std::array<uint32_t, 256> cp437 = CodePageTable("IBM437");
    std::array<uint32_t, 256> cp850 = CodePageTable("IBM850");
    // Per face, code page (0: 437, 1: 850) and code.
    std::array<std::array<std::array<std::optional<FaceGlyph>, 256>, 2>, kFaces> glyphs;
};

OutlineFaces::OutlineFaces() : impl_(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl_->library) != 0) {
        error_ = "FreeType cannot be started";
        return;
    }
    for (int f = 0; f < kFaces; ++f) {
        std::string path;
        for (const char* dir : kFontDirs) {
            struct stat st;
            std::string candidate = std::string(dir) + kFontFiles[f];
            // The first directory that has the file wins.
            if (stat(candidate.c_str(), &st) == 0) {
                path = candidate;
                break;
            }
        }
        if (path.empty()) {
            error_ = std::string("cannot find the font ") + kFontDirs[0] + kFontFiles[f] +
                     " (Debian package fonts-liberation)";
            return;
        }
        if (FT_New_Face(impl_->library, path.c_str(), 0, &impl_->ft[f]) != 0) {
            error_ = "cannot read the font " + path;
            return;
        }
        // Outlines as drawn, unhinted: the cells are placed to the subdot.
        impl_->cairo[f] = cairo_ft_font_face_create_for_ft_face(impl_->ft[f], FT_LOAD_NO_HINTING);
    }
}

// The null checks cover a constructor that stopped early; the faces go before the library they
// were opened from.
OutlineFaces::~OutlineFaces() {
    for (cairo_font_face_t* c : impl_->cairo)
        if (c) cairo_font_face_destroy(c);
    for (FT_Face f : impl_->ft)
        if (f) FT_Done_Face(f);
    if (impl_->library) FT_Done_FreeType(impl_->library);
}

cairo_font_face_t* OutlineFaces::face(Face f) const { return impl_->cairo[f]; }

// Needs a loaded face, as it dereferences it unchecked. The reference stays valid for the object's
// life: slots sit in fixed arrays and are filled once.
const FaceGlyph& OutlineFaces::Glyph(Face f, int codePage, uint8_t code) {
    const int page = codePage == 437 ? 0 : 1;
    std::optional<FaceGlyph>& slot = impl_->glyphs[f][page][code];
    if (slot) return *slot;
    FT_Face face = impl_->ft[f];
    const uint32_t ch = (page == 0 ? impl_->cp437 : impl_->cp850)[code];
    FaceGlyph g;
    // Index 0 is the font's missing-glyph box, used also for codes without a character.
    g.index = ch != 0 ? FT_Get_Char_Index(face, ch) : 0;
    const double em = face->units_per_EM;
    // Unscaled loading gives font units, so with 2048 units to the em an advance of 1024 becomes
    // 0.5. If loading fails, the zero measures are cached.
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(g.index), FT_LOAD_NO_SCALE) == 0) {
        g.advance = static_cast<double>(face->glyph->advance.x) / em;
        // A blank such as the space has no points and keeps its zero box.
        if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0) {
            FT_BBox box;
            // The control box also encloses off-curve points, so it may exceed the ink but never
            // cuts it.
            FT_Outline_Get_CBox(&face->glyph->outline, &box);
            g.left = static_cast<double>(box.xMin) / em;
            g.right = static_cast<double>(box.xMax) / em;
            g.bottom = static_cast<double>(box.yMin) / em;
            g.top = static_cast<double>(box.yMax) / em;
        }
    }
    slot = g;
    return *slot;
}
