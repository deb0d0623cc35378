// rx40j setup: the printer setup dialog in the terminal, shown by the
// module's EXTDEVICEMODE as the platform's printer setup shows it (prompt
// and update, as DEVICEMODE asks), for one port.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/paper.h"
#include "host/command_line.h"
#include "host/commands.h"
#include "host/paper_names.h"
#include "host/port_settings.h"
#include "host/terminal_frontend.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "settings/modes.h"
#include "settings/setup_dialog.h"

namespace {

// The settings of a record in a few words: "A4, 297 x 210 mm, landscape,
// 180 dpi, normal graphic mode".
std::string DescribeSettings(const ENVIRONMENT& record) {
    // The size fields are signed in the record but hold unsigned words; without the casts a size
    // above 32767 would come out negative.
    const int16_t row = FindPaperBySize(static_cast<uint16_t>(record.dxWidth),
                                        static_cast<uint16_t>(record.dxHeight), record.dxUnit);
    std::string text = PaperDisplayName(row);
    text += ", " + std::to_string(static_cast<uint16_t>(record.dxWidth)) + " x " +
            std::to_string(static_cast<uint16_t>(record.dxHeight)) +
            (record.dxUnit ? " mm" : " tenths of an inch");
    // Orientation and graphic mode are compared with 1, so any other value reads as portrait or
    // normal, while unit and density take any nonzero value as set.
    text += record.dxLandscape == 1 ? ", landscape" : ", portrait";
    text += record.dxLowDensity ? ", 180 dpi" : ", 360 dpi";
    text += record.dxHighSpeed == 1 ? ", high-speed graphic mode" : ", normal graphic mode";
    return text;
}

}  // namespace

// Runs the dialog through the driver's own entry point, then judges the outcome twice: by the
// status returned and, when that says done, by reading the stored record back. A cancelled dialog
// counts as success; a dialog that could not run or a record that was not kept gives 1.
int RunSetupCommand(const std::vector<std::string>& args) {
    CommandArgs parsed;
    // A negative status means the command should go on; zero or more is already the exit status.
    if (int status = ParseCommandLine(Command("setup"), args, &parsed); status >= 0) return status;
    const std::string port = parsed.ValueOr("--port", kDefaultPort);
    const bool hasProfile = parsed.Has("--profile");
    const std::string profile = parsed.Value("--profile");

    HINSTANCE module = LoadDriverModule();
    if (module == 0) return 1;
    ExtDeviceModeProc extDeviceMode = FindExtDeviceMode(module);
    if (extDeviceMode == nullptr) {
        std::fprintf(stderr, "rx40j setup: the driver module lacks EXTDEVICEMODE\n");
        return 1;
    }
    // Points into profile, which therefore has to stay unchanged until the last use of the pointer
    // below.
    const char* profileFile = hasProfile ? profile.c_str() : nullptr;

    int16_t status;
    int16_t dialogResult;
    bool interrupted;
    int storeError = 0;
    // Drops a failure left from earlier, so that the one looked for after the dialog belongs to
    // this run.
    KernelClearProfileWriteFailure();
    {
        // The session lives only in this block and has ended before the switch prints its
        // messages. The dialog's result and the interrupted flag are copied out because the front
        // end is out of reach afterwards.
        std::string error;
        std::unique_ptr<TerminalSession> session = TerminalSession::Open(&error);
        if (!session) {
            std::fprintf(stderr, "rx40j setup: %s\n", error.c_str());
            return 1;
        }
        // Calls that succeed need not reset errno, so it is cleared first and saved straight after
        // the dialog, before flushing the profile can change it.
        errno = 0;
        // No record is passed in or out; with DM_UPDATE the result is found afterwards in the
        // port's stored environment.
        status = extDeviceMode(0, module, nullptr, DeviceName, port.c_str(), nullptr, profileFile,
                               DM_PROMPT | DM_UPDATE);
        storeError = errno;
        FlushProfile(profileFile);
        dialogResult = session->frontEnd().LastResult("USERCONFIG", -1);
        interrupted = session->frontEnd().Interrupted();
    }

    const std::string profileName = hasProfile ? profile : "WIN.INI";
    switch (status) {
        case EDM_DONE: {
            // The driver stored the record for the port; one that is not
            // there failed to be written.
            ENVIRONMENT record;
            // Anything but a full-sized, valid record counts as not stored, even though the status
            // said done.
            if (GetEnvironment(port.c_str(), &record, sizeof record) !=
                    static_cast<int16_t>(sizeof record) ||
                !IsValidEnvironment(&record)) {
                const std::string file = GdiEnvironmentFile(port.c_str());
                // When no error number was left behind, EIO stands in, so that the message does
                // not end in the text for "no error".
                std::fprintf(stderr, "rx40j setup: cannot store the settings of %s in %s: %s\n",
                             port.c_str(), file.empty() ? "the store" : file.c_str(),
                             std::strerror(storeError != 0 ? storeError : EIO));
                return 1;
            }
            std::string settings;
            // Only the description depends on this read; if it fails, settings stays empty and the
            // success message simply ends earlier.
            if (GetPortSettings(module, port, &record, profileFile))
                settings = ": " + DescribeSettings(record);
            // The driver writes the profile after Ok; a write that failed
            // is the command's failure.
            std::string path, reason;
            // Checked only after Ok, because the other ways to finish store the record for the
            // port without writing the profile. The port's settings are kept at this point, and
            // the message says so although the command fails.
            if (dialogResult == SETUP_OK && KernelProfileWriteFailure(&path, &reason)) {
                KernelClearProfileWriteFailure();
                std::fprintf(stderr,
                             "rx40j setup: settings of %s stored, but cannot write %s: %s\n",
                             port.c_str(), path.c_str(), reason.c_str());
                return 1;
            }
            if (dialogResult == SETUP_OK)
                std::printf("rx40j setup: settings of %s stored and written to %s%s\n",
                            port.c_str(), profileName.c_str(), settings.c_str());
            else
                std::printf("rx40j setup: settings of %s stored, %s unchanged%s\n", port.c_str(),
                            profileName.c_str(), settings.c_str());
            return 0;
        }
        // An interrupted dialog arrives here as well; the flag saved from the session only changes
        // the wording.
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
