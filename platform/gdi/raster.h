// GDI's brute-force raster routines on 1-bit bitmaps (a set bit is white),
// which the driver hands its drawing to, and the records they take. A
// destination is a BITMAP header (its first word, bmType, is 0).
#pragma once
#include <cstddef>

#include "platform/gdi/gdi.h"

#pragma pack(push, 1)
// The draw mode GDI passes with drawing calls (32 bytes).
struct DRAWMODE {
    int16_t Rop2;     // binary raster operation, R2_BLACK (1) .. R2_WHITE (16)
    int16_t bkMode;   // TRANSPARENT 1, OPAQUE 2
    DWORD bkColor;    // physical background colour
    DWORD TextColor;  // physical text colour
    int16_t TBreakExtra;
    int16_t BreakExtra;
    int16_t BreakErr;
    int16_t BreakRem;
    int16_t BreakCount;
    int16_t CharacterExtra;
    DWORD LbkColor;    // logical (RGB) background colour
    DWORD LTextColor;  // logical (RGB) text colour
};

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    DWORD lopnColor;  // RGB
};

struct LOGBRUSH {
    UINT lbStyle;
    DWORD lbColor;    // RGB
    int16_t lbHatch;  // hatch style of BS_HATCHED
};
#pragma pack(pop)
static_assert(sizeof(DRAWMODE) == 32);
static_assert(offsetof(DRAWMODE, LbkColor) == 24);
static_assert(sizeof(LOGPEN) == 10);
static_assert(sizeof(LOGBRUSH) == 8);

// RGB colours as GDI passes logical colours.
constexpr DWORD RGB(BYTE r, BYTE g, BYTE b) {
    return DWORD{r} | (DWORD{g} << 8) | (DWORD{b} << 16);
}

// Object styles of the realize and enumerate routines.
constexpr int16_t OBJ_PEN = 1;
constexpr int16_t OBJ_BRUSH = 2;
constexpr int16_t OBJ_FONT = 3;

constexpr UINT PS_SOLID = 0;
constexpr UINT PS_DASH = 1;
constexpr UINT PS_DOT = 2;
constexpr UINT PS_DASHDOT = 3;
constexpr UINT PS_DASHDOTDOT = 4;
constexpr UINT PS_NULL = 5;

constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;
constexpr UINT BS_HATCHED = 2;
constexpr UINT BS_PATTERN = 3;

constexpr int16_t HS_HORIZONTAL = 0;
constexpr int16_t HS_VERTICAL = 1;
constexpr int16_t HS_FDIAGONAL = 2;
constexpr int16_t HS_BDIAGONAL = 3;
constexpr int16_t HS_CROSS = 4;
constexpr int16_t HS_DIAGCROSS = 5;

constexpr int16_t TRANSPARENT = 1;
constexpr int16_t OPAQUE = 2;

// Binary raster operations (pen or brush P, destination D).
constexpr int16_t R2_BLACK = 1;
constexpr int16_t R2_NOTMERGEPEN = 2;
constexpr int16_t R2_MASKNOTPEN = 3;
constexpr int16_t R2_NOTCOPYPEN = 4;
constexpr int16_t R2_MASKPENNOT = 5;
constexpr int16_t R2_NOT = 6;
constexpr int16_t R2_XORPEN = 7;
constexpr int16_t R2_NOTMASKPEN = 8;
constexpr int16_t R2_MASKPEN = 9;
constexpr int16_t R2_NOTXORPEN = 10;
constexpr int16_t R2_NOP = 11;
constexpr int16_t R2_MERGENOTPEN = 12;
constexpr int16_t R2_COPYPEN = 13;
constexpr int16_t R2_MERGEPENNOT = 14;
constexpr int16_t R2_MERGEPEN = 15;
constexpr int16_t R2_WHITE = 16;

// Ternary raster operations: the high word's low byte is the operation's
// index (its truth table over pattern, source and destination).
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

constexpr int16_t OS_SCANLINES = 4;

// Styles of the scan routine (DMSCANLR).
constexpr int16_t SCANLR_RIGHT = 0;     // search to the right for the colour
constexpr int16_t SCANLR_LEFT = 2;      // bit 1: to the left
constexpr int16_t SCANLR_NOTCOLOR = 1;  // bit 0: search for anything but the colour

// Physical colours of a monochrome bitmap. Any physical colour is read as
// white when its low 24 bits, taken as an RGB colour, are light by the
// luminance rule DMCOLORINFO maps with ((30 r + 59 g + 11 b) / 100 >= 128),
// so 0x00FFFFFF and 0xFFFFFFFF are both white.
constexpr DWORD PHYS_BLACK = 0x00000000;
constexpr DWORD PHYS_WHITE = 0x00FFFFFF;
// DMPIXEL's answer for a dot outside the bitmap or a call it refuses.
constexpr DWORD PIXEL_ERROR = 0x80000000;

#pragma pack(push, 1)
// A pattern brush to realize: lbStyle BS_PATTERN, lbColor and lbHatch
// ignored, and the 8x8 pattern in rows, top row first, MSB leftmost, a set
// bit white.
struct LOGBRUSH_PATTERN {
    LOGBRUSH brush;
    BYTE rows[8];
};

// Physical pen and brush as DMREALIZEOBJECT builds them.
struct PPEN {
    UINT ppStyle;     // PS_*
    int16_t ppWidth;  // lopnWidth.x
    DWORD ppColor;    // physical colour
};

constexpr UINT PBF_HOLLOW = 1;  // BS_NULL: fills with it draw nothing

struct PBRUSH {
    UINT pbStyle;       // BS_*
    UINT pbFlags;       // PBF_*
    DWORD pbColor;      // physical colour (solid and hatched brushes)
    int16_t pbOriginX;  // brush origin the pattern was aligned to
    int16_t pbOriginY;
    // The pattern already aligned to the origin: dot (x, y) of a bitmap
    // takes bit 7 - (x & 7) of pbRows[y & 7]; a set bit is white.
    BYTE pbRows[8];
};
#pragma pack(pop)
static_assert(sizeof(LOGBRUSH_PATTERN) == 16);
static_assert(offsetof(LOGBRUSH_PATTERN, rows) == 8);
static_assert(sizeof(PPEN) == 8);
static_assert(sizeof(PBRUSH) == 20);
static_assert(offsetof(PBRUSH, pbRows) == 12);
static_assert(sizeof(PBRUSH) <= 64, "the text background realizes brushes into 64 bytes");

// The bitmap behind a destination or source, or null when it is not a
// monochrome bitmap that the routines can draw on or read.
const BITMAP* AsMonoBitmap(const void* dev);
// Whether an RGB colour is drawn white: its luminance decides.
bool IsWhite(DWORD color);

// Enumeration callback: receives a logical object and the client data;
// returning 0 stops the enumeration.
using EnumObjCallback = int16_t (*)(const void* logicalObject, void* clientData);

// The routines that draw or read refuse a destination (or a source that is
// read) that is not a monochrome BITMAP: 0 (DMPIXEL PIXEL_ERROR, DMSCANLR
// -1). DMOUTPUT draws OS_SCANLINES only, segment right ends exclusive.
// DMPIXEL returns the dot's colour before a write. DMCOLORINFO, DMENUMOBJ
// and DMREALIZEOBJECT do not read the destination.
int16_t DMBITBLT(void* lpDestDev, int16_t destX, int16_t destY, const void* lpSrcDev, int16_t srcX,
                 int16_t srcY, int16_t xExt, int16_t yExt, DWORD rop3, const void* lpPBrush,
                 const DRAWMODE* lpDrawMode);
DWORD DMCOLORINFO(void* lpDestDev, DWORD colorIn, DWORD* lpPhysColor);
int16_t DMENUMOBJ(void* lpDestDev, int16_t style, EnumObjCallback callback, void* clientData);
int16_t DMOUTPUT(void* lpDestDev, int16_t style, int16_t count, const POINT* lpPoints,
                 const void* lpPPen, const void* lpPBrush, const DRAWMODE* lpDrawMode,
                 const RECT* lpClipRect);
DWORD DMPIXEL(void* lpDestDev, int16_t x, int16_t y, DWORD physColor, const DRAWMODE* lpDrawMode);
// With lpOutObj null, returns the size of the physical object; otherwise
// realizes lpInObj into it (a negative style deletes) and returns nonzero.
DWORD DMREALIZEOBJECT(void* lpDestDev, int16_t style, const void* lpInObj, void* lpOutObj,
                      const void* lpTextXForm);
int16_t DMSCANLR(void* lpDestDev, int16_t x, int16_t y, DWORD physColor, int16_t style);

// Draws (count > 0) or measures (count < 0: -count characters, nothing
// drawn) a string in a font this module realized with DMREALIZEOBJECT
// (OBJ_FONT), at (x, y), the top of the character cells, clipped to
// lpClipRect when given and always to the bitmap. Returns the extent: the
// width in the low word and the height in the high word.
DWORD DMSTRBLT(void* lpDestDev, int16_t x, int16_t y, const RECT* lpClipRect, LPCSTR lpString,
               int16_t count, const void* lpFont, const DRAWMODE* lpDrawMode,
               const void* lpTextXForm);
