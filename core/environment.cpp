// The environment record: validity, defaults from the profile, merging a
// caller's DEVMODE, the public fields, and the profile keys.
#include "core/environment.h"

#include <cstring>
#include <utility>

#include "core/paper.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "resources/rx40j.h"

namespace {

constexpr int16_t KEY_NAME_SIZE = 32;

// Loads the key name of keyId; false when the module has no such string,
// in which case the key is neither read nor written.
bool LoadKeyName(HINSTANCE instance, UINT keyId, char (&key)[KEY_NAME_SIZE]) {
    key[0] = '\0';
    return LoadString(instance, keyId, key, KEY_NAME_SIZE) > 0 && key[0] != '\0';
}

int16_t ZeroOrOne(int16_t value, int16_t otherwise) {
    return value == 0 || value == 1 ? value : otherwise;
}

}  // namespace

void StoreClampedSize(ENVIRONMENT* record, const PAGEGEOM& geometry) {
    if (record->dxUnit == 0) {
        record->dxWidth = static_cast<int16_t>(geometry.pgPageWidthTenths);
        record->dxHeight = static_cast<int16_t>(geometry.pgPageHeightTenths);
    } else {
        record->dxWidth = static_cast<int16_t>(geometry.pgPageWidthMm);
        record->dxHeight = static_cast<int16_t>(geometry.pgPageHeightMm);
    }
    record->dxLandscape = record->dxWidth > record->dxHeight ? 1 : 0;
}

BOOL IsValidEnvironment(const void* record) {
    if (record == nullptr) return FALSE;
    const DEVMODE* header = static_cast<const DEVMODE*>(record);
    if (header->dmDriverVersion != ENV_DRIVER_VERSION) return FALSE;
    // The comparison stops at the first difference or at the end of our
    // name, so it reads at most 13 bytes of the field even when the
    // caller's name is not terminated.
    if (lstrcmp(header->dmDeviceName, DeviceName) != 0) return FALSE;
    if (header->dmSize != ENV_PUBLIC_SIZE) return FALSE;
    if (header->dmDriverExtra != ENV_EXTRA_SIZE) return FALSE;
    return TRUE;
}

void BuildDefaultEnvironment(HINSTANCE instance, LPCSTR profileFile, ENVIRONMENT* record) {
    std::memset(record, 0, sizeof(ENVIRONMENT));

    const int16_t defaultUnit = GetIntlMeasure() == 0 ? 1 : 0;
    record->dxUnit =
        ZeroOrOne(ReadSettingInt(instance, profileFile, IDS_KEY_UNIT, defaultUnit), defaultUnit);
    record->dxLowDensity = ZeroOrOne(ReadSettingInt(instance, profileFile, IDS_KEY_DENSITY, 0), 0);
    record->dxHighSpeed = ZeroOrOne(ReadSettingInt(instance, profileFile, IDS_KEY_GRAPHIC, 0), 0);
    record->dxMargins = 0;

    const PAPERENTRY& paper = PaperTable[record->dxUnit == 0 ? PAPER_ROW_LETTER : PAPER_ROW_A4];
    const int16_t defaultWidth = record->dxUnit == 0 ? paper.peWidthTenths : paper.peWidthMm;
    const int16_t defaultHeight = record->dxUnit == 0 ? paper.peHeightTenths : paper.peHeightMm;
    record->dxWidth = ReadSettingInt(instance, profileFile, IDS_KEY_WIDTH, defaultWidth);
    record->dxHeight = ReadSettingInt(instance, profileFile, IDS_KEY_HEIGHT, defaultHeight);

    // Out-of-range sizes are clamped by the geometry; the record keeps the
    // clamped values. The paper length and width fields carry the page
    // width and height in whole millimetres; dmFields does not mark them.
    PAGEGEOM geometry;
    GetPageGeometry(record, &geometry);
    StoreClampedSize(record, geometry);
    record->dmPaperLength = static_cast<int16_t>(geometry.pgPageWidthMm);
    record->dmPaperWidth = static_cast<int16_t>(geometry.pgPageHeightMm);

    record->dxSelectFont = ReadSettingInt(instance, profileFile, IDS_KEY_SELECT, 0);
    // A path longer than the field holds is refused, not cut: a cut path
    // names another directory. The record then has no font directory.
    char fontPath[ENV_FONTPATH_SIZE + 1] = {};
    ReadSettingString(instance, profileFile, IDS_KEY_FONTPATH, fontPath,
                      static_cast<int16_t>(sizeof(fontPath)));
    if (lstrlen(fontPath) < static_cast<int>(ENV_FONTPATH_SIZE))
        std::memcpy(record->dxFontPath, fontPath, ENV_FONTPATH_SIZE);
    else
        std::memset(record->dxFontPath, 0, ENV_FONTPATH_SIZE);

    lstrcpy(record->dmDeviceName, DeviceName);
    record->dmSpecVersion = ENV_SPEC_VERSION;
    record->dmDriverVersion = ENV_DRIVER_VERSION;
    record->dmSize = ENV_PUBLIC_SIZE;
    record->dmDriverExtra = ENV_EXTRA_SIZE;
    record->dmFields = ENV_FIELDS;
    record->dmOrientation = record->dxLandscape == 0 ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
    record->dmPaperSize = PaperCodeForSize(static_cast<uint16_t>(record->dxWidth),
                                           static_cast<uint16_t>(record->dxHeight), record->dxUnit);
    record->dmPrintQuality = record->dxLowDensity == 0 ? 360 : 180;
    record->dxLoadedFont = 0;
    record->dmScale = 0;
    record->dmCopies = 0;
    record->dmDefaultSource = 0;
    record->dmColor = 0;
    record->dmDuplex = 0;
}

void MergeDevMode(const DEVMODE* devMode, ENVIRONMENT* record) {
    if (record == nullptr) return;
    ENVIRONMENT copy = *record;
    bool changed = false;

    if (devMode != nullptr) {
        const int16_t paperSize = devMode->dmPaperSize;
        const int16_t orientation = devMode->dmOrientation;
        const int16_t quality = devMode->dmPrintQuality;

        if (paperSize == 0) {
            if (orientation == DMORIENT_PORTRAIT) {
                if (copy.dxLandscape == 1) {
                    std::swap(copy.dxWidth, copy.dxHeight);
                    copy.dxLandscape = 0;
                    changed = true;
                }
            } else if (orientation != 0) {
                if (copy.dxLandscape == 0) {
                    std::swap(copy.dxWidth, copy.dxHeight);
                    copy.dxLandscape = 1;
                    changed = true;
                }
            }
        } else {
            const int16_t row = PaperRowForCode(paperSize);
            if (row >= 0) {
                const PAPERENTRY& paper = PaperTable[row];
                const int16_t w = copy.dxUnit == 0 ? paper.peWidthTenths : paper.peWidthMm;
                const int16_t h = copy.dxUnit == 0 ? paper.peHeightTenths : paper.peHeightMm;
                if (orientation == DMORIENT_LANDSCAPE) {
                    // The longer side becomes the width.
                    const bool wider = paper.peHeightTenths < paper.peWidthTenths;
                    copy.dxWidth = wider ? w : h;
                    copy.dxHeight = wider ? h : w;
                    copy.dxLandscape = 1;
                } else {
                    copy.dxWidth = w;
                    copy.dxHeight = h;
                    copy.dxLandscape = w > h ? 1 : 0;
                }
                changed = true;
            }
        }

        if (quality == DMRES_HIGH || quality == 360) {
            if (copy.dxLowDensity != 0) {
                copy.dxLowDensity = 0;
                changed = true;
            }
        } else if (quality == DMRES_MEDIUM || quality == DMRES_LOW || quality == DMRES_DRAFT ||
                   quality == 180) {
            if (copy.dxLowDensity != 1) {
                copy.dxLowDensity = 1;
                changed = true;
            }
        }
    }

    if (changed) {
        PAGEGEOM geometry;
        GetPageGeometry(&copy, &geometry);
        StoreClampedSize(&copy, geometry);
    }
    SyncPublicFields(&copy);
    *record = copy;
}

void SyncPublicFields(ENVIRONMENT* record) {
    const int16_t row = FindPaperBySize(static_cast<uint16_t>(record->dxWidth),
                                        static_cast<uint16_t>(record->dxHeight), record->dxUnit);
    record->dmPaperSize = row < 0 ? DMPAPER_USER : PaperTable[row].peCode;
    record->dmOrientation = record->dxLandscape == 0 ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
    record->dmPrintQuality = record->dxLowDensity == 0 ? DMRES_HIGH : DMRES_LOW;
}

void SaveEnvironmentSettings(HINSTANCE instance, LPCSTR profileFile, const ENVIRONMENT* record) {
    // The keys are one save: they reach the profile together or not at all.
    KernelBeginProfileOperation();
    WriteSettingInt(instance, profileFile, IDS_KEY_WIDTH, record->dxWidth);
    WriteSettingInt(instance, profileFile, IDS_KEY_HEIGHT, record->dxHeight);
    WriteSettingInt(instance, profileFile, IDS_KEY_UNIT, record->dxUnit);
    WriteSettingInt(instance, profileFile, IDS_KEY_DENSITY, record->dxLowDensity);
    WriteSettingInt(instance, profileFile, IDS_KEY_GRAPHIC, record->dxHighSpeed);
    WriteSettingInt(instance, profileFile, IDS_KEY_MARGINS, record->dxMargins);
    // The path is written from a terminated copy, so a record whose path
    // fills its field is not read beyond it.
    char path[ENV_FONTPATH_SIZE];
    std::memcpy(path, record->dxFontPath, sizeof(path));
    path[sizeof(path) - 1] = '\0';
    // An empty path does not replace one the profile holds that was too long
    // to be read into a record: that one was refused, not chosen away.
    char stored[ENV_FONTPATH_SIZE + 1];
    ReadSettingString(instance, profileFile, IDS_KEY_FONTPATH, stored,
                      static_cast<int16_t>(sizeof(stored)));
    if (path[0] != '\0' || lstrlen(stored) < static_cast<int>(ENV_FONTPATH_SIZE))
        WriteSettingString(instance, profileFile, IDS_KEY_FONTPATH, path);
    WriteSettingInt(instance, profileFile, IDS_KEY_SELECT, record->dxSelectFont);
    KernelEndProfileOperation();
}

int16_t ReadSettingInt(HINSTANCE instance, LPCSTR profileFile, UINT keyId, int16_t defaultValue) {
    char key[KEY_NAME_SIZE];
    if (!LoadKeyName(instance, keyId, key)) return defaultValue;
    if (profileFile == nullptr) return GetProfileInt(DeviceName, key, defaultValue);
    return GetPrivateProfileInt(DeviceName, key, defaultValue, profileFile);
}

void ReadSettingString(HINSTANCE instance, LPCSTR profileFile, UINT keyId, LPSTR buffer,
                       int16_t size) {
    if (buffer == nullptr || size <= 0) return;
    buffer[0] = '\0';
    char key[KEY_NAME_SIZE];
    if (!LoadKeyName(instance, keyId, key)) return;
    if (profileFile == nullptr)
        GetProfileString(DeviceName, key, "", buffer, size);
    else
        GetPrivateProfileString(DeviceName, key, "", buffer, size, profileFile);
}

void WriteSettingInt(HINSTANCE instance, LPCSTR profileFile, UINT keyId, int16_t value) {
    WriteSettingString(instance, profileFile, keyId, FormatDecimal(value));
}

void WriteSettingString(HINSTANCE instance, LPCSTR profileFile, UINT keyId, LPCSTR text) {
    char key[KEY_NAME_SIZE];
    if (!LoadKeyName(instance, keyId, key)) return;
    if (profileFile == nullptr)
        WriteProfileString(DeviceName, key, text);
    else
        WritePrivateProfileString(DeviceName, key, text, profileFile);
}

const char* FormatDecimal(int16_t value) {
    static char buffer[8];
    uint16_t rest = static_cast<uint16_t>(value);
    int at = sizeof(buffer) - 1;
    buffer[at] = '\0';
    do {
        buffer[--at] = static_cast<char>('0' + rest % 10);
        rest = static_cast<uint16_t>(rest / 10);
    } while (rest != 0);
    return buffer + at;
}

int16_t GetIntlMeasure() { return GetProfileInt("intl", "imeasure", 1); }
