// Text layout and character widths of the device fonts.
#include "fonts/text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "fonts/catalogue.h"
#include "output/text_queue.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

namespace {

// Longest run handed to the text queue at once: its count is a signed word.
constexpr int kLongestRun = INT16_MAX;

// Largest physical brush the background fill realizes.
constexpr DWORD kBrushRoom = 64;

// Work storage of one call: the stack for strings shorter than
// TEXT_LOCAL_CHARS, otherwise a zero-filled movable global block, locked
// for the call and freed when it ends.
template <size_t LocalBytes>
class WorkStorage {
public:
    WorkStorage(DWORD bytes, bool local) {
        if (local) {
            std::memset(local_, 0, sizeof local_);
            data_ = local_;
            return;
        }
        block_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        if (block_ == 0) return;
        data_ = static_cast<BYTE*>(GlobalLock(block_));
        if (data_ == nullptr) {
            GlobalFree(block_);
            block_ = 0;
        }
    }
    ~WorkStorage() {
        if (block_ != 0) {
            GlobalUnlock(block_);
            GlobalFree(block_);
        }
    }
    WorkStorage(const WorkStorage&) = delete;
    WorkStorage& operator=(const WorkStorage&) = delete;

    BYTE* bytes() const { return data_; }
    int16_t* words() const { return reinterpret_cast<int16_t*>(data_); }

private:
    alignas(int16_t) BYTE local_[LocalBytes];
    BYTE* data_ = nullptr;
    HGLOBAL block_ = 0;
};

// Translated codes: n + 1 bytes.
using CodeStorage = WorkStorage<TEXT_LOCAL_CHARS>;
// Widths and spacing: 2 x n words.
using LayoutStorage = WorkStorage<4 * (TEXT_LOCAL_CHARS - 1)>;

bool IsLocal(uint32_t n) { return n < static_cast<uint32_t>(TEXT_LOCAL_CHARS); }

const ByteTable& Translation(const DEVFONT* font) {
    return font->extra.fxCodePage == 0 ? AnsiTo437 : AnsiTo850;
}

bool VariablePitch(const DEVFONT* font) { return (font->info.fi.dfPitchAndFamily & 1) != 0; }

// The font's width slot, held to the slots there are.
const WIDTHSLOT& SlotOf(const DEVFONT* font) {
    return WidthSlots[std::min<int>(font->extra.fxWidthSlot, WIDTH_SLOTS - 1)];
}

// A proportional soft font's widths go into slot 2 when it holds another
// font's.
void LoadWidthsIfNeeded(const PDEVICE* pdevice, const DEVFONT* font) {
    const WORD id = font->extra.fxSoftFont;
    if (id == 0 || !VariablePitch(font) || LoadedWidthFont == id) return;
    // GDI's copy of the font need not end its file name within the field.
    char fileName[FX_FILENAME_SIZE + 1];
    std::memcpy(fileName, font->extra.fxFileName, FX_FILENAME_SIZE);
    fileName[FX_FILENAME_SIZE] = '\0';
    LoadSoftFontWidths(pdevice->pdFontPath, fileName, id);
}

// Natural width of a printer code in dots at the device's density.
int16_t NaturalWidth(const PDEVICE* pdevice, const DEVFONT* font, BYTE code) {
    if (!VariablePitch(font)) return font->info.fi.dfPixWidth;
    const int width = SlotOf(font).wsWidths[code];
    return static_cast<int16_t>(pdevice->pdLowDensity != 0 ? width >> 1 : width);
}

DWORD Extent(uint16_t total, int16_t height) {
    return DWORD{total} | (DWORD{static_cast<uint16_t>(height)} << 16);
}

int16_t ClampToWord(long value) {
    return static_cast<int16_t>(std::clamp<long>(value, INT16_MIN, INT16_MAX));
}

RECT BandRect(const PDEVICE* pdevice) {
    return RECT{pdevice->pdBandLeft, pdevice->pdBandTop,
                static_cast<int16_t>(pdevice->pdBandLeft + pdevice->pdBand.bmWidth),
                static_cast<int16_t>(pdevice->pdBandTop + pdevice->pdBand.bmHeight)};
}

// Queues the characters from i on that start within visible, in runs of
// characters set at their natural advance. false when a run cannot be
// queued. Positions are kept wide so that no sum wraps into the rectangle.
bool QueueRuns(PDEVICE* pdevice, const RECT& visible, long x, int16_t y, const BYTE* codes,
               uint16_t n, const int16_t* width, const int16_t* spacing, uint16_t attributes,
               const DEVFONT* font) {
    uint32_t i = 0;
    for (;;) {
        // A character that starts left of the rectangle is not printed,
        // even where it reaches into it.
        while (i < n && x < visible.left) {
            x += width[i] + spacing[i];
            ++i;
        }
        if (i >= n || x > visible.right) return true;

        long end = x;
        int k = 0;
        bool fits = true;
        while (i + k < n) {
            if (end + width[i + k] > visible.right) {
                fits = false;
                break;
            }
            end += width[i + k];
            ++k;
            if (spacing[i + k - 1] != 0 || k == kLongestRun) break;
        }
        if (k > 0 &&
            QueueTextRun(pdevice, codes + i, static_cast<int16_t>(k), static_cast<int16_t>(x), y,
                         static_cast<int16_t>(end), attributes, font) != 0) {
            return false;
        }
        i += k;
        if (i >= n) return true;
        if (fits) {
            x = end + spacing[i - 1];
        } else {
            // The character that does not fit is not printed; the ones after
            // it keep their places, which with negative spacing may lie
            // inside the rectangle again.
            x = end + width[i] + spacing[i];
            ++i;
        }
    }
}

}  // namespace

bool IsDeviceFont(const void* font) {
    if (font == nullptr) return false;
    DWORD device;
    std::memcpy(&device, static_cast<const BYTE*>(font) + offsetof(FONTINFO, dfDevice),
                sizeof device);
    return device != 0;
}

uint16_t TextAttributes(const DEVFONT* font, const TEXTXFORM* xform) {
    uint16_t attributes = 0;
    if (xform != nullptr && xform->txfWeight >= 600 && font->info.fi.dfWeight < 600)
        attributes |= TI_BOLD;
    if (font->extra.fxEnlarged != 0) attributes |= TI_ENLARGE;
    return attributes;
}

int16_t ShiftRectToBand(RECT* rect, int16_t dx, int16_t dy) {
    rect->left = static_cast<int16_t>(rect->left - dx);
    if (rect->left < 0) rect->left = 0;
    rect->top = static_cast<int16_t>(rect->top - dy);
    if (rect->top < 0) rect->top = 0;
    rect->right = static_cast<int16_t>(rect->right - dx);
    const auto width = static_cast<int16_t>(rect->right - rect->left);
    if (width <= 0) return width;
    rect->bottom = static_cast<int16_t>(rect->bottom - dy);
    return static_cast<int16_t>(rect->bottom - rect->top);
}

int16_t FillTextBackground(PDEVICE* pdevice, int16_t x, int16_t y, const RECT* rect,
                           const DRAWMODE* drawmode) {
    if (rect == nullptr || (rect->left == rect->right && rect->top == rect->bottom)) return 1;
    if (drawmode == nullptr) return 1;  // no background colour to fill with

    const LOGBRUSH logBrush{BS_SOLID, drawmode->LbkColor, 0};
    // The brush origin travels in the last argument: x low word, y high.
    const DWORD originWord =
        DWORD{static_cast<uint16_t>(x)} | (DWORD{static_cast<uint16_t>(y)} << 16);
    const void* origin = reinterpret_cast<const void*>(static_cast<uintptr_t>(originWord));

    const DWORD size = DMREALIZEOBJECT(&pdevice->pdBand, OBJ_BRUSH, &logBrush, nullptr, origin);
    if (size == 0 || size > kBrushRoom) return 0;
    pdevice->pdFlags = static_cast<int16_t>(pdevice->pdFlags | PDF_GRAPHICS);

    alignas(8) BYTE brush[kBrushRoom] = {};
    if (DMREALIZEOBJECT(&pdevice->pdBand, OBJ_BRUSH, &logBrush, brush, origin) == 0) return 0;

    // Only the part inside the band is painted.
    const RECT band = BandRect(pdevice);
    RECT inside;
    if (!IntersectRect(&inside, rect, &band)) return 1;
    const DRAWMODE plain{};
    DMBITBLT(&pdevice->pdBand, static_cast<int16_t>(inside.left - pdevice->pdBandLeft),
             static_cast<int16_t>(inside.top - pdevice->pdBandTop), nullptr, 0, 0,
             static_cast<int16_t>(inside.right - inside.left),
             static_cast<int16_t>(inside.bottom - inside.top), PATCOPY, brush, &plain);
    return 1;
}

int16_t GetDeviceCharWidths(PDEVICE* pdevice, int16_t* buffer, WORD first, WORD last,
                            const DEVFONT* font) {
    // The translation tables cover the codes 0 to 255 only.
    if (buffer == nullptr || last < first || last > 0xFF) return 0;
    const uint32_t n = last - first + 1u;
    CodeStorage codes(n + 1, IsLocal(n));
    if (codes.bytes() == nullptr) return 0;

    LoadWidthsIfNeeded(pdevice, font);
    if (VariablePitch(font)) {
        const ByteTable& table = Translation(font);
        for (uint32_t i = 0; i < n; ++i) codes.bytes()[i] = table[first + i];
        for (uint32_t i = 0; i < n; ++i) buffer[i] = NaturalWidth(pdevice, font, codes.bytes()[i]);
    } else {
        for (uint32_t i = 0; i < n; ++i) buffer[i] = font->info.fi.dfPixWidth;
    }
    return 1;
}

DWORD LayoutText(PDEVICE* pdevice, int16_t output, int16_t x, int16_t y, const RECT* clip,
                 RECT* outRect, const BYTE* codes, uint16_t n, const DEVFONT* font,
                 const DRAWMODE* drawmode, const TEXTXFORM* xform, const int16_t* charWidths) {
    // 4 x n bytes, counted in 32 bits so that long strings get all of them.
    LayoutStorage storage(4 * DWORD{n}, IsLocal(n));
    if (storage.bytes() == nullptr) return TEXT_FAILED;
    int16_t* width = storage.words();
    int16_t* spacing = width + n;
    const FONTINFO& fi = font->info.fi;

    LoadWidthsIfNeeded(pdevice, font);
    uint16_t total = 0;
    for (uint32_t i = 0; i < n; ++i) {
        width[i] = NaturalWidth(pdevice, font, codes[i]);
        total = static_cast<uint16_t>(total + width[i]);
    }
    if (charWidths != nullptr) {
        for (uint32_t i = 0; i < n; ++i) {
            spacing[i] = static_cast<int16_t>(charWidths[i] - width[i]);
            total = static_cast<uint16_t>(total + spacing[i]);
        }
    }

    // Character extra after every character; the justification's extra
    // after every break, with the remainder spread by the error term.
    if (drawmode != nullptr && (drawmode->CharacterExtra != 0 ||
                                (drawmode->TBreakExtra != 0 && drawmode->BreakCount != 0))) {
        int16_t err = drawmode->BreakErr;
        const auto breakCode = static_cast<BYTE>(fi.dfFirstChar + fi.dfBreakChar);
        for (uint32_t i = 0; i < n; ++i) {
            auto extra = drawmode->CharacterExtra;
            if (codes[i] == breakCode) {
                extra = static_cast<int16_t>(extra + drawmode->BreakExtra);
                err = static_cast<int16_t>(err - drawmode->BreakRem);
                if (err <= 0) {
                    extra = static_cast<int16_t>(extra + 1);
                    err = static_cast<int16_t>(err + drawmode->BreakCount);
                }
            }
            spacing[i] = static_cast<int16_t>(spacing[i] + extra);
            total = static_cast<uint16_t>(total + extra);
        }
    }

    RECT visible = BandRect(pdevice);
    if (clip != nullptr) IntersectRect(&visible, &visible, clip);

    if (outRect != nullptr) {
        const RECT box{x, y, ClampToWord(long{x} + static_cast<int16_t>(total)),
                       ClampToWord(long{y} + fi.dfPixHeight)};
        IntersectRect(outRect, &visible, &box);
    }

    DWORD result = Extent(total, fi.dfPixHeight);
    if (output == 1 && visible.top <= y && y < visible.bottom) {
        if (!QueueRuns(pdevice, visible, x, y, codes, n, width, spacing,
                       TextAttributes(font, xform), font)) {
            result = TEXT_FAILED;
        }
    }
    return result;
}

DWORD DeviceTextOut(PDEVICE* pdevice, int16_t x, int16_t y, const RECT* clip, LPCSTR string,
                    int16_t count, const DEVFONT* font, const DRAWMODE* drawmode,
                    const TEXTXFORM* xform, const int16_t* charWidths, const RECT* opaque,
                    UINT options) {
    if (string == nullptr) count = 0;
    const auto n = static_cast<uint16_t>(count < 0 ? -count : count);
    CodeStorage codes(DWORD{n} + 1, IsLocal(n));
    if (codes.bytes() == nullptr) return TEXT_FAILED;
    const ByteTable& table = Translation(font);
    for (uint32_t i = 0; i < n; ++i) codes.bytes()[i] = table[static_cast<BYTE>(string[i])];

    if (count < 0)
        return LayoutText(pdevice, 0, x, y, nullptr, nullptr, codes.bytes(), n, font, drawmode,
                          xform, charWidths);

    // The caller's rectangles are read, never written.
    RECT clipRect{};
    const RECT* clipping = nullptr;
    if (clip != nullptr) {
        clipRect = *clip;
        clipping = &clipRect;
    }
    RECT opaqueRect{};
    const RECT* filling = nullptr;
    if (opaque != nullptr) {
        opaqueRect = *opaque;
        if (options & ETO_CLIPPED) {
            if (clipping != nullptr) {
                IntersectRect(&clipRect, &clipRect, &opaqueRect);
            } else {
                clipRect = opaqueRect;
                clipping = &clipRect;
            }
        }
        if (options & ETO_OPAQUE) {
            if (clipping != nullptr) IntersectRect(&opaqueRect, &opaqueRect, clipping);
            filling = &opaqueRect;
        }
    }
    if (filling != nullptr) FillTextBackground(pdevice, x, y, filling, drawmode);

    DWORD result = 0;
    if (count > 0) {
        const bool opaqueText = drawmode != nullptr && drawmode->bkMode == OPAQUE;
        // Stays empty when the layout fails before working out the box.
        RECT textBox{};
        const int bandTop = pdevice->pdBandTop;
        if (bandTop <= y && y < bandTop + pdevice->pdBand.bmHeight && 0 <= x &&
            x < pdevice->pdBand.bmWidth) {
            result = LayoutText(pdevice, 1, x, y, clipping, &textBox, codes.bytes(), n, font,
                                drawmode, xform, charWidths);
            if (opaqueText) FillTextBackground(pdevice, x, y, &textBox, drawmode);
        } else if (opaqueText) {
            result = LayoutText(pdevice, 0, x, y, clipping, &textBox, codes.bytes(), n, font,
                                drawmode, xform, charWidths);
            FillTextBackground(pdevice, x, y, &textBox, drawmode);
        }
    }
    return result;
}

extern "C" {

int16_t GETCHARWIDTH(void* lpDestDev, int16_t* lpBuffer, WORD wFirstChar, WORD wLastChar,
                     const void* lpFont, const DRAWMODE* /*lpDrawMode*/,
                     const TEXTXFORM* /*lpTextXForm*/) {
    if (lpDestDev == nullptr || !IsDevice(lpDestDev) || !IsDeviceFont(lpFont)) return 0;
    return GetDeviceCharWidths(static_cast<PDEVICE*>(lpDestDev), lpBuffer, wFirstChar, wLastChar,
                               static_cast<const DEVFONT*>(lpFont));
}

DWORD EXTTEXTOUT(void* lpDestDev, int16_t DestX, int16_t DestY, const RECT* lpClipRect,
                 LPCSTR lpString, int16_t Count, const void* lpFont, const DRAWMODE* lpDrawMode,
                 const TEXTXFORM* lpTextXForm, const int16_t* lpCharWidths,
                 const RECT* lpOpaqueRect, UINT Options) {
    if (lpDestDev == nullptr || !IsDevice(lpDestDev) || !IsDeviceFont(lpFont)) return 0;
    return DeviceTextOut(static_cast<PDEVICE*>(lpDestDev), DestX, DestY, lpClipRect, lpString,
                         Count, static_cast<const DEVFONT*>(lpFont), lpDrawMode, lpTextXForm,
                         lpCharWidths, lpOpaqueRect, Options);
}

DWORD STRBLT(void* lpDestDev, int16_t DestX, int16_t DestY, const RECT* lpClipRect, LPCSTR lpString,
             int16_t Count, const void* lpFont, const DRAWMODE* lpDrawMode,
             const TEXTXFORM* lpTextXForm) {
    if (lpDestDev == nullptr) return 0;
    if (!IsDevice(lpDestDev)) {
        if (IsDeviceFont(lpFont)) return 0;
        return DMSTRBLT(lpDestDev, DestX, DestY, lpClipRect, lpString, Count, lpFont, lpDrawMode,
                        lpTextXForm);
    }
    if (IsDeviceFont(lpFont))
        return EXTTEXTOUT(lpDestDev, DestX, DestY, lpClipRect, lpString, Count, lpFont, lpDrawMode,
                          lpTextXForm, nullptr, nullptr, 0);

    // GDI's own font: drawn into the band, the clip moved into the band too
    // (a copy, so the caller's rectangle stays in page dots).
    auto* pdevice = static_cast<PDEVICE*>(lpDestDev);
    const auto x = static_cast<int16_t>(DestX - pdevice->pdBandLeft);
    const auto y = static_cast<int16_t>(DestY - pdevice->pdBandTop);
    pdevice->pdFlags = static_cast<int16_t>(pdevice->pdFlags | PDF_GRAPHICS);
    RECT bandClip{};
    const RECT* clip = lpClipRect;
    if (Count >= 0 && lpClipRect != nullptr) {
        bandClip = *lpClipRect;
        if (ShiftRectToBand(&bandClip, pdevice->pdBandLeft, pdevice->pdBandTop) <= 0) return 0;
        clip = &bandClip;
    }
    return DMSTRBLT(&pdevice->pdBand, x, y, clip, lpString, Count, lpFont, lpDrawMode, lpTextXForm);
}

}  // extern "C"
