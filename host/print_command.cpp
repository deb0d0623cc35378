// rx40j print: prints documents through the driver into a file holding the
// printer's byte stream: text files in a font of the printer's (or of
// GDI's where the driver offers none), PBM images, or the driver's test
// page. The program plays the application and GDI: it realizes the font
// with REALIZEOBJECT, measures with the driver's widths, lays out the
// pages and plays them into the bands through the module's entry points.
#include <cstdio>
#include <cstring>
#include <optional>

#include "host/command_line.h"
#include "host/commands.h"
#include "host/input_source.h"
#include "host/output_target.h"
#include "host/page_player.h"
#include "host/port_settings.h"
#include "host/report.h"
#include "host/print_font.h"
#include "host/read_limited.h"
#include "host/settings_flags.h"
#include "host/test_page.h"
#include "host/text_document.h"
#include "softfont/index.h"

namespace {

constexpr char kDefaultFont[] = "Courier 10";

struct PrintArgs {
    SettingsFlags flags;
    std::vector<std::string> inputs;
    std::string output;
    std::string port = kDefaultPort;
    std::string font = kDefaultFont;
    bool fontGiven = false;
    std::optional<std::string> fontDir;
    std::optional<WORD> softFont;
    bool fontLoaded = false;
    bool listFonts = false;
    bool testPage = false;
};

// One input, read before the job starts.
struct Input {
    std::string path;
    std::shared_ptr<MonoBitmap> image;  // an image, else text
    std::string ansi;
};

bool ParseFontId(const std::string& text, WORD* id) {
    std::string digits = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0 ? text.substr(2) : text;
    if (digits.empty() || digits.size() > 4 || !IsHexNumber(digits.c_str(), static_cast<int>(digits.size())))
        return false;
    *id = ParseHex(digits.c_str(), static_cast<int>(digits.size()));
    return true;
}

// -1 when the arguments were taken, else the exit status.
int ParseArgs(const std::vector<std::string>& args, PrintArgs* p) {
    CommandArgs parsed;
    if (int status = ParseCommandLine(Command("print"), args, &parsed); status >= 0) return status;
    p->flags = SettingsFlagsFrom(parsed);
    p->inputs = parsed.Operands();
    p->output = parsed.Value("--output");
    p->port = parsed.ValueOr("--port", kDefaultPort);
    p->fontGiven = parsed.Has("--font");
    p->font = parsed.ValueOr("--font", kDefaultFont);
    if (parsed.Has("--font-dir")) p->fontDir = parsed.Value("--font-dir");
    if (parsed.Has("--soft-font")) {
        WORD id = 0;
        if (!ParseFontId(parsed.Value("--soft-font"), &id))
            return UsageError("print",
                              "--soft-font takes a hexadecimal id of up to 4 digits, not \"" +
                                  parsed.Value("--soft-font") + "\"");
        p->softFont = id;
    }
    p->fontLoaded = parsed.Has("--font-loaded");
    p->listFonts = parsed.Has("--list-fonts");
    p->testPage = parsed.Has("--test-page");
    if (p->listFonts) {
        if (!p->inputs.empty())
            return UsageError("print", "--list-fonts prints nothing; give it without files");
        return -1;
    }
    if (p->testPage && !p->inputs.empty())
        return UsageError("print", "give either files or --test-page");
    if (p->inputs.empty() && !p->testPage)
        return UsageError("print", "give at least one file (or --test-page)");
    if (p->output.empty())
        return UsageError("print", "give -o OUT.prn, where the printer's bytes go");
    return -1;
}

// Puts the soft-font choices into the record; false (with a message) when
// they name a font the directory does not hold.
bool ApplyFontChoices(const PrintArgs& p, ENVIRONMENT* settings) {
    if (p.fontDir) {
        std::memset(settings->dxFontPath, 0, sizeof settings->dxFontPath);
        std::memcpy(settings->dxFontPath, p.fontDir->data(), p.fontDir->size());
    }
    if (p.softFont) settings->dxSelectFont = static_cast<int16_t>(*p.softFont);
    const auto selected = static_cast<WORD>(settings->dxSelectFont);
    if (p.softFont && selected != 0) {
        FONTLIST list{};
        bool found = false;
        if (FontListInit(&list, 8)) {
            ReadIndexFile(&list, settings->dxFontPath);
            for (WORD i = 0; i < list.count; ++i) found |= list.records[i].dfiFontId == selected;
            FontListFree(&list);
        }
        if (!found) {
            std::fprintf(stderr, "rx40j print: the font directory \"%s\" holds no soft font %s\n",
                         settings->dxFontPath, FormatHex(selected, 4));
            return false;
        }
    }
    if (p.fontLoaded && selected == 0) {
        std::fprintf(stderr, "rx40j print: --font-loaded, but no soft font is in use\n");
        return false;
    }
    // A job printed to a file stands on its own: unless the user says the
    // printer holds the font, none is taken to be in it.
    settings->dxLoadedFont = p.fontLoaded ? static_cast<int16_t>(selected) : 0;
    return true;
}

std::string Quoted(const std::string& face) { return "\"" + TerminalText(face) + "\""; }

std::string FontNames(const std::vector<EnumeratedFont>& fonts) {
    std::string names;
    for (const EnumeratedFont& f : fonts) names += (names.empty() ? "" : ", ") + Quoted(f.face);
    return names;
}

int ListFonts(DeviceContext& dc) {
    std::vector<EnumeratedFont> fonts = EnumerateDeviceFonts(dc);
    if (fonts.empty()) {
        std::printf("No device fonts are offered for these settings (landscape); text prints in GDI's fonts.\n");
        return 0;
    }
    std::printf("Fonts the driver offers for these settings (%d dpi):\n", dc.info().dpLogPixelsX);
    for (const EnumeratedFont& f : fonts) {
        const TEXTMETRIC& tm = f.metric;
        bool variable = (tm.tmPitchAndFamily & 1) != 0;
        std::printf("  %-14s %s pitch, %s %d dots, height %d + %d, weight %d%s\n", Quoted(f.face).c_str(),
                    variable ? "variable" : "fixed", variable ? "average width" : "width", tm.tmAveCharWidth,
                    tm.tmHeight, tm.tmExternalLeading, tm.tmWeight, tm.tmItalic ? ", italic" : "");
    }
    return 0;
}

// The LOGFONT of the font named name, as an application picks it from the
// fonts the driver enumerates; in landscape, where there are none, the one
// it asks GDI for. False (with a message) for a name not offered.
bool ChooseFont(DeviceContext& dc, const std::string& name, LOGFONT* out) {
    std::vector<EnumeratedFont> fonts = EnumerateDeviceFonts(dc);
    if (dc.device()->pdLandscape != 0 && fonts.empty()) {
        *out = LogFontForName(name, dc.info().dpLogPixelsX, dc.info().dpLogPixelsY);
        return true;
    }
    for (const EnumeratedFont& f : fonts)
        if (f.face == name) return *out = f.logFont, true;
    for (const EnumeratedFont& f : fonts)
        if (SameFaceName(f.face, name)) return *out = f.logFont, true;
    std::fprintf(stderr, "rx40j print: no font %s is offered for these settings; the fonts are %s\n",
                 Quoted(name).c_str(), FontNames(fonts).c_str());
    return false;
}

}  // namespace

int RunPrintCommand(const std::vector<std::string>& args) {
    PrintArgs p;
    if (int status = ParseArgs(args, &p); status >= 0) return status;
    if (int status = CheckOutputTarget(p.port, p.output); status != 0) return status;

    // Every input is read before the job starts, so bad input leaves no output.
    std::vector<Input> inputs;
    for (const std::string& path : p.inputs) {
        Input input{path, nullptr, {}};
        std::string bytes, error;
        if (!ReadInput(path, &bytes, &error)) {
            std::fprintf(stderr, "rx40j print: %s\n", error.c_str());
            return 2;
        }
        if (LooksLikePbm(bytes)) {
            input.image = std::make_shared<MonoBitmap>();
            if (!ReadPbm(bytes, InputName(path), input.image.get(), &error)) {
                std::fprintf(stderr, "rx40j print: %s\n", error.c_str());
                return 2;
            }
        } else {
            input.ansi = ToAnsi(bytes);
        }
        inputs.push_back(std::move(input));
    }

    HINSTANCE module = LoadDriverModule();
    if (module == 0) return 1;
    DriverEntryPoints driver;
    if (!ResolveEntryPoints(module, &driver)) {
        std::fprintf(stderr, "rx40j print: the driver module lacks an entry point\n");
        return 1;
    }
    // The port's settings, as an application gets them, with the flags on top.
    ENVIRONMENT settings;
    if (!GetPortSettings(module, p.port, &settings, p.flags.profile ? p.flags.profile->c_str() : nullptr)) {
        std::fprintf(stderr, "rx40j print: the driver gave no settings for %s\n", p.port.c_str());
        return 1;
    }
    if (!p.fontDir && settings.dxFontPath[0] == '\0') {
        if (std::string problem = ProfileFontPathProblem(module, p.flags); !problem.empty()) {
            std::fprintf(stderr, "rx40j print: %s\n", problem.c_str());
            return 1;
        }
    }
    ApplySettingsFlags(p.flags, &settings);
    if (!ApplyFontChoices(p, &settings)) return 2;

    if (p.listFonts) {
        DeviceContext ic(driver, p.port, settings, true);
        if (!ic.ok()) {
            std::fprintf(stderr, "rx40j print: %s\n", ic.error().c_str());
            return 1;
        }
        return ListFonts(ic);
    }

    // The job goes to the port, which the spooler sends to the output file.
    RouteOutputTarget(p.port, p.output);
    DeviceContext dc(driver, p.port, settings);
    if (!dc.ok()) {
        std::fprintf(stderr, "rx40j print: %s\n", dc.error().c_str());
        return 1;
    }
    // The pages hold the realized fonts, which go before the device does.
    std::vector<Page> pages;
    std::string error;
    if (p.testPage) {
        pages = BuildTestPage(dc, settings, &error);
        if (pages.empty()) {
            std::fprintf(stderr, "rx40j print: %s; no output was written\n", error.c_str());
            return 1;
        }
    } else {
        std::shared_ptr<const PrintFont> font;
        for (const Input& input : inputs) {
            if (input.image) {
                Page page;
                page.ops.push_back(std::make_unique<BlitImage>(input.image, 0, 0));
                pages.push_back(std::move(page));
                continue;
            }
            if (!font) {
                LOGFONT logFont;
                if (!ChooseFont(dc, p.font, &logFont)) return 2;
                std::shared_ptr<PrintFont> realized = PrintFont::Realize(dc, logFont, &error);
                if (!realized) {
                    std::fprintf(stderr, "rx40j print: %s; no output was written\n", error.c_str());
                    return 1;
                }
                font = std::move(realized);
            }
            for (Page& page : LayOutText(input.ansi, font, dc.info().dpHorzRes, dc.info().dpVertRes))
                pages.push_back(std::move(page));
        }
    }
    const std::string title = p.testPage ? std::string("test page") : p.inputs.front();
    if (PlayDocument(dc, title, pages, &error) != 1) {
        // A soft font not sent is said once, with its file and why.
        const bool fontNotSent = (dc.device()->pdFlags & PDF_FONT_NOT_SENT) != 0;
        std::fprintf(stderr, "rx40j print: %s\n",
                     fontNotSent ? SoftFontNotSentReason(settings).c_str()
                                 : OutputFailure(p.output, error).c_str());
        return 1;
    }
    return 0;
}
