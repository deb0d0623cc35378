// rx40j setup: the printer setup dialog in the terminal, shown by the
// module's EXTDEVICEMODE as the platform's printer setup shows it (prompt
// and update, as DEVICEMODE asks), for one port.
#include <cstdio>
#include <string>

#include "core/paper.h"
#include "host/commands.h"
#include "host/port_settings.h"
#include "host/terminal_frontend.h"
#include "settings/modes.h"
#include "settings/setup_dialog.h"

namespace {

constexpr char kDefaultPort[] = "LPT1:";

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: rx40j setup [--port PORT] [--profile FILE]\n"
                 "Shows the printer setup dialog for a port (default %s) in the terminal.\n"
                 "Ok stores the settings for the port and writes them to the profile;\n"
                 "Cancel changes nothing. One line afterwards says what happened.\n"
                 "Keys: Tab and Shift-Tab move between controls, arrows within a group\n"
                 "or a list, Space presses a button, Enter the focused push button or the\n"
                 "default one, Esc cancels, Alt and a marked letter presses that control.\n"
                 "  --port PORT           the port whose settings are edited\n"
                 "  --profile FILE        a private profile file instead of WIN.INI\n",
                 kDefaultPort);
}

// The settings of a record in a few words: "A4, 297 x 210 mm, landscape,
// 180 dpi, normal graphic mode".
std::string DescribeSettings(const ENVIRONMENT& record) {
    const int16_t row = FindPaperBySize(static_cast<uint16_t>(record.dxWidth),
                                        static_cast<uint16_t>(record.dxHeight), record.dxUnit);
    std::string text = row >= 0 ? PaperTable[row].peName : "custom paper";
    text += ", " + std::to_string(static_cast<uint16_t>(record.dxWidth)) + " x " +
            std::to_string(static_cast<uint16_t>(record.dxHeight)) +
            (record.dxUnit ? " mm" : " tenths of an inch");
    text += record.dxLandscape == 1 ? ", landscape" : ", portrait";
    text += record.dxLowDensity ? ", 180 dpi" : ", 360 dpi";
    text += record.dxHighSpeed == 1 ? ", high-speed graphic mode" : ", normal graphic mode";
    return text;
}

}  // namespace

int RunSetupCommand(const std::vector<std::string>& args) {
    std::string port = kDefaultPort;
    std::string profile;
    bool hasProfile = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--port" || arg == "--profile") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                std::fprintf(stderr, "rx40j setup: %s needs a value\n", arg.c_str());
                return 2;
            }
            if (arg == "--port") {
                port = args[++i];
            } else {
                profile = args[++i];
                hasProfile = true;
            }
        } else if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "rx40j setup: unknown argument \"%s\"\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
    }

    HINSTANCE module = LoadDriverModule();
    if (module == 0) return 1;
    ExtDeviceModeProc extDeviceMode = FindExtDeviceMode(module);
    if (extDeviceMode == nullptr) {
        std::fprintf(stderr, "rx40j setup: the driver module lacks EXTDEVICEMODE\n");
        return 1;
    }
    const char* profileFile = hasProfile ? profile.c_str() : nullptr;

    int16_t status;
    int16_t dialogResult;
    bool interrupted;
    {
        std::string error;
        std::unique_ptr<TerminalSession> session = TerminalSession::Open(&error);
        if (!session) {
            std::fprintf(stderr, "rx40j setup: %s\n", error.c_str());
            return 1;
        }
        status = extDeviceMode(0, module, nullptr, DeviceName, port.c_str(), nullptr, profileFile,
                               DM_PROMPT | DM_UPDATE);
        dialogResult = session->frontEnd().LastResult("USERCONFIG", -1);
        interrupted = session->frontEnd().Interrupted();
    }

    const std::string profileName = hasProfile ? profile : "WIN.INI";
    switch (status) {
        case EDM_DONE: {
            ENVIRONMENT record;
            std::string settings;
            if (GetPortSettings(module, port, &record, profileFile))
                settings = ": " + DescribeSettings(record);
            if (dialogResult == SETUP_OK)
                std::printf("rx40j setup: settings of %s stored and written to %s%s\n", port.c_str(),
                            profileName.c_str(), settings.c_str());
            else
                std::printf("rx40j setup: settings of %s stored, %s unchanged%s\n", port.c_str(),
                            profileName.c_str(), settings.c_str());
            return 0;
        }
        case EDM_CANCELLED:
            std::printf("rx40j setup: %s; the settings of %s are unchanged\n",
                        interrupted ? "interrupted" : "cancelled", port.c_str());
            return 0;
        case EDM_BUSY:
            std::fprintf(stderr, "rx40j setup: another setup of the printer is running\n");
            return 1;
        default:
            std::fprintf(stderr, "rx40j setup: the setup dialog could not be shown (%d)\n", status);
            return 1;
    }
}
