// The settings GDI keeps for a port, read and changed through the driver
// module's own mode and capability entry points, as applications do.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "core/environment.h"
#include "host/report.h"
#include "host/settings_flags.h"

using ExtDeviceModeProc = int16_t (*)(HWND, HINSTANCE, DEVMODE*, LPCSTR, LPCSTR, const DEVMODE*,
                                      LPCSTR, UINT);
using DeviceCapabilitiesProc = DWORD (*)(LPCSTR, LPCSTR, UINT, void*, const DEVMODE*);

// The entry points EXTDEVICEMODE and DEVICECAPABILITIES of a loaded module,
// taken by ordinal; null when the module lacks one.
ExtDeviceModeProc FindExtDeviceMode(HINSTANCE module);
DeviceCapabilitiesProc FindDeviceCapabilities(HINSTANCE module);

// The port's current settings record (the one stored for it, else the
// defaults from profile, null for WIN.INI), with its public fields brought
// up to date; false when the module cannot give it.
bool GetPortSettings(HINSTANCE module, const std::string& port, ENVIRONMENT* record,
                     const char* profile = nullptr);

// A port's current record as every command shows and uses it, and where
// each of its settings came from.
struct PortRecord {
    ENVIRONMENT record;
    bool stored = false;      // the port has a stored record
    std::string profileName;  // "WIN.INI", or the --profile file
    // (field, source) for the private fields: "stored record", the profile's
    // name, "default" or "command line".
    std::vector<std::pair<std::string, std::string>> sources;
};

// The record of port (the stored one, else defaults from profile, null for
// WIN.INI), with the flags' changes on top; false with *error when the
// module gives none.
bool ReadPortRecord(HINSTANCE module, const std::string& port, const SettingsFlags& flags,
                    PortRecord* out, std::string* error);
// Adds where the settings came from to a report: the port, the record and
// each field's source.
void AddSources(Report& report, const std::string& port, const PortRecord& record);

// Makes record the port's stored record, through the store and the driver's
// updating EXTDEVICEMODE, and reads it back; false with *error (the file
// and the reason) when it is not kept.
bool StorePortRecord(HINSTANCE module, const std::string& port, const ENVIRONMENT& record,
                     std::string* error);
// Writes the profile's (null: WIN.INI's) cached writes back now, so that a
// failure is known before the command says what it saved.
void FlushProfile(const char* profile);
// Writes record's settings to the profile (null for WIN.INI) as the
// defaults; false with *error (the file and the reason) when a write fails.
bool SaveDefaults(HINSTANCE module, const char* profile, const ENVIRONMENT& record,
                  std::string* error);
// The setup dialog's Ok: both of the above.
bool KeepSettings(HINSTANCE module, const std::string& port, const char* profile,
                  const ENVIRONMENT& record, std::string* error);
