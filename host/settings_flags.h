// The printer-settings flags shared by the rx40j commands, and how they are
// applied to an ENVIRONMENT with the driver's own operations.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/environment.h"

struct SettingsFlags {
    std::optional<std::string> profile;  // private profile file; none = WIN.INI
    std::optional<int16_t> paperRow;     // row of PaperTable
    std::optional<uint16_t> width, height;
    std::optional<int16_t> unit;         // 0 tenths, 1 millimetres
    bool landscape = false;
    std::optional<int16_t> density;      // 360 or 180
    bool highSpeed = false;
    bool margins = false;
};

// Takes one settings flag (and its value) from args at index i, advancing
// i past what it used. Returns false when args[i] is not a settings flag;
// sets error (and returns true) when it is one but its value is bad.
bool ParseSettingsFlag(const std::vector<std::string>& args, size_t& i,
                       SettingsFlags& flags, std::string& error);

// The usage lines of the settings flags.
const char* SettingsFlagsUsage();

// Builds the ENVIRONMENT the flags describe: the default record from the
// profile in use, then the flags applied as the driver applies such changes.
void BuildSettingsEnvironment(HINSTANCE module, const SettingsFlags& flags,
                              ENVIRONMENT* record);
