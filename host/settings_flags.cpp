/*
 * Turns the settings options of a command line into a SettingsFlags value and applies that value
 * to an ENVIRONMENT. The option table, its conflicts and its needs describe what may be given; the
 * values then arrive either from a whole parsed CommandArgs or one argument at a time, and both
 * ways end in the same setter. Applying has two stages: the private fields are written directly
 * and clamped to the page geometry, then the public ones are merged in through MergeDevMode. A
 * null profile path stands for WIN.INI throughout.
 */
#include "host/settings_flags.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "core/paper.h"
#include "host/paper_names.h"
#include "platform/gdi/devmode.h"
#include "platform/kernel/kernel.h"
#include "resources/rx40j.h"

namespace {

// Sets the record's size to the clamped page the geometry makes of it, in
// the record's unit, and derives the orientation and public fields again.
void ClampToGeometry(ENVIRONMENT* record) {
    // The geometry is worked out from the size the record holds now, so the caller must have
    // finished changing size, unit and mode. The sync comes last because it has to see the size
    // just stored.
    PAGEGEOM g;
    GetPageGeometry(record, &g);
    StoreClampedSize(record, g);
    SyncPublicFields(record);
}

}  // namespace

std::vector<OptionRow> SettingsOptions() {
    using K = ValueKind;
    // The 65535 given for the two sizes is the largest value of the uint16_t fields they end up
    // in, so the narrowing casts in SetSettingsFlag lose nothing.
    return {
        Valued("--profile", "FILE", K::File,
               "read the defaults from (and --save them to) a private profile file instead of "
               "WIN.INI"),
        Choice("--paper", "NAME", "a standard paper", PaperDisplayNames(), PaperAliases(),
               PaperStoredNames()),
        Valued("--width", "N", K::Number, "paper width in the unit --unit names", 65535),
        Valued("--height", "N", K::Number, "paper height in the unit --unit names", 65535),
        Choice("--unit", "tenths|mm", "unit of the paper size: tenths of an inch or millimetres",
               {"tenths", "mm"}),
        Switch("--landscape", "turn the page"),
        Switch("--portrait", "set the page upright"),
        Choice("--density", "360|180", "dots per inch", {"360", "180"}),
        Switch("--high-speed", "high-speed graphic mode (fixed page length)"),
        Switch("--normal-speed", "normal graphic mode"),
        Switch("--margins", "the narrow margins along the paper feed"),
        Switch("--normal-margins", "the usual margins along the paper feed"),
    };
}

std::vector<OptionConflict> SettingsConflicts() {
    // A named paper fixes both dimensions, so it excludes either one given by hand. It has no row
    // against --unit, so a paper and a unit can be named together.
    return {{"--landscape", "--portrait"},
            {"--high-speed", "--normal-speed"},
            {"--margins", "--normal-margins"},
            {"--paper", "--width"},
            {"--paper", "--height"}};
}

// A bare number would otherwise be taken in whatever unit the record happens to hold, since
// ApplyPrivateSettings writes it to the size fields as it is.
std::vector<OptionNeed> SettingsNeeds() { return {{"--width", "--unit"}, {"--height", "--unit"}}; }

namespace {

// Sets the flag name from value, which the table's checks have taken.
void SetSettingsFlag(SettingsFlags& flags, const std::string& name, const std::string& value) {
    // Needs checked values: std::stoul and std::stoi throw on text that holds no number. The unit
    // is 1 for "mm" in any letter case and 0 for anything else, which leaves tenths. A name that
    // matches no branch changes nothing.
    if (name == "--profile")
        flags.profile = value;
    else if (name == "--paper")
        flags.paperRow = PaperRowByName(value);
    else if (name == "--width")
        flags.width = static_cast<uint16_t>(std::stoul(value));
    else if (name == "--height")
        flags.height = static_cast<uint16_t>(std::stoul(value));
    else if (name == "--unit")
        flags.unit = static_cast<int16_t>(strcasecmp(value.c_str(), "mm") == 0);
    else if (name == "--density")
        flags.density = static_cast<int16_t>(std::stoi(value));
    else if (name == "--landscape")
        flags.landscape = true;
    else if (name == "--portrait")
        flags.portrait = true;
    else if (name == "--high-speed")
        flags.highSpeed = true;
    else if (name == "--normal-speed")
        flags.normalSpeed = true;
    else if (name == "--margins")
        flags.margins = true;
    else if (name == "--normal-margins")
        flags.normalMargins = true;
}

}  // namespace

SettingsFlags SettingsFlagsFrom(const CommandArgs& args) {
    SettingsFlags flags;
    // The options given, not the table (whose paper lists are made anew
    // each time it is): a name not of a settings flag sets nothing.
    for (const auto& [name, value] : args.Values()) SetSettingsFlag(flags, name, value);
    return flags;
}

bool ParseSettingsFlag(const std::vector<std::string>& args, size_t& i, SettingsFlags& flags,
                       std::string& error) {
    // Read without a bounds check, so the caller must pass an i below args.size().
    const std::string flag = args[i];
    const std::vector<OptionRow> options = SettingsOptions();
    auto option = std::find_if(options.begin(), options.end(),
                               [&](const OptionRow& o) { return o.name == flag; });
    if (option == options.end()) return false;
    // From here on i moves even if the value turns out bad; on an error it is already past both
    // the flag and its value.
    ++i;
    std::string value;
    if (option->kind != ValueKind::None) {
        // A flag at the end of the line gets an empty value, and CheckOptionValue decides what to
        // say about it.
        value = i < args.size() ? args[i++] : "";
        error = CheckOptionValue(*option, value);
        if (!error.empty()) return true;
    }
    SetSettingsFlag(flags, flag, value);
    return true;
}

void ApplyPrivateSettings(const SettingsFlags& flags, ENVIRONMENT* record) {
    // A change of unit carries the current size over into the new unit.
    if (flags.unit && *flags.unit != record->dxUnit) {
        // The geometry has to be read while dxUnit still names the old unit, because the stored
        // size is only meaningful in that unit.
        PAGEGEOM g;
        GetPageGeometry(record, &g);
        record->dxUnit = *flags.unit;
        record->dxWidth = static_cast<int16_t>(*flags.unit ? g.pgPageWidthMm : g.pgPageWidthTenths);
        record->dxHeight =
            static_cast<int16_t>(*flags.unit ? g.pgPageHeightMm : g.pgPageHeightTenths);
    }
    // These follow the change of unit, so a size given by hand is not converted. With a record in
    // tenths, "--unit mm --width 210" carries the height over into millimetres and then sets the
    // width to 210. The cast keeps the bits: 40000 is stored as -25536 and reads as 40000 again
    // through uint16_t.
    if (flags.width) record->dxWidth = static_cast<int16_t>(*flags.width);
    if (flags.height) record->dxHeight = static_cast<int16_t>(*flags.height);
    if (flags.highSpeed) record->dxHighSpeed = 1;
    if (flags.normalSpeed) record->dxHighSpeed = 0;
    if (flags.margins) record->dxMargins = 1;
    if (flags.normalMargins) record->dxMargins = 0;
    // Runs even when no flag was given, so the record is clamped on every path out of here.
    ClampToGeometry(record);
}

DEVMODE PublicSettingsChange(const SettingsFlags& flags) {
    DEVMODE change{};
    std::memcpy(change.dmDeviceName, DeviceName, sizeof DeviceName);
    change.dmSpecVersion = ENV_SPEC_VERSION;
    change.dmDriverVersion = ENV_DRIVER_VERSION;
    change.dmSize = sizeof(DEVMODE);
    if (flags.paperRow) {
        change.dmPaperSize = PaperTable[*flags.paperRow].peCode;
        change.dmFields |= DM_PAPERSIZE;
    }
    // Naming a paper also sets the orientation: --paper without --landscape asks for portrait,
    // even if the record was landscape before.
    if (flags.landscape || flags.portrait || flags.paperRow) {
        change.dmOrientation = flags.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        change.dmFields |= DM_ORIENTATION;
    }
    if (flags.density) {
        change.dmPrintQuality = *flags.density;
        change.dmFields |= DM_PRINTQUALITY;
    }
    return change;
}

void ApplySettingsFlags(const SettingsFlags& flags, ENVIRONMENT* record) {
    ApplyPrivateSettings(flags, record);
    const DEVMODE change = PublicSettingsChange(flags);
    MergeDevMode(&change, record);
}

void BuildSettingsEnvironment(HINSTANCE module, const SettingsFlags& flags, ENVIRONMENT* record) {
    BuildDefaultEnvironment(module, flags.profile ? flags.profile->c_str() : nullptr, record);
    ApplySettingsFlags(flags, record);
}

std::string ProfileFontPathProblem(HINSTANCE module, const SettingsFlags& flags) {
    char path[1024] = "";
    const char* profile = flags.profile ? flags.profile->c_str() : nullptr;
    ReadSettingString(module, profile, IDS_KEY_FONTPATH, path, static_cast<int16_t>(sizeof path));
    const size_t length = std::strlen(path);
    // Strictly less, because the terminating null needs a place in the record's field too.
    if (length < ENV_FONTPATH_SIZE) return "";
    // A text that fills the buffer, 1023 characters and the null, may have been cut while it was
    // read, so the message says "over 1023" instead of giving an exact length.
    return "the font path in " + (profile ? std::string(profile) : KernelWinIniPath()) + " is " +
           (length + 1 >= sizeof path ? "over " + std::to_string(sizeof path - 1)
                                      : std::to_string(length)) +
           " characters long; at most " + std::to_string(ENV_FONTPATH_SIZE - 1) +
           " fit, and it is not cut into another directory";
}
