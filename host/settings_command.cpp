// rx40j settings: the ENVIRONMENT the driver builds from the profile, with
// the flags' changes, and the page geometry it gives.
#include <cstdio>

#include "host/commands.h"
#include "host/settings_flags.h"
#include "host/settings_report.h"

namespace {

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: rx40j settings [flags] [--json] [--save]\n"
                 "Shows the printer settings the driver builds from the profile, with the\n"
                 "changes the flags make, and the page they give.\n%s"
                 "  --json                one JSON object keyed by the record fields' names\n"
                 "  --save                write the settings to the profile\n",
                 SettingsFlagsUsage());
}

}  // namespace

int RunSettingsCommand(const std::vector<std::string>& args) {
    SettingsFlags flags;
    bool json = false, save = false;
    for (size_t i = 0; i < args.size();) {
        std::string error;
        if (ParseSettingsFlag(args, i, flags, error)) {
            if (!error.empty()) {
                std::fprintf(stderr, "rx40j settings: %s\n", error.c_str());
                return 2;
            }
            continue;
        }
        if (args[i] == "--json") json = true;
        else if (args[i] == "--save") save = true;
        else if (args[i] == "--help" || args[i] == "-h") {
            Usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "rx40j settings: unknown argument \"%s\"\n", args[i].c_str());
            Usage(stderr);
            return 2;
        }
        ++i;
    }
    if (std::string conflict = SettingsFlagsConflict(flags); !conflict.empty()) {
        std::fprintf(stderr, "rx40j settings: %s contradict each other\n", conflict.c_str());
        return 2;
    }
    HINSTANCE module = LoadDriverModule();
    if (module == 0) return 1;
    if (std::string problem = ProfileFontPathProblem(module, flags); !problem.empty()) {
        std::fprintf(stderr, "rx40j settings: %s\n", problem.c_str());
        return 1;
    }

    ENVIRONMENT record;
    BuildSettingsEnvironment(module, flags, &record);
    if (save) SaveEnvironmentSettings(module, flags.profile ? flags.profile->c_str() : nullptr, &record);

    std::fputs(SettingsReport(Report(), record, json).c_str(), stdout);
    return 0;
}
