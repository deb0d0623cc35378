// GDI's own fonts on monochrome bitmaps: realization of a LOGFONT into a
// raster FONTINFO backed by a cache of glyphs rendered with FreeType from
// the DejaVu outlines, and DMSTRBLT, which draws and measures strings in
// such a font.
//
// Glyphs are rendered in monochrome with hinting, so the same request gives
// the same dots every time. Characters are ANSI (code page 1252); codes
// outside 0x20..0xFF and the code page's holes show the font's missing-glyph
// box, which is the default character 0x7F.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/raster.h"
#include "platform/gdi/raster_font.h"

namespace {

constexpr BYTE kFirstChar = 0x20;
constexpr BYTE kLastChar = 0xFF;
constexpr BYTE kDefaultChar = 0x7F;  // no glyph in the code page: the box
constexpr DWORD kBadFont = 0x80000000;

// Families of the pitch-and-family byte not named in font_records.h.
constexpr BYTE kFamilyRoman = 0x10;
constexpr BYTE kFamilyMask = 0xF0;
constexpr BYTE kPitchMask = 0x03;

// Unicode of the ANSI codes 0x80..0x9F; 0 where the code page has none.
constexpr uint16_t kAnsi80[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The code a byte is drawn as: itself, or the default character.
BYTE DrawnCode(BYTE c) {
    if (c < kFirstChar || c == 0x7F) return kDefaultChar;
    if (c >= 0x80 && c <= 0x9F && kAnsi80[c - 0x80] == 0) return kDefaultChar;
    return c;
}

// Unicode of a drawn code; 0 for the default character.
uint32_t UnicodeOf(BYTE code) {
    if (code == kDefaultChar) return 0;
    if (code >= 0x80 && code <= 0x9F) return kAnsi80[code - 0x80];
    return code;
}

// ------------------------------------------------------------ face files

enum Family { kSans = 0, kMono = 1, kSerif = 2 };

// Files by family, then bold, then italic.
constexpr const char* kFaceFiles[3][2][2] = {
    {{"DejaVuSans.ttf", "DejaVuSans-Oblique.ttf"},
     {"DejaVuSans-Bold.ttf", "DejaVuSans-BoldOblique.ttf"}},
    {{"DejaVuSansMono.ttf", "DejaVuSansMono-Oblique.ttf"},
     {"DejaVuSansMono-Bold.ttf", "DejaVuSansMono-BoldOblique.ttf"}},
    {{"DejaVuSerif.ttf", "DejaVuSerif-Italic.ttf"},
     {"DejaVuSerif-Bold.ttf", "DejaVuSerif-BoldItalic.ttf"}},
};

constexpr const char* kFontDirs[] = {
    "/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu", "/usr/share/fonts/TTF",
    "/usr/share/fonts/truetype",        "/usr/local/share/fonts",
};

// The face name up to its terminator (at most LF_FACESIZE bytes), in
// lower case.
std::string LowerFace(const LOGFONT& lf) {
    std::string name;
    for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i] != 0; ++i) {
        char c = lf.lfFaceName[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        name.push_back(c);
    }
    return name;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// A fixed-pitch request or a typewriter name gets the monospaced face; a
// name of a serif face the serif one and of a sans face the sans one; an
// unknown name goes by the family.
Family ChooseFamily(const LOGFONT& lf) {
    const std::string name = LowerFace(lf);
    if ((lf.lfPitchAndFamily & kPitchMask) == FIXED_PITCH || StartsWith(name, "courier") ||
        Contains(name, "mono") || Contains(name, "fixed") || StartsWith(name, "terminal"))
        return kMono;
    if (Contains(name, "sans") || StartsWith(name, "helv") || StartsWith(name, "arial") ||
        StartsWith(name, "swiss") || StartsWith(name, "modern"))
        return kSans;
    if (StartsWith(name, "times") || StartsWith(name, "tms rmn") || StartsWith(name, "roman") ||
        Contains(name, "serif") || StartsWith(name, "century") || StartsWith(name, "dutch"))
        return kSerif;
    if (!name.empty()) return kSans;
    switch (lf.lfPitchAndFamily & kFamilyMask) {
        case FF_MODERN: return kMono;
        case kFamilyRoman: return kSerif;
        default: return kSans;
    }
}

// ------------------------------------------------------------ the cache

struct Glyph {
    bool rendered = false;
    int left = 0, top = 0;  // bitmap's offset from the pen, top above the baseline
    int width = 0, rows = 0, pitch = 0;
    std::vector<BYTE> bits;  // rows top first, MSB leftmost, a set bit ink
};

struct FontEntry {
    int variant = 0;  // family * 4 + bold * 2 + italic, as requested
    int request = 0;  // > 0 cell height, < 0 character height
    uint16_t serial = 0;
    int refs = 0;
    FT_Face face = nullptr;
    int ppem = 0, ascent = 0, pixHeight = 0, internalLeading = 0, externalLeading = 0;
    int advance[256] = {};  // by drawn code, whole dots
    Glyph glyphs[256];
};

class FontCache {
public:
    ~FontCache() {
        for (auto& e : slots_)
            if (e) FT_Done_Face(e->face);
        if (library_ != nullptr) FT_Done_FreeType(library_);
    }

    FT_Library Library() {
        if (library_ == nullptr) {
            if (FT_Init_FreeType(&library_) != 0) return library_ = nullptr;
            // The same hinting whatever FREETYPE_PROPERTIES says, so that
            // the dots do not depend on the environment.
            FT_UInt version = TT_INTERPRETER_VERSION_40;
            FT_Property_Set(library_, "truetype", "interpreter-version", &version);
        }
        return library_;
    }

    FontEntry* Find(int variant, int request) {
        for (auto& e : slots_)
            if (e && e->variant == variant && e->request == request) return e.get();
        return nullptr;
    }

    FontEntry* At(uint16_t key, uint16_t serial) {
        if (key == 0 || key > slots_.size()) return nullptr;
        FontEntry* e = slots_[key - 1].get();
        return e != nullptr && e->serial == serial ? e : nullptr;
    }

    // Stores a new entry; its key, or 0 when every key is taken.
    uint16_t Add(std::unique_ptr<FontEntry> entry) {
        if (++serial_ == 0) serial_ = 1;
        entry->serial = serial_;
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (!slots_[i]) {
                slots_[i] = std::move(entry);
                return static_cast<uint16_t>(i + 1);
            }
        }
        if (slots_.size() >= 0xFFFF) return 0;
        slots_.push_back(std::move(entry));
        return static_cast<uint16_t>(slots_.size());
    }

    uint16_t KeyOf(const FontEntry* e) const {
        for (size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].get() == e) return static_cast<uint16_t>(i + 1);
        return 0;
    }

    // Drops one reference; the last one frees the entry, and the last
    // entry FreeType itself.
    void Release(uint16_t key) {
        auto& slot = slots_[key - 1];
        if (--slot->refs > 0) return;
        FT_Done_Face(slot->face);
        slot.reset();
        while (!slots_.empty() && !slots_.back()) slots_.pop_back();
        if (slots_.empty()) {
            std::vector<std::unique_ptr<FontEntry>>().swap(slots_);
            if (library_ != nullptr) FT_Done_FreeType(library_);
            library_ = nullptr;
        }
    }

    int Entries() const {
        return static_cast<int>(std::count_if(slots_.begin(), slots_.end(),
                                              [](const auto& e) { return e != nullptr; }));
    }

private:
    FT_Library library_ = nullptr;
    std::vector<std::unique_ptr<FontEntry>> slots_;
    uint16_t serial_ = 0;
};

FontCache& Cache() {
    static FontCache cache;
    return cache;
}

FT_Face OpenFile(FT_Library library, const char* file) {
    for (const char* dir : kFontDirs) {
        const std::string path = std::string(dir) + "/" + file;
        FT_Face face = nullptr;
        if (FT_New_Face(library, path.c_str(), 0, &face) == 0) {
            if (FT_IS_SCALABLE(face)) return face;
            FT_Done_Face(face);
        }
    }
    return nullptr;
}

// The requested variant's file, else the family's regular face, else the
// sans face.
FT_Face OpenVariant(FT_Library library, int variant) {
    const int family = variant / 4, bold = (variant / 2) & 1, italic = variant & 1;
    if (FT_Face f = OpenFile(library, kFaceFiles[family][bold][italic])) return f;
    if (FT_Face f = OpenFile(library, kFaceFiles[family][0][0])) return f;
    return OpenFile(library, kFaceFiles[kSans][0][0]);
}

FT_UInt GlyphIndex(FT_Face face, BYTE code) {
    const uint32_t u = UnicodeOf(code);
    return u == 0 ? 0 : FT_Get_Char_Index(face, u);
}

constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO;

// Sizes the face for a request and reads every code's advance.
bool Measure(FontEntry& e) {
    FT_Face face = e.face;
    const long upem = face->units_per_EM;
    const long asc = face->ascender, desc = -face->descender;
    const long cell = asc + desc;
    if (upem <= 0 || asc < 0 || desc < 0 || cell <= 0) return false;
    if (e.request > 0) {
        const long h = e.request;
        e.ppem = static_cast<int>(std::max(1L, (h * upem + cell / 2) / cell));
        e.pixHeight = static_cast<int>(h);
        e.ascent = static_cast<int>((asc * h + cell / 2) / cell);
    } else {
        const long c = -static_cast<long>(e.request);
        e.ppem = static_cast<int>(c);
        e.pixHeight = static_cast<int>(std::max(1L, (cell * c + upem / 2) / upem));
        e.ascent = static_cast<int>((asc * c + upem / 2) / upem);
    }
    e.ascent = std::min(e.ascent, e.pixHeight);
    e.internalLeading = std::max(0, e.pixHeight - e.ppem);
    const long gap = std::max(0L, static_cast<long>(face->height) - cell);
    e.externalLeading = static_cast<int>((gap * e.ppem + upem / 2) / upem);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(e.ppem)) != 0) return false;
    for (int c = kFirstChar; c <= kLastChar; ++c) {
        const BYTE code = DrawnCode(static_cast<BYTE>(c));
        if (code != c) continue;
        if (FT_Load_Glyph(face, GlyphIndex(face, code), kLoadFlags) != 0) return false;
        e.advance[code] = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    }
    // Codes drawn as the default character advance as it does.
    for (int c = 0; c < 256; ++c) e.advance[c] = e.advance[DrawnCode(static_cast<BYTE>(c))];
    return true;
}

// The rendered glyph of a drawn code, rendered on first use; null when
// FreeType fails (nothing is drawn for it then).
const Glyph* GlyphOf(FontEntry& e, BYTE code) {
    Glyph& g = e.glyphs[code];
    if (g.rendered) return &g;
    FT_Face face = e.face;
    if (FT_Load_Glyph(face, GlyphIndex(face, code), kLoadFlags) != 0) return nullptr;
    if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
        return nullptr;
    const FT_Bitmap& bm = face->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO && bm.width != 0 && bm.rows != 0) return nullptr;
    g.left = face->glyph->bitmap_left;
    g.top = face->glyph->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.rows = static_cast<int>(bm.rows);
    g.pitch = (g.width + 7) / 8;
    g.bits.assign(static_cast<size_t>(g.pitch) * static_cast<size_t>(g.rows), 0);
    for (int r = 0; r < g.rows && g.pitch > 0; ++r) {
        const BYTE* src = bm.pitch >= 0
                              ? bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch
                              : bm.buffer + static_cast<ptrdiff_t>(g.rows - 1 - r) * -bm.pitch;
        std::memcpy(g.bits.data() + static_cast<size_t>(r) * static_cast<size_t>(g.pitch), src,
                    static_cast<size_t>(g.pitch));
    }
    g.rendered = true;
    return &g;
}

// ------------------------------------------------------------ realization

int16_t Clamp16(long v) { return static_cast<int16_t>(std::clamp(v, -32768L, 32767L)); }

void FillFontInfo(FONTINFO& fi, const FontEntry& e, bool fixed, BYTE family) {
    std::memset(&fi, 0, sizeof fi);
    const FT_Face face = e.face;
    fi.dfType = 0;  // raster
    fi.dfPoints = Clamp16((e.ppem * 72L + RASTERFONT_RES / 2) / RASTERFONT_RES);
    fi.dfVertRes = RASTERFONT_RES;
    fi.dfHorizRes = RASTERFONT_RES;
    fi.dfAscent = Clamp16(e.ascent);
    fi.dfInternalLeading = Clamp16(e.internalLeading);
    fi.dfExternalLeading = Clamp16(e.externalLeading);
    fi.dfItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) ? 1 : 0;
    fi.dfWeight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? FW_BOLD : FW_NORMAL;
    fi.dfCharSet = ANSI_CHARSET;
    int maxWidth = 0;
    for (int c = kFirstChar; c <= kLastChar; ++c) maxWidth = std::max(maxWidth, e.advance[c]);
    fi.dfPixWidth = fixed ? Clamp16(e.advance[static_cast<unsigned char>('M')]) : 0;
    fi.dfPixHeight = Clamp16(e.pixHeight);
    // In a FONTINFO bit 0 set means variable pitch.
    fi.dfPitchAndFamily = static_cast<BYTE>(family | (fixed ? 0 : 1));
    fi.dfAvgWidth = Clamp16(e.advance[static_cast<unsigned char>('x')]);
    fi.dfMaxWidth = Clamp16(maxWidth);
    fi.dfFirstChar = kFirstChar;
    fi.dfLastChar = kLastChar;
    fi.dfDefaultChar = static_cast<BYTE>(kDefaultChar - kFirstChar);
    fi.dfBreakChar = static_cast<BYTE>(' ' - kFirstChar);
    fi.dfDevice = 0;  // not a device font
    fi.dfFace = offsetof(RASTERFONT, rfFace);
    fi.dfFlags = fixed ? DFF_FIXED : DFF_PROPORTIONAL;
}

DWORD Realize(const LOGFONT* lf, RASTERFONT* out, TEXTXFORM* xform) {
    if (lf == nullptr) return 0;
    const int request = lf->lfHeight == 0 ? RASTERFONT_DEFAULT_HEIGHT : lf->lfHeight;
    if (request > RASTERFONT_MAX_HEIGHT || request < -RASTERFONT_MAX_HEIGHT) return 0;
    const Family family = ChooseFamily(*lf);
    const int bold = lf->lfWeight >= 600 ? 1 : 0;
    const int italic = lf->lfItalic != 0 ? 1 : 0;
    const int variant = family * 4 + bold * 2 + italic;

    FontCache& cache = Cache();
    FontEntry* entry = cache.Find(variant, request);
    uint16_t key = 0;
    if (entry != nullptr) {
        key = cache.KeyOf(entry);
    } else {
        FT_Library library = cache.Library();
        if (library == nullptr) return 0;
        auto fresh = std::make_unique<FontEntry>();
        fresh->variant = variant;
        fresh->request = request;
        fresh->face = OpenVariant(library, variant);
        if (fresh->face == nullptr) return 0;
        if (!Measure(*fresh)) {
            FT_Done_Face(fresh->face);
            return 0;
        }
        FontEntry* raw = fresh.get();
        key = cache.Add(std::move(fresh));
        if (key == 0) {
            FT_Done_Face(raw->face);
            return 0;
        }
        entry = raw;
    }
    // Pitch is the installed face's, whatever was asked.
    const bool fixed = FT_IS_FIXED_WIDTH(entry->face);
    const BYTE familyBits = family == kMono    ? FF_MODERN
                            : family == kSerif ? kFamilyRoman
                                               : FF_SWISS;

    std::memset(out, 0, sizeof *out);
    FillFontInfo(out->fi, *entry, fixed, familyBits);
    out->rfMagic = RASTERFONT_MAGIC;
    out->rfKey = key;
    out->rfSerial = entry->serial;
    const char* name = entry->face->family_name != nullptr ? entry->face->family_name : "";
    std::strncpy(out->rfFace, name, LF_FACESIZE - 1);
    ++entry->refs;

    if (xform != nullptr) {
        std::memset(xform, 0, sizeof *xform);
        xform->txfHeight = out->fi.dfPixHeight;
        xform->txfWidth = out->fi.dfAvgWidth;
        xform->txfWeight = out->fi.dfWeight;
        xform->txfItalic = static_cast<char>(out->fi.dfItalic);
        xform->txfOutPrecision = static_cast<char>(OUT_CHARACTER_PRECIS);
        xform->txfClipPrecision = static_cast<char>(CLIP_CHARACTER_PRECIS);
    }
    return sizeof(RASTERFONT);
}

// The cache entry of a physical font made here, or null.
FontEntry* EntryOf(const void* font, uint16_t* key = nullptr) {
    if (font == nullptr) return nullptr;
    RASTERFONT rf;
    std::memcpy(&rf, font, sizeof rf);
    if (rf.rfMagic != RASTERFONT_MAGIC || rf.fi.dfDevice != 0) return nullptr;
    FontEntry* e = Cache().At(rf.rfKey, rf.rfSerial);
    if (e != nullptr && key != nullptr) *key = rf.rfKey;
    return e;
}

// ------------------------------------------------------------ drawing

// Columns left..right-1 of a row to white or black.
void FillSpan(BYTE* row, int left, int right, bool white) {
    while (left < right && (left & 7) != 0) {
        const auto m = static_cast<BYTE>(0x80 >> (left & 7));
        row[left >> 3] = static_cast<BYTE>(white ? (row[left >> 3] | m) : (row[left >> 3] & ~m));
        ++left;
    }
    if (right - left >= 8) {
        const int bytes = (right - left) / 8;
        std::memset(row + (left >> 3), white ? 0xFF : 0x00, static_cast<size_t>(bytes));
        left += bytes * 8;
    }
    while (left < right) {
        const auto m = static_cast<BYTE>(0x80 >> (left & 7));
        row[left >> 3] = static_cast<BYTE>(white ? (row[left >> 3] | m) : (row[left >> 3] & ~m));
        ++left;
    }
}

struct Box {
    int left, top, right, bottom;  // right and bottom exclusive
    bool Empty() const { return left >= right || top >= bottom; }
};

Box Intersect(const Box& a, const Box& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// The glyph's ink with its pen at (penX, baseline), within box.
void DrawGlyph(const BITMAP& bm, const Glyph& g, int penX, int baseline, const Box& box,
               bool white) {
    const int gx = penX + g.left, gy = baseline - g.top;
    const Box area = Intersect(box, {gx, gy, gx + g.width, gy + g.rows});
    if (area.Empty()) return;
    for (int y = area.top; y < area.bottom; ++y) {
        const BYTE* src =
            g.bits.data() + static_cast<size_t>(y - gy) * static_cast<size_t>(g.pitch);
        BYTE* row = bm.bmBits + static_cast<ptrdiff_t>(y) * bm.bmWidthBytes;
        for (int x = area.left; x < area.right; ++x) {
            const int c = x - gx;
            if (((src[c >> 3] >> (7 - (c & 7))) & 1) == 0) continue;
            const auto m = static_cast<BYTE>(0x80 >> (x & 7));
            row[x >> 3] = static_cast<BYTE>(white ? (row[x >> 3] | m) : (row[x >> 3] & ~m));
        }
    }
}

}  // namespace

DWORD RealizeRasterFont(int16_t style, const void* lpInObj, void* lpOutObj,
                        const void* lpTextXForm) {
    if (style == OBJ_FONT) {
        if (lpOutObj == nullptr) return sizeof(RASTERFONT);
        // For fonts the last argument is the caller's TEXTXFORM to fill.
        auto* xform = static_cast<TEXTXFORM*>(const_cast<void*>(lpTextXForm));
        return Realize(static_cast<const LOGFONT*>(lpInObj), static_cast<RASTERFONT*>(lpOutObj),
                       xform);
    }
    if (style == -OBJ_FONT) {
        uint16_t key = 0;
        if (EntryOf(lpInObj, &key) == nullptr && EntryOf(lpOutObj, &key) == nullptr) return 0;
        Cache().Release(key);
        return 1;
    }
    return 0;
}

int RasterFontCacheEntries() { return Cache().Entries(); }

// Measures (count < 0) or draws (count > 0) with a RASTERFONT. Each
// character advances by its glyph's advance plus CharacterExtra. When
// drawn, the cells' box (x to x + extent, y to y + dfPixHeight) is filled
// with the background colour under OPAQUE, then the glyphs' ink is set in
// the text colour, kept to the cells' rows; everything is cut to the clip
// rectangle and the bitmap. The width is clamped to 0..0xFFFF.
DWORD DMSTRBLT(void* lpDestDev, int16_t x, int16_t y, const RECT* lpClipRect, LPCSTR lpString,
               int16_t count, const void* lpFont, const DRAWMODE* lpDrawMode,
               const void* /*lpTextXForm*/) {
    FontEntry* e = EntryOf(lpFont);
    if (e == nullptr) return kBadFont;
    const int n = count < 0 ? -static_cast<int>(count) : count;
    if (n > 0 && lpString == nullptr) return kBadFont;
    const int extra = lpDrawMode != nullptr ? lpDrawMode->CharacterExtra : 0;
    const auto* codes = reinterpret_cast<const BYTE*>(lpString);

    long total = 0;
    for (int i = 0; i < n; ++i) total += e->advance[codes[i]] + extra;
    const auto width = static_cast<DWORD>(std::clamp(total, 0L, 0xFFFFL));
    const DWORD extent = width | (static_cast<DWORD>(static_cast<uint16_t>(e->pixHeight)) << 16);
    if (count <= 0) return extent;

    const BITMAP* bm = AsMonoBitmap(lpDestDev);
    if (bm == nullptr || lpDrawMode == nullptr) return 0;
    Box visible{0, 0, bm->bmWidth, bm->bmHeight};
    if (lpClipRect != nullptr)
        visible = Intersect(
            visible, {lpClipRect->left, lpClipRect->top, lpClipRect->right, lpClipRect->bottom});
    // The glyphs stay within the rows of their cells.
    const Box cells = Intersect(visible, {std::numeric_limits<int>::min(), y,
                                          std::numeric_limits<int>::max(), y + e->pixHeight});
    if (cells.Empty()) return extent;

    if (lpDrawMode->bkMode == OPAQUE) {
        const Box back = Intersect(cells, {x, y, x + static_cast<int>(width), y + e->pixHeight});
        if (!back.Empty()) {
            const bool white = IsWhite(lpDrawMode->bkColor);
            for (int row = back.top; row < back.bottom; ++row)
                FillSpan(bm->bmBits + static_cast<ptrdiff_t>(row) * bm->bmWidthBytes, back.left,
                         back.right, white);
        }
    }
    const bool white = IsWhite(lpDrawMode->TextColor);
    const int baseline = y + e->ascent;
    long pen = x;
    for (int i = 0; i < n; ++i) {
        const BYTE code = DrawnCode(codes[i]);
        // Pens far outside the bitmap draw nothing; keep the arithmetic in range.
        if (pen > -65536L && pen < 65536L)
            if (const Glyph* g = GlyphOf(*e, code))
                DrawGlyph(*bm, *g, static_cast<int>(pen), baseline, cells, white);
        pen += e->advance[codes[i]] + extra;
    }
    return extent;
}
