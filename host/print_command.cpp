// rx40j print: prints documents through the driver into a file holding the
// printer's byte stream.
#include <cstdio>

#include "host/commands.h"
#include "host/page_player.h"
#include "host/port_settings.h"
#include "host/settings_flags.h"

namespace {

constexpr char kDefaultPort[] = "LPT1:";

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: rx40j print IMAGE... -o OUT.prn [--port PORT] [flags]\n"
                 "Prints monochrome PBM images (P1 or P4), one page each, at the top left of the\n"
                 "printable area, one image dot to one printer dot, into OUT.prn, the byte\n"
                 "stream for the printer. The settings are those kept for the port (see\n"
                 "rx40j setup and rx40j config), changed by the flags for this job only.\n%s"
                 "  -o, --output FILE     where the printer's byte stream goes\n"
                 "  --port PORT           the port whose settings print the job (default %s)\n",
                 SettingsFlagsUsage(), kDefaultPort);
}

}  // namespace

int RunPrintCommand(const std::vector<std::string>& args) {
    SettingsFlags flags;
    std::vector<std::string> inputs;
    std::string output;
    std::string port = kDefaultPort;
    for (size_t i = 0; i < args.size();) {
        std::string error;
        if (ParseSettingsFlag(args, i, flags, error)) {
            if (!error.empty()) {
                std::fprintf(stderr, "rx40j print: %s\n", error.c_str());
                return 2;
            }
            continue;
        }
        const std::string& a = args[i];
        if (a == "-o" || a == "--output") {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "rx40j print: %s needs a file name\n", a.c_str());
                return 2;
            }
            output = args[i + 1];
            i += 2;
            continue;
        }
        if (a == "--port") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                std::fprintf(stderr, "rx40j print: --port needs a port name\n");
                return 2;
            }
            port = args[i + 1];
            i += 2;
            continue;
        }
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        }
        if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "rx40j print: unknown argument \"%s\"\n", a.c_str());
            Usage(stderr);
            return 2;
        }
        inputs.push_back(a);
        ++i;
    }
    if (std::string conflict = SettingsFlagsConflict(flags); !conflict.empty()) {
        std::fprintf(stderr, "rx40j print: %s contradict each other\n", conflict.c_str());
        return 2;
    }
    if (inputs.empty() || output.empty()) {
        std::fprintf(stderr, "rx40j print: give at least one image and -o OUT.prn\n");
        Usage(stderr);
        return 2;
    }

    // Every input is read before the job starts, so bad input leaves no output.
    std::vector<Page> pages;
    for (const std::string& path : inputs) {
        auto image = std::make_shared<MonoBitmap>();
        std::string error;
        if (!ReadPbm(path, image.get(), &error)) {
            std::fprintf(stderr, "rx40j print: %s\n", error.c_str());
            return 2;
        }
        Page page;
        page.ops.push_back(std::make_unique<BlitImage>(image, 0, 0));
        pages.push_back(std::move(page));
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
    if (!GetPortSettings(module, port, &settings, flags.profile ? flags.profile->c_str() : nullptr)) {
        std::fprintf(stderr, "rx40j print: the driver gave no settings for %s\n", port.c_str());
        return 1;
    }
    ApplySettingsFlags(flags, &settings);
    // The job goes to the port, which the spooler sends to the output file.
    SpoolerMapPort(port, output);
    DeviceContext dc(driver, port, settings);
    if (!dc.ok()) {
        std::fprintf(stderr, "rx40j print: %s\n", dc.error().c_str());
        return 1;
    }
    std::string error;
    if (PlayDocument(dc, inputs.front(), pages, &error) != 1) {
        std::fprintf(stderr, "rx40j print: %s; no output was written\n", error.c_str());
        return 1;
    }
    return 0;
}
