// rx40j info: what the driver tells GDI and applications about the device
// for the given settings.
#include <cstdio>
#include <cstring>

#include "fonts/catalogue.h"
#include "host/command_line.h"
#include "host/commands.h"
#include "host/device_context.h"
#include "host/port_settings.h"
#include "host/report.h"
#include "host/settings_flags.h"
#include "output/job.h"

namespace {

// Reports the fields under their own names, so a row in the output can be matched to the structure
// directly.
void AddGdiInfo(Report& r, const GDIINFO& g) {
    r.Heading("GDIINFO");
    const std::pair<const char*, int16_t> words[] = {
        {"dpVersion", g.dpVersion},
        {"dpTechnology", g.dpTechnology},
        {"dpHorzSize", g.dpHorzSize},
        {"dpVertSize", g.dpVertSize},
        {"dpHorzRes", g.dpHorzRes},
        {"dpVertRes", g.dpVertRes},
        {"dpBitsPixel", g.dpBitsPixel},
        {"dpPlanes", g.dpPlanes},
        {"dpNumBrushes", g.dpNumBrushes},
        {"dpNumPens", g.dpNumPens},
        {"dpNumMarkers", g.dpNumMarkers},
        {"dpNumFonts", g.dpNumFonts},
        {"dpNumColors", g.dpNumColors},
        {"dpCurves", g.dpCurves},
        {"dpLines", g.dpLines},
        {"dpPolygonals", g.dpPolygonals},
        {"dpText", g.dpText},
        {"dpClip", g.dpClip},
        {"dpRaster", g.dpRaster},
        {"dpAspectX", g.dpAspectX},
        {"dpAspectY", g.dpAspectY},
        {"dpAspectXY", g.dpAspectXY},
        {"dpStyleLen", g.dpStyleLen},
        {"dpLogPixelsX", g.dpLogPixelsX},
        {"dpLogPixelsY", g.dpLogPixelsY},
        {"dpDCManage", g.dpDCManage},
    };
    for (const auto& [name, value] : words) r.Number(name, value);
    r.Number("dpDEVICEsize", g.dpDEVICEsize);
    const std::pair<const char*, POINT> points[] = {
        {"dpMLoWin", g.dpMLoWin}, {"dpMLoVpt", g.dpMLoVpt}, {"dpMHiWin", g.dpMHiWin},
        {"dpMHiVpt", g.dpMHiVpt}, {"dpELoWin", g.dpELoWin}, {"dpELoVpt", g.dpELoVpt},
        {"dpEHiWin", g.dpEHiWin}, {"dpEHiVpt", g.dpEHiVpt}, {"dpTwpWin", g.dpTwpWin},
        {"dpTwpVpt", g.dpTwpVpt},
    };
    // Each point becomes two numbers, such as dpMLoWin.x and dpMLoWin.y.
    for (const auto& [name, p] : points) {
        r.Number(std::string(name) + ".x", p.x);
        r.Number(std::string(name) + ".y", p.y);
    }
}

// Sets the driver's answers to the two escapes beside the fields of its PDEVICE. The caller must
// have made the escape calls already, and the device must still be open, since d is read here.
void AddDevice(Report& r, PDEVICE& d, const POINT& page, const POINT& offset) {
    r.Heading("Page (GETPHYSPAGESIZE, GETPRINTINGOFFSET)");
    r.Number("physPageWidth", page.x);
    r.Number("physPageHeight", page.y);
    r.Number("printingOffsetX", offset.x);
    r.Number("printingOffsetY", offset.y);
    r.Heading("PDEVICE");
    r.Number("pdPageWidth", d.pdPageWidth);
    r.Number("pdPageHeight", d.pdPageHeight);
    r.Number("pdPrintWidth", d.pdPrintWidth);
    r.Number("pdPrintHeight", d.pdPrintHeight);
    r.Number("pdLeftMargin", d.pdLeftMargin);
    r.Number("pdTopMargin", d.pdTopMargin);
    r.Number("pdPaperInches", d.pdPaperInches);
    r.Number("pdPaperTenths", d.pdPaperTenths);
    r.Number("pdLandscape", d.pdLandscape);
    r.Number("pdLowDensity", d.pdLowDensity);
    r.Number("pdHighSpeed", d.pdHighSpeed);
    r.Number("pdHeadStartRow", d.pdHeadStartRow);
    r.Number("pdBandCount", d.pdBandCount);
    r.Number("pdBandBytes", d.pdBandBytes);
    r.Number("pdScratchBytes", d.pdScratchBytes);
    r.Number("pdSpoolSize", d.pdSpoolSize);
    r.Number("pdLoadedFont", d.pdLoadedFont);
    // The path is a fixed array that may be filled to its last byte, so its length is bounded by
    // the array and not left to a terminator.
    r.Text("pdFontPath", std::string(d.pdFontPath, strnlen(d.pdFontPath, sizeof d.pdFontPath)));
    r.Heading("Band bitmap");
    r.Number("bmWidth", d.pdBand.bmWidth);
    r.Number("bmHeight", d.pdBand.bmHeight);
    r.Number("bmWidthBytes", d.pdBand.bmWidthBytes);
    r.Number("bmPlanes", d.pdBand.bmPlanes);
    r.Number("bmBitsPixel", d.pdBand.bmBitsPixel);
    r.Number("bmWidthPlanes", d.pdBand.bmWidthPlanes);
}

// The fonts the catalogue holds for these settings: each row's base name
// with the suffix of every pitch it yields.
std::vector<std::string> CatalogueFonts(const ENVIRONMENT& settings) {
    // The loop reads the shared FontCatalogue and FontCount, so the catalogue has to be loaded for
    // these settings first.
    LoadSoftFontCatalogue(&settings);
    std::vector<std::string> fonts;
    for (uint16_t row = 0; row < FontCount; ++row) {
        const FONTENTRY& e = FontCatalogue[row];
        std::string base(e.feFaceName, strnlen(e.feFaceName, sizeof e.feFaceName));
        // Group 2 rows are soft fonts, and of these only a row with feAvail 4 is marked as
        // selected; rows of other groups count as resident.
        std::string note = e.feGroup == 2 ? (e.feAvail == 4 ? " (soft font, selected)"
                                                            : " (soft font, not offered)")
                                          : " (resident)";
        // A row with fePitch 1 yields four names, with the suffixes of pitches 1 to 4; another row
        // yields one, with the suffix of entry 0. One row of the first kind and two of the second
        // make six names.
        if (e.fePitch == 1)
            for (int pitch = 1; pitch <= 4; ++pitch)
                fonts.push_back(base + PitchTable[pitch].ptSuffix + note);
        else
            fonts.push_back(base + PitchTable[0].ptSuffix + note);
    }
    return fonts;
}

}  // namespace

// Gathers everything into one Report, the sources of the settings first, then the device and the
// fonts, and prints it at the end, so a failure on the way leaves standard output empty of a
// partial report.
int RunInfoCommand(const std::vector<std::string>& args) {
    CommandArgs parsed;
    // A status of 0 or more is the command's exit status and ends it here; a negative one means
    // the arguments were parsed and the command goes on.
    if (int status = ParseCommandLine(Command("info"), args, &parsed); status >= 0) return status;
    const SettingsFlags flags = SettingsFlagsFrom(parsed);
    const std::string port = parsed.ValueOr("--port", kDefaultPort);
    const bool json = parsed.Has("--json");
    HINSTANCE module = LoadDriverModule();
    DriverEntryPoints driver;
    // LoadDriverModule has already printed the reason, so nothing is added here.
    if (module == 0) return 1;
    if (!ResolveEntryPoints(module, &driver)) {
        std::fprintf(stderr, "rx40j info: the driver module lacks an entry point\n");
        return 1;
    }
    // The port's record with the flags on top, as print uses it.
    PortRecord current;
    std::string error;
    if (!ReadPortRecord(module, port, flags, &current, &error)) {
        std::fprintf(stderr, "rx40j info: %s\n", error.c_str());
        return 1;
    }
    const ENVIRONMENT& settings = current.record;

    Report report;
    AddSources(report, port, current);
    // Declared outside the block because it is printed after the device context has gone out of
    // scope.
    std::string summary;
    {
        // The device is opened on a port of its own, with the record given,
        // so that closing it leaves the port's stored record alone.
        DeviceContext dc(driver, "INFO:", settings);
        if (!dc.ok()) {
            std::fprintf(stderr, "rx40j info: %s\n", dc.error().c_str());
            return 1;
        }
        // Both start at zero, so the report shows zeros if an escape leaves its point unwritten.
        POINT page{}, offset{};
        dc.Control(GETPHYSPAGESIZE, nullptr, &page);
        dc.Control(GETPRINTINGOFFSET, nullptr, &offset);
        const PDEVICE& d = *dc.device();
        char text[256];
        // Resolution and printable size come from GDIINFO, page size and offset from the escapes,
        // and the bands from the PDEVICE. snprintf cuts the text at 255 characters.
        std::snprintf(text, sizeof text,
                      "%s: %d dpi, page %d x %d dots, printable %d x %d dots at offset (%d, %d),\n"
                      "  %d bands of %d x %d dots (%s)\n\n",
                      DeviceName, dc.info().dpLogPixelsX, page.x, page.y, dc.info().dpHorzRes,
                      dc.info().dpVertRes, offset.x, offset.y, d.pdBandCount, d.pdBand.bmWidth,
                      d.pdBand.bmHeight, d.pdLandscape ? "landscape" : "portrait");
        summary = text;
        // The report takes its values while dc is alive: dc.info() and dc.device() must not be
        // used after this block.
        AddGdiInfo(report, dc.info());
        AddDevice(report, *dc.device(), page, offset);
    }
    report.Heading("Fonts");
    report.TextList("fonts", CatalogueFonts(settings));
    // The summary goes only before the table; with --json the output is the JSON text alone, so
    // that it can be parsed. The temporary strings last until fputs returns.
    std::fputs(json ? report.Json().c_str() : (summary + report.Table()).c_str(), stdout);
    return 0;
}
