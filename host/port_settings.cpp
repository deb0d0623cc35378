/*
 * Reads a port's print settings through the driver module's entry points, lays command-line flags
 * over them while noting where each value came from, and stores settings back. They are kept in
 * two places, the record stored for the port and the defaults in a profile. Saving writes the
 * record first and goes on to the defaults only when the record has been read back unchanged.
 */
#include "host/port_settings.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "resources/rx40j.h"
#include "resources/rx40j_ordinals.h"
#include "settings/modes.h"

// Looks the function up by ordinal. The result is null when the module doesn't export it, so
// callers must test it before the call.
ExtDeviceModeProc FindExtDeviceMode(HINSTANCE module) {
    return reinterpret_cast<ExtDeviceModeProc>(
        GetProcAddress(module, MAKEINTRESOURCE(ORDINAL_EXTDEVICEMODE)));
}

DeviceCapabilitiesProc FindDeviceCapabilities(HINSTANCE module) {
    return reinterpret_cast<DeviceCapabilitiesProc>(
        GetProcAddress(module, MAKEINTRESOURCE(ORDINAL_DEVICECAPABILITIES)));
}

// Asks the driver twice: mode 0 without a buffer returns the size it would write, and DM_COPY
// writes it. A size other than that of ENVIRONMENT is refused, since the second call could
// otherwise write past the record or leave part of it unset.
bool GetPortSettings(HINSTANCE module, const std::string& port, ENVIRONMENT* record,
                     const char* profile) {
    ExtDeviceModeProc extDeviceMode = FindExtDeviceMode(module);
    if (extDeviceMode == nullptr || record == nullptr) return false;
    // The output buffer is the whole record, the size the driver asks for.
    if (extDeviceMode(0, module, nullptr, DeviceName, port.c_str(), nullptr, profile, 0) !=
        static_cast<int16_t>(sizeof(ENVIRONMENT)))
        return false;
    return extDeviceMode(0, module, reinterpret_cast<DEVMODE*>(record), DeviceName, port.c_str(),
                         nullptr, profile, DM_COPY) == 1;
}

namespace {

// The private fields a person sets, with the profile key each default
// comes from (0 for none).
struct SettingField {
    const char* name;
    UINT key;
    // Lets one loop compare fields of different sizes as raw bytes.
    size_t offset;
};
// Name and offset come from the same token, so they can't drift apart.
#define RX40J_FIELD(f, key) \
    { #f, key, offsetof(ENVIRONMENT, f) }
// dxLandscape shares the width's key, so the presence of that one key decides the source given for
// both.
const SettingField kSettingFields[] = {
    RX40J_FIELD(dxWidth, IDS_KEY_WIDTH),
    RX40J_FIELD(dxHeight, IDS_KEY_HEIGHT),
    RX40J_FIELD(dxUnit, IDS_KEY_UNIT),
    RX40J_FIELD(dxLandscape, IDS_KEY_WIDTH),
    RX40J_FIELD(dxLowDensity, IDS_KEY_DENSITY),
    RX40J_FIELD(dxHighSpeed, IDS_KEY_GRAPHIC),
    RX40J_FIELD(dxMargins, 0),
    RX40J_FIELD(dxFontPath, IDS_KEY_FONTPATH),
    RX40J_FIELD(dxSelectFont, IDS_KEY_SELECT),
    RX40J_FIELD(dxLoadedFont, 0),
};
#undef RX40J_FIELD

// A new field that is neither the font path nor an int16_t needs a case here, or the comparison
// covers the wrong number of bytes.
size_t FieldSize(const SettingField& f) {
    return f.offset == offsetof(ENVIRONMENT, dxFontPath) ? ENV_FONTPATH_SIZE : sizeof(int16_t);
}

// Whether the profile holds the key with string id key.
bool ProfileHasKey(HINSTANCE module, const char* profile, UINT key) {
    char name[32] = {};
    if (key == 0 || LoadString(module, key, name, sizeof name) <= 0) return false;
    // Four bytes are enough: a longer value is cut to three characters, which still differ from
    // the one-character marker given as the default. A key set to nothing counts as present.
    char value[4] = {};
    constexpr char kAbsent[] = "\x01";
    if (profile == nullptr)
        GetProfileString(DeviceName, name, kAbsent, value, sizeof value);
    else
        GetPrivateProfileString(DeviceName, name, kAbsent, value, sizeof value, profile);
    return std::strcmp(value, kAbsent) != 0;
}

std::string Reason(const std::string& file, int error) {
    return (file.empty() ? std::string("the store") : file) + ": " + std::strerror(error);
}

}  // namespace

bool ReadPortRecord(HINSTANCE module, const std::string& port, const SettingsFlags& flags,
                    PortRecord* out, std::string* error) {
    const char* profile = flags.profile ? flags.profile->c_str() : nullptr;
    ENVIRONMENT stored;
    // GetPortSettings doesn't tell whether its values came from a stored record, so that is found
    // out here. The size is tested first, which keeps the validity check from reading a record
    // that wasn't filled.
    out->stored = GetEnvironment(port.c_str(), &stored, sizeof stored) ==
                      static_cast<int16_t>(sizeof stored) &&
                  IsValidEnvironment(&stored);
    out->profileName = profile != nullptr ? *flags.profile : "WIN.INI";
    if (!GetPortSettings(module, port, &out->record, profile)) {
        *error = "the driver gave no settings for " + port;
        return false;
    }
    // Kept from before the flags are applied; the difference shows which fields they changed.
    const ENVIRONMENT before = out->record;
    ApplySettingsFlags(flags, &out->record);
    out->sources.clear();
    for (const SettingField& f : kSettingFields) {
        const BYTE* was = reinterpret_cast<const BYTE*>(&before) + f.offset;
        const BYTE* is = reinterpret_cast<const BYTE*>(&out->record) + f.offset;
        // The first case that holds decides. A flag that repeats the value already in force
        // changes no bytes, so the source stays the stored record, the profile or the default. The
        // profile is not consulted when there is a stored record.
        std::string source;
        if (std::memcmp(was, is, FieldSize(f)) != 0)
            source = "command line";
        else if (out->stored)
            source = "stored record";
        else if (ProfileHasKey(module, profile, f.key))
            source = out->profileName;
        else
            source = "default";
        out->sources.emplace_back(f.name, source);
    }
    return true;
}

void AddSources(Report& report, const std::string& port, const PortRecord& record) {
    report.Text("port", port);
    report.Text("record",
                record.stored ? "stored record of " + port : "defaults from " + record.profileName);
    report.Sources(record.sources);
}

// Works in three steps: it writes the record, has the driver update it, then reads it back and
// compares every byte, since the driver's own store comes after ours and could differ.
bool StorePortRecord(HINSTANCE module, const std::string& port, const ENVIRONMENT& record,
                     std::string* error) {
    const std::string file = GdiEnvironmentFile(port.c_str());
    const std::string what = "cannot store the settings of " + port + " in ";
    if (SetEnvironment(port.c_str(), &record, sizeof record) !=
        static_cast<int16_t>(sizeof record)) {
        *error = what + Reason(file, errno);
        return false;
    }
    // The driver stores it again (it reads it back and checks it) and
    // announces the change.
    ExtDeviceModeProc extDeviceMode = FindExtDeviceMode(module);
    // Cleared so that a failed read-back doesn't report an error left from an earlier step. If
    // errno is still 0 then, as when only the contents differ, EIO is reported.
    errno = 0;
    if (extDeviceMode == nullptr || extDeviceMode(0, module, nullptr, DeviceName, port.c_str(),
                                                  nullptr, nullptr, DM_UPDATE) != EDM_DONE) {
        *error = what + (file.empty() ? std::string("the store") : file) +
                 ": the driver did not take the record";
        return false;
    }
    ENVIRONMENT kept;
    if (GetEnvironment(port.c_str(), &kept, sizeof kept) != static_cast<int16_t>(sizeof kept) ||
        std::memcmp(&kept, &record, sizeof kept) != 0) {
        *error = what + Reason(file, errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

// With all names null nothing is set; the call asks for cached profile changes to be written out
// to the file.
void FlushProfile(const char* profile) {
    if (profile != nullptr)
        WritePrivateProfileString(nullptr, nullptr, nullptr, profile);
    else
        WriteProfileString(nullptr, nullptr, nullptr);
}

// The profile writes are judged by the failure the kernel layer records, so the order matters. An
// old failure must be cleared first, or it would be blamed on this save, and the flush must come
// before the check, or a failure in writing the file could be missed.
bool SaveDefaults(HINSTANCE module, const char* profile, const ENVIRONMENT& record,
                  std::string* error) {
    KernelClearProfileWriteFailure();
    SaveEnvironmentSettings(module, profile, &record);
    FlushProfile(profile);
    std::string path, reason;
    if (!KernelProfileWriteFailure(&path, &reason)) return true;
    // Reported here, with what the command was doing, and not again.
    KernelClearProfileWriteFailure();
    *error = "cannot write " + path + ": " + reason;
    return false;
}

// Stops at the first failure. If the record can't be stored, the defaults are left alone; if the
// defaults can't be written, the new record is already in place and stays.
bool KeepSettings(HINSTANCE module, const std::string& port, const char* profile,
                  const ENVIRONMENT& record, std::string* error) {
    return StorePortRecord(module, port, record, error) &&
           SaveDefaults(module, profile, record, error);
}
