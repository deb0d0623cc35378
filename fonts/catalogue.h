// The device fonts the driver knows: the font catalogue (resident rows and
// the soft fonts of the index file), the pitch table, the ANSI translation
// tables for the printer's code pages 437 and 850, the glyph-present tables
// of the download, the proportional width slots, the templates of the font
// records handed to GDI, and the two loaders that fill the changing parts.
//
// One copy of everything, shared by every device context of the driver.
#pragma once
#include <array>
#include <cstddef>

#include "core/environment.h"
#include "platform/gdi/font_records.h"
#include "platform/windef.h"

constexpr int FE_FACENAME_SIZE = 32;
constexpr int FE_FILENAME_SIZE = 14;
constexpr int FONT_CATALOGUE_SIZE = 20;
constexpr int RESIDENT_FONTS = 2;
// Longest base face name kept, so that name and a three-character pitch
// suffix fit a 32-byte face-name field with its NUL.
constexpr int FE_BASENAME_CHARS = FE_FACENAME_SIZE - 1 - 3;

// fePitch: a fixed-pitch row yields pitches 1 to 4, any other one pitch 0.
constexpr BYTE FE_FIXED = 1;

// feCodePage.
constexpr BYTE FE_CP437 = 0;
constexpr BYTE FE_CP850 = 1;

// feGroup: the command group of the font's selection (FontSelectCommand).
constexpr BYTE FE_GROUP_RESIDENT = 0;
constexpr BYTE FE_GROUP_SOFT = 2;

// feAvail.
constexpr WORD FE_RESIDENT = 1;
constexpr WORD FE_INSTALLED = 2;  // installed, not offered
constexpr WORD FE_OFFERED = 4;    // installed and selected in the setup

#pragma pack(push, 1)
struct FONTENTRY {
    BYTE fePitch;                       // 1 fixed, 2 variable (LOGFONT pitch bits)
    BYTE feFamily;                      // family in bits 4-7 (FF_MODERN, FF_SWISS)
    BYTE feItalic;                      // nonzero italic
    BYTE feCodePage;                    // FE_CP437 or FE_CP850
    WORD feWeight;                      // 400 normal, 700 bold
    BYTE feGroup;                       // FE_GROUP_RESIDENT or FE_GROUP_SOFT
    BYTE feReserved;                    // 0
    WORD feAvail;                       // FE_RESIDENT, FE_INSTALLED or FE_OFFERED
    WORD feSoftFont;                    // soft-font identifier, 0 for resident rows
    char feFaceName[FE_FACENAME_SIZE];  // base face name
    char feFileName[FE_FILENAME_SIZE];  // data file in the font directory
};

// One pitch: cell widths in dots at each density (0 for proportional), the
// face-name suffix, and the hundredths of a dot by which the cell exceeds
// the printer's own advance per character.
struct PITCHENTRY {
    WORD ptWidth360;
    WORD ptWidth180;
    char ptSuffix[4];
    WORD ptCorrection360;
    WORD ptCorrection180;
};

// The widths of one proportional font in 360-dpi dots, by printer code, and
// its average and maximum width at each density.
struct WIDTHSLOT {
    BYTE wsWidths[256];
    BYTE wsAvg360;
    BYTE wsAvg180;
    BYTE wsMax360;
    BYTE wsMax180;
};
#pragma pack(pop)

static_assert(sizeof(FONTENTRY) == 58);
static_assert(offsetof(FONTENTRY, feWeight) == 4);
static_assert(offsetof(FONTENTRY, feGroup) == 6);
static_assert(offsetof(FONTENTRY, feAvail) == 8);
static_assert(offsetof(FONTENTRY, feSoftFont) == 10);
static_assert(offsetof(FONTENTRY, feFaceName) == 12);
static_assert(offsetof(FONTENTRY, feFileName) == 44);
static_assert(sizeof(PITCHENTRY) == 12);
static_assert(offsetof(PITCHENTRY, ptSuffix) == 4);
static_assert(offsetof(PITCHENTRY, ptCorrection360) == 8);
static_assert(sizeof(WIDTHSLOT) == 260);
static_assert(offsetof(WIDTHSLOT, wsAvg360) == 256);
static_assert(offsetof(WIDTHSLOT, wsMax180) == 259);

// Rows 0 and 1 are the resident face, fixed and proportional; rows 2 to
// FontCount - 1 are soft fonts. FontCount is 0 until the first device is
// enabled and at least 2 from then on.
extern FONTENTRY FontCatalogue[FONT_CATALOGUE_SIZE];
extern WORD FontCount;

// Pitch indexes 0 (proportional) to 4 (5 per inch, the 10-pitch enlarged).
constexpr int PITCH_COUNT = 5;
constexpr int PITCH_PROPORTIONAL = 0;
extern const PITCHENTRY PitchTable[PITCH_COUNT];

using ByteTable = std::array<BYTE, 256>;

// ANSI code to printer code.
extern const ByteTable AnsiTo437;
extern const ByteTable AnsiTo850;

// 1 where a soft font's glyph of that printer code is downloaded.
extern const ByteTable GlyphPresent437;
extern const ByteTable GlyphPresent850;

// Slot 0: resident proportional face in code page 437; slot 1: the same in
// code page 850; slot 2: the proportional soft font LoadedWidthFont.
constexpr int WIDTH_SLOTS = 3;
constexpr int WS_SOFTFONT = 2;
extern WIDTHSLOT WidthSlots[WIDTH_SLOTS];
// Identifier of the soft font whose widths slot 2 holds; 0 none.
extern WORD LoadedWidthFont;

// Templates of the records built for GDI, indexed by the device's density:
// [0] 360 dpi, [1] 180 dpi (a PDEVICE's pdLowDensity).
extern const LOGFONT LogFontTemplate[2];
extern const TEXTMETRIC TextMetricTemplate[2];
extern const TEXTXFORM TextXFormTemplate[2];
extern const FONTINFOPART FontInfoTemplate[2];

// Rebuilds rows 2 and up from the index file of the environment's font
// directory; the rows whose identifier is its dxSelectFont are offered.
// Entries beyond the catalogue's room are ignored; base face names are cut
// to FE_BASENAME_CHARS characters.
void LoadSoftFontCatalogue(const ENVIRONMENT* environment);

// Reads the widths of the soft font in directory\fileName into slot 2 and
// makes LoadedWidthFont fontId. Changes nothing when the path block cannot
// be had, the path does not fit it, the name is not a plain file name or
// the file cannot be opened. Reading stops at the first record that is cut
// short, does not fit the counted length or is wider than 60 columns; the
// widths read before it stand and the font counts as loaded.
void LoadSoftFontWidths(LPCSTR directory, LPCSTR fileName, WORD fontId);
