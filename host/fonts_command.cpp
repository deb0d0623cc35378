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
// record is put into the environment store as GDI's store holds it, an
// updating EXTDEVICEMODE call stores it again through the driver and
// announces the change, and the settings are written to the profile as the
// setup dialog's Ok writes them.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/command_line.h"
#include "host/commands.h"
#include "host/port_settings.h"
#include "host/terminal_frontend.h"
#include "platform/gdi/gdi.h"
#include "settings/modes.h"
#include "softfont/font_directory.h"
#include "softfont/font_installer.h"
#include "softfont/index.h"

namespace {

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
    CommandArgs parsed;
    if (int status = ParseCommandLine(Command("fonts"), args, &parsed); status >= 0) return status;
    const std::string port = parsed.ValueOr("--port", kDefaultPort);
    const std::string profileName = parsed.ValueOr("--profile", "WIN.INI");
    const char* profile = parsed.Has("--profile") ? profileName.c_str() : nullptr;

    HINSTANCE module = LoadDriverModule();
    if (module == 0) return 1;
    ExtDeviceModeProc extDeviceMode = FindExtDeviceMode(module);
    ENVIRONMENT record;
    if (extDeviceMode == nullptr || !GetPortSettings(module, port, &record, profile)) {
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

    // Ok keeps the record as the setup dialog's Ok does: for the port and
    // as the defaults in the profile.
    std::string error;
    if (!KeepSettings(module, port, profile, record, &error)) {
        std::fprintf(stderr, "rx40j fonts: %s\n", error.c_str());
        return 1;
    }
    const ENVIRONMENT& stored = record;

    std::string font = "no soft font in use";
    if (stored.dxSelectFont != 0) {
        std::string description = FontDescription(stored, static_cast<WORD>(stored.dxSelectFont));
        font = "soft font in use: " + (description.empty() ? std::string("?") : description) +
               " (id " + FormatHex(static_cast<WORD>(stored.dxSelectFont), 4) + ")";
    }
    std::printf("rx40j fonts: settings of %s stored and written to %s\n  font directory %s, %s\n",
                port.c_str(), profileName.c_str(),
                FontPath(stored).empty() ? "(none)" : FontPath(stored).c_str(), font.c_str());
    return 0;
}
