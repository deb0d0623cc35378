/*
 * Turns a settings record and its page geometry into the text a command prints. SettingsReport
 * drives it: it works out the geometry, appends both sections to the Report it was handed and
 * renders the whole as JSON or as a table. The two Add functions only append, so the order of the
 * calls is the order of the fields, and whatever the caller put in the Report beforehand comes
 * first.
 */
#include "host/settings_report.h"

#include <cstdio>
#include <cstring>

#include "host/paper_names.h"

void AddEnvironment(Report& r, const ENVIRONMENT& e) {
    r.Heading("ENVIRONMENT");
    // The name is a fixed array that need not end in a null when it is full, so strnlen stops the
    // read at the array's size. dxFontPath below is read the same way.
    r.Text("dmDeviceName",
           std::string(e.dmDeviceName, strnlen(e.dmDeviceName, sizeof e.dmDeviceName)));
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

std::string SettingsSummary(const ENVIRONMENT& e, const PAGEGEOM& g) {
    // The name is looked up from the stored size and unit, not from dmPaperSize, so the summary
    // follows the size the driver works with.
    int16_t row = FindPaperBySize(static_cast<uint16_t>(e.dxWidth),
                                  static_cast<uint16_t>(e.dxHeight), e.dxUnit);
    const char* unit = e.dxUnit ? "mm" : "tenths";
    char text[512];
    // A 210 x 297 millimetre record at full density would read "210 x 297 mm, portrait, 360 dpi,
    // normal graphic mode" after the paper's name. Text beyond the buffer is cut but stays
    // terminated, and the empty line at the end sets the summary apart from the table.
    std::snprintf(text, sizeof text,
                  "%s: %s%s %u x %u %s, %s, %d dpi, %s graphic mode%s\n"
                  "  page       %u x %u mm, %u x %u dots\n"
                  "  printable  %u x %u mm, %u x %u dots\n\n",
                  DeviceName, PaperDisplayName(row).c_str(), ",", static_cast<uint16_t>(e.dxWidth),
                  static_cast<uint16_t>(e.dxHeight), unit, e.dxLandscape ? "landscape" : "portrait",
                  e.dxLowDensity ? 180 : 360, e.dxHighSpeed ? "high-speed" : "normal",
                  e.dxMargins ? ", narrow margins" : "", g.pgPageWidthMm, g.pgPageHeightMm,
                  g.pgPageWidthDots, g.pgPageHeightDots, g.pgPrintWidthMm, g.pgPrintHeightMm,
                  g.pgPrintWidthDots, g.pgPrintHeightDots);
    return text;
}

// The Report is taken by value, so the sections are added to this function's own copy; a caller
// that is done with its Report can move it in.
std::string SettingsReport(Report report, const ENVIRONMENT& record, bool json) {
    PAGEGEOM geometry;
    GetPageGeometry(&record, &geometry);
    AddEnvironment(report, record);
    AddGeometry(report, geometry);
    // The summary goes only before the table, since any text ahead of the JSON would keep the
    // output from being one object.
    return json ? report.Json() : SettingsSummary(record, geometry) + report.Table();
}
