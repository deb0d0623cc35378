#include "host/settings_flags.h"

#include <strings.h>

#include <charconv>
#include <cstring>

#include "core/paper.h"
#include "platform/gdi/devmode.h"
#include "platform/kernel/kernel.h"
#include "resources/rx40j.h"

namespace {

bool ParseNumber(const std::string& text, unsigned long limit, unsigned long& value) {
    const char* end = text.data() + text.size();
    auto [at, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && at == end && !text.empty() && value <= limit;
}

std::string PaperNames() {
    std::string names;
    for (const PAPERENTRY& row : PaperTable) {
        if (!names.empty()) names += ", ";
        names += std::string("\"") + row.peName + "\"";
    }
    return names;
}

// Sets the record's size to the clamped page the geometry makes of it, in
// the record's unit, and derives the orientation and public fields again.
void ClampToGeometry(ENVIRONMENT* record) {
    PAGEGEOM g;
    GetPageGeometry(record, &g);
    StoreClampedSize(record, g);
    SyncPublicFields(record);
}

}  // namespace

const char* SettingsFlagsUsage() {
    return "  --profile FILE        read (and --save) a private profile file instead of WIN.INI\n"
           "  --paper NAME          a standard paper (Letter, Legal, Statement, Executive, A4,\n"
           "                        A5, B5, Folio, Quatro, Note, \"Enveloppe #10\")\n"
           "  --width N --height N  paper size in the unit in use\n"
           "  --unit tenths|mm      unit of the paper size\n"
           "  --landscape, --portrait\n"
           "                        turn the page, or set it upright\n"
           "  --density 360|180     dots per inch\n"
           "  --high-speed, --normal-speed\n"
           "                        high-speed graphic mode (fixed page length), or normal\n"
           "  --margins, --normal-margins\n"
           "                        the narrow margins along the paper feed, or the usual ones\n";
}

bool ParseSettingsFlag(const std::vector<std::string>& args, size_t& i,
                       SettingsFlags& flags, std::string& error) {
    const std::string& flag = args[i];
    static const char* const withValue[] = {"--profile", "--paper", "--width",
                                            "--height", "--unit", "--density"};
    bool takesValue = false;
    for (const char* name : withValue) takesValue |= flag == name;
    if (takesValue) {
        if (i + 1 >= args.size()) {
            error = flag + " needs a value";
            return true;
        }
        const std::string& value = args[i + 1];
        i += 2;
        unsigned long number = 0;
        if (flag == "--profile") {
            flags.profile = value;
        } else if (flag == "--paper") {
            for (int16_t row = 0; row < static_cast<int16_t>(std::size(PaperTable)); ++row)
                if (strcasecmp(PaperTable[row].peName, value.c_str()) == 0) flags.paperRow = row;
            if (!flags.paperRow) error = "unknown paper \"" + value + "\"; known papers: " + PaperNames();
        } else if (flag == "--width" || flag == "--height") {
            if (!ParseNumber(value, 65535, number))
                error = flag + " takes a whole number from 0 to 65535, not \"" + value + "\"";
            else (flag == "--width" ? flags.width : flags.height) = static_cast<uint16_t>(number);
        } else if (flag == "--unit") {
            if (value == "tenths") flags.unit = 0;
            else if (value == "mm") flags.unit = 1;
            else error = "--unit takes tenths or mm, not \"" + value + "\"";
        } else if (flag == "--density") {
            if (value == "360" || value == "180") flags.density = static_cast<int16_t>(std::stoi(value));
            else error = "--density takes 360 or 180, not \"" + value + "\"";
        }
        return true;
    }
    if (flag == "--landscape") flags.landscape = true;
    else if (flag == "--portrait") flags.portrait = true;
    else if (flag == "--high-speed") flags.highSpeed = true;
    else if (flag == "--normal-speed") flags.normalSpeed = true;
    else if (flag == "--margins") flags.margins = true;
    else if (flag == "--normal-margins") flags.normalMargins = true;
    else return false;
    ++i;
    return true;
}

std::string SettingsFlagsConflict(const SettingsFlags& flags) {
    if (flags.landscape && flags.portrait) return "--landscape and --portrait";
    if (flags.highSpeed && flags.normalSpeed) return "--high-speed and --normal-speed";
    if (flags.margins && flags.normalMargins) return "--margins and --normal-margins";
    return "";
}

void ApplyPrivateSettings(const SettingsFlags& flags, ENVIRONMENT* record) {
    // A change of unit carries the current size over into the new unit.
    if (flags.unit && *flags.unit != record->dxUnit) {
        PAGEGEOM g;
        GetPageGeometry(record, &g);
        record->dxUnit = *flags.unit;
        record->dxWidth = static_cast<int16_t>(*flags.unit ? g.pgPageWidthMm : g.pgPageWidthTenths);
        record->dxHeight = static_cast<int16_t>(*flags.unit ? g.pgPageHeightMm : g.pgPageHeightTenths);
    }
    if (flags.width) record->dxWidth = static_cast<int16_t>(*flags.width);
    if (flags.height) record->dxHeight = static_cast<int16_t>(*flags.height);
    if (flags.highSpeed) record->dxHighSpeed = 1;
    if (flags.normalSpeed) record->dxHighSpeed = 0;
    if (flags.margins) record->dxMargins = 1;
    if (flags.normalMargins) record->dxMargins = 0;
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
    if (length < ENV_FONTPATH_SIZE) return "";
    return "the font path in " + (profile ? std::string(profile) : KernelWinIniPath()) + " is " +
           (length + 1 >= sizeof path ? "over " + std::to_string(sizeof path - 1)
                                      : std::to_string(length)) +
           " characters long; at most " + std::to_string(ENV_FONTPATH_SIZE - 1) +
           " fit, and it is not cut into another directory";
}
