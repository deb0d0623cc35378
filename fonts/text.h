// Text in the device fonts: character widths, the layout of a string into
// runs that the text queue sends after the band's raster, the opaque
// backgrounds filled into the band, and text in GDI's own fonts, which GDI
// draws into the band.
//
// Positions are page dots, y the top row of the character cells. A string
// is queued only by the band that holds its top row, and only when it
// starts within the band's columns; GDI plays every band, so it is queued
// once. Backgrounds are filled in every band they overlap.
#pragma once
#include <cstdint>

#include "core/device.h"
#include "fonts/devfont.h"
#include "platform/gdi/font_records.h"
#include "platform/gdi/raster.h"
#include "platform/windef.h"

// Text extent: total width in the low word, cell height in the high word;
// TEXT_FAILED reports failure.
constexpr DWORD TEXT_FAILED = 0x80000000;

// EXTTEXTOUT options.
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

// Strings shorter than this keep their per-character arrays on the stack;
// longer ones get a block of global memory for the call.
constexpr int TEXT_LOCAL_CHARS = 32;

extern "C" {
// Widths of the characters wFirstChar to wLastChar, in dots at the device's
// density, into lpBuffer: 1, or 0 for a memory bitmap, a font that is not a
// device font, a range outside 0 to 255 or work storage that cannot be had.
int16_t GETCHARWIDTH(void* lpDestDev, int16_t* lpBuffer, WORD wFirstChar, WORD wLastChar,
                     const void* lpFont, const DRAWMODE* lpDrawMode, const TEXTXFORM* lpTextXForm);
// Device-font text with optional character widths, clip and opaque
// rectangles; a negative Count only measures. The text extent,
// TEXT_FAILED, or 0 (a memory bitmap, a font that is not a device font, a
// string not queued and not measured).
DWORD EXTTEXTOUT(void* lpDestDev, int16_t DestX, int16_t DestY, const RECT* lpClipRect,
                 LPCSTR lpString, int16_t Count, const void* lpFont, const DRAWMODE* lpDrawMode,
                 const TEXTXFORM* lpTextXForm, const int16_t* lpCharWidths,
                 const RECT* lpOpaqueRect, UINT Options);
// The older text call: device-font text as EXTTEXTOUT, text in GDI's fonts
// drawn by GDI, into the band for the device. The caller's clip rectangle
// is not changed.
DWORD STRBLT(void* lpDestDev, int16_t DestX, int16_t DestY, const RECT* lpClipRect, LPCSTR lpString,
             int16_t Count, const void* lpFont, const DRAWMODE* lpDrawMode,
             const TEXTXFORM* lpTextXForm);
}

// Whether a font GDI passes is a realized device font (dfDevice not 0).
bool IsDeviceFont(const void* font);

// The text call on the device: translates the string, fills the opaque
// rectangle, then queues (or, for an opaque background only, measures) the
// string and fills its background.
DWORD DeviceTextOut(PDEVICE* pdevice, int16_t x, int16_t y, const RECT* clip, LPCSTR string,
                    int16_t count, const DEVFONT* font, const DRAWMODE* drawmode,
                    const TEXTXFORM* xform, const int16_t* charWidths, const RECT* opaque,
                    UINT options);

// Lays out n translated codes at (x, y): the text extent, or TEXT_FAILED.
// output 1 queues the runs that lie in the band and the clip rectangle, 0
// only measures. outRect, when given, receives the text box cut to them.
DWORD LayoutText(PDEVICE* pdevice, int16_t output, int16_t x, int16_t y, const RECT* clip,
                 RECT* outRect, const BYTE* codes, uint16_t n, const DEVFONT* font,
                 const DRAWMODE* drawmode, const TEXTXFORM* xform, const int16_t* charWidths);

// Natural widths of the characters first to last: 1, or 0 (no buffer, a
// range outside 0 to 255, work storage that cannot be had).
int16_t GetDeviceCharWidths(PDEVICE* pdevice, int16_t* buffer, WORD first, WORD last,
                            const DEVFONT* font);

// The attribute word of the font's runs, the text queue's TI_BOLD for a bold
// request in a font that is not bold and TI_ENLARGE for the enlarged pitch.
uint16_t TextAttributes(const DEVFONT* font, const TEXTXFORM* xform);

// Paints rect (page dots) in the draw mode's background colour into the
// band, inside the band only: 1, or 0 when the brush cannot be realized.
int16_t FillTextBackground(PDEVICE* pdevice, int16_t x, int16_t y, const RECT* rect,
                           const DRAWMODE* drawmode);

// Moves rect by (-dx, -dy), its left and top kept at 0 or more: the width
// when it is 0 or less (bottom then unchanged), else the height. A result
// of 0 or less is an empty rectangle.
int16_t ShiftRectToBand(RECT* rect, int16_t dx, int16_t dy);
