// GDI's brute-force raster routines on monochrome bitmaps: one plane, one
// bit a dot, rows top to bottom, MSB leftmost, a set bit white.
//
// Every routine that draws or reads takes a BITMAP header and refuses one
// that is not such a bitmap. Drawing is clipped to the bitmap's bmWidth and
// bmHeight: the padding bits of a row and the bytes around the bits are
// never written.
//
// Raster operations are applied as truth tables straight on the bits: the
// index byte of a ternary operation gives the result for pattern P, source
// S and destination D as bit (P << 2 | S << 1 | D), and a binary operation
// R2_x gives it as bit (P << 1 | D) of x - 1. With 1 = white this is the
// platform's own monochrome convention.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/gdi/raster.h"
#include "platform/gdi/raster_font.h"

const BITMAP* AsMonoBitmap(const void* dev) {
    if (dev == nullptr) return nullptr;
    const auto* bm = static_cast<const BITMAP*>(dev);
    if (bm->bmType != 0 || bm->bmPlanes != 1 || bm->bmBitsPixel != 1) return nullptr;
    if (bm->bmWidth < 0 || bm->bmHeight < 0 || bm->bmBits == nullptr) return nullptr;
    if (bm->bmWidthBytes < (bm->bmWidth + 7) / 8) return nullptr;
    return bm;
}

bool IsWhite(DWORD color) {
    const DWORD r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    return r * 30 + g * 59 + b * 11 >= 128 * 100;
}

namespace {

constexpr int kMaxRowBytes = 4096;  // (32767 + 7) / 8

DWORD PhysOf(bool white) { return white ? PHYS_WHITE : PHYS_BLACK; }

bool UsesPattern(BYTE index) { return (((index >> 4) ^ index) & 0x0F) != 0; }
bool UsesSource(BYTE index) { return (((index >> 2) ^ index) & 0x33) != 0; }

bool ValidRop2(int16_t rop2) { return rop2 >= R2_BLACK && rop2 <= R2_WHITE; }

// The ternary index byte that does what a binary operation does (it
// ignores the source).
BYTE Rop2Index(int16_t rop2) {
    const unsigned table = static_cast<unsigned>(rop2 - 1);
    BYTE index = 0;
    for (unsigned m = 0; m < 8; ++m) {
        const unsigned p = (m >> 2) & 1, d = m & 1;
        if ((table >> ((p << 1) | d)) & 1) index = static_cast<BYTE>(index | (1u << m));
    }
    return index;
}

// The truth table evaluated on 64 dots at once, as the sum of its minterms.
uint64_t Evaluate(BYTE index, uint64_t p, uint64_t s, uint64_t d) {
    uint64_t r = 0;
    for (unsigned m = 0; m < 8; ++m) {
        if (!((index >> m) & 1)) continue;
        r |= ((m & 4) ? p : ~p) & ((m & 2) ? s : ~s) & ((m & 1) ? d : ~d);
    }
    return r;
}

BYTE Evaluate8(BYTE index, BYTE p, BYTE s, BYTE d) {
    return static_cast<BYTE>(Evaluate(index, p, s, d));
}

// Whole bytes d[0..n): the common operations as fills and copies, the rest
// eight bytes at a time. p is the row's pattern byte, s the source bytes
// already aligned to d (null when the operation does not use them).
void CombineBytes(BYTE* d, int n, BYTE p, const BYTE* s, BYTE index) {
    if (n <= 0) return;
    switch (index) {
        case 0x00: std::memset(d, 0x00, static_cast<size_t>(n)); return;
        case 0xFF: std::memset(d, 0xFF, static_cast<size_t>(n)); return;
        case 0xF0: std::memset(d, p, static_cast<size_t>(n)); return;
        case 0x0F: std::memset(d, static_cast<BYTE>(~p), static_cast<size_t>(n)); return;
        case 0xCC: std::memcpy(d, s, static_cast<size_t>(n)); return;
        case 0xAA: return;
        default: break;
    }
    const uint64_t pw = p * 0x0101010101010101ull;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t dw, sw = 0;
        std::memcpy(&dw, d + i, 8);
        if (s != nullptr) std::memcpy(&sw, s + i, 8);
        dw = Evaluate(index, pw, sw, dw);
        std::memcpy(d + i, &dw, 8);
    }
    for (; i < n; ++i) d[i] = Evaluate8(index, p, s != nullptr ? s[i] : 0, d[i]);
}

void CombineMasked(BYTE* d, BYTE mask, BYTE p, BYTE s, BYTE index) {
    const BYTE r = Evaluate8(index, p, s, *d);
    *d = static_cast<BYTE>((*d & ~mask) | (r & mask));
}

// One row's bytes d[0..n), of which only the bits under first (in d[0])
// and last (in d[n-1]) belong to the area drawn.
void CombineRow(BYTE* d, int n, BYTE first, BYTE last, BYTE p, const BYTE* s, BYTE index) {
    if (n == 1) {
        CombineMasked(d, static_cast<BYTE>(first & last), p, s != nullptr ? s[0] : 0, index);
        return;
    }
    CombineMasked(d, first, p, s != nullptr ? s[0] : 0, index);
    CombineBytes(d + 1, n - 2, p, s != nullptr ? s + 1 : nullptr, index);
    CombineMasked(d + n - 1, last, p, s != nullptr ? s[n - 1] : 0, index);
}

// Dots [left, right) of one row under a truth table, with the pattern byte
// of that row.
void CombineSpan(BYTE* row, int left, int right, BYTE p, BYTE index) {
    const int b0 = left >> 3, b1 = (right - 1) >> 3;
    const BYTE first = static_cast<BYTE>(0xFF >> (left & 7));
    const BYTE last = static_cast<BYTE>(0xFF << (7 - ((right - 1) & 7)));
    CombineRow(row + b0, b1 - b0 + 1, first, last, p, nullptr, index);
}

bool AddressesOverlap(const BYTE* a0, const BYTE* a1, const BYTE* b0, const BYTE* b1) {
    const auto x0 = reinterpret_cast<uintptr_t>(a0), x1 = reinterpret_cast<uintptr_t>(a1);
    const auto y0 = reinterpret_cast<uintptr_t>(b0), y1 = reinterpret_cast<uintptr_t>(b1);
    return x0 <= y1 && y0 <= x1;
}

const BYTE kHatches[6][8] = {
    {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00},  // HS_HORIZONTAL
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // HS_VERTICAL
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // HS_FDIAGONAL, top left to bottom right
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // HS_BDIAGONAL, bottom left to top right
    {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08},  // HS_CROSS
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // HS_DIAGCROSS
};                                                     // set bits are the hatch lines

DWORD RealizePen(const void* in, void* out) {
    if (in == nullptr) return 0;
    LOGPEN lp;
    std::memcpy(&lp, in, sizeof lp);
    if (lp.lopnStyle > PS_NULL) return 0;
    PPEN pen{};
    pen.ppStyle = lp.lopnStyle;
    pen.ppWidth = lp.lopnWidth.x;
    pen.ppColor = PhysOf(IsWhite(lp.lopnColor));
    std::memcpy(out, &pen, sizeof pen);
    return 1;
}

DWORD RealizeBrush(const void* in, void* out, const void* origin) {
    if (in == nullptr) return 0;
    LOGBRUSH lb;
    std::memcpy(&lb, in, sizeof lb);
    PBRUSH brush{};
    brush.pbStyle = lb.lbStyle;
    const auto o = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(origin));
    brush.pbOriginX = static_cast<int16_t>(o & 0xFFFF);
    brush.pbOriginY = static_cast<int16_t>(o >> 16);
    BYTE rows[8];
    const bool white = IsWhite(lb.lbColor);
    switch (lb.lbStyle) {
        case BS_SOLID:
            brush.pbColor = PhysOf(white);
            std::memset(rows, white ? 0xFF : 0x00, sizeof rows);
            break;
        case BS_NULL:
            brush.pbFlags = PBF_HOLLOW;
            std::memset(rows, 0xFF, sizeof rows);
            break;
        case BS_HATCHED:
            if (lb.lbHatch < HS_HORIZONTAL || lb.lbHatch > HS_DIAGCROSS) return 0;
            brush.pbColor = PhysOf(white);
            // Lines in the brush's colour on white.
            for (int i = 0; i < 8; ++i)
                rows[i] = white ? 0xFF : static_cast<BYTE>(~kHatches[lb.lbHatch][i]);
            break;
        case BS_PATTERN: {
            LOGBRUSH_PATTERN pattern;
            std::memcpy(&pattern, in, sizeof pattern);
            std::memcpy(rows, pattern.rows, sizeof rows);
            break;
        }
        default: return 0;
    }
    // Align: dot (x, y) takes pattern row (y - oy) mod 8, column (x - ox)
    // mod 8, so each row moves down by oy and right by ox.
    const unsigned ox = static_cast<unsigned>(brush.pbOriginX) & 7;
    const unsigned oy = static_cast<unsigned>(brush.pbOriginY) & 7;
    for (unsigned y = 0; y < 8; ++y) {
        const unsigned v = rows[(y - oy) & 7];
        brush.pbRows[y] = static_cast<BYTE>((v >> ox) | (v << ((8 - ox) & 7)));
    }
    std::memcpy(out, &brush, sizeof brush);
    return 1;
}

const LOGPEN kEnumPens[] = {
    {PS_SOLID, {0, 0}, RGB(0, 0, 0)},
    {PS_SOLID, {0, 0}, RGB(255, 255, 255)},
};

const LOGBRUSH kEnumBrushes[] = {
    {BS_SOLID, RGB(0, 0, 0), 0},
    {BS_SOLID, RGB(255, 255, 255), 0},
    {BS_HATCHED, RGB(0, 0, 0), HS_HORIZONTAL},
    {BS_HATCHED, RGB(0, 0, 0), HS_VERTICAL},
    {BS_HATCHED, RGB(0, 0, 0), HS_FDIAGONAL},
    {BS_HATCHED, RGB(0, 0, 0), HS_BDIAGONAL},
    {BS_HATCHED, RGB(0, 0, 0), HS_CROSS},
    {BS_HATCHED, RGB(0, 0, 0), HS_DIAGCROSS},
};

template <typename T, size_t N>
int16_t Enumerate(const T (&objects)[N], EnumObjCallback callback, void* data) {
    int16_t result = 1;
    for (const T& object : objects) {
        result = callback(&object, data);
        if (result == 0) break;
    }
    return result;
}

}  // namespace

// Blits under a ternary raster operation. The source is read only when the
// operation uses it, the brush only when it uses the pattern; either one
// missing then is refused. The draw mode is not needed between monochrome
// bitmaps and may be null. A hollow brush under a pattern operation draws
// nothing. An empty or fully clipped area draws nothing and succeeds.
int16_t DMBITBLT(void* lpDestDev, int16_t destX, int16_t destY, const void* lpSrcDev, int16_t srcX,
                 int16_t srcY, int16_t xExt, int16_t yExt, DWORD rop3, const void* lpPBrush,
                 const DRAWMODE* /*lpDrawMode*/) {
    const BITMAP* dst = AsMonoBitmap(lpDestDev);
    if (dst == nullptr) return 0;
    const auto index = static_cast<BYTE>((rop3 >> 16) & 0xFF);
    const bool useS = UsesSource(index), useP = UsesPattern(index);
    const BITMAP* src = nullptr;
    if (useS && (src = AsMonoBitmap(lpSrcDev)) == nullptr) return 0;
    PBRUSH brush{};
    if (useP) {
        if (lpPBrush == nullptr) return 0;
        std::memcpy(&brush, lpPBrush, sizeof brush);
        if (brush.pbFlags & PBF_HOLLOW) return 1;
    }

    int x = destX, y = destY, w = xExt, h = yExt, sx = srcX, sy = srcY;
    if (w <= 0 || h <= 0) return 1;
    if (x < 0) {
        sx -= x;
        w += x;
        x = 0;
    }
    if (y < 0) {
        sy -= y;
        h += y;
        y = 0;
    }
    if (useS) {
        if (sx < 0) {
            x -= sx;
            w += sx;
            sx = 0;
        }
        if (sy < 0) {
            y -= sy;
            h += sy;
            sy = 0;
        }
        w = std::min(w, src->bmWidth - sx);
        h = std::min(h, src->bmHeight - sy);
    }
    w = std::min(w, dst->bmWidth - x);
    h = std::min(h, dst->bmHeight - y);
    if (w <= 0 || h <= 0 || index == 0xAA) return 1;

    const ptrdiff_t dStride = dst->bmWidthBytes;
    const int b0 = x >> 3, b1 = (x + w - 1) >> 3, n = b1 - b0 + 1;
    const BYTE first = static_cast<BYTE>(0xFF >> (x & 7));
    const BYTE last = static_cast<BYTE>(0xFF << (7 - ((x + w - 1) & 7)));

    // The source, read as if before anything is written: when its bytes
    // and the destination's share memory, the area is copied out first.
    const BYTE* sBits = nullptr;
    ptrdiff_t sStride = 0;
    std::unique_ptr<BYTE[]> copy;
    if (useS) {
        sBits = src->bmBits;
        sStride = src->bmWidthBytes;
        const int lo = sx >> 3, hi = (sx + w - 1) >> 3, span = hi - lo + 1;
        const BYTE* dFirst = dst->bmBits + y * dStride + b0;
        const BYTE* dLast = dst->bmBits + (y + h - 1) * dStride + b1;
        const BYTE* sFirst = sBits + sy * sStride + lo;
        const BYTE* sLast = sBits + (sy + h - 1) * sStride + hi;
        if (AddressesOverlap(dFirst, dLast, sFirst, sLast)) {
            copy.reset(new (std::nothrow) BYTE[static_cast<size_t>(span) * static_cast<size_t>(h)]);
            if (!copy) return 0;
            for (int r = 0; r < h; ++r)
                std::memcpy(copy.get() + static_cast<ptrdiff_t>(r) * span, sFirst + r * sStride,
                            static_cast<size_t>(span));
            sBits = copy.get();
            sStride = span;
            sx &= 7;
            sy = 0;
        }
    }
    const int shift = sx - x;  // source column of a destination column, less it
    const int sLo = sx >> 3, sHi = (sx + w - 1) >> 3;
    const int off = shift >> 3;  // floor
    const int bits = shift & 7;

    BYTE sLine[kMaxRowBytes];
    for (int r = 0; r < h; ++r) {
        BYTE* dRow = dst->bmBits + (y + r) * dStride + b0;
        if (useS) {
            // Source bits lined up with the destination's bytes; bytes
            // outside the source area only feed masked-off bits.
            const BYTE* sRow = sBits + (sy + r) * sStride;
            if (bits == 0) {
                std::memcpy(sLine, sRow + b0 + off, static_cast<size_t>(n));
            } else {
                for (int i = 0; i < n; ++i) {
                    const int bi = b0 + i + off;
                    const unsigned a = (bi >= sLo && bi <= sHi) ? sRow[bi] : 0;
                    const unsigned c = (bi + 1 >= sLo && bi + 1 <= sHi) ? sRow[bi + 1] : 0;
                    sLine[i] = static_cast<BYTE>((a << bits) | (c >> (8 - bits)));
                }
            }
        }
        const BYTE p = useP ? brush.pbRows[(y + r) & 7] : 0;
        CombineRow(dRow, n, first, last, p, useS ? sLine : nullptr, index);
    }
    return 1;
}

// Maps an RGB colour to the physical black or white by luminance, stores
// it when lpPhysColor is given, and returns the RGB colour it stands for.
// With lpPhysColor null, colorIn is a physical colour and the same answer
// is its RGB colour. The destination is not read.
DWORD DMCOLORINFO(void* /*lpDestDev*/, DWORD colorIn, DWORD* lpPhysColor) {
    const DWORD phys = PhysOf(IsWhite(colorIn));
    if (lpPhysColor != nullptr) *lpPhysColor = phys;
    return phys;  // the physical values are the RGB values of black and white
}

// Offers solid black and white pens, or solid black and white brushes and
// the six hatches in black, until the callback returns 0. Returns the
// callback's last result; 0 for another style or no callback. The
// destination is not read.
int16_t DMENUMOBJ(void* /*lpDestDev*/, int16_t style, EnumObjCallback callback, void* clientData) {
    if (callback == nullptr) return 0;
    if (style == OBJ_PEN) return Enumerate(kEnumPens, callback, clientData);
    if (style == OBJ_BRUSH) return Enumerate(kEnumBrushes, callback, clientData);
    return 0;
}

// Scan lines only: the row is the first point's y; each further point is a
// segment from x (its left column) to y (its right column, exclusive),
// filled with the brush under the draw mode's Rop2, clipped to the clip
// rectangle (right and bottom exclusive) when given and to the bitmap.
// Returns 1; -1 for another style; 0 for a refused call (bad bitmap, no
// points, no brush, no draw mode, a Rop2 outside R2_BLACK..R2_WHITE). The
// pen is not used; a hollow brush draws nothing.
int16_t DMOUTPUT(void* lpDestDev, int16_t style, int16_t count, const POINT* lpPoints,
                 const void* /*lpPPen*/, const void* lpPBrush, const DRAWMODE* lpDrawMode,
                 const RECT* lpClipRect) {
    if (style != OS_SCANLINES) return -1;
    const BITMAP* dst = AsMonoBitmap(lpDestDev);
    if (dst == nullptr || lpPoints == nullptr || count < 1 || lpPBrush == nullptr ||
        lpDrawMode == nullptr || !ValidRop2(lpDrawMode->Rop2))
        return 0;
    PBRUSH brush;
    std::memcpy(&brush, lpPBrush, sizeof brush);
    if (brush.pbFlags & PBF_HOLLOW) return 1;

    const int row = lpPoints[0].y;
    int top = 0, bottom = dst->bmHeight, left = 0, right = dst->bmWidth;
    if (lpClipRect != nullptr) {
        top = std::max(top, int{lpClipRect->top});
        bottom = std::min(bottom, int{lpClipRect->bottom});
        left = std::max(left, int{lpClipRect->left});
        right = std::min(right, int{lpClipRect->right});
    }
    if (row < top || row >= bottom) return 1;
    BYTE* bits = dst->bmBits + row * static_cast<ptrdiff_t>(dst->bmWidthBytes);
    const BYTE index = Rop2Index(lpDrawMode->Rop2);
    const BYTE p = brush.pbRows[row & 7];
    for (int i = 1; i < count; ++i) {
        const int l = std::max(left, int{lpPoints[i].x});
        const int r = std::min(right, int{lpPoints[i].y});
        if (l < r) CombineSpan(bits, l, r, p, index);
    }
    return 1;
}

// Without a draw mode, reads the dot: its physical colour. With one, sets
// the dot to the physical colour combined with it under Rop2 and returns
// the colour it had before. PIXEL_ERROR for a dot outside the bitmap, a
// refused bitmap or a Rop2 outside R2_BLACK..R2_WHITE.
DWORD DMPIXEL(void* lpDestDev, int16_t x, int16_t y, DWORD physColor, const DRAWMODE* lpDrawMode) {
    const BITMAP* dst = AsMonoBitmap(lpDestDev);
    if (dst == nullptr || x < 0 || y < 0 || x >= dst->bmWidth || y >= dst->bmHeight)
        return PIXEL_ERROR;
    BYTE* byte = dst->bmBits + y * static_cast<ptrdiff_t>(dst->bmWidthBytes) + (x >> 3);
    const auto mask = static_cast<BYTE>(0x80 >> (x & 7));
    const unsigned d = (*byte & mask) ? 1 : 0;
    const DWORD before = PhysOf(d != 0);
    if (lpDrawMode == nullptr) return before;
    if (!ValidRop2(lpDrawMode->Rop2)) return PIXEL_ERROR;
    const unsigned p = IsWhite(physColor) ? 1 : 0;
    const unsigned table = static_cast<unsigned>(lpDrawMode->Rop2 - 1);
    if ((table >> ((p << 1) | d)) & 1)
        *byte = static_cast<BYTE>(*byte | mask);
    else
        *byte = static_cast<BYTE>(*byte & ~mask);
    return before;
}

// From (x, y), x included, searches the row to the right (SCANLR_LEFT
// clear) or to the left (set) for the first dot of the colour
// (SCANLR_NOTCOLOR clear) or of the other colour (set). Returns its column,
// or -1 when the row has none that way, when (x, y) is outside the bitmap
// or the bitmap is refused.
int16_t DMSCANLR(void* lpDestDev, int16_t x, int16_t y, DWORD physColor, int16_t style) {
    const BITMAP* dst = AsMonoBitmap(lpDestDev);
    if (dst == nullptr || x < 0 || y < 0 || x >= dst->bmWidth || y >= dst->bmHeight) return -1;
    const BYTE* row = dst->bmBits + y * static_cast<ptrdiff_t>(dst->bmWidthBytes);
    const bool wantWhite = IsWhite(physColor) != ((style & SCANLR_NOTCOLOR) != 0);
    const BYTE none = wantWhite ? 0x00 : 0xFF;  // a byte holding no dot sought
    const int width = dst->bmWidth;
    auto found = [&](int col) {
        return ((row[col >> 3] >> (7 - (col & 7))) & 1) == (wantWhite ? 1 : 0);
    };
    if (style & SCANLR_LEFT) {
        for (int col = x; col >= 0;) {
            if ((col & 7) == 7 && row[col >> 3] == none) {
                col -= 8;
                continue;
            }
            if (found(col)) return static_cast<int16_t>(col);
            --col;
        }
    } else {
        for (int col = x; col < width;) {
            if ((col & 7) == 0 && col + 8 <= width && row[col >> 3] == none) {
                col += 8;
                continue;
            }
            if (found(col)) return static_cast<int16_t>(col);
            ++col;
        }
    }
    return -1;
}

// Pens (LOGPEN) and brushes (LOGBRUSH, or LOGBRUSH_PATTERN for BS_PATTERN)
// into PPEN and PBRUSH. Without an output buffer returns the physical size.
// A brush's pattern is aligned to the origin passed in lpTextXForm's place
// (x in the low word, y in the high word). Deleting a pen or brush frees
// nothing and returns 1. Fonts are GDI's own raster fonts (raster_font.h).
DWORD DMREALIZEOBJECT(void* /*lpDestDev*/, int16_t style, const void* lpInObj, void* lpOutObj,
                      const void* lpTextXForm) {
    if (style == OBJ_FONT || style == -OBJ_FONT)
        return RealizeRasterFont(style, lpInObj, lpOutObj, lpTextXForm);
    if (style == -OBJ_PEN || style == -OBJ_BRUSH) return 1;
    if (style == OBJ_PEN) return lpOutObj == nullptr ? sizeof(PPEN) : RealizePen(lpInObj, lpOutObj);
    if (style == OBJ_BRUSH)
        return lpOutObj == nullptr ? sizeof(PBRUSH) : RealizeBrush(lpInObj, lpOutObj, lpTextXForm);
    return 0;
}
