// rx40j config: changes the settings stored for a port through the
// driver's EXTDEVICEMODE, as an application's printer setup does, and
// reports the record that results.
//
// EXTDEVICEMODE merges only the public DEVMODE fields of a caller's record
// (paper, orientation, print quality). The other settings (paper size in
// a unit, high-speed mode, margins) exist only in the driver's private
// part, so they are applied to a copy of the port's record and that record
// is put into the store, as GDI's store holds it; the public fields then
// go through the merge, which stores, announces and copies the result.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/paper.h"
#include "host/commands.h"
#include "host/port_settings.h"
#include "host/settings_flags.h"
#include "host/settings_report.h"
#include "platform/gdi/gdi.h"

namespace {

constexpr char kDefaultPort[] = "LPT1:";

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: rx40j config [--port PORT] [flags] [--json]\n"
                 "Changes the printer settings kept for a port (default %s) through the\n"
                 "driver's device-mode entry point and shows the record that results.\n"
                 "Settings not named keep their stored values.\n%s"
                 "  --reset               start again from the defaults of the profile\n"
                 "  --port PORT           the port whose settings change\n"
                 "  --json                one JSON object keyed by the record fields' names\n",
                 kDefaultPort, SettingsFlagsUsage());
}

}  // namespace

int RunConfigCommand(const std::vector<std::string>& args) {
    SettingsFlags flags;
    bool reset = false;
    std::string port = kDefaultPort;
    bool json = false;
    for (size_t i = 0; i < args.size();) {
        std::string error;
        if (ParseSettingsFlag(args, i, flags, error)) {
            if (!error.empty()) {
                std::fprintf(stderr, "rx40j config: %s\n", error.c_str());
                return 2;
            }
            continue;
        }
        const std::string& arg = args[i];
        if (arg == "--json") json = true;
        else if (arg == "--reset") reset = true;
        else if (arg == "--port") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                std::fprintf(stderr, "rx40j config: --port needs a port name\n");
                return 2;
            }
            port = args[++i];
        } else if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "rx40j config: unknown argument \"%s\"\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
        ++i;
    }
    if (std::string conflict = SettingsFlagsConflict(flags); !conflict.empty()) {
        std::fprintf(stderr, "rx40j config: %s contradict each other\n", conflict.c_str());
        return 2;
    }

    HINSTANCE module = LoadDriverModule();
    if (module == 0) return 1;
    ExtDeviceModeProc extDeviceMode = FindExtDeviceMode(module);
    if (extDeviceMode == nullptr) {
        std::fprintf(stderr, "rx40j config: the driver module lacks EXTDEVICEMODE\n");
        return 1;
    }
    const char* profile = flags.profile ? flags.profile->c_str() : nullptr;

    // The port's record is read, changed and stored again: no other program
    // may store it in between.
    const int lock = GdiLockEnvironments();
    if (lock < 0) {
        std::fprintf(stderr, "rx40j config: the settings store cannot be locked: %s\n",
                     std::strerror(errno));
        return 1;
    }
    struct Unlock {
        int lock;
        ~Unlock() { GdiUnlockEnvironments(lock); }
    } unlock{lock};
    if (reset) SetEnvironment(port.c_str(), nullptr, 0);
    ENVIRONMENT record;
    if (!GetPortSettings(module, port, &record, profile)) {
        std::fprintf(stderr, "rx40j config: the driver gave no settings for %s\n", port.c_str());
        return 1;
    }
    ApplyPrivateSettings(flags, &record);
    if (SetEnvironment(port.c_str(), &record, sizeof record) != static_cast<int16_t>(sizeof record)) {
        std::fprintf(stderr, "rx40j config: the settings of %s cannot be stored\n", port.c_str());
        return 1;
    }

    const DEVMODE change = PublicSettingsChange(flags);
    ENVIRONMENT result;
    int16_t status = extDeviceMode(0, module, reinterpret_cast<DEVMODE*>(&result), DeviceName,
                                   port.c_str(), &change, profile, DM_MODIFY | DM_UPDATE | DM_COPY);
    if (status != 1) {
        std::fprintf(stderr, "rx40j config: EXTDEVICEMODE refused the change (%d)\n", status);
        return 1;
    }

    Report report;
    report.Text("port", port);
    std::fputs(SettingsReport(std::move(report), result, json).c_str(), stdout);
    return 0;
}
