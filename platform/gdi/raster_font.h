// GDI's own fonts for the raster routines: the physical font that
// DMREALIZEOBJECT builds for OBJ_FONT, and the rasterized-font cache behind
// it. DMSTRBLT (raster.h) draws with such a font into a monochrome bitmap.
//
// A GDI font is not a device font: its FONTINFO's dfDevice is 0. The glyphs
// are rendered from scalable outlines once per cache entry (face, height,
// weight, italic) and kept until the last physical font that uses the entry
// is deleted.
#pragma once
#include <cstddef>

#include "platform/gdi/font_records.h"

#pragma pack(push, 1)
// The physical font: a raster FONTINFO followed by the cache reference.
// dfFace holds the offset of rfFace within this record.
struct RASTERFONT {
    FONTINFO fi;
    DWORD rfMagic;             // RASTERFONT_MAGIC
    uint16_t rfKey;            // cache entry, 1-based
    uint16_t rfSerial;         // serial of that entry when it was made
    char rfFace[LF_FACESIZE];  // the installed face's family name
};
#pragma pack(pop)
static_assert(sizeof(RASTERFONT) == 106);
static_assert(offsetof(RASTERFONT, rfMagic) == 66);
static_assert(offsetof(RASTERFONT, rfKey) == 70);
static_assert(offsetof(RASTERFONT, rfSerial) == 72);
static_assert(offsetof(RASTERFONT, rfFace) == 74);

constexpr DWORD RASTERFONT_MAGIC = 0x46475852;  // "RXGF"

// Resolution the fonts are laid out for, both ways.
constexpr int16_t RASTERFONT_RES = 360;
// Cell height of a request with lfHeight 0.
constexpr int16_t RASTERFONT_DEFAULT_HEIGHT = 60;
// Largest cell or character height realized, in dots; larger requests fail.
constexpr int16_t RASTERFONT_MAX_HEIGHT = 2048;

// DMREALIZEOBJECT's OBJ_FONT branch. style OBJ_FONT: with lpOutObj null
// returns sizeof(RASTERFONT); else realizes the LOGFONT lpInObj into
// lpOutObj (and fills the TEXTXFORM when given), returning the size, or 0
// when the font cannot be had. style -OBJ_FONT: releases the cache
// reference of the physical font in lpInObj (or, failing that, lpOutObj);
// 1 when one was released, else 0.
DWORD RealizeRasterFont(int16_t style, const void* lpInObj, void* lpOutObj,
                        const void* lpTextXForm);

// Live cache entries (fonts realized and not yet deleted, shared by equal
// requests).
int RasterFontCacheEntries();
