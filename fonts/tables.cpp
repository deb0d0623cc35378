// The constant font tables: resident catalogue rows, pitches, translation,
// glyph-present and width tables, and the record templates. The catalogue's
// soft-font rows and width slot 2 change at run time (catalogue.cpp).
#include <initializer_list>

#include "fonts/catalogue.h"

namespace {

// The two translation tables share codes 0x00 to 0x9F: control codes print
// as blanks, ASCII as itself, the single quotes as an apostrophe and the
// rest of 0x7F-0x9F as an underscore. high holds codes 0xA0 to 0xFF.
constexpr ByteTable MakeAnsiTable(const std::array<BYTE, 96>& high) {
    ByteTable t{};
    for (int c = 0; c < 0xA0; ++c) {
        if (c < 0x20)
            t[c] = 0x20;
        else if (c < 0x7F)
            t[c] = static_cast<BYTE>(c);
        else if (c == 0x91 || c == 0x92)
            t[c] = 0x27;
        else
            t[c] = 0x5F;
    }
    for (int c = 0xA0; c < 0x100; ++c) t[c] = high[c - 0xA0];
    return t;
}

}  // namespace

const ByteTable AnsiTo437 = MakeAnsiTable({
    0x20, 0xAD, 0x9B, 0x9C, 0x2A, 0x9D, 0x7C, 0x15,
    0x22, 0x63, 0xA6, 0xAE, 0xAA, 0x2D, 0x72, 0x5F,  // A_
    0xF8, 0xF1, 0xFD, 0x33, 0x27, 0xE6, 0xB8, 0xFA,
    0x2C, 0x31, 0xA7, 0xAF, 0xAC, 0xAB, 0x5F, 0xA8,  // B_
    0x41, 0x41, 0x41, 0x41, 0x8E, 0x8F, 0x92, 0x80,
    0x45, 0x90, 0x45, 0x45, 0x49, 0x49, 0x49, 0x49,  // C_
    0x44, 0xA5, 0x4F, 0x4F, 0x4F, 0x4F, 0x99, 0x5F,
    0x4F, 0x55, 0x55, 0x55, 0x9A, 0x59, 0x5F, 0xE1,  // D_
    0x85, 0xA0, 0x83, 0x61, 0x84, 0x86, 0x91, 0x87,
    0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,  // E_
    0xEB, 0xA4, 0x95, 0xA2, 0x93, 0x6F, 0x94, 0x5F,
    0x6F, 0x97, 0xA3, 0x96, 0x81, 0x79, 0x5F, 0x98,  // F_
});

const ByteTable AnsiTo850 = MakeAnsiTable({
    0x20, 0xAD, 0xBD, 0x9C, 0x2A, 0xBE, 0x7C, 0xF5,
    0xF9, 0xB8, 0xA6, 0xAE, 0xAA, 0x2D, 0xA9, 0xEE,  // A_
    0xF8, 0xF1, 0xFD, 0xFC, 0x27, 0xE6, 0xF4, 0xFA,
    0xF7, 0xFB, 0xA7, 0xAF, 0xAC, 0xAB, 0xF3, 0xA8,  // B_
    0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80,
    0xD4, 0x90, 0xD2, 0xD3, 0xDE, 0xD6, 0xD7, 0xD8,  // C_
    0xD1, 0xA5, 0xE3, 0xE0, 0xE2, 0xE5, 0x99, 0x9E,
    0x9D, 0xEB, 0xE9, 0xEA, 0x9A, 0xED, 0xE7, 0xE1,  // D_
    0x85, 0xA0, 0x83, 0xC6, 0x84, 0x86, 0x91, 0x87,
    0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,  // E_
    0xD0, 0xA4, 0x95, 0xA2, 0x93, 0xE4, 0x94, 0xF6,
    0x9B, 0x97, 0xA3, 0x96, 0x81, 0xEC, 0xE8, 0x98,  // F_
});

namespace {

// A glyph-present table from inclusive ranges of printer codes.
struct CodeRange {
    int first, last;
};
constexpr ByteTable MakeGlyphTable(std::initializer_list<CodeRange> ranges) {
    ByteTable t{};
    for (const CodeRange& r : ranges)
        for (int c = r.first; c <= r.last; ++c) t[c] = 1;
    return t;
}

}  // namespace

// clang-format off
const ByteTable GlyphPresent437 = MakeGlyphTable({
    {0x21, 0x7E}, {0x80, 0x9D}, {0xA0, 0xA3}, {0xA6, 0xA8}, {0xAB, 0xAF}, {0xB8, 0xB8},
    {0xE1, 0xE1}, {0xE6, 0xE6}, {0xEB, 0xEB}, {0xF1, 0xF1}, {0xF8, 0xF8}, {0xFA, 0xFA},
    {0xFD, 0xFD},
});

const ByteTable GlyphPresent850 = MakeGlyphTable({
    {0x21, 0x5F}, {0x61, 0x7E}, {0x80, 0x8C}, {0x8E, 0x8F}, {0x91, 0x94}, {0x96, 0x9B},
    {0x9D, 0x9D}, {0x9F, 0xA0}, {0xA4, 0xA5}, {0xC6, 0xC7}, {0xD1, 0xD1}, {0xD3, 0xD3},
    {0xD8, 0xD8}, {0xE1, 0xE1}, {0xE4, 0xE5}, {0xE7, 0xE8},
});

namespace {

// The resident proportional face in code page 850, in 360-dpi dots.
constexpr WIDTHSLOT kSlot850 = {
    {
        30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30,  // 0_
        30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30,  // 1_
        30, 30, 30, 30, 30, 30, 36, 18, 30, 30, 30, 30, 30, 30, 30, 30,  // 2_
        30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30,  // 3_
        30, 42, 42, 42, 42, 36, 36, 42, 42, 24, 30, 42, 36, 42, 42, 42,  // 4_
        36, 42, 42, 36, 42, 42, 42, 42, 42, 42, 36, 30, 30, 30, 30, 30,  // 5_
        30, 30, 36, 30, 36, 30, 24, 36, 36, 18, 18, 36, 18, 42, 36, 30,  // 6_
        36, 36, 30, 30, 24, 36, 36, 42, 36, 36, 30, 30, 30, 30, 30, 30,  // 7_
        42, 36, 30, 30, 30, 30, 30, 30, 30, 30, 30, 18, 18, 18, 42, 42,  // 8_
        36, 42, 42, 30, 30, 30, 36, 36, 36, 42, 42, 30, 30, 42, 30, 30,  // 9_
        30, 18, 30, 36, 36, 42, 30, 30, 30, 30, 30, 30, 30, 30, 42, 42,  // A_
        30, 30, 30, 30, 30, 42, 42, 42, 30, 30, 30, 30, 30, 30, 30, 30,  // B_
        30, 30, 30, 30, 30, 30, 30, 42, 30, 30, 30, 30, 30, 30, 30, 30,  // C_
        36, 42, 36, 36, 36, 18, 24, 24, 24, 30, 30, 30, 30, 30, 24, 30,  // D_
        42, 36, 42, 42, 30, 42, 36, 36, 42, 42, 42, 42, 36, 42, 30, 30,  // E_
        30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30,  // F_
    },
    42, 21, 42, 21,
};
// clang-format on

// Code page 437 has other glyphs at a few codes; the rest are shared.
struct CodeWidth {
    int code;
    BYTE width;
};
constexpr WIDTHSLOT MakeSlot437() {
    constexpr CodeWidth differences[] = {
        {0x9D, 30}, {0x9E, 42}, {0xB5, 30}, {0xB6, 30}, {0xB7, 30}, {0xC7, 30},
        {0xD0, 30}, {0xD1, 30}, {0xD2, 30}, {0xD3, 30}, {0xD4, 30}, {0xD5, 30},
        {0xD6, 30}, {0xD7, 30}, {0xD8, 30}, {0xDE, 30}, {0xE0, 30}, {0xE2, 36},
        {0xE3, 36}, {0xE4, 42}, {0xE5, 36}, {0xE7, 30}, {0xEB, 30}, {0xEC, 30},
    };
    WIDTHSLOT slot = kSlot850;
    for (const CodeWidth& d : differences) slot.wsWidths[d.code] = d.width;
    return slot;
}
constexpr WIDTHSLOT kSlot437 = MakeSlot437();

}  // namespace

// Slot 2 starts as a copy of slot 0 until a soft font's widths are loaded.
WIDTHSLOT WidthSlots[WIDTH_SLOTS] = {kSlot437, kSlot850, kSlot437};
WORD LoadedWidthFont = 0;

FONTENTRY FontCatalogue[FONT_CATALOGUE_SIZE] = {
    {FE_FIXED, FF_MODERN, 0, FE_CP850, FW_NORMAL, FE_GROUP_RESIDENT, 0, FE_RESIDENT, 0, "Courier",
     ""},
    {VARIABLE_PITCH, FF_SWISS, 0, FE_CP850, FW_NORMAL, FE_GROUP_RESIDENT, 0, FE_RESIDENT, 0,
     "Courier", ""},
};
WORD FontCount = 0;

const PITCHENTRY PitchTable[PITCH_COUNT] = {
    {0, 0, " PS", 0, 0},     // proportional
    {36, 18, " 10", 0, 0},   // 10 per inch
    {30, 15, " 12", 0, 0},   // 12 per inch
    {21, 11, " 17", 0, 47},  // 17 per inch
    {72, 36, "  5", 0, 0},   // 5 per inch: the 10-pitch font enlarged
};

// One cell size for every device font: 60 dots high at 360 dpi (12 points)
// with the baseline 45 dots down; 30 and 23 at 180 dpi.
const LOGFONT LogFontTemplate[2] = {
    {60, 0, 0, 0, 0, 0, 0, 0, ANSI_CHARSET, OUT_CHARACTER_PRECIS, CLIP_CHARACTER_PRECIS,
     DEFAULT_QUALITY, 0, ""},
    {30, 0, 0, 0, 0, 0, 0, 0, ANSI_CHARSET, OUT_CHARACTER_PRECIS, CLIP_CHARACTER_PRECIS,
     DEFAULT_QUALITY, 0, ""},
};

const TEXTMETRIC TextMetricTemplate[2] = {
    {60, 45, 15, 0, 10, 0, 0, 0, 0, 0, 0, 0x20, 0xFF, 0, 0, 0, ANSI_CHARSET, 0, 360, 360},
    {30, 23, 7, 0, 5, 0, 0, 0, 0, 0, 0, 0x20, 0xFF, 0, 0, 0, ANSI_CHARSET, 0, 180, 180},
};

const TEXTXFORM TextXFormTemplate[2] = {
    {60, 0, 0, 0, 0, 0, 0, 0, OUT_CHARACTER_PRECIS, CLIP_CHARACTER_PRECIS, TC_OP_CHARACTER, 0},
    {30, 0, 0, 0, 0, 0, 0, 0, OUT_CHARACTER_PRECIS, CLIP_CHARACTER_PRECIS, TC_OP_CHARACTER, 0},
};

namespace {

// The font type of every font the driver realizes itself.
constexpr int16_t kDeviceFontType = 0x0084;

constexpr FONTINFOPART MakeFontInfo(int16_t resolution, int16_t height, int16_t ascent,
                                    int16_t externalLeading) {
    FONTINFOPART t{};
    t.fi.dfType = kDeviceFontType;
    t.fi.dfPoints = 12;
    t.fi.dfVertRes = resolution;
    t.fi.dfHorizRes = resolution;
    t.fi.dfAscent = ascent;
    t.fi.dfExternalLeading = externalLeading;
    t.fi.dfCharSet = ANSI_CHARSET;
    t.fi.dfPixHeight = height;
    t.fi.dfFirstChar = 0x20;
    t.fi.dfLastChar = 0xFF;
    t.fi.dfBreakChar = 0;  // relative to dfFirstChar: the space
    return t;
}

}  // namespace

const FONTINFOPART FontInfoTemplate[2] = {
    MakeFontInfo(360, 60, 45, 10),
    MakeFontInfo(180, 30, 23, 5),
};
