/*
 * Prints PAPPL jobs through a loaded printer driver: grey raster lines are dithered into a one-bit
 * page, the page is played into a device context, and the bytes spooled to the port go out to a
 * PAPPL device. Raster jobs come in as StartJob, StartPage, WriteLine, EndPage and EndJob, in that
 * order; PdfFilter instead renders a document and feeds its pages to the same page callbacks
 * itself. A JobState attached to the job carries everything between calls, so no page can begin
 * before a start has attached it. The public callbacks run their Unguarded twins inside Guarded,
 * which turns an exception into a failed job.
 */
#include "host/printer_app/driver_job.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/commands.h"
#include "host/dither/dither.h"
#include "host/documents/documents.h"
#include "host/monobitmap.h"
#include "host/page_player.h"
#include "host/port_settings.h"
#include "host/printer_app/job_turn.h"
#include "host/printer_app/media.h"
#include "output/job.h"
#include "platform/gdi/gdi.h"

namespace printer_app {

namespace {

// Filled by LoadDriver, which has to succeed before any job starts; the job code reads its module
// and entry points.
Driver g_driver;

// A device of the job's own on its printer's URI. The printer's device may
// still be held by the job that is ending, so an open that fails is tried
// again for a while.
pappl_device_t* OpenOwnDevice(pappl_job_t* job) {
    pappl_printer_t* printer = papplJobGetPrinter(job);
    const char* uri = papplPrinterGetDeviceURI(printer);
    const char* name = papplJobGetName(job);
    // 120 tries with a pause of 250 ms after each failure wait about 30 seconds, besides the time
    // the opens take.
    for (int attempt = 0; attempt < 120; ++attempt) {
        if (pappl_device_t* device =
                papplDeviceOpen(uri, name != nullptr ? name : "job", papplLogDevice,
                                papplPrinterGetSystem(printer)))
            return device;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The device %s cannot be opened.", uri);
    return nullptr;
}

// What a job holds from its start to its end. The turn is released last.
struct JobState {
    // Members are destroyed in reverse order after the destructor's body, so as the first member
    // the turn outlives the context, the port mapping and the device.
    std::unique_ptr<JobTurn> turn;
    pappl_device_t* out = nullptr;  // where the job's bytes go
    pappl_device_t* own = nullptr;  // a device of the job's own, closed at its end
    // The destructor unmaps whatever port is named here, so a start that fails before the mapping
    // empties it first.
    std::string port;
    std::unique_ptr<DeviceContext> dc;
    PrintableArea area;
    bool inverted = false;  // black-is-255 grey
    std::unique_ptr<dither::Ditherer> ditherer;
    // Shared with the blit that plays it; null between pages, which makes WriteLine and EndPage
    // refuse to run.
    std::shared_ptr<MonoBitmap> page;
    std::vector<uint8_t> grey;
    bool started = false;  // STARTDOC went through
    // The raster of each page as PAPPL hands it over, kept for a diagnostic
    // copy when RX40J_RASTER_DUMP names a directory.
    std::string dumpDir;
    std::string dumped;

    ~JobState() {
        // The context goes first because it prints through the port, then the mapping, whose sink
        // holds a bare pointer to the device, and only then the device itself.
        dc.reset();
        if (!port.empty()) SpoolerMapPort(port, "");
        if (own != nullptr) papplDeviceClose(own);
    }
};

JobState* StateOf(pappl_job_t* job) { return static_cast<JobState*>(papplJobGetData(job)); }

void EndState(pappl_job_t* job) {
    // Deleting null does nothing, so this also serves a job that never got a state; clearing the
    // pointer makes later page callbacks return false.
    delete StateOf(job);
    papplJobSetData(job, nullptr);
}

// A printer option of the job: its own value, else the printer's default.
// PAPPL 1.3.1 looks for the default among the job's attributes, where it
// never is, so the printer's is read here.
std::string OptionValue(pappl_job_t* job, pappl_pr_options_t* options, const char* name) {
    if (const char* v = cupsGetOption(name, options->num_vendor, options->vendor)) return v;
    const std::string defaultName = std::string(name) + "-default";
    // PAPPL hands out a copy of the printer's attributes, which is ours to free.
    const std::unique_ptr<ipp_t, decltype(&ippDelete)> attrs(
        papplPrinterGetDriverAttributes(papplJobGetPrinter(job)), ippDelete);
    ipp_attribute_t* attr = ippFindAttribute(attrs.get(), defaultName.c_str(), IPP_TAG_ZERO);
    char value[256] = "";
    if (attr != nullptr) ippAttributeString(attr, value, sizeof value);
    return value;
}

bool OptionFlag(pappl_job_t* job, pappl_pr_options_t* options, const char* name) {
    const std::string value = OptionValue(job, options, name);
    // Anything else, an option without a value included, counts as off.
    return value == "true" || value == "on";
}

dither::Mode DitherMode(pappl_job_t* job, pappl_pr_options_t* options) {
    dither::Mode mode = dither::Mode::kDiffusion;
    const std::string name = OptionValue(job, options, kDitheringOption);
    if (!name.empty()) dither::ParseMode(name, &mode);
    return mode;
}

}  // namespace

bool LoadDriver() {
    g_driver.module = LoadDriverModule();
    if (g_driver.module == 0) return false;
    if (!ResolveEntryPoints(g_driver.module, &g_driver.entry)) {
        std::fprintf(stderr, "rx40j-printer-app: the driver module lacks an entry point\n");
        return false;
    }
    return true;
}

const Driver& TheDriver() { return g_driver; }

std::string PortOfPrinter(pappl_printer_t* printer) {
    // The id keeps printers apart: printer 3 gets "PAPPL3:", the name under which its settings are
    // stored and its output is mapped.
    return "PAPPL" + std::to_string(papplPrinterGetID(printer)) + ":";
}

namespace {

// No exception leaves a callback for PAPPL's C code: it ends the job, with
// what was open for it.
template <typename F>
bool Guarded(pappl_job_t* job, F&& body) {
    try {
        // A plain false passes through with the state still attached, so EndJob can clean up after
        // a failed page; only an exception drops the state here.
        return body();
    } catch (const std::exception& e) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The job failed: %s", e.what());
    } catch (...) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The job failed.");
    }
    EndState(job);
    return false;
}

}  // namespace

// Builds the state in a local unique_ptr, so every early return undoes what was set up so far and
// gives up the turn; the job owns the state only from the release at the end. The order matters:
// the device context prints through the port mapping and the mapping writes to the device, so they
// are made in the reverse of that order.
static bool UnguardedStartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                              std::unique_ptr<JobTurn> turn) {
    const cups_page_header2_t& h = options->header;
    if (h.cupsBitsPerPixel != 8 ||
        (h.cupsColorSpace != CUPS_CSPACE_SW && h.cupsColorSpace != CUPS_CSPACE_W &&
         h.cupsColorSpace != CUPS_CSPACE_K)) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR,
                    "Raster of %u bits per pixel in colour space %d; "
                    "the printer takes 8-bit grey.",
                    h.cupsBitsPerPixel, h.cupsColorSpace);
        return false;
    }
    MediaSize media;
    if (!FindMedia(options->media.size_name, options->media.size_width, options->media.size_length,
                   &media)) {
        papplLogJob(
            job, PAPPL_LOGLEVEL_ERROR, "The printer does not take the media \"%s\" (%d x %d).",
            options->media.size_name, options->media.size_width, options->media.size_length);
        return false;
    }
    PageOptions page;
    page.dpi = options->printer_resolution[0];
    page.highSpeed = OptionFlag(job, options, kHighSpeedOption);
    page.narrowMargins = OptionFlag(job, options, kNarrowMarginsOption);

    auto state = std::make_unique<JobState>();
    // Asked before the turn is moved away on the next line. The job opens its own device when the
    // one it was handed may be closed under it, or when it was handed none.
    const bool shared = turn->deviceMayBeClosed() || device == nullptr;
    state->turn = std::move(turn);
    pappl_printer_t* printer = papplJobGetPrinter(job);
    state->port = PortOfPrinter(printer);
    ENVIRONMENT record;
    if (!GetPortSettings(g_driver.module, state->port, &record)) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The driver gave no settings for %s.",
                    state->port.c_str());
        state->port.clear();
        return false;
    }
    ApplyPageOptions(media, page, &record);
    // A job stands on its own: no soft font is taken to be in the printer.
    record.dxLoadedFont = 0;
    // The settings chosen for the printer are the port's from here on.
    if (SetEnvironment(state->port.c_str(), &record, sizeof record) !=
        static_cast<int16_t>(sizeof record))
        papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The settings of %s cannot be stored.",
                    state->port.c_str());

    std::string uri = papplPrinterGetDeviceURI(printer);
    if (shared) {
        papplLogJob(job, PAPPL_LOGLEVEL_INFO,
                    "Another job of the printer may close the device PAPPL gave this "
                    "one; this job writes through a device of its own.");
        state->own = OpenOwnDevice(job);
        if (state->own == nullptr) {
            state->port.clear();
            return false;
        }
    }
    state->out = shared ? state->own : device;
    SpoolerMapPortToSink(
        state->port,
        [out = state->out](const BYTE* bytes, size_t count) {
            // errno is cleared so that a value left by an earlier call is not taken for this
            // write's; a short write counts as a failure.
            errno = 0;
            return papplDeviceWrite(out, bytes, count) == static_cast<ssize_t>(count);
        },
        uri);
    state->dc = std::make_unique<DeviceContext>(g_driver.entry, state->port, record);
    if (!state->dc->ok()) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", state->dc->error().c_str());
        return false;
    }
    const char* title = papplJobGetName(job);
    if (state->dc->Control(STARTDOC, title != nullptr ? title : "job", nullptr) != 1) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The driver could not start the job on %s.",
                    uri.c_str());
        return false;
    }
    state->started = true;
    state->area = AreaOfDevice(*state->dc->device());
    state->inverted = h.cupsColorSpace == CUPS_CSPACE_K;
    state->ditherer =
        std::make_unique<dither::Ditherer>(DitherMode(job, options), state->area.width);
    state->grey.assign(static_cast<size_t>(state->area.width), 0xFF);
    if (const char* dir = std::getenv("RX40J_RASTER_DUMP"); dir != nullptr && *dir != '\0')
        state->dumpDir = dir;
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "%d dpi, %s, printable %dx%d dots at (%d, %d)%s%s.",
                page.dpi, media.pwg.c_str(), state->area.width, state->area.height,
                state->area.left, state->area.top, page.highSpeed ? ", high-speed" : "",
                page.narrowMargins ? ", narrow margins" : "");
    papplJobSetData(job, state.release());
    return true;
}

static bool UnguardedStartPage(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned) {
    JobState* state = StateOf(job);
    if (state == nullptr) return false;
    state->page = std::make_shared<MonoBitmap>(state->area.width, state->area.height);
    // One ditherer serves the whole job, so it is reset to keep one page from affecting the next.
    state->ditherer->Reset();
    state->dumped.clear();
    return true;
}

static bool UnguardedWriteLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*,
                               unsigned y, const unsigned char* line) {
    JobState* state = StateOf(job);
    if (state == nullptr || !state->page) return false;
    // Kept before the crop below, so the dump holds the full raster lines as received, margins
    // included.
    if (!state->dumpDir.empty())
        state->dumped.append(reinterpret_cast<const char*>(line), options->header.cupsBytesPerLine);
    const PrintableArea& a = state->area;
    const int row = static_cast<int>(y) - a.top;
    if (row < 0 || row >= a.height) return true;
    // The part of the line inside the printable area; paper beyond the
    // raster's edge is white.
    const int inside = std::clamp(static_cast<int>(options->header.cupsWidth) - a.left, 0, a.width);
    uint8_t* grey = state->grey.data();
    // For a byte, v ^ 0xFF equals 255 - v: 48 becomes 207. The ditherer thus gets 255 as white in
    // each of the accepted colour spaces.
    const uint8_t flip = state->inverted ? 0xFF : 0;  // 255 - v
    if (flip == 0 && inside > 0)
        std::memcpy(grey, line + a.left, static_cast<size_t>(inside));
    else
        for (int x = 0; x < inside; ++x) grey[x] = static_cast<uint8_t>(line[a.left + x] ^ flip);
    std::memset(grey + inside, 0xFF, static_cast<size_t>(a.width - inside));
    state->ditherer->Row(row, grey, state->page->Row(row));
    return true;
}

// Writes the page's raster as a PGM file: DIR/job-J-page-N.pgm.
void DumpPage(pappl_job_t* job, const JobState& state, const cups_page_header2_t& h,
              unsigned page) {
    const std::string path = state.dumpDir + "/job-" + std::to_string(papplJobGetID(job)) +
                             "-page-" + std::to_string(page + 1) + ".pgm";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s: %s", path.c_str(), std::strerror(errno));
        return;
    }
    std::fprintf(f, "P5\n%u %zu\n255\n", h.cupsBytesPerLine,
                 state.dumped.size() / h.cupsBytesPerLine);
    std::fwrite(state.dumped.data(), 1, state.dumped.size(), f);
    if (std::fclose(f) != 0)
        papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s: %s", path.c_str(), std::strerror(errno));
}

static bool UnguardedEndPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*,
                             unsigned page) {
    JobState* state = StateOf(job);
    if (state == nullptr || !state->page) return false;
    if (!state->dumpDir.empty()) DumpPage(job, *state, options->header, page);
    Page played;
    played.ops.push_back(std::make_unique<BlitImage>(state->page, 0, 0));
    std::string error;
    // The state lets go of the bitmap, leaving it to the blit in played; until the next StartPage
    // no line is taken.
    state->page.reset();
    if (PlayPage(*state->dc, played, page + 1, &error) != 1) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", error.c_str());
        state->started = false;  // the page player aborted the job
        return false;
    }
    return true;
}

static bool UnguardedEndJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
    JobState* state = StateOf(job);
    if (state == nullptr) return false;
    // started is false after an aborted page, so the driver is not asked to end the job again and
    // the result is a failure.
    bool ok = state->started;
    if (state->started) {
        int16_t ended = papplJobIsCanceled(job) ? state->dc->Control(ABORTDOC, nullptr, nullptr)
                                                : state->dc->Control(ENDDOC, nullptr, nullptr);
        if (ended != 1) {
            papplLogJob(job, PAPPL_LOGLEVEL_ERROR,
                        "The driver could not end the job (spooler result %d).", ended);
            ok = false;
        }
    }
    papplDeviceFlush(state->out);
    EndState(job);
    return ok;
}

namespace {

// Feeds one rendered page to the raster callbacks as PAPPL would.
bool FeedPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned index,
              const documents::Page& page) {
    if (!StartPage(job, options, device, index)) return false;
    const cups_page_header2_t& h = options->header;
    std::vector<uint8_t> line(h.cupsBytesPerLine);
    const int rows = static_cast<int>(h.cupsHeight);
    const bool black255 = h.cupsColorSpace == CUPS_CSPACE_K;
    for (int y = 0; y < rows && !papplJobIsCanceled(job); ++y) {
        // Each line starts out white, 0 where black is 255 and 0xFF otherwise, so rows and columns
        // beyond the rendered page stay paper.
        std::fill(line.begin(), line.end(), black255 ? 0 : 0xFF);
        if (y < page.height()) {
            const uint8_t* src = page.Row(y);
            const int n = std::min<int>(page.width(), static_cast<int>(h.cupsWidth));
            uint8_t* out = line.data();
            const uint8_t flip = black255 ? 0xFF : 0;  // 255 - v
            // One-bit pages are read from the high bit down, a set bit being white: pixel 10 is
            // bit 0x20 of byte 1. The flip then turns white to 0 for a black-is-255 raster.
            if (page.format() == documents::PixelFormat::kGrey8 && flip == 0)
                std::memcpy(out, src, static_cast<size_t>(n));
            else if (page.format() == documents::PixelFormat::kGrey8)
                for (int x = 0; x < n; ++x) out[x] = static_cast<uint8_t>(src[x] ^ flip);
            else
                for (int x = 0; x < n; ++x)
                    out[x] = static_cast<uint8_t>(
                        ((src[x / 8] & (0x80 >> (x % 8))) != 0 ? 0xFF : 0) ^ flip);
        }
        if (!WriteLine(job, options, device, static_cast<unsigned>(y), line.data())) return false;
    }
    return EndPage(job, options, device, index);
}

}  // namespace

static bool UnguardedPdfFilter(pappl_job_t* job, pappl_device_t* device, void*) {
    // The turn is taken first: a job that fails here ends only after the
    // job printing before it has left the driver.
    auto turn = std::make_unique<JobTurn>(job);
    if (turn->duplicate()) return true;
    // The resolution comes with the job's options, which want the page count.
    pappl_pr_options_t* probe = papplJobCreatePrintOptions(job, 1, false);
    documents::Options readOptions;
    readOptions.pdfXDpi = probe->printer_resolution[0];
    readOptions.pdfYDpi = probe->printer_resolution[1];
    papplJobDeletePrintOptions(probe);

    // A job canceled as it was started has no file left; PAPPL has started
    // it all the same, and it ends canceled, not failed.
    const char* file = papplJobGetFilename(job);
    if (file == nullptr) {
        papplJobCancel(job);
        return true;
    }
    std::string error;
    std::unique_ptr<documents::PageSource> source = documents::OpenPages(file, readOptions, &error);
    if (!source) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", error.c_str());
        return false;
    }
    const int count = source->PageCount();
    pappl_pr_options_t* options =
        papplJobCreatePrintOptions(job, static_cast<unsigned>(count), false);
    const unsigned first = std::max(1u, options->first_page);
    const unsigned last = std::min(static_cast<unsigned>(count), options->last_page);
    const int copies = std::max(1, options->copies);
    // Pages 3 to 5 in 2 copies make 6 impressions; a range starting past the last page makes 0.
    papplJobSetImpressions(job, last >= first ? static_cast<int>(last - first + 1) * copies : 0);

    // Calls the unguarded start because StartJob would take a second turn for the job, which
    // already has this one.
    bool ok =
        Guarded(job, [&] { return UnguardedStartJob(job, options, device, std::move(turn)); });
    unsigned index = 0;
    for (int copy = 0; ok && copy < copies; ++copy) {
        // The loop below reads the source through to the last page, so each further copy opens the
        // file again.
        if (copy > 0) source = documents::OpenPages(file, readOptions, &error);
        for (unsigned n = 1; ok && source && n <= last; ++n) {
            // ok stays true on a cancel, and EndJob then aborts the document.
            if (papplJobIsCanceled(job)) break;
            if (n < first) {
                ok = source->Skip(&error) == documents::ReadResult::kPage;
                continue;
            }
            documents::Page page;
            if (source->Next(&page, &error) != documents::ReadResult::kPage) {
                ok = false;
                break;
            }
            // index counts the pages fed across copies: pages 3 to 5 printed twice are 0 to 5, so
            // the dump files of a later copy do not overwrite those of the first.
            ok = FeedPage(job, options, device, index++, page);
            if (ok) papplJobSetImpressionsCompleted(job, 1);
        }
        ok = ok && source != nullptr;
    }
    if (!ok && !error.empty()) papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", error.c_str());
    // EndJob stands on the left so that it runs after a failure too. The state is already gone if
    // the start failed or a callback threw.
    if (StateOf(job) != nullptr) ok = EndJob(job, options, device) && ok;
    papplJobDeletePrintOptions(options);
    return ok;
}

bool StartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
    return Guarded(job, [&] {
        auto turn = std::make_unique<JobTurn>(job);
        // No state is attached for a duplicate; the later callbacks recognise it by IsSecondStart
        // and report success without doing anything.
        if (turn->duplicate()) return true;
        return UnguardedStartJob(job, options, device, std::move(turn));
    });
}

bool StartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
               unsigned page) {
    if (IsSecondStart(job)) return true;
    return Guarded(job, [&] { return UnguardedStartPage(job, options, device, page); });
}

bool WriteLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned y,
               const unsigned char* line) {
    if (IsSecondStart(job)) return true;
    return Guarded(job, [&] { return UnguardedWriteLine(job, options, device, y, line); });
}

bool EndPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page) {
    if (IsSecondStart(job)) return true;
    return Guarded(job, [&] { return UnguardedEndPage(job, options, device, page); });
}

bool EndJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
    if (IsSecondStart(job)) {
        // EndJob is the last of the raster callbacks, so the record of the second start is dropped
        // here.
        EndSecondStart(job);
        return true;
    }
    return Guarded(job, [&] { return UnguardedEndJob(job, options, device); });
}

bool PdfFilter(pappl_job_t* job, pappl_device_t* device, void* data) {
    const bool ok = Guarded(job, [&] { return UnguardedPdfFilter(job, device, data); });
    // A duplicate leaves the filter before EndJob is reached, so the record of the second start is
    // dropped here.
    EndSecondStart(job);
    return ok;
}

}  // namespace printer_app
