// rx40j fonts: the soft-font installer in the terminal for one port's
// settings, after the font-directory dialog when the port has no font
// directory that can be entered, as the setup dialog's Fonts button runs
// them. The installer and the directory dialog are not entry points of
// the module, so the driver code linked into the program runs them, on the
// module's templates and strings.
//
// The record is the port's, read through EXTDEVICEMODE. The installer
// changes only the driver's private fields (font directory, font in use,
// font loaded), which a DEVMODE merge does not carry; so after Ok the
// record is put into the environment store as GDI's store holds it, and an
// updating EXTDEVICEMODE call stores it again through the driver and
// announces the change. The profile is written only by the setup dialog.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/commands.h"
#include "host/port_settings.h"
#include "host/terminal_frontend.h"
#include "platform/gdi/gdi.h"
#include "settings/modes.h"
#include "softfont/font_directory.h"
#include "softfont/font_installer.h"
#include "softfont/index.h"

namespace {

constexpr char kDefaultPort[] = "LPT1:";

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: rx40j fonts [--port PORT]\n"
                 "Shows the soft-font installer for a port (default %s) in the terminal,\n"
                 "first asking for a font directory when the port has none that exists.\n"
                 "Ok stores the font directory and the font in use for the port; Cancel\n"
                 "keeps the settings (font files copied or removed meanwhile stay so).\n"
                 "  --port PORT           the port whose soft fonts are chosen\n",
                 kDefaultPort);
}

std::string FontPath(const ENVIRONMENT& record) {
    return std::string(record.dxFontPath, strnlen(record.dxFontPath, sizeof record.dxFontPath));
}

// A font directory the installer can work in: set, terminated, and one
// that can be entered.
bool UsableFontPath(const ENVIRONMENT& record) {
    if (std::memchr(record.dxFontPath, '\0', sizeof record.dxFontPath) == nullptr) return false;
    return record.dxFontPath[0] != '\0' && ChangeDirectory(record.dxFontPath) >= 0;
}

// The description of the installed font with that id, from the index.
std::string FontDescription(const ENVIRONMENT& record, WORD id) {
    FONTLIST list{};
    if (!FontListInit(&list, 4)) return {};
    ReadIndexFile(&list, record.dxFontPath);
    std::string description;
    for (WORD i = 0; i < list.count && description.empty(); ++i)
        if (list.records[i].dfiFontId == id)
            description.assign(list.records[i].dfiDescription,
                               strnlen(list.records[i].dfiDescription, DFI_DESCRIPTION_SIZE));
    FontListFree(&list);
    return description;
}

}  // namespace

int RunFontsCommand(const std::vector<std::string>& args) {
    std::string port = kDefaultPort;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--port") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                std::fprintf(stderr, "rx40j fonts: --port needs a port name\n");
                return 2;
            }
            port = args[++i];
        } else if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "rx40j fonts: unknown argument \"%s\"\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
    }

    HINSTANCE module = LoadDriverModule();
    if (module == 0) return 1;
    ExtDeviceModeProc extDeviceMode = FindExtDeviceMode(module);
    ENVIRONMENT record;
    if (extDeviceMode == nullptr || !GetPortSettings(module, port, &record)) {
        std::fprintf(stderr, "rx40j fonts: the driver gave no settings for %s\n", port.c_str());
        return 1;
    }

    int16_t directoryResult = 1;
    int16_t result = 0;
    bool interrupted;
    {
        std::string error;
        std::unique_ptr<TerminalSession> session = TerminalSession::Open(&error);
        if (!session) {
            std::fprintf(stderr, "rx40j fonts: %s\n", error.c_str());
            return 1;
        }
        if (!UsableFontPath(record)) {
            std::memset(record.dxFontPath, 0, sizeof record.dxFontPath);
            directoryResult = ChooseFontDirectory(module, 0, &record);
        }
        if (directoryResult == 1) result = RunFontInstaller(module, 0, &record);
        interrupted = session->frontEnd().Interrupted();
    }

    if (directoryResult == -1 || result == -1) {
        std::fprintf(stderr, "rx40j fonts: the font dialogs could not be shown\n");
        return 1;
    }
    if (directoryResult != 1 || result != 1) {
        std::printf("rx40j fonts: %s; the settings of %s are unchanged\n",
                    interrupted ? "interrupted" : "cancelled", port.c_str());
        return 0;
    }

    // The store takes the record as it is; the driver then stores it again
    // (it reads it back and checks it) and announces the change.
    if (SetEnvironment(port.c_str(), &record, sizeof record) != static_cast<int16_t>(sizeof record) ||
        extDeviceMode(0, module, nullptr, DeviceName, port.c_str(), nullptr, nullptr, DM_UPDATE) !=
            EDM_DONE) {
        std::fprintf(stderr, "rx40j fonts: the settings of %s cannot be stored\n", port.c_str());
        return 1;
    }
    ENVIRONMENT stored;
    if (!GetPortSettings(module, port, &stored) || stored.dxSelectFont != record.dxSelectFont ||
        FontPath(stored) != FontPath(record)) {
        std::fprintf(stderr, "rx40j fonts: the settings of %s were not kept\n", port.c_str());
        return 1;
    }

    std::string font = "no soft font in use";
    if (stored.dxSelectFont != 0) {
        std::string description = FontDescription(stored, static_cast<WORD>(stored.dxSelectFont));
        font = "soft font in use: " + (description.empty() ? std::string("?") : description) + " (id " +
               FormatHex(static_cast<WORD>(stored.dxSelectFont), 4) + ")";
    }
    std::printf("rx40j fonts: settings of %s stored: font directory %s, %s\n", port.c_str(),
                FontPath(stored).empty() ? "(none)" : FontPath(stored).c_str(), font.c_str());
    return 0;
}
