// rx40j print: prints documents through the driver into a file holding the
// printer's byte stream.
#include <cstdio>

#include "host/commands.h"
#include "host/page_player.h"
#include "host/settings_flags.h"

namespace {

// The port the job is opened on; the spooler sends it to the output file.
constexpr char kOutputPort[] = "OUT:";

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: rx40j print IMAGE... -o OUT.prn [flags]\n"
                 "Prints monochrome PBM images (P1 or P4), one page each, at the top left of the\n"
                 "printable area, one image dot to one printer dot, into OUT.prn, the byte\n"
                 "stream for the printer.\n%s"
                 "  -o, --output FILE     where the printer's byte stream goes\n",
                 SettingsFlagsUsage());
}

}  // namespace

int RunPrintCommand(const std::vector<std::string>& args) {
    SettingsFlags flags;
    std::vector<std::string> inputs;
    std::string output;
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
    ENVIRONMENT settings;
    BuildSettingsEnvironment(module, flags, &settings);
    SpoolerMapPort(kOutputPort, output);
    DeviceContext dc(driver, kOutputPort, settings);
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
