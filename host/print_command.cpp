// rx40j print: prints documents through the driver into a file holding the
// printer's byte stream: PDF, PNG, JPEG, TIFF and netpbm pages (read by
// host/documents, placed, scaled and dithered by host/raster_page), text
// files in a font of the printer's (or of GDI's where the driver offers
// none), or the driver's test page. The program plays the application and
// GDI: it realizes the font with REALIZEOBJECT, measures with the driver's
// widths, lays out the pages and plays them into the bands through the
// module's entry points.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>

#include "host/command_line.h"
#include "host/commands.h"
#include "host/documents/documents.h"
#include "host/documents/readers.h"
#include "host/input_source.h"
#include "host/output_target.h"
#include "host/page_player.h"
#include "host/port_settings.h"
#include "host/report.h"
#include "host/print_font.h"
#include "host/preview/preview_module.h"
#include "host/raster_page.h"
#include "host/read_limited.h"
#include "host/settings_flags.h"
#include "host/test_page.h"
#include "host/text_document.h"
#include "platform/gdi/gdi.h"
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
    // Job options.
    std::string pages;  // as typed; empty for every page
    int copies = 1;
    RasterOptions raster;
    bool quiet = false;
    bool progress = false;  // page by page on standard error, a terminal
    std::string preview;    // where the printed pages are drawn too; empty for none
    // Text options.
    bool header = false;
    int linesPerPage = 0;
    int lpi = 0;
};

// One input, read before the job starts: a document of pages, or text.
struct Input {
    std::string path;
    std::string name;  // what messages call it
    documents::Kind kind = documents::Kind::kText;
    documents::Bytes bytes;   // a document's
    documents::Page page;     // a raw PBM file's one page, read straight into it (no bytes)
    int pageCount = 0;        // a document's
    std::string ansi;         // text's
    time_t date = 0;          // text: the file's time, for --header
    std::vector<int> chosen;  // the pages printed, from 0
    std::vector<Page> textPages;

    bool document() const { return bytes || !page.empty(); }
};

// The page numbers --pages chooses: numbers and ranges from 1 ("1-3,7",
// "4-", "-2"); an empty list chooses every page.
struct PageRanges {
    std::vector<std::pair<int, int>> ranges;  // inclusive; INT32_MAX for an open end
    bool Has(int page) const {
        if (ranges.empty()) return true;
        for (const auto& [first, last] : ranges)
            if (page >= first && page <= last) return true;
        return false;
    }
};

bool ParsePageNumber(const std::string& text, int* value) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = std::stoi(text);
    return *value > 0;
}

bool ParsePageRanges(const std::string& text, PageRanges* out) {
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(at, end - at);
        at = end + 1;
        size_t dash = item.find('-');
        int first = 1, last = 0;
        if (dash == std::string::npos) {
            if (!ParsePageNumber(item, &first)) return false;
            last = first;
        } else {
            const std::string a = item.substr(0, dash), b = item.substr(dash + 1);
            if (a.empty() && b.empty()) return false;
            if (!a.empty() && !ParsePageNumber(a, &first)) return false;
            last = INT32_MAX;
            if (!b.empty() && !ParsePageNumber(b, &last)) return false;
            if (last < first) return false;
        }
        out->ranges.emplace_back(first, last);
    }
    return true;
}

std::vector<int> ChoosePages(const PageRanges& ranges, int count) {
    std::vector<int> chosen;
    for (int n = 0; n < count; ++n)
        if (ranges.Has(n + 1)) chosen.push_back(n);
    return chosen;
}

// A size as a person reads it: "512 bytes", "3.4 KB", "1.4 MB".
std::string FormatBytes(unsigned long long bytes) {
    char text[64];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%llu byte%s", bytes, bytes == 1 ? "" : "s");
    else if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f KB", bytes / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024.0));
    return text;
}

bool ParseFontId(const std::string& text, WORD* id) {
    std::string digits =
        text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0 ? text.substr(2) : text;
    if (digits.empty() || digits.size() > 4 ||
        !IsHexNumber(digits.c_str(), static_cast<int>(digits.size())))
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
    p->pages = parsed.Value("--pages");
    if (parsed.Has("--pages")) {
        PageRanges ranges;
        if (!ParsePageRanges(p->pages, &ranges))
            return UsageError("print",
                              "--pages takes page numbers and ranges from 1, such as "
                              "1-3,7 or 4-, not \"" +
                                  p->pages + "\"");
    }
    if (parsed.Has("--copies")) {
        p->copies = std::stoi(parsed.Value("--copies"));
        if (p->copies < 1) return UsageError("print", "--copies takes a number from 1 to 999");
    }
    p->raster.fit = parsed.Has("--fit");
    if (parsed.Has("--dpi")) {
        p->raster.dpi = std::stoi(parsed.Value("--dpi"));
        if (p->raster.dpi < 1) return UsageError("print", "--dpi takes a number from 1 to 9600");
    }
    if (parsed.Has("--dither")) {
        std::string mode = parsed.Value("--dither");
        for (char& c : mode) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        dither::ParseMode(mode, &p->raster.dither);
    }
    p->quiet = parsed.Has("--quiet");
    p->progress = !p->quiet && isatty(STDERR_FILENO) == 1;
    p->header = parsed.Has("--header");
    if (parsed.Has("--lines-per-page")) {
        p->linesPerPage = std::stoi(parsed.Value("--lines-per-page"));
        if (p->linesPerPage < 1)
            return UsageError("print", "--lines-per-page takes a number from 1 to 500");
    }
    if (parsed.Has("--lpi")) {
        p->lpi = std::stoi(parsed.Value("--lpi"));
        if (p->lpi < 1) return UsageError("print", "--lpi takes a number from 1 to 60");
    }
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
    p->preview = parsed.Value("--preview");
    if (!p->preview.empty() && p->output == "-")
        return UsageError("print",
                          "--preview reads the job back from the file -o names, not "
                          "from standard output");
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
        std::printf(
            "No device fonts are offered for these settings (landscape); text prints in GDI's "
            "fonts.\n");
        return 0;
    }
    std::printf("Fonts the driver offers for these settings (%d dpi):\n", dc.info().dpLogPixelsX);
    for (const EnumeratedFont& f : fonts) {
        const TEXTMETRIC& tm = f.metric;
        bool variable = (tm.tmPitchAndFamily & 1) != 0;
        std::printf("  %-14s %s pitch, %s %d dots, height %d + %d, weight %d%s\n",
                    Quoted(f.face).c_str(), variable ? "variable" : "fixed",
                    variable ? "average width" : "width", tm.tmAveCharWidth, tm.tmHeight,
                    tm.tmExternalLeading, tm.tmWeight, tm.tmItalic ? ", italic" : "");
    }
    return 0;
}

// The LOGFONT of the font named name, as an application picks it from the
// fonts the driver enumerates. In landscape, where there are none, the one
// it asks GDI for, of the size and pitch the name has among the fonts the
// same settings offer on a portrait page. False (with a message) for a name
// not offered.
bool ChooseFont(DeviceContext& dc, const PrintArgs& p, const ENVIRONMENT& settings, LOGFONT* out) {
    std::vector<EnumeratedFont> fonts = EnumerateDeviceFonts(dc);
    const bool landscape = dc.device()->pdLandscape != 0 && fonts.empty();
    if (landscape) {
        ENVIRONMENT portrait = settings;
        SettingsFlags turn;
        turn.portrait = true;
        ApplySettingsFlags(turn, &portrait);
        DeviceContext ic(dc.driver(), p.port, portrait, true);
        if (ic.ok()) fonts = EnumerateDeviceFonts(ic);
    }
    const EnumeratedFont* found = nullptr;
    for (const EnumeratedFont& f : fonts)
        if (found == nullptr && f.face == p.font) found = &f;
    for (const EnumeratedFont& f : fonts)
        if (found == nullptr && SameFaceName(f.face, p.font)) found = &f;
    if (found == nullptr) {
        std::fprintf(stderr,
                     "rx40j print: no font %s is offered for these settings%s; the fonts are %s\n",
                     Quoted(p.font).c_str(), landscape ? " in either orientation" : "",
                     FontNames(fonts).c_str());
        return false;
    }
    *out = landscape ? LogFontForName(found->face, dc.info().dpLogPixelsX, dc.info().dpLogPixelsY)
                     : found->logFont;
    return true;
}

// The pages of a document of a kind already found.
std::unique_ptr<documents::PageSource> OpenDocument(documents::Kind kind,
                                                    const documents::Bytes& bytes,
                                                    const std::string& name,
                                                    const documents::Options& options,
                                                    std::string* error) {
    if (kind == documents::Kind::kNetpbm) return documents::OpenNetpbm(bytes, name, options, error);
    return documents::OpenPages(bytes, name, options, error);
}

// The one page of an input read already, handed out as a document's.
class ReadyPage : public documents::PageSource {
public:
    explicit ReadyPage(documents::Page page) : page_(std::move(page)) {}
    documents::ReadResult Next(documents::Page* page, std::string*) override {
        if (given_) {
            page->Clear();
            return documents::ReadResult::kEnd;
        }
        given_ = true;
        *page = page_;
        return documents::ReadResult::kPage;
    }

private:
    documents::Page page_;
    bool given_ = false;
};

// Reads an input and finds what it is; a document is opened once to check
// it and count its pages. -1 when it can be printed, else the exit status
// (with a message).
int ReadOne(const std::string& path, const documents::Options& options, const PageRanges& ranges,
            Input* input) {
    input->path = path;
    input->name = InputName(path);
    if (path != "-" && documents::ReadPbmFile(path, options, &input->page)) {
        input->kind = documents::Kind::kNetpbm;
        input->pageCount = 1;
        input->chosen = ChoosePages(ranges, input->pageCount);
        return -1;
    }
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    std::string error;
    if (!ReadInput(path, bytes.get(), &error)) {
        std::fprintf(stderr, "rx40j print: %s\n", error.c_str());
        return 2;
    }
    const documents::Detection found = documents::Detect(bytes->data(), bytes->size());
    input->kind = found.kind;
    // Bytes that start as a netpbm image does ("P4" and a blank) are taken
    // as one even where the rest is text, so that a broken image is refused
    // rather than printed as its bytes.
    const uint8_t* b = bytes->data();
    if (found.kind == documents::Kind::kText && bytes->size() > 2 && b[0] == 'P' && b[1] >= '1' &&
        b[1] <= '6' && (std::isspace(b[2]) || b[2] == '#'))
        input->kind = documents::Kind::kNetpbm;
    if (input->kind == documents::Kind::kText || input->kind == documents::Kind::kEmpty) {
        input->ansi = ToAnsi(std::string(bytes->begin(), bytes->end()));
        struct stat st {};
        input->date =
            path != "-" && stat(path.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
        return -1;
    }
    if (!documents::IsPageImage(input->kind)) {
        std::fprintf(stderr, "rx40j print: %s: cannot be printed: it seems to be %s\n",
                     input->name.c_str(), found.description.c_str());
        return 2;
    }
    input->bytes = std::move(bytes);
    std::unique_ptr<documents::PageSource> source =
        OpenDocument(input->kind, input->bytes, input->name, options, &error);
    if (!source) {
        std::fprintf(stderr, "rx40j print: %s\n", error.c_str());
        return 2;
    }
    if (input->kind == documents::Kind::kPng || input->kind == documents::Kind::kJpeg) {
        input->pageCount = 1;
    } else if (source->PageCount() >= 0) {
        input->pageCount = source->PageCount();
    } else {
        for (;;) {
            documents::ReadResult r = source->Skip(&error);
            if (r == documents::ReadResult::kEnd) break;
            if (r == documents::ReadResult::kError) {
                std::fprintf(stderr, "rx40j print: %s\n", error.c_str());
                return 2;
            }
            ++input->pageCount;
        }
    }
    input->chosen = ChoosePages(ranges, input->pageCount);
    return -1;
}

// The header line of a text page: the file's name at the left, its date
// and "page N of M" at the right.
void AddHeader(Page* page, const std::shared_ptr<const PrintFont>& font, const Input& input,
               int number, int count, int width) {
    char date[32];
    struct tm local {};
    localtime_r(&input.date, &local);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &local);
    const std::string right =
        std::string(date) + "   page " + std::to_string(number) + " of " + std::to_string(count);
    std::string name = ToAnsi(input.name);
    if (font->device()) name = NearestPrinterCharacters(name);
    page->ops.push_back(std::make_unique<TextOut>(font, 0, 0, name));
    page->ops.push_back(
        std::make_unique<TextOut>(font, std::max(0, width - font->Extent(right)), 0, right));
}

// Lays out a text input's pages (only those chosen are printed).
bool LayOutInput(Input* input, const std::shared_ptr<const PrintFont>& font, const PrintArgs& p,
                 const RasterDevice& device, const PageRanges& ranges) {
    std::string ansi = font->device() ? NearestPrinterCharacters(input->ansi) : input->ansi;
    TextLayout layout;
    // The header takes the first line and one blank after it.
    const int headerLines = p.header ? 2 : 0;
    if (p.lpi > 0) layout.lineHeight = std::max(1, device.yDpi / p.lpi);
    if (p.linesPerPage > 0) {
        const int lines = p.linesPerPage + headerLines;
        layout.lineHeight =
            lines > 1 ? (device.height - font->cellHeight()) / (lines - 1) : font->lineHeight();
        if (layout.lineHeight < 1) {
            std::fprintf(stderr, "rx40j print: %d lines do not fit on the page\n", p.linesPerPage);
            return false;
        }
    }
    const int lineHeight = layout.lineHeight > 0 ? layout.lineHeight : font->lineHeight();
    layout.top = headerLines * lineHeight;
    if (layout.top + font->cellHeight() > device.height) {
        std::fprintf(stderr, "rx40j print: no line of text fits below the header\n");
        return false;
    }
    input->textPages = LayOutText(ansi, font, device.width, device.height, layout);
    const int count = static_cast<int>(input->textPages.size());
    if (p.header) {
        for (int n = 0; n < count; ++n)
            AddHeader(&input->textPages[n], font, *input, n + 1, count, device.width);
    }
    input->pageCount = count;
    input->chosen = ChoosePages(ranges, count);
    return true;
}

// A drawing call of a page kept for every copy, played from there.
class Borrowed : public DrawOp {
public:
    explicit Borrowed(const DrawOp& op) : op_(op) {}
    void Play(DeviceContext& dc, const RECT& band) const override { op_.Play(dc, band); }

private:
    const DrawOp& op_;
};

// The job's pages in order, every copy in turn: a document's from a feed
// that reads them ahead on other threads, a text's from its layout.
class JobPages {
public:
    JobPages(std::vector<Input>& inputs, const PrintArgs& p, const RasterDevice& device,
             const documents::Options& options)
        : inputs_(inputs), p_(p), device_(device), options_(options) {
        for (const Input& input : inputs_) total_ += static_cast<int>(input.chosen.size());
        total_ *= p_.copies;
    }

    int total() const { return total_; }
    int printed() const { return printed_; }
    bool cut() const { return cut_; }

    int Next(Page* page, std::string* error) {
        for (;;) {
            if (copy_ >= p_.copies) return 0;
            if (input_ >= inputs_.size()) {
                ++copy_;
                input_ = 0;
                continue;
            }
            Input& input = inputs_[input_];
            if (at_ >= input.chosen.size()) {
                feed_.reset();
                ++input_;
                at_ = 0;
                continue;
            }
            if (!input.document()) {
                for (const auto& op : input.textPages[static_cast<size_t>(input.chosen[at_])].ops)
                    page->ops.push_back(std::make_unique<Borrowed>(*op));
                ++at_;
                return Printed();
            }
            if (!feed_) feed_ = OpenFeed(input);
            PlacedRaster placed;
            documents::ReadResult r = feed_->Next(&placed, error);
            if (r != documents::ReadResult::kPage) {
                if (r == documents::ReadResult::kEnd)
                    *error = input.name + ": has fewer pages than counted";
                return -1;
            }
            ++at_;
            cut_ |= placed.cut;
            if (placed.bits)
                page->ops.push_back(
                    std::make_unique<BlitImage>(placed.bits, placed.x, placed.y, SRCCOPY, true));
            return Printed();
        }
    }

private:
    int Printed() {
        ++printed_;
        if (p_.progress) std::fprintf(stderr, "\rrx40j print: page %d of %d", printed_, total_);
        return 1;
    }

    std::unique_ptr<PageFeed> OpenFeed(const Input& input) {
        // A PDF's pages are rendered in bands on several threads, each with
        // a document of its own; the other kinds are read in order by one
        // thread.
        if (input.kind == documents::Kind::kPdf) {
            const int threads = std::clamp(
                static_cast<int>(std::thread::hardware_concurrency()) - 1, 1, kMostPdfThreads);
            return std::make_unique<PdfFeed>(input.name, input.bytes, input.chosen, threads,
                                             p_.raster, device_);
        }
        RasterFeed::Opener open;
        if (!input.page.empty()) {
            open = [page = input.page](std::string*) { return std::make_unique<ReadyPage>(page); };
        } else {
            documents::Bytes bytes = input.bytes;
            std::string name = input.name;
            documents::Kind kind = input.kind;
            documents::Options options = options_;
            open = [=](std::string* error) {
                return OpenDocument(kind, bytes, name, options, error);
            };
        }
        return std::make_unique<RasterFeed>(input.name, std::move(open), input.chosen, 1,
                                            RasterPlacement::kPrintable, p_.raster, device_);
    }

    // The bands in flight are kept within PdfFeed's memory whatever the
    // number of threads, but each thread holds a document and its fonts of
    // its own besides: four keep a long 360-dpi job within 64 MB.
    static constexpr int kMostPdfThreads = 4;
    std::vector<Input>& inputs_;
    const PrintArgs& p_;
    RasterDevice device_;
    documents::Options options_;
    std::unique_ptr<PageFeed> feed_;
    int copy_ = 0;
    size_t input_ = 0, at_ = 0;
    int total_ = 0, printed_ = 0;
    bool cut_ = false;
};

// Draws the pages of the job just written, from its bytes read back from
// the output file, as rx40j preview does. 0, or 1 (with a message) when
// the output cannot be read back or the preview cannot be made.
int PreviewJob(const PrintArgs& p, const ENVIRONMENT& settings) {
    struct stat st;
    if (stat(p.output.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr,
                     "rx40j print: --preview: %s is not a file the job can be read back from\n",
                     p.output.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadLimited(p.output, &bytes, &error)) {
        std::fprintf(stderr, "rx40j print: --preview: %s\n", error.c_str());
        return 1;
    }
    PreviewOptions options;
    options.smallMargins = settings.dxMargins != 0;
    const PreviewResult r = PreviewInModule(bytes.data(), bytes.size(), p.preview, options);
    for (const std::string& note : r.notes) std::fprintf(stderr, "rx40j print: %s\n", note.c_str());
    if (r.status != 0) {
        std::fprintf(stderr, "rx40j print: --preview: %s\n", r.error.c_str());
        return 1;
    }
    if (!p.quiet)
        for (const std::string& file : r.files)
            std::fprintf(stderr, "preview drawn in %s\n", file.c_str());
    return 0;
}

// What a failed job's message says: a soft font that was not sent, once,
// with its file and why; else what the output came to.
std::string JobFailure(DeviceContext& dc, const ENVIRONMENT& settings, const std::string& output,
                       const std::string& error) {
    if ((dc.device()->pdFlags & PDF_FONT_NOT_SENT) != 0) return SoftFontNotSentReason(settings);
    return OutputFailure(output, error);
}

}  // namespace

int RunPrintCommand(const std::vector<std::string>& args) {
    PrintArgs p;
    if (int status = ParseArgs(args, &p); status >= 0) return status;
    // Page rasters are large and short-lived: they are always mapped on
    // their own, so that each goes back to the system when it is let go
    // rather than staying in a thread's heap.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    if (int status = CheckOutputTarget(p.port, p.output); status != 0) return status;
    PageRanges ranges;
    if (!p.pages.empty()) ParsePageRanges(p.pages, &ranges);

    HINSTANCE module = LoadDriverModule();
    if (module == 0) return 1;
    DriverEntryPoints driver;
    if (!ResolveEntryPoints(module, &driver)) {
        std::fprintf(stderr, "rx40j print: the driver module lacks an entry point\n");
        return 1;
    }
    // The port's settings, as an application gets them, with the flags on top.
    ENVIRONMENT settings;
    if (!GetPortSettings(module, p.port, &settings,
                         p.flags.profile ? p.flags.profile->c_str() : nullptr)) {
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

    // The device's resolution, for the PDF pages' rendering.
    documents::Options options;
    {
        DeviceContext ic(driver, p.port, settings, true);
        if (!ic.ok()) {
            std::fprintf(stderr, "rx40j print: %s\n", ic.error().c_str());
            return 1;
        }
        options.pdfXDpi = ic.info().dpLogPixelsX;
        options.pdfYDpi = ic.info().dpLogPixelsY;
    }
    // Every input is read and checked before the job starts, so bad input
    // leaves no output.
    std::vector<Input> inputs;
    for (const std::string& path : p.inputs) {
        Input input;
        if (int status = ReadOne(path, options, ranges, &input); status >= 0) return status;
        inputs.push_back(std::move(input));
    }

    // The job goes to the port, which the spooler sends to the output file.
    RouteOutputTarget(p.port, p.output);
    DeviceContext dc(driver, p.port, settings);
    if (!dc.ok()) {
        std::fprintf(stderr, "rx40j print: %s\n", dc.error().c_str());
        return 1;
    }
    // The text pages hold the realized font, which goes before the device does.
    struct DropTextPages {
        std::vector<Input>& inputs;
        ~DropTextPages() {
            for (Input& input : inputs) input.textPages.clear();
        }
    } dropTextPages{inputs};
    const RasterDevice device = RasterDeviceOf(dc);
    std::string error;
    if (p.testPage) {
        std::vector<Page> pages = BuildTestPage(dc, settings, &error);
        if (pages.empty()) {
            std::fprintf(stderr, "rx40j print: %s; no output was written\n", error.c_str());
            return 1;
        }
        if (PlayDocument(dc, "test page", pages, &error) != 1) {
            std::fprintf(stderr, "rx40j print: %s\n",
                         JobFailure(dc, settings, p.output, error).c_str());
            return 1;
        }
        return p.preview.empty() ? 0 : PreviewJob(p, settings);
    }
    std::shared_ptr<const PrintFont> font;
    for (Input& input : inputs) {
        if (input.document()) continue;
        if (input.ansi.empty()) {
            if (!p.quiet)
                std::fprintf(stderr, "rx40j print: %s is empty; it prints nothing\n",
                             input.name.c_str());
            continue;
        }
        if (!font) {
            LOGFONT logFont;
            if (!ChooseFont(dc, p, settings, &logFont)) return 2;
            std::shared_ptr<PrintFont> realized = PrintFont::Realize(dc, logFont, &error);
            if (!realized) {
                std::fprintf(stderr, "rx40j print: %s; no output was written\n", error.c_str());
                return 1;
            }
            font = std::move(realized);
        }
        if (!LayOutInput(&input, font, p, device, ranges)) return 2;
    }
    JobPages job(inputs, p, device, options);
    if (job.total() == 0) {
        if (!p.quiet) {
            std::fprintf(stderr, "rx40j print: %s; no output was written\n",
                         p.pages.empty() ? "nothing to print"
                                         : ("--pages " + p.pages + " chooses no page").c_str());
        }
        return p.pages.empty() ? 0 : 2;
    }
    bool inputFailed = false;
    int16_t result = PlayPages(
        dc, p.inputs.front(), [&](Page* page, std::string* e) { return job.Next(page, e); }, &error,
        &inputFailed);
    if (p.progress) std::fprintf(stderr, "\r\033[K");
    if (inputFailed) {
        std::fprintf(stderr, "rx40j print: %s\n", OutputFailure(p.output, error).c_str());
        return 2;
    }
    if (result != 1) {
        std::fprintf(stderr, "rx40j print: %s\n",
                     JobFailure(dc, settings, p.output, error).c_str());
        return 1;
    }
    if (!p.quiet) {
        if (job.cut())
            std::fprintf(stderr,
                         "rx40j print: ink outside the printable area was cut (--fit scales "
                         "the pages to it)\n");
        std::fprintf(stderr, "%d page%s, %s written to %s\n", job.printed(),
                     job.printed() == 1 ? "" : "s", FormatBytes(SpoolerLastJobBytes()).c_str(),
                     p.output == "-" ? "standard output" : p.output.c_str());
    }
    return p.preview.empty() ? 0 : PreviewJob(p, settings);
}
