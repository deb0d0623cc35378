// rx40j settings: the ENVIRONMENT the driver builds from the profile, with
// the flags' changes, and the page geometry it gives.
#include <cstdio>
#include <cstring>

#include "core/paper.h"
#include "host/commands.h"
#include "host/report.h"
#include "host/settings_flags.h"

namespace {

void AddEnvironment(Report& r, const ENVIRONMENT& e) {
    r.Heading("ENVIRONMENT");
    r.Text("dmDeviceName", std::string(e.dmDeviceName, strnlen(e.dmDeviceName, sizeof e.dmDeviceName)));
    r.Number("dmSpecVersion", e.dmSpecVersion);
    r.Number("dmDriverVersion", e.dmDriverVersion);
    r.Number("dmSize", e.dmSize);
    r.Number("dmDriverExtra", e.dmDriverExtra);
    r.Number("dmFields", e.dmFields);
    r.Number("dmOrientation", e.dmOrientation);
    r.Number("dmPaperSize", e.dmPaperSize);
    r.Number("dmPaperLength", e.dmPaperLength);
    r.Number("dmPaperWidth", e.dmPaperWidth);
    r.Number("dmScale", e.dmScale);
    r.Number("dmCopies", e.dmCopies);
    r.Number("dmDefaultSource", e.dmDefaultSource);
    r.Number("dmPrintQuality", e.dmPrintQuality);
    r.Number("dmColor", e.dmColor);
    r.Number("dmDuplex", e.dmDuplex);
    // The sizes are read as unsigned words by the driver.
    r.Number("dxWidth", static_cast<uint16_t>(e.dxWidth));
    r.Number("dxHeight", static_cast<uint16_t>(e.dxHeight));
    r.Number("dxUnit", e.dxUnit);
    r.Number("dxLandscape", e.dxLandscape);
    r.Number("dxLowDensity", e.dxLowDensity);
    r.Number("dxHighSpeed", e.dxHighSpeed);
    r.Number("dxMargins", e.dxMargins);
    r.Text("dxFontPath", std::string(e.dxFontPath, strnlen(e.dxFontPath, sizeof e.dxFontPath)));
    r.Number("dxSelectFont", e.dxSelectFont);
    r.Number("dxLoadedFont", e.dxLoadedFont);
}

void AddGeometry(Report& r, const PAGEGEOM& g) {
    r.Heading("PAGEGEOM");
    r.Number("pgPageWidthDots", g.pgPageWidthDots);
    r.Number("pgPageHeightDots", g.pgPageHeightDots);
    r.Number("pgPageWidthMm", g.pgPageWidthMm);
    r.Number("pgPageHeightMm", g.pgPageHeightMm);
    r.Number("pgPageWidthTenths", g.pgPageWidthTenths);
    r.Number("pgPageHeightTenths", g.pgPageHeightTenths);
    r.Number("pgPrintWidthDots", g.pgPrintWidthDots);
    r.Number("pgPrintHeightDots", g.pgPrintHeightDots);
    r.Number("pgPrintWidthMm", g.pgPrintWidthMm);
    r.Number("pgPrintHeightMm", g.pgPrintHeightMm);
    r.Number("pgPrintWidthTenths", g.pgPrintWidthTenths);
    r.Number("pgPrintHeightTenths", g.pgPrintHeightTenths);
    r.Number("pgLandscape", g.pgLandscape);
}

// One paragraph a person reads first: the paper, the mode, the two sizes.
std::string Summary(const ENVIRONMENT& e, const PAGEGEOM& g) {
    int16_t row = FindPaperBySize(static_cast<uint16_t>(e.dxWidth), static_cast<uint16_t>(e.dxHeight), e.dxUnit);
    const char* unit = e.dxUnit ? "mm" : "tenths";
    char text[512];
    std::snprintf(text, sizeof text,
                  "%s: %s%s %u x %u %s, %s, %d dpi, %s graphic mode%s\n"
                  "  page       %u x %u mm, %u x %u dots\n"
                  "  printable  %u x %u mm, %u x %u dots\n\n",
                  DeviceName, row >= 0 ? PaperTable[row].peName : "custom paper",
                  ",", static_cast<uint16_t>(e.dxWidth),
                  static_cast<uint16_t>(e.dxHeight), unit, e.dxLandscape ? "landscape" : "portrait",
                  e.dxLowDensity ? 180 : 360, e.dxHighSpeed ? "high-speed" : "normal",
                  e.dxMargins ? ", narrow margins" : "", g.pgPageWidthMm, g.pgPageHeightMm,
                  g.pgPageWidthDots, g.pgPageHeightDots, g.pgPrintWidthMm, g.pgPrintHeightMm,
                  g.pgPrintWidthDots, g.pgPrintHeightDots);
    return text;
}

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: rx40j settings [flags] [--json] [--save]\n"
                 "Shows the printer settings the driver builds from the profile, with the\n"
                 "changes the flags make, and the page they give.\n%s"
                 "  --json                one JSON object keyed by the record fields' names\n"
                 "  --save                write the settings to the profile\n",
                 SettingsFlagsUsage());
}

}  // namespace

int RunSettingsCommand(const std::vector<std::string>& args) {
    SettingsFlags flags;
    bool json = false, save = false;
    for (size_t i = 0; i < args.size();) {
        std::string error;
        if (ParseSettingsFlag(args, i, flags, error)) {
            if (!error.empty()) {
                std::fprintf(stderr, "rx40j settings: %s\n", error.c_str());
                return 2;
            }
            continue;
        }
        if (args[i] == "--json") json = true;
        else if (args[i] == "--save") save = true;
        else if (args[i] == "--help" || args[i] == "-h") {
            Usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "rx40j settings: unknown argument \"%s\"\n", args[i].c_str());
            Usage(stderr);
            return 2;
        }
        ++i;
    }
    HINSTANCE module = LoadDriverModule();
    if (module == 0) return 1;

    ENVIRONMENT record;
    BuildSettingsEnvironment(module, flags, &record);
    PAGEGEOM geometry;
    GetPageGeometry(&record, &geometry);
    if (save) SaveEnvironmentSettings(module, flags.profile ? flags.profile->c_str() : nullptr, &record);

    Report report;
    AddEnvironment(report, record);
    AddGeometry(report, geometry);
    if (json) std::fputs(report.Json().c_str(), stdout);
    else std::fputs((Summary(record, geometry) + report.Table()).c_str(), stdout);
    return 0;
}
