// The realized device font: GDI's FONTINFO header of a catalogue font at one
// pitch, followed by the driver's own fields, which the text layout and the
// text queue read. GDI allocates DEVFONT_SIZE bytes for it and hands it back
// with every text call.
#pragma once
#include <cstddef>

#include "platform/gdi/font_records.h"
#include "platform/windef.h"

constexpr int FX_NAME_SIZE = 32;
constexpr int FX_FILENAME_SIZE = 14;

// fxPitch of the 5-pitch, printed enlarged.
constexpr BYTE FX_PITCH_ENLARGED = 4;

// Font type the enumeration reports: a raster font of the device.
constexpr int16_t DEVFONT_FONTTYPE = RASTER_FONTTYPE | DEVICE_FONTTYPE;

#pragma pack(push, 1)
// The driver's part of a realized font.
struct FONTEXTRA {
    char fxDeviceName[FX_NAME_SIZE];    // DeviceName; dfDevice gives its offset
    char fxFaceName[FX_NAME_SIZE];      // full face name; dfFace gives its offset
    BYTE fxPitch;                       // PitchTable index 0 to 4
    BYTE fxWidthSlot;                   // WidthSlots index of a proportional font
    BYTE fxEnlarged;                    // 1 at pitch 4, else 0
    BYTE fxCommand;                     // command-table index selecting the font
    WORD fxCorrection;                  // ptCorrection360 or ptCorrection180
    WORD fxCodePage;                    // 0 translate with AnsiTo437, 1 with AnsiTo850
    WORD fxSoftFont;                    // soft-font identifier, 0 for a resident font
    char fxFileName[FX_FILENAME_SIZE];  // soft font's data file, empty if resident
};

struct DEVFONT {
    FONTINFOPART info;  // GDI's header (info.fi) and eight bytes of 0
    FONTEXTRA extra;
};
#pragma pack(pop)

constexpr DWORD DEVFONT_SIZE = 162;

static_assert(sizeof(FONTEXTRA) == 88);
static_assert(offsetof(FONTEXTRA, fxFaceName) == 32);
static_assert(offsetof(FONTEXTRA, fxPitch) == 64);
static_assert(offsetof(FONTEXTRA, fxWidthSlot) == 65);
static_assert(offsetof(FONTEXTRA, fxEnlarged) == 66);
static_assert(offsetof(FONTEXTRA, fxCommand) == 67);
static_assert(offsetof(FONTEXTRA, fxCorrection) == 68);
static_assert(offsetof(FONTEXTRA, fxCodePage) == 70);
static_assert(offsetof(FONTEXTRA, fxSoftFont) == 72);
static_assert(offsetof(FONTEXTRA, fxFileName) == 74);

static_assert(sizeof(DEVFONT) == DEVFONT_SIZE);
static_assert(offsetof(DEVFONT, info) == 0);
static_assert(offsetof(DEVFONT, extra) == 74);

// dfDevice and dfFace hold the offsets of the two names within the DEVFONT;
// a realized device font is recognised by a dfDevice that is not 0.
constexpr DWORD DEVFONT_DEVICE_OFFSET =
    offsetof(DEVFONT, extra) + offsetof(FONTEXTRA, fxDeviceName);
constexpr DWORD DEVFONT_FACE_OFFSET = offsetof(DEVFONT, extra) + offsetof(FONTEXTRA, fxFaceName);
static_assert(DEVFONT_DEVICE_OFFSET == 74);
static_assert(DEVFONT_FACE_OFFSET == 106);

// The name a dfDevice or dfFace offset designates within font.
inline const char* DevFontName(const DEVFONT* font, DWORD offset) {
    return reinterpret_cast<const char*>(font) + offset;
}
