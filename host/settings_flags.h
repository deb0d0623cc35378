// The printer-settings flags shared by the rx40j commands, and how they are
// applied to an ENVIRONMENT with the driver's own operations.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/environment.h"
#include "host/command_line.h"

struct SettingsFlags {
    std::optional<std::string> profile;  // private profile file; none = WIN.INI
    std::optional<int16_t> paperRow;     // row of PaperTable
    std::optional<uint16_t> width, height;
    std::optional<int16_t> unit;  // 0 tenths, 1 millimetres
    bool landscape = false;
    bool portrait = false;
    std::optional<int16_t> density;  // 360 or 180
    bool highSpeed = false;
    bool normalSpeed = false;
    bool margins = false;
    bool normalMargins = false;
};

// The settings flags as options of a command's table, the pairs of them
// that contradict each other, and the ones that need another.
std::vector<OptionRow> SettingsOptions();
std::vector<OptionConflict> SettingsConflicts();
std::vector<OptionNeed> SettingsNeeds();

// The settings flags of a parsed command line (whose values the table has
// already checked).
SettingsFlags SettingsFlagsFrom(const CommandArgs& args);

// Takes one settings flag (and its value) from args at index i, advancing
// i past what it used. Returns false when args[i] is not a settings flag;
// sets error (and returns true) when it is one but its value is bad.
bool ParseSettingsFlag(const std::vector<std::string>& args, size_t& i, SettingsFlags& flags,
                       std::string& error);

// The flags that only the driver's private fields hold (unit, size, graphic
// mode, margins), applied to record, which is then clamped to the page
// the geometry makes of it.
void ApplyPrivateSettings(const SettingsFlags& flags, ENVIRONMENT* record);
// The device-mode record an application passes for the public settings the
// flags name (paper, orientation, print quality); zero fields change nothing.
DEVMODE PublicSettingsChange(const SettingsFlags& flags);
// Both, as the driver applies such changes: the private fields, then the
// public ones through MergeDevMode.
void ApplySettingsFlags(const SettingsFlags& flags, ENVIRONMENT* record);

// The default record from the profile in use with the flags applied.
void BuildSettingsEnvironment(HINSTANCE module, const SettingsFlags& flags, ENVIRONMENT* record);

// The message for a font path in the profile in use that is too long for
// the settings record (which then has none, rather than a cut one); empty
// when it fits.
std::string ProfileFontPathProblem(HINSTANCE module, const SettingsFlags& flags);
