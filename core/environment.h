// The driver's device-mode record, ENVIRONMENT: the platform's 64-byte
// DEVMODE followed by the driver's private settings (DEVEXTRA, the dx
// fields), its defaults from the profile, and the profile helpers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/gdi/devmode.h"
#include "platform/windef.h"

// The device name: the record's dmDeviceName and the profile section.
constexpr char DeviceName[] = "Orvex RX-40j";
constexpr UINT ENV_SPEC_VERSION = 0x0300;
constexpr UINT ENV_DRIVER_VERSION = 122;
constexpr UINT ENV_PUBLIC_SIZE = 64;
constexpr UINT ENV_EXTRA_SIZE = 146;
constexpr size_t ENV_FONTPATH_SIZE = 128;  // dxFontPath, terminator included
// dmFields of every record built here: orientation, paper size and bit 7.
constexpr DWORD ENV_FIELDS = DM_ORIENTATION | DM_PAPERSIZE | 0x0080;

#pragma pack(push, 1)
struct ENVIRONMENT {
    // The public part, laid out exactly as DEVMODE.
    char dmDeviceName[CCHDEVICENAME];
    UINT dmSpecVersion;
    UINT dmDriverVersion;
    UINT dmSize;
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
    // The private part; these fields are authoritative.
    int16_t dxWidth;                     // paper width in dxUnit (read unsigned)
    int16_t dxHeight;                    // paper height in dxUnit (read unsigned)
    int16_t dxUnit;                      // 0 tenths of an inch, otherwise millimetres
    int16_t dxLandscape;                 // 1 landscape, 0 portrait
    int16_t dxLowDensity;                // 0 360 dpi, 1 180 dpi
    int16_t dxHighSpeed;                 // 1 high-speed graphic mode (fixed page length)
    int16_t dxMargins;                   // 0 10 tenths off the page length, else 4
    char dxFontPath[ENV_FONTPATH_SIZE];  // soft-font directory, may be empty
    int16_t dxSelectFont;                // font id applications may use, 0 none
    int16_t dxLoadedFont;                // font id last downloaded, 0 none known
};
#pragma pack(pop)

static_assert(sizeof(ENVIRONMENT) == 210);
static_assert(offsetof(ENVIRONMENT, dmDeviceName) == 0);
static_assert(offsetof(ENVIRONMENT, dmSpecVersion) == 32);
static_assert(offsetof(ENVIRONMENT, dmDriverVersion) == 34);
static_assert(offsetof(ENVIRONMENT, dmSize) == 36);
static_assert(offsetof(ENVIRONMENT, dmDriverExtra) == 38);
static_assert(offsetof(ENVIRONMENT, dmFields) == 40);
static_assert(offsetof(ENVIRONMENT, dmOrientation) == 44);
static_assert(offsetof(ENVIRONMENT, dmPaperSize) == 46);
static_assert(offsetof(ENVIRONMENT, dmPaperLength) == 48);
static_assert(offsetof(ENVIRONMENT, dmPaperWidth) == 50);
static_assert(offsetof(ENVIRONMENT, dmScale) == 52);
static_assert(offsetof(ENVIRONMENT, dmCopies) == 54);
static_assert(offsetof(ENVIRONMENT, dmDefaultSource) == 56);
static_assert(offsetof(ENVIRONMENT, dmPrintQuality) == 58);
static_assert(offsetof(ENVIRONMENT, dmColor) == 60);
static_assert(offsetof(ENVIRONMENT, dmDuplex) == 62);
static_assert(offsetof(ENVIRONMENT, dxWidth) == 64);
static_assert(offsetof(ENVIRONMENT, dxHeight) == 66);
static_assert(offsetof(ENVIRONMENT, dxUnit) == 68);
static_assert(offsetof(ENVIRONMENT, dxLandscape) == 70);
static_assert(offsetof(ENVIRONMENT, dxLowDensity) == 72);
static_assert(offsetof(ENVIRONMENT, dxHighSpeed) == 74);
static_assert(offsetof(ENVIRONMENT, dxMargins) == 76);
static_assert(offsetof(ENVIRONMENT, dxFontPath) == 78);
static_assert(offsetof(ENVIRONMENT, dxSelectFont) == 206);
static_assert(offsetof(ENVIRONMENT, dxLoadedFont) == 208);
static_assert(sizeof(ENVIRONMENT) - offsetof(ENVIRONMENT, dxWidth) == ENV_EXTRA_SIZE);

// The public part is a DEVMODE, field for field.
#define RX40J_SAME_FIELD(f)                                           \
    static_assert(offsetof(ENVIRONMENT, f) == offsetof(DEVMODE, f) && \
                  std::is_same_v<decltype(ENVIRONMENT::f), decltype(DEVMODE::f)>)
RX40J_SAME_FIELD(dmDeviceName);
RX40J_SAME_FIELD(dmSpecVersion);
RX40J_SAME_FIELD(dmDriverVersion);
RX40J_SAME_FIELD(dmSize);
RX40J_SAME_FIELD(dmDriverExtra);
RX40J_SAME_FIELD(dmFields);
RX40J_SAME_FIELD(dmOrientation);
RX40J_SAME_FIELD(dmPaperSize);
RX40J_SAME_FIELD(dmPaperLength);
RX40J_SAME_FIELD(dmPaperWidth);
RX40J_SAME_FIELD(dmScale);
RX40J_SAME_FIELD(dmCopies);
RX40J_SAME_FIELD(dmDefaultSource);
RX40J_SAME_FIELD(dmPrintQuality);
RX40J_SAME_FIELD(dmColor);
RX40J_SAME_FIELD(dmDuplex);
#undef RX40J_SAME_FIELD
static_assert(offsetof(ENVIRONMENT, dxWidth) == sizeof(DEVMODE));

// 1 when record is this driver's ENVIRONMENT (version, device name, sizes),
// else 0. Reads only the 64 bytes of the DEVMODE header; null gives 0.
BOOL IsValidEnvironment(const void* record);
// Fills every field of record from the profile (profileFile, or WIN.INI
// when null) and the built-in defaults.
void BuildDefaultEnvironment(HINSTANCE instance, LPCSTR profileFile, ENVIRONMENT* record);
// Applies the caller's dmPaperSize, dmOrientation and dmPrintQuality to
// record's private fields, then brings the public fields up to date.
void MergeDevMode(const DEVMODE* devMode, ENVIRONMENT* record);
// Replaces the record's size by the clamped page size of its geometry, in
// the record's own unit, and derives dxLandscape from it.
struct PAGEGEOM;
void StoreClampedSize(ENVIRONMENT* record, const PAGEGEOM& geometry);
// Sets dmPaperSize, dmOrientation and dmPrintQuality from the private fields.
void SyncPublicFields(ENVIRONMENT* record);
// Writes the eight profile keys of the device's section from record.
void SaveEnvironmentSettings(HINSTANCE instance, LPCSTR profileFile, const ENVIRONMENT* record);

// One key of the device's profile section; keyId is the string id of the
// key name in the module's string table.
int16_t ReadSettingInt(HINSTANCE instance, LPCSTR profileFile, UINT keyId, int16_t defaultValue);
void ReadSettingString(HINSTANCE instance, LPCSTR profileFile, UINT keyId, LPSTR buffer,
                       int16_t size);
void WriteSettingInt(HINSTANCE instance, LPCSTR profileFile, UINT keyId, int16_t value);
void WriteSettingString(HINSTANCE instance, LPCSTR profileFile, UINT keyId, LPCSTR text);

// Decimal text of value read as unsigned 16-bit, in a static buffer shared
// by all callers and valid until the next call.
const char* FormatDecimal(int16_t value);
// The [intl] "imeasure" value of WIN.INI (0 metric), 1 when absent.
int16_t GetIntlMeasure();
