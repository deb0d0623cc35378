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
#include "host/command_line.h"
#include "host/commands.h"
#include "host/port_settings.h"
#include "host/settings_flags.h"
#include "host/settings_report.h"
#include "platform/gdi/gdi.h"

int RunConfigCommand(const std::vector<std::string>& args) {
    CommandArgs parsed;
    if (int status = ParseCommandLine(Command("config"), args, &parsed); status >= 0) return status;
    const SettingsFlags flags = SettingsFlagsFrom(parsed);
    const std::string port = parsed.ValueOr("--port", kDefaultPort);
    const bool reset = parsed.Has("--reset"), json = parsed.Has("--json");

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
        const int error = errno;
        const std::string file = GdiEnvironmentFile(port.c_str());
        std::fprintf(stderr, "rx40j config: cannot lock the settings store %s: %s\n",
                     file.substr(0, file.rfind('/')).c_str(), std::strerror(error));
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
    const std::string file = GdiEnvironmentFile(port.c_str());
    if (SetEnvironment(port.c_str(), &record, sizeof record) !=
        static_cast<int16_t>(sizeof record)) {
        std::fprintf(stderr, "rx40j config: cannot store the settings of %s in %s: %s\n",
                     port.c_str(), file.empty() ? "the store" : file.c_str(), std::strerror(errno));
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
    // The driver stores the merged record; it must be what the port keeps.
    ENVIRONMENT kept;
    if (GetEnvironment(port.c_str(), &kept, sizeof kept) != static_cast<int16_t>(sizeof kept) ||
        std::memcmp(&kept, &result, sizeof kept) != 0) {
        std::fprintf(stderr, "rx40j config: cannot store the settings of %s in %s: %s\n",
                     port.c_str(), file.empty() ? "the store" : file.c_str(),
                     std::strerror(errno ? errno : EIO));
        return 1;
    }

    PortRecord current;
    std::string error;
    if (!ReadPortRecord(module, port, SettingsFlags{}, &current, &error)) {
        std::fprintf(stderr, "rx40j config: %s\n", error.c_str());
        return 1;
    }
    Report report;
    AddSources(report, port, current);
    std::fputs(SettingsReport(std::move(report), result, json).c_str(), stdout);
    return 0;
}
