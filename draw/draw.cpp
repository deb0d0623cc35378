// The drawing entry points. The driver draws nothing itself: each call goes
// to GDI's raster routine of the same name. A call on the printer gets the
// band bitmap as its destination and its page coordinates moved into the
// band, and marks the band as holding graphics so that it is sent; a call
// on a memory bitmap passes through unchanged.
#include "draw/draw.h"

#include <cstring>

#include "fonts/realize.h"
#include "platform/kernel/kernel.h"

namespace {

// Points of an OUTPUT list copied inside the call; longer lists go to
// global memory.
constexpr int16_t kLocalPoints = 8;

PDEVICE* AsDevice(void* dev) { return static_cast<PDEVICE*>(dev); }

// The destination the raster routines get: the band bitmap for the device.
void* Target(void* dev) { return IsDevice(dev) ? &AsDevice(dev)->pdBand : dev; }

void MarkGraphics(PDEVICE* pdevice) {
    pdevice->pdFlags = static_cast<int16_t>(pdevice->pdFlags | PDF_GRAPHICS);
}

// Page dots to band dots, in 16-bit arithmetic.
int16_t Minus(int16_t value, int16_t origin) { return static_cast<int16_t>(value - origin); }

}  // namespace

extern "C" {

int16_t DEVICEBITMAP(void*, int16_t, void*, void*) { return 0; }

int16_t FASTBORDER(const RECT*, int16_t, int16_t, DWORD, void*, const void*, const DRAWMODE*,
                   const RECT*) {
    return 0;
}

int16_t SETATTRIBUTE(void*, int16_t, int16_t, int16_t) { return 0; }

int16_t ENUMOBJ(void* lpDestDev, int16_t style, EnumObjCallback callback, void* clientData) {
    return DMENUMOBJ(Target(lpDestDev), style, callback, clientData);
}

DWORD COLORINFO(void* lpDestDev, DWORD colorIn, DWORD* lpPhysColor) {
    return DMCOLORINFO(Target(lpDestDev), colorIn, lpPhysColor);
}

DWORD REALIZEOBJECT(void* lpDestDev, int16_t style, const void* lpInObj, void* lpOutObj,
                    const void* lpTextXForm) {
    // Device fonts are offered on a portrait page only; in landscape GDI
    // realizes its own fonts and draws the text into the band. For a brush
    // the last argument carries the brush origin and goes on as it came.
    if ((style == OBJ_FONT || style == -OBJ_FONT) && IsDevice(lpDestDev) &&
        AsDevice(lpDestDev)->pdLandscape == 0) {
        return RealizeDeviceFont(AsDevice(lpDestDev), style, lpInObj, lpOutObj, lpTextXForm);
    }
    return DMREALIZEOBJECT(Target(lpDestDev), style, lpInObj, lpOutObj, lpTextXForm);
}

DWORD PIXEL(void* lpDestDev, int16_t x, int16_t y, DWORD physColor, const DRAWMODE* lpDrawMode) {
    if (IsDevice(lpDestDev)) {
        PDEVICE* pdevice = AsDevice(lpDestDev);
        MarkGraphics(pdevice);
        return DMPIXEL(&pdevice->pdBand, Minus(x, pdevice->pdBandLeft),
                       Minus(y, pdevice->pdBandTop), physColor, lpDrawMode);
    }
    return DMPIXEL(lpDestDev, x, y, physColor, lpDrawMode);
}

// The result is a column of the band, as DMSCANLR gives it.
int16_t SCANLR(void* lpDestDev, int16_t x, int16_t y, DWORD physColor, int16_t style) {
    if (IsDevice(lpDestDev)) {
        PDEVICE* pdevice = AsDevice(lpDestDev);
        MarkGraphics(pdevice);
        return DMSCANLR(&pdevice->pdBand, Minus(x, pdevice->pdBandLeft),
                        Minus(y, pdevice->pdBandTop), physColor, style);
    }
    return DMSCANLR(lpDestDev, x, y, physColor, style);
}

int16_t OUTPUT(void* lpDestDev, int16_t style, int16_t count, const POINT* lpPoints,
               const void* lpPPen, const void* lpPBrush, const DRAWMODE* lpDrawMode,
               const RECT* lpClipRect) {
    if (style != OS_SCANLINES) {
        return -1;
    }
    // A scan line needs at least its row point; an empty or negative count
    // draws nothing.
    if (count <= 0 || lpPoints == nullptr) {
        return 0;
    }
    if (!IsDevice(lpDestDev)) {
        return DMOUTPUT(lpDestDev, style, count, lpPoints, lpPPen, lpPBrush, lpDrawMode,
                        lpClipRect);
    }
    PDEVICE* pdevice = AsDevice(lpDestDev);

    // The caller's list stays as it is: the points are moved in a copy.
    POINT local[kLocalPoints];
    POINT* copy = local;
    HGLOBAL mem = 0;
    const DWORD bytes = static_cast<DWORD>(count) * sizeof(POINT);
    if (count > kLocalPoints) {
        mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
        if (mem == 0) {
            return 0;
        }
        copy = static_cast<POINT*>(GlobalLock(mem));
        if (copy == nullptr) {
            GlobalFree(mem);
            return 0;
        }
    }
    std::memcpy(copy, lpPoints, bytes);

    // The first point holds the row; the others the columns of a segment.
    copy[0].y = Minus(copy[0].y, pdevice->pdBandTop);
    for (int16_t i = 1; i < count; ++i) {
        copy[i].x = Minus(copy[i].x, pdevice->pdBandLeft);
        copy[i].y = Minus(copy[i].y, pdevice->pdBandLeft);
    }

    MarkGraphics(pdevice);
    const int16_t result =
        DMOUTPUT(&pdevice->pdBand, style, count, copy, lpPPen, lpPBrush, lpDrawMode, lpClipRect);
    if (mem != 0) {
        GlobalUnlock(mem);
        GlobalFree(mem);
    }
    return result;
}

int16_t BITBLT(void* lpDestDev, int16_t destX, int16_t destY, const void* lpSrcDev, int16_t srcX,
               int16_t srcY, int16_t xExt, int16_t yExt, DWORD rop3, const void* lpPBrush,
               const DRAWMODE* lpDrawMode) {
    // The printer surface cannot be read back.
    if (lpSrcDev != nullptr && IsDevice(lpSrcDev)) {
        return 0;
    }
    if (IsDevice(lpDestDev)) {
        PDEVICE* pdevice = AsDevice(lpDestDev);
        MarkGraphics(pdevice);
        return DMBITBLT(&pdevice->pdBand, Minus(destX, pdevice->pdBandLeft),
                        Minus(destY, pdevice->pdBandTop), lpSrcDev, srcX, srcY, xExt, yExt, rop3,
                        lpPBrush, lpDrawMode);
    }
    return DMBITBLT(lpDestDev, destX, destY, lpSrcDev, srcX, srcY, xExt, yExt, rop3, lpPBrush,
                    lpDrawMode);
}

}  // extern "C"
