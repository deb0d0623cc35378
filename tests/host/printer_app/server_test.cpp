// rx40j-printer-app as its clients see it: the server runs in a network
// namespace of the test's own with only the loopback link up, with its
// state and spool in a temporary directory, and is stopped by its process
// id. Jobs go in through the app's own submit, ipptool and a private cupsd;
// what lands in the printer's file is read back by the emulator and
// compared dot for dot with the driver fed the same raster in-process.
#include <cups/cups.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "emulator/printer_stream.h"
#include "host/dither/dither.h"
#include "host/documents/documents.h"
#include "host/page_player.h"
#include "host/printer_app/media.h"
#include "host/settings_flags.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using printer_app::MediaSize;
using printer_app::PageOptions;
using printer_app::PrintableArea;

namespace {

constexpr int kPort = 8631;
const std::string kUriBase = "ipp://127.0.0.1:" + std::to_string(kPort) + "/ipp/print/";

// Runs a shell command; its exit status, with standard output and error in *out.
int RunShell(const std::string& command, std::string* out = nullptr) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    int status = pclose(pipe);
    if (out != nullptr) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Whether the process is in a network namespace of its own with loopback up;
// else why not, for the skip message.
bool InPrivateNetwork(std::string* why) {
    static int state = 0;
    static std::string reason;
    if (state == 0) {
        state = -1;
        if (unshare(CLONE_NEWNET) != 0) {
            reason = std::string("this machine forbids network namespaces (unshare: ") +
                     std::strerror(errno) + ")";
        } else if (RunShell("ip link set lo up", &reason) != 0) {
            reason = "the loopback link of the namespace cannot be brought up: " + reason;
        } else {
            state = 1;
        }
    }
    *why = reason;
    return state == 1;
}

// A PDF made by hand, its pages the size given, in points: ink at the corners of the
// page, solid black, a grey area and a line of text.
std::string MakePdf(double width, double height, int pages) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (int p = 0; p < pages; ++p) {
        char content[1024];
        std::snprintf(content, sizeof content,
                      "0 g 0 0 40 40 re f %.2f %.2f 40 40 re f 2 w 30 30 %.2f %.2f re S "
                      "0.5 g 100 %.2f 160 120 re f 0.8 g 300 200 100 %.2f re f "
                      "0 g BT /F1 30 Tf 72 %.2f Td (RX-40j page %d) Tj ET",
                      width - 40, height - 40, width - 60, height - 60, height - 300,
                      height / 3, height - 120, p + 1);
        std::string stream = content;
        const int page = static_cast<int>(objects.size()) + 1;
        char dict[512];
        std::snprintf(dict, sizeof dict,
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.2f %.2f] /Contents %d 0 R "
                      "/Resources << /Font << /F1 3 0 R >> >> >>",
                      width, height, page + 1);
        objects.push_back(dict);
        objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream +
                          "\nendstream");
        kids += std::to_string(page) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

double Points(int hundredthsMm) { return hundredthsMm * 72.0 / 2540.0; }

// A running server, ended by its process id if shutdown does not end it.
class Server {
public:
    explicit Server(const TempDir& dir) : dir_(dir) {
        for (const char* sub : {"home", "tmp", "state", "snap", "spool", "raster", "config"})
            fs::create_directories(dir.File(sub));
        // The server and its clients (the app's subcommands, ipptool) share
        // these, so each finds the other's socket and state in the directory.
        const std::pair<const char*, std::string> env[] = {
            {"HOME", dir.File("home")},           {"TMPDIR", dir.File("tmp")},
            {"XDG_STATE_HOME", dir.File("state")}, {"XDG_CONFIG_HOME", dir.File("config")},
            {"XDG_DATA_HOME", dir.File("home")},  {"XDG_RUNTIME_DIR", dir.File("tmp")},
            {"SNAP_COMMON", dir.File("snap")},    {"RX40J_RASTER_DUMP", dir.File("raster")}};
        for (const auto& [name, value] : env) {
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            setenv(name, value.c_str(), 1);
        }
        pid_ = fork();
        if (pid_ == 0) {
            const std::string port = "server-port=" + std::to_string(kPort);
            const std::string log = "log-file=" + dir.File("server.log");
            const std::string spool = "spool-directory=" + dir.File("spool");
            execl(RX40J_PRINTER_APP, RX40J_PRINTER_APP, "server", "-o", port.c_str(), "-o",
                  log.c_str(), "-o", "log-level=debug", "-o", spool.c_str(), nullptr);
            _exit(127);
        }
        // Clients start a server of their own when none answers: wait for it.
        for (int i = 0; i < 200 && !answering_; ++i) {
            http_t* http = httpConnect2("127.0.0.1", kPort, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER,
                                        0, 100, nullptr);
            if (http != nullptr) {
                answering_ = true;
                httpClose(http);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }
    ~Server() {
        if (answering_) RunShell(App("shutdown"));
        bool ended = false;
        for (int i = 0; i < 100 && !ended; ++i) {
            ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        Restore();
    }

    bool answering() const { return answering_; }
    std::string Log() const { return ReadHostFile(dir_.File("server.log")); }
    static std::string App(const std::string& arguments) {
        return std::string(RX40J_PRINTER_APP) + " " + arguments;
    }

    // Adds a printer whose jobs go to files in OUT-NAME/; that directory.
    std::string AddPrinter(const std::string& name, const std::string& driver) {
        const std::string out = dir_.File("out-" + name);
        fs::create_directories(out);
        std::string text;
        EXPECT_EQ(RunShell(App("add -d " + name + " -m " + driver + " -v " +
                          Quote("file://" + out + "?ext=prn")),
                      &text),
                  0)
            << text;
        return out;
    }

private:
    void Restore() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
    }

    const TempDir& dir_;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
    pid_t pid_ = -1;
    bool answering_ = false;
};

ipp_t* Exchange(ipp_t* request, const std::string& resource) {
    http_t* http = httpConnect2("127.0.0.1", kPort, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1,
                                30000, nullptr);
    if (http == nullptr) {
        ippDelete(request);
        return nullptr;
    }
    ipp_t* response = cupsDoRequest(http, request, resource.c_str());
    httpClose(http);
    return response;
}

ipp_t* PrinterRequest(ipp_op_t op, const std::string& printer) {
    ipp_t* request = ippNewRequest(op);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 (kUriBase + printer).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
    return request;
}

struct JobEnd {
    int state = 0;
    int impressions = 0;
};

// Waits until the job ends (completed, canceled or aborted).
JobEnd WaitForJob(const std::string& printer, int id) {
    JobEnd end;
    for (int i = 0; i < 600; ++i) {
        ipp_t* request = PrinterRequest(IPP_OP_GET_JOB_ATTRIBUTES, printer);
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
        ipp_t* response = Exchange(request, "/ipp/print/" + printer);
        ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
        end.state = state != nullptr ? ippGetInteger(state, 0) : 0;
        ipp_attribute_t* done = ippFindAttribute(response, "job-impressions-completed", IPP_TAG_INTEGER);
        end.impressions = done != nullptr ? ippGetInteger(done, 0) : -1;
        ippDelete(response);
        if (end.state >= IPP_JSTATE_CANCELED) return end;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return end;
}

// Submits a file with the app's own client; the job id, 0 on failure.
int Submit(const std::string& printer, const std::string& file, const std::string& options) {
    std::string out;
    if (RunShell(Server::App("submit -d " + printer + " " + options + " " + Quote(file)), &out) != 0)
        return 0;
    size_t dash = out.find_last_of('-');
    return dash == std::string::npos ? 0 : std::atoi(out.c_str() + dash + 1);
}

// The one job file a printer's directory holds, taken out of it.
std::string TakeJobFile(const std::string& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
    EXPECT_EQ(files.size(), 1u) << dir;
    if (files.size() != 1) return {};
    std::string bytes = ReadHostFile(files[0].string());
    fs::remove(files[0]);
    return bytes;
}

// The driver fed the raster of each page the way the app feeds it: the
// printable area's rows of the page raster (the paper's top-left corner at
// the raster's), white beyond the raster's and the page's edges, through
// the Ditherer into a page bitmap played by the page player.
class Reference {
public:
    Reference(const TempDir& dir, const MediaSize& media, const PageOptions& options)
        : dir_(dir), media_(media), options_(options) {
        ResolveEntryPoints(TestModule(), &driver_);
        BuildSettingsEnvironment(TestModule(), SettingsFlags{}, &record_);
        printer_app::ApplyPageOptions(media, options, &record_);
        record_.dxLoadedFont = 0;
    }

    // Prints the pages (8-bit grey rasters) and returns the byte stream.
    std::string Print(const std::vector<documents::Page>& rasters, PDEVICE* layout) {
        SpoolerMapPortToHostFile("REF:", dir_.File("reference.prn"));
        DeviceContext dc(driver_, "REF:", record_);
        EXPECT_TRUE(dc.ok()) << dc.error();
        if (!dc.ok()) return {};
        *layout = *dc.device();
        const PrintableArea a = printer_app::AreaOfDevice(*dc.device());
        const int rasterWidth = printer_app::RasterDots(media_.width, options_.dpi);
        const int rasterHeight = printer_app::RasterDots(media_.length, options_.dpi);
        std::vector<Page> pages;
        for (const documents::Page& raster : rasters) {
            auto bitmap = std::make_shared<MonoBitmap>(a.width, a.height);
            dither::Ditherer ditherer(dither::Mode::kDiffusion, a.width);
            std::vector<uint8_t> grey(static_cast<size_t>(a.width));
            for (int row = 0; row < a.height && a.top + row < rasterHeight; ++row) {
                const int y = a.top + row;
                for (int x = 0; x < a.width; ++x) {
                    const int from = a.left + x;
                    grey[static_cast<size_t>(x)] =
                        y < raster.height() && from < raster.width() && from < rasterWidth
                            ? raster.Row(y)[from]
                            : 0xFF;
                }
                ditherer.Row(row, grey.data(), bitmap->Row(row));
            }
            Page page;
            page.ops.push_back(std::make_unique<BlitImage>(bitmap, 0, 0));
            pages.push_back(std::move(page));
        }
        std::string error;
        EXPECT_EQ(PlayDocument(dc, "reference", pages, &error), 1) << error;
        return ReadHostFile(dir_.File("reference.prn"));
    }

private:
    const TempDir& dir_;
    MediaSize media_;
    PageOptions options_;
    DriverEntryPoints driver_;
    ENVIRONMENT record_;
};

// Reads both streams and compares them page by page, dot for dot.
void ExpectSamePrint(const std::string& actual, const std::string& expected, const PDEVICE& layout,
                     int dpi, size_t pages, const std::string& label) {
    PrinterStreamOptions options;
    options.dpi = dpi;
    options.headStartRow = layout.pdHeadStartRow;
    PrinterStreamResult a = ReadPrinterStream(actual, options);
    PrinterStreamResult e = ReadPrinterStream(expected, options);
    ASSERT_TRUE(a.ok) << label << ": " << a.error;
    ASSERT_TRUE(e.ok) << label << ": " << e.error;
    ASSERT_EQ(a.pages.size(), pages) << label;
    ASSERT_EQ(e.pages.size(), pages) << label;
    for (size_t p = 0; p < pages; ++p) {
        DotComparison c = CompareBitmaps(a.pages[p].dots, e.pages[p].dots);
        EXPECT_TRUE(c.same) << label << " page " << p + 1 << ": " << c.message;
        EXPECT_GT(a.pages[p].dots.InkCount(), 0) << label << " page " << p + 1;
    }
}

documents::Page ReadPgm(const std::string& path) {
    std::string bytes = ReadHostFile(path);
    std::istringstream in(bytes);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    documents::Page page(w, h, documents::PixelFormat::kGrey8);
    for (int y = 0; y < h; ++y) in.read(reinterpret_cast<char*>(page.Row(y)), w);
    return page;
}

class PrinterAppTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        std::string why;
        if (!InPrivateNetwork(&why)) GTEST_SKIP() << why;
        server_ = std::make_unique<Server>(dir_);
        ASSERT_TRUE(server_->answering()) << server_->Log();
    }
    void TearDown() override {
        server_.reset();
        DriverTest::TearDown();
    }

    std::string WritePdf(const std::string& name, const MediaSize& media, int pages) {
        const std::string path = dir_.File(name);
        WriteHostFile(path, MakePdf(Points(media.width), Points(media.length), pages));
        return path;
    }

    TempDir dir_;
    std::unique_ptr<Server> server_;
};

MediaSize Paper(const std::string& pwg) {
    MediaSize m;
    EXPECT_TRUE(printer_app::FindMedia(pwg, 0, 0, &m)) << pwg;
    return m;
}

// PDF pages at both resolutions and on three sizes come out as the driver
// prints poppler's raster of them dithered by the Ditherer; the job ends
// completed with its pages counted.
TEST_F(PrinterAppTest, PdfJobsPrintWhatTheDriverPrintsForTheSameRaster) {
    const char* const sizes[] = {"na_letter_8.5x11in", "iso_a4_210x297mm", "na_invoice_5.5x8.5in"};
    for (int dpi : {360, 180}) {
        const std::string printer = "rx" + std::to_string(dpi);
        const std::string out = server_->AddPrinter(printer, "rx40j_" + std::to_string(dpi));
        for (const char* size : sizes) {
            const std::string label = std::string(size) + " at " + std::to_string(dpi);
            const MediaSize media = Paper(size);
            const std::string pdf = WritePdf(printer + ".pdf", media, 2);
            const int id = Submit(printer, pdf, std::string("-o media=") + size);
            ASSERT_GT(id, 0) << label;
            JobEnd end = WaitForJob(printer, id);
            EXPECT_EQ(end.state, IPP_JSTATE_COMPLETED) << label << "\n" << server_->Log();
            EXPECT_EQ(end.impressions, 2) << label;
            const std::string printed = TakeJobFile(out);

            documents::Options read;
            read.pdfXDpi = read.pdfYDpi = dpi;
            std::string error;
            auto source = documents::OpenPages(pdf, read, &error);
            ASSERT_TRUE(source) << error;
            std::vector<documents::Page> rasters(2);
            for (documents::Page& page : rasters)
                ASSERT_EQ(source->Next(&page, &error), documents::ReadResult::kPage) << error;
            PageOptions options;
            options.dpi = dpi;
            PDEVICE layout{};
            const std::string expected = Reference(dir_, media, options).Print(rasters, &layout);
            ExpectSamePrint(printed, expected, layout, dpi, 2, label);
            EXPECT_EQ(printed, expected) << label << ": the same bytes";
        }
    }
}

}  // namespace

namespace {

// The job id of the last ipptool run's Print-Job, 0 when none.
int JobIdOf(const std::string& ipptoolOutput) {
    size_t at = ipptoolOutput.find("job-id (integer) = ");
    return at == std::string::npos ? 0 : std::atoi(ipptoolOutput.c_str() + at + 19);
}

// The rasters the server dumped for a job, page by page.
std::vector<documents::Page> DumpedRasters(const TempDir& dir, int id) {
    std::vector<std::string> files;
    const std::string prefix = "job-" + std::to_string(id) + "-page-";
    for (const auto& e : fs::directory_iterator(dir.File("raster")))
        if (e.path().filename().string().rfind(prefix, 0) == 0) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    std::vector<documents::Page> pages;
    for (const std::string& f : files) pages.push_back(ReadPgm(f));
    return pages;
}

// PNG and JPEG go through PAPPL's own image filters (scaled to the page);
// what the driver prints is the raster PAPPL hands it, after our dithering.
TEST_F(PrinterAppTest, PngAndJpegPrintThePapplRasterDithered) {
    const std::string out = server_->AddPrinter("rx", "rx40j_360");
    const MediaSize letter = Paper("na_letter_8.5x11in");
    const std::string pdf = WritePdf("picture.pdf", letter, 1);
    struct Case {
        const char* device;
        const char* file;
        const char* type;
    } cases[] = {{"pnggray", "picture.png", "image/png"}, {"jpeggray", "picture.jpg", "image/jpeg"}};
    for (const Case& c : cases) {
        std::string text;
        ASSERT_EQ(RunShell("gs -q -dSAFER -sDEVICE=" + std::string(c.device) + " -r60 -o " +
                      Quote(dir_.File(c.file)) + " " + Quote(pdf), &text), 0) << text;
        ASSERT_EQ(RunShell("ipptool -tv -f " + Quote(dir_.File(c.file)) + " -d filetype=" + c.type + " " +
                      kUriBase + "rx print-job.test", &text), 0) << text;
        const int id = JobIdOf(text);
        ASSERT_GT(id, 0) << text;
        JobEnd end = WaitForJob("rx", id);
        EXPECT_EQ(end.state, IPP_JSTATE_COMPLETED) << c.type << "\n" << server_->Log();
        EXPECT_EQ(end.impressions, 1) << c.type;
        std::vector<documents::Page> rasters = DumpedRasters(dir_, id);
        ASSERT_EQ(rasters.size(), 1u) << c.type;
        ASSERT_EQ(rasters[0].width(), printer_app::RasterDots(letter.width, 360)) << c.type;
        PageOptions options;
        PDEVICE layout{};
        const std::string expected = Reference(dir_, letter, options).Print(rasters, &layout);
        ExpectSamePrint(TakeJobFile(out), expected, layout, 360, 1, c.type);
    }
}

}  // namespace
