/*
 * Describes two drivers of one printer to PAPPL and builds the system that serves them.
 * SystemCallback checks the command's options, creates the system and its listeners, registers
 * DriverCallback and then loads the saved state. DriverCallback fills in the driver data for a
 * driver name: the job callbacks, one set of margins measured by asking the printer's own driver
 * about each paper size, the media, and the vendor options with their attributes. Order matters in
 * SystemCallback: the filter and the drivers have to be in place before the state is loaded,
 * because loading brings back saved printers that need them.
 */
#include "host/printer_app/printer_app.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/paper.h"
#include "host/printer_app/driver_job.h"
#include "host/printer_app/media.h"
#include "host/settings_flags.h"

namespace printer_app {

// The names are keys: DriverCallback looks a row up by name, and DpiOfDriver compares against
// "rx40j_180" literally, so a renamed row needs the same change there. Both rows carry one device
// ID, since they are one printer at two resolutions. The number of rows has to agree with
// kDriverCount.
pappl_pr_driver_t kDrivers[2] = {
    {"rx40j_360", "Orvex RX-40j, 360 dpi", "MFG:Orvex;MDL:RX-40j;", nullptr},
    {"rx40j_180", "Orvex RX-40j, 180 dpi", "MFG:Orvex;MDL:RX-40j;", nullptr},
};

namespace {

// The source and type lists in the driver data keep these pointers themselves, so both strings
// need static storage. FillMediaCol writes the same two values, which keeps the default media
// within the lists.
constexpr char kMediaSource[] = "manual";
constexpr char kMediaType[] = "stationery";

// The first entry is the default that DriverCallback announces, and the count it passes with this
// array is a literal 3: reordering or adding modes affects both.
const char* const kDitherModes[] = {"diffusion", "ordered", "threshold"};

// Any name but "rx40j_180" gives 360, so an unknown name is not noticed here; DriverCallback
// rejects those before it asks.
int DpiOfDriver(const char* name) { return std::strcmp(name, "rx40j_180") == 0 ? 180 : 360; }

// The printable area the driver gives a size with the options, from an
// information context opened on the default settings.
Margins ExactMargins(const MediaSize& media, const PageOptions& options) {
    // Held until the function returns. Being declared first, the lock is released last, after the
    // information context has been destroyed.
    auto lock = LockDriver();
    ENVIRONMENT record;
    BuildSettingsEnvironment(TheDriver().module, SettingsFlags{}, &record);
    ApplyPageOptions(media, options, &record);
    DeviceContext ic(TheDriver().entry, "PAPPL:", record, true);
    // A size whose context cannot be opened yields default margins instead of an error, and
    // WidestMargins goes on with the other sizes.
    if (!ic.ok()) return Margins{};
    return MarginsOf(AreaOfDevice(*ic.device()), media, options.dpi);
}

// The widest margins of any size. PAPPL 1.3.1 states one set of margins
// for every size (media-col-database is made from it at each request, and
// ready media with other margins are refused), so IPP's printable area is
// the part of each size the driver prints whatever the size.
Margins WidestMargins(const PageOptions& options) {
    Margins widest;
    // A copy, so that the two custom limits can be added without touching the shared table.
    std::vector<MediaSize> sizes = PaperMedia();
    sizes.push_back(CustomMinimum());
    sizes.push_back(CustomMaximum());
    for (const MediaSize& m : sizes) {
        Margins e = ExactMargins(m, options);
        // Left and right are folded into one figure, top and bottom into another, because PAPPL's
        // driver data has a single value for each pair. A size with left 300 and right 400 raises
        // the common side margin to 400.
        widest.left = std::max({widest.left, e.left, e.right});
        widest.top = std::max({widest.top, e.top, e.bottom});
    }
    widest.right = widest.left;
    widest.bottom = widest.top;
    return widest;
}

// PAPPL takes ready and default media only with the driver's one set of
// margins (the widest); the exact ones are in media-col-database.
void FillMediaCol(const MediaSize& media, const Margins& m, pappl_media_col_t* col) {
    *col = pappl_media_col_t{};
    col->left_margin = m.left;
    col->right_margin = m.right;
    col->top_margin = m.top;
    col->bottom_margin = m.bottom;
    col->size_width = media.width;
    col->size_length = media.length;
    // snprintf cuts a name that is too long and still ends it with a null, so the fixed arrays of
    // the media record cannot overflow.
    std::snprintf(col->size_name, sizeof col->size_name, "%s", media.pwg.c_str());
    std::snprintf(col->source, sizeof col->source, "%s", kMediaSource);
    std::snprintf(col->type, sizeof col->type, "%s", kMediaType);
}

// The ink cartridge, whose level the printer does not report; set when
// PAPPL first asks for the printer's status, outside its locks.
bool ReportStatus(pappl_printer_t* printer) {
    pappl_supply_t ink{};
    // A count of 1 means that an earlier call has already stored the cartridge, so the supply is
    // set once and later status requests leave it alone.
    if (papplPrinterGetSupplies(printer, 1, &ink) == 1) return true;
    ink.color = PAPPL_SUPPLY_COLOR_BLACK;
    std::snprintf(ink.description, sizeof ink.description, "Black ink");
    ink.is_consumed = true;
    // PAPPL reads -1 as an unknown level; 0 would show as an empty cartridge.
    ink.level = -1;
    ink.type = PAPPL_SUPPLY_TYPE_INK_CARTRIDGE;
    papplPrinterSetSupplies(printer, 1, &ink);
    return true;
}

// The printer has no display or sound of its own: the request is logged.
void Identify(pappl_printer_t* printer, pappl_identify_actions_t, const char* message) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Identify-Printer: %s", message ? message : "");
}

}  // namespace

// Returns false for a name that is not in kDrivers, before anything is written to data or attrs.
// The margins come from opening the driver once per paper size, which makes this a slow call that
// also takes the driver lock.
bool DriverCallback(pappl_system_t*, const char* driverName, const char*, const char*,
                    pappl_pr_driver_data_t* data, ipp_t** attrs, void*) {
    int row = -1;
    for (int i = 0; i < kDriverCount; ++i)
        if (std::strcmp(driverName, kDrivers[i].name) == 0) row = i;
    // The resolution is looked up only for a name known to be in the table.
    if (row < 0) return false;
    PageOptions options;
    options.dpi = DpiOfDriver(driverName);

    std::snprintf(data->make_and_model, sizeof data->make_and_model, "%s",
                  kDrivers[row].description);
    data->rstartjob_cb = StartJob;
    data->rstartpage_cb = StartPage;
    data->rwriteline_cb = WriteLine;
    data->rendpage_cb = EndPage;
    data->rendjob_cb = EndJob;
    data->identify_cb = Identify;
    data->status_cb = ReportStatus;
    data->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
    data->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
    data->ppm = 2;
    data->kind = PAPPL_KIND_DOCUMENT | PAPPL_KIND_ENVELOPE;
    // 8-bit grey lines: the dots are our own dithering's.
    data->color_supported = PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_MONOCHROME;
    data->color_default = PAPPL_COLOR_MODE_MONOCHROME;
    data->raster_types = PAPPL_PWG_RASTER_TYPE_SGRAY_8;
    data->force_raster_type = PAPPL_PWG_RASTER_TYPE_SGRAY_8;
    data->quality_default = IPP_QUALITY_NORMAL;
    data->sides_supported = PAPPL_SIDES_ONE_SIDED;
    data->sides_default = PAPPL_SIDES_ONE_SIDED;
    data->orient_default = IPP_ORIENT_PORTRAIT;
    data->has_supplies = true;
    data->num_resolution = 1;
    data->x_resolution[0] = data->y_resolution[0] = options.dpi;
    data->x_default = data->y_default = options.dpi;

    const Margins widest = WidestMargins(options);
    // WidestMargins has made right equal to left and bottom equal to top, so one of each pair
    // stands for both.
    data->left_right = widest.left;
    data->bottom_top = widest.top;
    // Counts up as entries are stored: the paper sizes come first, then the smallest and the
    // largest custom size, whose two names together give PAPPL the custom range.
    data->num_media = 0;
    for (const MediaSize& m : PaperMedia()) data->media[data->num_media++] = m.pwg.c_str();
    data->media[data->num_media++] = CustomMinimum().pwg.c_str();
    data->media[data->num_media++] = CustomMaximum().pwg.c_str();
    data->num_source = 1;
    data->source[0] = kMediaSource;
    // PAPPL 1.3.1 takes a driver without media types and its first job then
    // crashes: there is always one.
    data->num_type = 1;
    data->type[0] = kMediaType;
    // Letter with the same widest margins as left_right and bottom_top above; the ready media is
    // then a plain copy, so the two agree.
    FillMediaCol(PaperMedia()[PAPER_ROW_LETTER], widest, &data->media_default);
    data->media_ready[0] = data->media_default;

    data->num_vendor = 3;
    // num_vendor has to match the entries filled here. Each option also needs its "-supported" and
    // "-default" attributes below, from which PAPPL learns its values.
    data->vendor[0] = kHighSpeedOption;
    data->vendor[1] = kNarrowMarginsOption;
    data->vendor[2] = kDitheringOption;
    *attrs = ippNew();
    ippAddBoolean(*attrs, IPP_TAG_PRINTER, "high-speed-mode-supported", 1);
    ippAddBoolean(*attrs, IPP_TAG_PRINTER, "high-speed-mode-default", 0);
    ippAddBoolean(*attrs, IPP_TAG_PRINTER, "narrow-margins-supported", 1);
    ippAddBoolean(*attrs, IPP_TAG_PRINTER, "narrow-margins-default", 0);
    ippAddStrings(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "grey-dithering-supported", 3, nullptr,
                  kDitherModes);
    ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "grey-dithering-default", nullptr,
                 kDitherModes[0]);
    // What the printer does with what IPP Everywhere asks about: no
    // preferred attributes, the rendering intent its own, the back of a
    // sheet (never printed) as it comes.
    ippAddBoolean(*attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
    ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default",
                 nullptr, "auto");
    ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported",
                 nullptr, "auto");
    ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "pwg-raster-document-sheet-back",
                 nullptr, "normal");
    return true;
}

namespace {

// The first source that is set wins: the state-file option, XDG_STATE_HOME, HOME, then a fixed
// system path. An empty variable counts as unset. With HOME=/home/u the result is
// /home/u/.local/state/rx40j/printer-app.state. A path given as an option is returned as it is,
// with no directory made for it.
std::string StateFile(int numOptions, cups_option_t* options) {
    if (const char* v = cupsGetOption("state-file", numOptions, options)) return v;
    std::string dir;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && *xdg != '\0')
        dir = xdg;
    else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        dir = std::string(home) + "/.local/state";
    else
        return "/var/lib/rx40j-printer-app/state";
    // mkdir makes one level at a time, so the base directory has to come before rx40j inside it.
    // Where a directory already exists the call merely fails, and the result is not looked at.
    mkdir(dir.c_str(), 0700);
    dir += "/rx40j";
    mkdir(dir.c_str(), 0700);
    return dir + "/printer-app.state";
}

// Both a null name and an unknown one give PAPPL_LOGLEVEL_UNSPEC. SystemCallback tells them apart
// by testing the pointer: no option is accepted, a misspelt one is refused. Names are matched in
// lower case only.
pappl_loglevel_t LogLevel(const char* name) {
    if (name == nullptr) return PAPPL_LOGLEVEL_UNSPEC;
    static const struct {
        const char* name;
        pappl_loglevel_t level;
    } levels[] = {{"fatal", PAPPL_LOGLEVEL_FATAL},
                  {"error", PAPPL_LOGLEVEL_ERROR},
                  {"warn", PAPPL_LOGLEVEL_WARN},
                  {"info", PAPPL_LOGLEVEL_INFO},
                  {"debug", PAPPL_LOGLEVEL_DEBUG}};
    for (const auto& l : levels)
        if (std::strcmp(name, l.name) == 0) return l.level;
    return PAPPL_LOGLEVEL_UNSPEC;
}

}  // namespace

// Returns null after a message when an option is bad or the system cannot listen. On success the
// system belongs to the caller.
pappl_system_t* SystemCallback(int numOptions, cups_option_t* options, void*) {
    static std::string stateFile;
    stateFile = StateFile(numOptions, options);
    // Zero, kept when no option is given, leaves the choice of port to PAPPL.
    int port = 0;
    if (const char* v = cupsGetOption("server-port", numOptions, options)) {
        char* end = nullptr;
        long n = std::strtol(v, &end, 10);
        // The whole text has to be a number: "80x" stops at the x, and "" is refused by the first
        // test. A value too big for a long comes back as LONG_MAX and fails the upper limit.
        if (*v == '\0' || *end != '\0' || n < 1 || n > 65535) {
            std::fprintf(stderr, "rx40j-printer-app: bad server-port \"%s\"\n", v);
            return nullptr;
        }
        port = static_cast<int>(n);
    }
    const char* spool = cupsGetOption("spool-directory", numOptions, options);
    // A directory that is already there is fine; any other failure ends the start here, while
    // there is no system to delete yet.
    if (spool != nullptr && mkdir(spool, 0700) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "rx40j-printer-app: %s: %s\n", spool, std::strerror(errno));
        return nullptr;
    }
    const char* level = cupsGetOption("log-level", numOptions, options);
    if (level != nullptr && LogLevel(level) == PAPPL_LOGLEVEL_UNSPEC) {
        std::fprintf(stderr,
                     "rx40j-printer-app: bad log-level \"%s\" (fatal, error, warn, info, debug)\n",
                     level);
        return nullptr;
    }
    const char* logFile = cupsGetOption("log-file", numOptions, options);
    // The log goes to standard error ("-") unless a file is named. The last argument, false, means
    // that the system is not limited to TLS connections.
    pappl_system_t* system = papplSystemCreate(
        PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG |
            PAPPL_SOPTIONS_WEB_SECURITY | PAPPL_SOPTIONS_NO_TLS,
        "RX40J Printer Application", port, "_print,_universal", spool, logFile ? logFile : "-",
        LogLevel(level), cupsGetOption("auth-service", numOptions, options), false);
    if (system == nullptr) return nullptr;
    // The loopback address unless told otherwise ("*" is every address).
    const char* listen = cupsGetOption("listen-hostname", numOptions, options);
    if (listen == nullptr) listen = "localhost";
    // A null host asks PAPPL for every address, which is how "*" is passed on.
    if (!papplSystemAddListeners(system, std::strcmp(listen, "*") == 0 ? nullptr : listen)) {
        std::fprintf(stderr, "rx40j-printer-app: cannot listen on %s port %d\n", listen, port);
        papplSystemDelete(system);
        return nullptr;
    }
    const char* hostName = cupsGetOption("server-hostname", numOptions, options);
    // "*" is no host name, so without server-hostname PAPPL is left to find its own; otherwise the
    // address listened on serves as the name.
    papplSystemSetHostName(
        system, hostName ? hostName : (std::strcmp(listen, "*") == 0 ? nullptr : listen));

    papplSystemAddMIMEFilter(system, "application/pdf", "image/pwg-raster", PdfFilter, nullptr);
    // The null before DriverCallback and the one ahead of it are the callbacks for adding printers
    // automatically and for printers just created, neither of which is used.
    papplSystemSetPrinterDrivers(system, kDriverCount, kDrivers, nullptr, nullptr, DriverCallback,
                                 nullptr);
    // PAPPL 1.3.1 crashes serving a page of a system without a footer.
    papplSystemSetFooterHTML(system, "RX40J printer application for the Orvex RX-40j.");
    // The pointer handed over is used at each later save, long after this function has returned;
    // stateFile is static for that reason. It arrives as the file name argument of
    // papplSystemSaveState.
    papplSystemSetSaveCallback(system, reinterpret_cast<pappl_save_cb_t>(papplSystemSaveState),
                               const_cast<char*>(stateFile.c_str()));
    // The name is set only when no state could be loaded, as on a first run, so a name changed by
    // the user and saved is not overwritten.
    if (!papplSystemLoadState(system, stateFile.c_str()))
        papplSystemSetDNSSDName(system, "RX40J Printer Application");
    return system;
}

}  // namespace printer_app
