// The drawing entry points: each hands its work to GDI's raster routine of
// the same name on the band bitmap, with page coordinates moved into the
// band, and marks the band as holding graphics.
#pragma once
#include "core/device.h"
#include "platform/gdi/raster.h"

extern "C" {
int16_t BITBLT(void* lpDestDev, int16_t destX, int16_t destY, const void* lpSrcDev, int16_t srcX,
               int16_t srcY, int16_t xExt, int16_t yExt, DWORD rop3, const void* lpPBrush,
               const DRAWMODE* lpDrawMode);
DWORD COLORINFO(void* lpDestDev, DWORD colorIn, DWORD* lpPhysColor);
int16_t ENUMOBJ(void* lpDestDev, int16_t style, EnumObjCallback callback, void* clientData);
int16_t OUTPUT(void* lpDestDev, int16_t style, int16_t count, const POINT* lpPoints,
               const void* lpPPen, const void* lpPBrush, const DRAWMODE* lpDrawMode,
               const RECT* lpClipRect);
DWORD PIXEL(void* lpDestDev, int16_t x, int16_t y, DWORD physColor, const DRAWMODE* lpDrawMode);
DWORD REALIZEOBJECT(void* lpDestDev, int16_t style, const void* lpInObj, void* lpOutObj,
                    const void* lpTextXForm);
int16_t SCANLR(void* lpDestDev, int16_t x, int16_t y, DWORD physColor, int16_t style);
int16_t DEVICEBITMAP(void* lpDestDev, int16_t command, void* lpBitmap, void* lpBits);
int16_t FASTBORDER(const RECT* lpRect, int16_t borderWidth, int16_t borderDepth, DWORD rop3,
                   void* lpDestDev, const void* lpPBrush, const DRAWMODE* lpDrawMode,
                   const RECT* lpClipRect);
int16_t SETATTRIBUTE(void* lpDestDev, int16_t stateNumber, int16_t index, int16_t attribute);
}
