// rx40j settings: the port's record, with the flags' changes, and the page
// geometry it gives; --save keeps the result as the setup dialog's Ok does.
#include <cstdio>

#include "host/command_line.h"
#include "host/commands.h"
#include "host/port_settings.h"
#include "host/settings_flags.h"
#include "host/settings_report.h"

int RunSettingsCommand(const std::vector<std::string>& args) {
    const CommandRow& command = Command("settings");
    CommandArgs parsed;
    if (int status = ParseCommandLine(command, args, &parsed); status >= 0) return status;
    const SettingsFlags flags = SettingsFlagsFrom(parsed);
    const std::string port = parsed.ValueOr("--port", kDefaultPort);

    HINSTANCE module = LoadDriverModule();
    if (module == 0) return 1;
    if (std::string problem = ProfileFontPathProblem(module, flags); !problem.empty()) {
        std::fprintf(stderr, "rx40j settings: %s\n", problem.c_str());
        return 1;
    }
    PortRecord current;
    std::string error;
    if (!ReadPortRecord(module, port, flags, &current, &error)) {
        std::fprintf(stderr, "rx40j settings: %s\n", error.c_str());
        return 1;
    }
    if (parsed.Has("--save")) {
        if (!KeepSettings(module, port, flags.profile ? flags.profile->c_str() : nullptr,
                          current.record, &error)) {
            std::fprintf(stderr, "rx40j settings: %s\n", error.c_str());
            return 1;
        }
        // What was kept is now the port's stored record.
        if (!ReadPortRecord(module, port, SettingsFlags{}, &current, &error)) {
            std::fprintf(stderr, "rx40j settings: %s\n", error.c_str());
            return 1;
        }
    }
    Report report;
    AddSources(report, port, current);
    std::fputs(SettingsReport(std::move(report), current.record, parsed.Has("--json")).c_str(),
               stdout);
    return 0;
}
