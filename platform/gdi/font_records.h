// The font records the driver exchanges with GDI, in the layouts of the
// 16-bit platform (16-bit ints, byte packed), and the constants that fill
// them.
#pragma once
#include <cstddef>

#include "platform/windef.h"

// Defines the font structures passed between GDI and the driver: the font asked for, the metrics
// of a font, the transformation of text and the header of a realized font. They are byte packed,
// so many 16-bit and 32-bit members lie at odd offsets, and the checks at the end pin each layout.
// Access such members through the structure; an ordinary pointer to one may be misaligned. The
// constants supply values for the weight, pitch, character set, capability and type fields.
constexpr int LF_FACESIZE = 32;

// Weights.
constexpr int16_t FW_NORMAL = 400;
constexpr int16_t FW_BOLD = 700;

// Pitch-and-family byte: pitch in bits 0-1, family in bits 4-7.
constexpr BYTE FIXED_PITCH = 1;
// Pitch and family are combined with OR: FF_SWISS with VARIABLE_PITCH gives 0x22, FF_MODERN with
// FIXED_PITCH gives 0x31. Mask with 0x03 or 0xF0 to get one part back.
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;

constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE OUT_CHARACTER_PRECIS = 2;
constexpr BYTE CLIP_CHARACTER_PRECIS = 1;
constexpr BYTE DEFAULT_QUALITY = 0;

// txfAccelerator: the device can place individual characters, underline
// and strike out.
constexpr int16_t TC_OP_CHARACTER = 0x0001;
constexpr int16_t TC_UA_ABLE = 0x0800;
// The three abilities are separate bits; a device with all of them reports 0x1801.
constexpr int16_t TC_SO_ABLE = 0x1000;

// Font types an enumeration reports.
constexpr int16_t RASTER_FONTTYPE = 0x0001;
// A separate bit from RASTER_FONTTYPE, so test with a mask rather than for equality.
constexpr int16_t DEVICE_FONTTYPE = 0x0002;

#pragma pack(push, 1)
// Five 2-byte values, eight single bytes and the 32-byte name make 50 bytes.
struct LOGFONT {
    // By GDI's convention a positive height is that of the character cell, a negative one that of
    // the characters without internal leading, and 0 asks for a default.
    int16_t lfHeight;
    int16_t lfWidth;
    // Angles are in tenths of a degree: 900 is a quarter turn.
    int16_t lfEscapement;
    int16_t lfOrientation;
    int16_t lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    // The terminating zero takes one of the 32 bytes, leaving 31 for the name.
    char lfFaceName[LF_FACESIZE];
};

// The order differs from LOGFONT: here the character set follows pitch and family, there it comes
// before the precision bytes. Copy between the two member by member, never as a block.
struct TEXTMETRIC {
    int16_t tmHeight;
    int16_t tmAscent;
    int16_t tmDescent;
    int16_t tmInternalLeading;
    int16_t tmExternalLeading;
    int16_t tmAveCharWidth;
    int16_t tmMaxCharWidth;
    int16_t tmWeight;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmFirstChar;
    // The last character is part of the range. A loop over it needs a counter wider than a byte,
    // since one that stops only after passing 255 would wrap to 0.
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
    int16_t tmOverhang;
    int16_t tmDigitizedAspectX;
    int16_t tmDigitizedAspectY;
};

// Ten bytes of values, five single bytes and two more 2-byte values make 19, which puts
// txfAccelerator at the odd offset 15.
struct TEXTXFORM {
    int16_t txfHeight;
    int16_t txfWidth;
    int16_t txfEscapement;
    int16_t txfOrientation;
    int16_t txfWeight;
    char txfItalic;
    char txfUnderline;
    char txfStrikeOut;
    char txfOutPrecision;
    char txfClipPrecision;
    // Takes the TC_ bits, telling which of the wanted effects the device can produce.
    int16_t txfAccelerator;
    int16_t txfOverhang;
};

// The header of a realized font. dfDevice and dfFace are 32-bit far-pointer
// fields; the driver keeps in them the offsets of the device and face names
// within its realized-font record.
struct FONTINFO {
    int16_t dfType;
    int16_t dfPoints;
    int16_t dfVertRes;
    int16_t dfHorizRes;
    int16_t dfAscent;
    int16_t dfInternalLeading;
    int16_t dfExternalLeading;
    BYTE dfItalic;
    BYTE dfUnderline;
    BYTE dfStrikeOut;
    // Follows three single bytes and so starts at offset 17; with normal alignment it would move
    // to 18 and shift everything after it.
    int16_t dfWeight;
    BYTE dfCharSet;
    int16_t dfPixWidth;
    int16_t dfPixHeight;
    BYTE dfPitchAndFamily;
    int16_t dfAvgWidth;
    int16_t dfMaxWidth;
    BYTE dfFirstChar;
    BYTE dfLastChar;
    BYTE dfDefaultChar;
    BYTE dfBreakChar;
    int16_t dfWidthBytes;
    // Stays a 4-byte DWORD even on a 64-bit host. A native pointer of 8 bytes here would push
    // dfFace from 39 to 43 and break the layout.
    DWORD dfDevice;
    DWORD dfFace;
    DWORD dfBitsPointer;
    DWORD dfBitsOffset;
    BYTE dfReserved;
    DWORD dfFlags;
    int16_t dfAspace;
    int16_t dfBspace;
    int16_t dfCspace;
    DWORD dfColorPointer;
};

// The FONTINFO part of the driver's realized font: the header and eight
// reserved bytes of 0.
struct FONTINFOPART {
    FONTINFO fi;
    // Comes right after the 66-byte header, bringing the part to 74 bytes.
    BYTE fiReserved[8];
};
#pragma pack(pop)

// dfFlags.
constexpr DWORD DFF_FIXED = 0x0001;
// The two flags are different bits, not one bit switched on or off, so a zero dfFlags states
// neither.
constexpr DWORD DFF_PROPORTIONAL = 0x0002;

// Font enumeration callback: one font's LOGFONT and TEXTMETRIC, its font
// type and the client data; returning 0 ends the enumeration.
using FONTENUMPROC = int16_t (*)(const LOGFONT* lpLogFont, const TEXTMETRIC* lpTextMetric,
                                 int16_t fontType, void* lpClientData);

// A failed check here means that a member's type, its order or the packing has changed; the
// structure has to be restored, not the number adjusted.
static_assert(sizeof(LOGFONT) == 50);
static_assert(offsetof(LOGFONT, lfWeight) == 8);
static_assert(offsetof(LOGFONT, lfItalic) == 10);
static_assert(offsetof(LOGFONT, lfCharSet) == 13);
static_assert(offsetof(LOGFONT, lfPitchAndFamily) == 17);
static_assert(offsetof(LOGFONT, lfFaceName) == 18);

static_assert(sizeof(TEXTMETRIC) == 31);
static_assert(offsetof(TEXTMETRIC, tmWeight) == 14);
static_assert(offsetof(TEXTMETRIC, tmItalic) == 16);
static_assert(offsetof(TEXTMETRIC, tmFirstChar) == 19);
static_assert(offsetof(TEXTMETRIC, tmPitchAndFamily) == 23);
static_assert(offsetof(TEXTMETRIC, tmCharSet) == 24);
static_assert(offsetof(TEXTMETRIC, tmOverhang) == 25);
static_assert(offsetof(TEXTMETRIC, tmDigitizedAspectX) == 27);
static_assert(offsetof(TEXTMETRIC, tmDigitizedAspectY) == 29);

static_assert(sizeof(TEXTXFORM) == 19);
static_assert(offsetof(TEXTXFORM, txfWeight) == 8);
static_assert(offsetof(TEXTXFORM, txfItalic) == 10);
static_assert(offsetof(TEXTXFORM, txfClipPrecision) == 14);
static_assert(offsetof(TEXTXFORM, txfAccelerator) == 15);
static_assert(offsetof(TEXTXFORM, txfOverhang) == 17);

static_assert(sizeof(FONTINFO) == 66);
static_assert(offsetof(FONTINFO, dfType) == 0);
static_assert(offsetof(FONTINFO, dfPoints) == 2);
static_assert(offsetof(FONTINFO, dfVertRes) == 4);
static_assert(offsetof(FONTINFO, dfHorizRes) == 6);
static_assert(offsetof(FONTINFO, dfAscent) == 8);
static_assert(offsetof(FONTINFO, dfInternalLeading) == 10);
static_assert(offsetof(FONTINFO, dfExternalLeading) == 12);
static_assert(offsetof(FONTINFO, dfItalic) == 14);
static_assert(offsetof(FONTINFO, dfUnderline) == 15);
static_assert(offsetof(FONTINFO, dfStrikeOut) == 16);
static_assert(offsetof(FONTINFO, dfWeight) == 17);
static_assert(offsetof(FONTINFO, dfCharSet) == 19);
static_assert(offsetof(FONTINFO, dfPixWidth) == 20);
static_assert(offsetof(FONTINFO, dfPixHeight) == 22);
static_assert(offsetof(FONTINFO, dfPitchAndFamily) == 24);
static_assert(offsetof(FONTINFO, dfAvgWidth) == 25);
static_assert(offsetof(FONTINFO, dfMaxWidth) == 27);
static_assert(offsetof(FONTINFO, dfFirstChar) == 29);
static_assert(offsetof(FONTINFO, dfLastChar) == 30);
static_assert(offsetof(FONTINFO, dfDefaultChar) == 31);
static_assert(offsetof(FONTINFO, dfBreakChar) == 32);
static_assert(offsetof(FONTINFO, dfWidthBytes) == 33);
static_assert(offsetof(FONTINFO, dfDevice) == 35);
static_assert(offsetof(FONTINFO, dfFace) == 39);
static_assert(offsetof(FONTINFO, dfBitsPointer) == 43);
static_assert(offsetof(FONTINFO, dfBitsOffset) == 47);
static_assert(offsetof(FONTINFO, dfReserved) == 51);
static_assert(offsetof(FONTINFO, dfFlags) == 52);
static_assert(offsetof(FONTINFO, dfAspace) == 56);
static_assert(offsetof(FONTINFO, dfBspace) == 58);
static_assert(offsetof(FONTINFO, dfCspace) == 60);
static_assert(offsetof(FONTINFO, dfColorPointer) == 62);

static_assert(sizeof(FONTINFOPART) == 74);
static_assert(offsetof(FONTINFOPART, fiReserved) == 66);
