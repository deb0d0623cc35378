// The platform's device-mode record (the 64-byte DEVMODE of the 3.0
// interface) and the constants that go with it: field bits, orientations,
// paper codes, print qualities, and the mode and capability selectors of
// the device-mode entry points.
#pragma once
#include <cstddef>

#include "platform/windef.h"

// Fixes the binary layout of the device-mode record and the numbers that go into it. The record is
// byte packed and its size and offsets are checked at compile time, so a changed type or order
// stops the build. A dmFields bit tells which of the later members hold a meaningful value. The
// mode and capability constants are arguments of calls, not contents of the record.
constexpr int CCHDEVICENAME = 32;

#pragma pack(push, 1)
// The sizes add up to 32 name bytes, four 2-byte words, a 4-byte mask and ten 2-byte values: 32 +
// 8 + 4 + 20 = 64.
struct DEVMODE {
    char dmDeviceName[CCHDEVICENAME];
    UINT dmSpecVersion;
    UINT dmDriverVersion;
    UINT dmSize;
    // Counts the driver's private bytes that follow the record, so a whole stored record takes
    // dmSize + dmDriverExtra bytes.
    UINT dmDriverExtra;
    DWORD dmFields;
    int16_t dmOrientation;
    int16_t dmPaperSize;
    int16_t dmPaperLength;
    int16_t dmPaperWidth;
    int16_t dmScale;
    int16_t dmCopies;
    int16_t dmDefaultSource;
    int16_t dmPrintQuality;
    int16_t dmColor;
    int16_t dmDuplex;
};
#pragma pack(pop)

// These checks hold only while UINT is 2 bytes and DWORD 4, whatever the host's own int and long
// are.
static_assert(sizeof(DEVMODE) == 64);
static_assert(offsetof(DEVMODE, dmDeviceName) == 0);
static_assert(offsetof(DEVMODE, dmSpecVersion) == 32);
static_assert(offsetof(DEVMODE, dmDriverVersion) == 34);
static_assert(offsetof(DEVMODE, dmSize) == 36);
static_assert(offsetof(DEVMODE, dmDriverExtra) == 38);
static_assert(offsetof(DEVMODE, dmFields) == 40);
static_assert(offsetof(DEVMODE, dmOrientation) == 44);
static_assert(offsetof(DEVMODE, dmPaperSize) == 46);
static_assert(offsetof(DEVMODE, dmPaperLength) == 48);
static_assert(offsetof(DEVMODE, dmPaperWidth) == 50);
static_assert(offsetof(DEVMODE, dmScale) == 52);
static_assert(offsetof(DEVMODE, dmCopies) == 54);
static_assert(offsetof(DEVMODE, dmDefaultSource) == 56);
static_assert(offsetof(DEVMODE, dmPrintQuality) == 58);
static_assert(offsetof(DEVMODE, dmColor) == 60);
static_assert(offsetof(DEVMODE, dmDuplex) == 62);

// Bits of dmFields.
constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PAPERSIZE = 0x00000002;
constexpr DWORD DM_PAPERLENGTH = 0x00000004;
constexpr DWORD DM_PAPERWIDTH = 0x00000008;
// The bits follow the order of the members from dmOrientation on, but skip from 0x10 to 0x100, so
// a bit cannot be computed from a member's position.
constexpr DWORD DM_SCALE = 0x00000010;
constexpr DWORD DM_COPIES = 0x00000100;
constexpr DWORD DM_DEFAULTSOURCE = 0x00000200;
constexpr DWORD DM_PRINTQUALITY = 0x00000400;
constexpr DWORD DM_COLOR = 0x00000800;
constexpr DWORD DM_DUPLEX = 0x00001000;

// dmOrientation.
constexpr int16_t DMORIENT_PORTRAIT = 1;
constexpr int16_t DMORIENT_LANDSCAPE = 2;

// dmPaperSize.
constexpr int16_t DMPAPER_FIRST = 1;
// Shares the value 1 with DMPAPER_FIRST, so a switch cannot have a case for both.
constexpr int16_t DMPAPER_LETTER = 1;
constexpr int16_t DMPAPER_LETTERSMALL = 2;
constexpr int16_t DMPAPER_TABLOID = 3;
constexpr int16_t DMPAPER_LEDGER = 4;
constexpr int16_t DMPAPER_LEGAL = 5;
constexpr int16_t DMPAPER_STATEMENT = 6;
constexpr int16_t DMPAPER_EXECUTIVE = 7;
constexpr int16_t DMPAPER_A3 = 8;
constexpr int16_t DMPAPER_A4 = 9;
constexpr int16_t DMPAPER_A4SMALL = 10;
constexpr int16_t DMPAPER_A5 = 11;
constexpr int16_t DMPAPER_B4 = 12;
constexpr int16_t DMPAPER_B5 = 13;
constexpr int16_t DMPAPER_FOLIO = 14;
constexpr int16_t DMPAPER_QUARTO = 15;
constexpr int16_t DMPAPER_10X14 = 16;
constexpr int16_t DMPAPER_11X17 = 17;
constexpr int16_t DMPAPER_NOTE = 18;
constexpr int16_t DMPAPER_ENV_9 = 19;
constexpr int16_t DMPAPER_ENV_10 = 20;
constexpr int16_t DMPAPER_ENV_11 = 21;
constexpr int16_t DMPAPER_ENV_12 = 22;
constexpr int16_t DMPAPER_ENV_14 = 23;
constexpr int16_t DMPAPER_CSHEET = 24;
constexpr int16_t DMPAPER_DSHEET = 25;
constexpr int16_t DMPAPER_ESHEET = 26;
constexpr int16_t DMPAPER_LAST = DMPAPER_ESHEET;
// Lies outside DMPAPER_FIRST to DMPAPER_LAST (1 to 26), so a range check on those two has to admit
// it separately.
constexpr int16_t DMPAPER_USER = 256;

// dmPrintQuality: device-independent qualities (a positive value is dots
// per inch).
constexpr int16_t DMRES_DRAFT = -1;
constexpr int16_t DMRES_LOW = -2;
constexpr int16_t DMRES_MEDIUM = -3;
// The qualities are negative, so the sign of dmPrintQuality separates them from a resolution: -4
// is high quality, 300 is 300 dots per inch.
constexpr int16_t DMRES_HIGH = -4;

// Mode bits of the extended device-mode call.
constexpr UINT DM_UPDATE = 1;
constexpr UINT DM_COPY = 2;
constexpr UINT DM_PROMPT = 4;
constexpr UINT DM_MODIFY = 8;
// The IN and OUT names are aliases of the four bits above. These share the DM_ prefix with the
// dmFields bits but not their meaning: 8 is DM_MODIFY here and DM_PAPERWIDTH there.
constexpr UINT DM_IN_BUFFER = DM_MODIFY;
constexpr UINT DM_IN_PROMPT = DM_PROMPT;
constexpr UINT DM_OUT_BUFFER = DM_COPY;
constexpr UINT DM_OUT_DEFAULT = DM_UPDATE;

// Selectors of the device-capabilities call.
constexpr UINT DC_FIELDS = 1;
constexpr UINT DC_PAPERS = 2;
// Selectors are plain numbers, one per call, not bits to combine: 3 is this selector, not
// DC_FIELDS with DC_PAPERS.
constexpr UINT DC_PAPERSIZE = 3;
constexpr UINT DC_MINEXTENT = 4;
constexpr UINT DC_MAXEXTENT = 5;
constexpr UINT DC_BINS = 6;
constexpr UINT DC_DUPLEX = 7;
constexpr UINT DC_SIZE = 8;
constexpr UINT DC_EXTRA = 9;
constexpr UINT DC_VERSION = 10;
constexpr UINT DC_DRIVER = 11;
