// rx40j-printer-app as its clients see it: the server runs in a network
// namespace of the test's own with only the loopback link up, with its
// state and spool in a temporary directory, and is stopped by its process
// id. Jobs go in through the app's own submit, ipptool and a private cupsd;
// what lands in the printer's file is read back by the emulator and
// compared dot for dot with the driver fed the same raster in-process.
#include <cups/cups.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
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
#include <set>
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

// Poppler finds fonts through fontconfig, which keeps what it loaded until
// the process ends; the leak checker is told not to count that.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
using printer_app::MediaSize;
using printer_app::PageOptions;
using printer_app::PrintableArea;

namespace {

constexpr int kPort = 8631;
const std::string kUriBase = "ipp://127.0.0.1:" + std::to_string(kPort) + "/ipp/print/";

// Called in a forked server before exec: the server is killed when the test
// that started it ends, however it ends. A server left behind by a test that
// timed out would keep ctest's output pipe open, and ctest would wait on it.
void EndWithParent(pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the test ended before the call
}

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

bool WriteProcFile(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

// Whether the process is in a network namespace of its own with loopback up
// (with a user namespace around it where the user may not make one
// alone); else why not, for the skip message.
bool g_userNamespace = false;  // entered with a user namespace around it

bool InPrivateNetwork(std::string* why) {
    static int state = 0;
    static std::string reason;
    if (state == 0) {
        state = -1;
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        bool entered = unshare(CLONE_NEWNET) == 0;
        if (!entered && errno == EPERM && unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) {
            entered = WriteProcFile("/proc/self/setgroups", "deny") &&
                      WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                      WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
            if (!entered) reason = "the user namespace's identity maps cannot be written";
            g_userNamespace = entered;
        } else if (!entered) {
            reason = std::string("this machine forbids network namespaces (unshare: ") +
                     std::strerror(errno) + ")";
        }
        if (entered && RunShell("ip link set lo up", &reason) != 0)
            reason = "the loopback link of the namespace cannot be brought up: " + reason;
        else if (entered)
            state = 1;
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
                      width - 40, height - 40, width - 60, height - 60, height - 300, height / 3,
                      height - 120, p + 1);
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
            {"HOME", dir.File("home")},
            {"TMPDIR", dir.File("tmp")},
            {"XDG_STATE_HOME", dir.File("state")},
            {"XDG_CONFIG_HOME", dir.File("config")},
            {"XDG_DATA_HOME", dir.File("home")},
            {"XDG_RUNTIME_DIR", dir.File("tmp")},
            {"SNAP_COMMON", dir.File("snap")},
            {"RX40J_RASTER_DUMP", dir.File("raster")}};
        for (const auto& [name, value] : env) {
            const char* old = std::getenv(name);
            saved_.emplace_back(name,
                                old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            setenv(name, value.c_str(), 1);
        }
        const pid_t test = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            EndWithParent(test);
            const std::string port = "server-port=" + std::to_string(kPort);
            const std::string log = "log-file=" + dir.File("server.log");
            const std::string spool = "spool-directory=" + dir.File("spool");
            execl(RX40J_PRINTER_APP, RX40J_PRINTER_APP, "server", "-o", port.c_str(), "-o",
                  log.c_str(), "-o", "log-level=debug", "-o", spool.c_str(), nullptr);
            _exit(127);
        }
        // Clients start a server of their own when none answers: wait for it,
        // on the port and on the local socket the clients use, which the
        // server opens a little later than the port.
        const std::string socket = dir.File("snap") + "/rx40j-printer-app.sock";
        for (const auto& [host, port] : {std::pair<std::string, int>("127.0.0.1", kPort),
                                         std::pair<std::string, int>(socket, 0)}) {
            answering_ = false;
            for (int i = 0; i < 200 && !answering_; ++i) {
                http_t* http = httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC,
                                            HTTP_ENCRYPTION_NEVER, 0, 100, nullptr);
                if (http != nullptr) {
                    answering_ = true;
                    httpClose(http);
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
            if (!answering_) break;
        }
    }
    ~Server() {
        if (answering_) RunShell(App("shutdown"));
        bool ended = false;
        int status = 0;
        // PAPPL 1.3.1 notices a shutdown only when its wait for clients times
        // out (30 seconds); SIGTERM ends that wait, and the server as well.
        for (int i = 0; i < 100 && !ended; ++i) {
            if (i == 10) kill(pid_, SIGTERM);
            ended = waitpid(pid_, &status, WNOHANG) == pid_;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // A server that ends by itself ends well (no crash, no sanitizer report).
        if (ended) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << Log();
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
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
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

// Waits until the job ends (completed, canceled or aborted); state 0 when
// the server stops answering.
JobEnd WaitForJob(const std::string& printer, int id) {
    JobEnd end;
    for (int i = 0; i < 600; ++i) {
        ipp_t* request = PrinterRequest(IPP_OP_GET_JOB_ATTRIBUTES, printer);
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
        ipp_t* response = Exchange(request, "/ipp/print/" + printer);
        if (response == nullptr) return end;  // the server no longer answers
        ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
        end.state = state != nullptr ? ippGetInteger(state, 0) : 0;
        ipp_attribute_t* done =
            ippFindAttribute(response, "job-impressions-completed", IPP_TAG_INTEGER);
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
    if (RunShell(Server::App("submit -d " + printer + " " + options + " " + Quote(file)), &out) !=
        0)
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
    Reference(const TempDir& dir, const MediaSize& media, const PageOptions& options,
              dither::Mode mode = dither::Mode::kDiffusion)
        : dir_(dir), media_(media), options_(options), mode_(mode) {
        ResolveEntryPoints(TestModule(), &driver_);
        BuildSettingsEnvironment(TestModule(), SettingsFlags{}, &record_);
        printer_app::ApplyPageOptions(media, options, &record_);
        record_.dxLoadedFont = 0;
    }

    // The device the driver opens for the media and options.
    PDEVICE Layout() {
        DeviceContext ic(driver_, "REF:", record_, true);
        EXPECT_TRUE(ic.ok()) << ic.error();
        return ic.ok() ? *ic.device() : PDEVICE{};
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
            dither::Ditherer ditherer(mode_, a.width);
            std::vector<uint8_t> grey(static_cast<size_t>(a.width));
            const int width = std::min(raster.width(), rasterWidth);
            for (int row = 0; row < a.height && a.top + row < rasterHeight; ++row) {
                const int y = a.top + row;
                const uint8_t* from = y < raster.height() ? raster.Row(y) : nullptr;
                uint8_t* to = grey.data();
                for (int x = 0; x < a.width; ++x)
                    to[x] = from != nullptr && a.left + x < width ? from[a.left + x] : 0xFF;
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
    dither::Mode mode_;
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

// The pages of a PDF as poppler renders them for the printer at dpi.
std::vector<documents::Page> RenderPdf(const std::string& path, int dpi, int pages) {
    documents::Options read;
    read.pdfXDpi = read.pdfYDpi = dpi;
    std::string error;
    auto source = documents::OpenPages(path, read, &error);
    std::vector<documents::Page> rasters(static_cast<size_t>(pages));
    for (documents::Page& page : rasters) {
        if (!source || source->Next(&page, &error) != documents::ReadResult::kPage) {
            ADD_FAILURE() << path << ": " << error;
            return {};
        }
    }
    return rasters;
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

            const std::vector<documents::Page> rasters = RenderPdf(pdf, dpi, 2);
            ASSERT_EQ(rasters.size(), 2u) << label;
            PageOptions options;
            options.dpi = dpi;
            PDEVICE layout{};
            const std::string expected = Reference(dir_, media, options).Print(rasters, &layout);
            ExpectSamePrint(printed, expected, layout, dpi, 2, label);
            EXPECT_TRUE(printed == expected) << label << ": the same bytes";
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
    } cases[] = {{"pnggray", "picture.png", "image/png"},
                 {"jpeggray", "picture.jpg", "image/jpeg"}};
    for (const Case& c : cases) {
        std::string text;
        ASSERT_EQ(RunShell("gs -q -dSAFER -sDEVICE=" + std::string(c.device) + " -r60 -o " +
                               Quote(dir_.File(c.file)) + " " + Quote(pdf),
                           &text),
                  0)
            << text;
        ASSERT_EQ(RunShell("ipptool -tv -f " + Quote(dir_.File(c.file)) + " -d filetype=" + c.type +
                               " " + kUriBase + "rx print-job.test",
                           &text),
                  0)
            << text;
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

namespace {

std::vector<std::string> Strings(ipp_attribute_t* attr) {
    std::vector<std::string> out;
    for (int i = 0; attr != nullptr && i < ippGetCount(attr); ++i)
        out.push_back(ippGetString(attr, i, nullptr));
    return out;
}

bool Has(const std::vector<std::string>& values, const std::string& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

int IntegerIn(ipp_t* col, const char* name) {
    return ippGetInteger(ippFindAttribute(col, name, IPP_TAG_INTEGER), 0);
}

// The widest margins the driver leaves on any size at a resolution, from
// devices the test opens itself.
printer_app::Margins WidestMargins(int dpi) {
    DriverEntryPoints driver;
    ResolveEntryPoints(TestModule(), &driver);
    std::vector<MediaSize> sizes = printer_app::PaperMedia();
    sizes.push_back(printer_app::CustomMinimum());
    sizes.push_back(printer_app::CustomMaximum());
    printer_app::Margins widest;
    PageOptions options;
    options.dpi = dpi;
    for (const MediaSize& m : sizes) {
        ENVIRONMENT record;
        BuildSettingsEnvironment(TestModule(), SettingsFlags{}, &record);
        printer_app::ApplyPageOptions(m, options, &record);
        DeviceContext ic(driver, "IC:", record, true);
        EXPECT_TRUE(ic.ok()) << m.pwg;
        printer_app::Margins e =
            printer_app::MarginsOf(printer_app::AreaOfDevice(*ic.device()), m, dpi);
        widest.left = std::max({widest.left, e.left, e.right});
        widest.top = std::max({widest.top, e.top, e.bottom});
    }
    widest.right = widest.left;
    widest.bottom = widest.top;
    return widest;
}

// Get-Printer-Attributes names PDF among the formats, the driver's one
// resolution, every paper of its table and the custom range with margins
// that hold what the driver prints on each, and the printer options.
TEST_F(PrinterAppTest, PrinterAttributesNameFormatsResolutionMediaAndOptions) {
    for (int dpi : {360, 180}) {
        const std::string printer = "rx" + std::to_string(dpi);
        server_->AddPrinter(printer, "rx40j_" + std::to_string(dpi));
        ipp_t* request = PrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printer);
        // "all" leaves out media-col-database and the vendor attributes.
        const char* const wanted[] = {"all",
                                      "media-col-database",
                                      "high-speed-mode-supported",
                                      "high-speed-mode-default",
                                      "narrow-margins-supported",
                                      "narrow-margins-default",
                                      "grey-dithering-supported",
                                      "grey-dithering-default"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(std::size(wanted)), nullptr, wanted);
        ipp_t* response = Exchange(request, "/ipp/print/" + printer);
        ASSERT_NE(response, nullptr) << cupsLastErrorString();
        const auto formats =
            Strings(ippFindAttribute(response, "document-format-supported", IPP_TAG_MIMETYPE));
        for (const char* f :
             {"application/pdf", "image/png", "image/jpeg", "image/pwg-raster", "image/urf"})
            EXPECT_TRUE(Has(formats, f)) << printer << ": " << f;

        ipp_attribute_t* res =
            ippFindAttribute(response, "printer-resolution-supported", IPP_TAG_RESOLUTION);
        ASSERT_NE(res, nullptr);
        ipp_res_t units;
        int y = 0;
        EXPECT_EQ(ippGetCount(res), 1);
        EXPECT_EQ(ippGetResolution(res, 0, &y, &units), dpi);
        EXPECT_EQ(y, dpi);

        // Grey only: bi-level would be PAPPL's dithering, not ours.
        const auto modes =
            Strings(ippFindAttribute(response, "print-color-mode-supported", IPP_TAG_KEYWORD));
        EXPECT_TRUE(Has(modes, "monochrome"));
        EXPECT_FALSE(Has(modes, "bi-level"));
        const auto types = Strings(
            ippFindAttribute(response, "pwg-raster-document-type-supported", IPP_TAG_KEYWORD));
        EXPECT_EQ(types, std::vector<std::string>{"sgray_8"});

        const auto media = Strings(ippFindAttribute(response, "media-supported", IPP_TAG_KEYWORD));
        for (const MediaSize& m : printer_app::PaperMedia())
            EXPECT_TRUE(Has(media, m.pwg)) << m.pwg;
        EXPECT_TRUE(Has(media, "custom_min_4x4in"));
        EXPECT_TRUE(Has(media, "custom_max_8.5x17in"));
        EXPECT_TRUE(Has(media, "iso_a4_210x297mm"));

        const printer_app::Margins widest = WidestMargins(dpi);
        ipp_attribute_t* db =
            ippFindAttribute(response, "media-col-database", IPP_TAG_BEGIN_COLLECTION);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(ippGetCount(db), static_cast<int>(printer_app::PaperMedia().size()) + 1);
        for (int i = 0; i < ippGetCount(db); ++i) {
            ipp_t* col = ippGetCollection(db, i);
            EXPECT_EQ(IntegerIn(col, "media-left-margin"), widest.left)
                << printer << " entry " << i;
            EXPECT_EQ(IntegerIn(col, "media-right-margin"), widest.right)
                << printer << " entry " << i;
            EXPECT_EQ(IntegerIn(col, "media-top-margin"), widest.top) << printer << " entry " << i;
            EXPECT_EQ(IntegerIn(col, "media-bottom-margin"), widest.bottom)
                << printer << " entry " << i;
        }
        EXPECT_GT(widest.left, 0);
        EXPECT_GT(widest.top, 0);

        for (const char* option : {"high-speed-mode", "narrow-margins"}) {
            const std::string supported = std::string(option) + "-supported";
            const std::string byDefault = std::string(option) + "-default";
            EXPECT_NE(ippFindAttribute(response, supported.c_str(), IPP_TAG_BOOLEAN), nullptr)
                << option;
            ipp_attribute_t* d = ippFindAttribute(response, byDefault.c_str(), IPP_TAG_BOOLEAN);
            ASSERT_NE(d, nullptr) << option;
            EXPECT_FALSE(ippGetBoolean(d, 0)) << option;
        }
        const auto dithering =
            Strings(ippFindAttribute(response, "grey-dithering-supported", IPP_TAG_KEYWORD));
        EXPECT_EQ(dithering, (std::vector<std::string>{"diffusion", "ordered", "threshold"}));
        const auto creation = Strings(
            ippFindAttribute(response, "job-creation-attributes-supported", IPP_TAG_KEYWORD));
        for (const char* option : {"high-speed-mode", "narrow-margins", "grey-dithering"})
            EXPECT_TRUE(Has(creation, option)) << option;
        ippDelete(response);
    }
}

// The printer options of a job reach the driver: high-speed mode and the
// narrow margins change the page it makes, ordered dithering the dots.
TEST_F(PrinterAppTest, JobOptionsAreTheDriversSettings) {
    const std::string out = server_->AddPrinter("rx", "rx40j_180");
    const MediaSize legal = Paper("na_legal_8.5x14in");
    const std::string pdf = WritePdf("legal.pdf", legal, 1);
    const int id = Submit(
        "rx", pdf, "-o media=na_legal_8.5x14in -o high-speed-mode=true -o narrow-margins=true");
    ASSERT_GT(id, 0);
    EXPECT_EQ(WaitForJob("rx", id).state, IPP_JSTATE_COMPLETED) << server_->Log();
    const std::string printed = TakeJobFile(out);

    const std::vector<documents::Page> rasters = RenderPdf(pdf, 180, 1);
    ASSERT_EQ(rasters.size(), 1u);
    PageOptions options;
    options.dpi = 180;
    options.highSpeed = true;
    options.narrowMargins = true;
    PDEVICE layout{};
    const std::string expected = Reference(dir_, legal, options).Print(rasters, &layout);
    ExpectSamePrint(printed, expected, layout, 180, 1, "high-speed, narrow margins");
    PrinterStreamOptions stream;
    stream.dpi = 180;
    stream.headStartRow = layout.pdHeadStartRow;
    PrinterStreamResult r = ReadPrinterStream(printed, stream);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_TRUE(r.pages[0].highSpeed);
    EXPECT_EQ(r.pages[0].lengthInches, 11) << "high-speed mode prints on the fixed page length";
    EXPECT_EQ(layout.pdHeadStartRow, 0) << "the narrow margins start at the paper's top";
}

// ipptool's conformance tests, with a PDF the test makes: IPP/1.1 and
// IPP/2.0 pass whole; of the required operations and attributes of IPP
// Everywhere only overrides-supported is missing, as PAPPL 1.3.1 does
// not take page overrides.
TEST_F(PrinterAppTest, IpptoolConformance) {
    server_->AddPrinter("rx", "rx40j_360");
    const std::string pdf = WritePdf("conformance.pdf", Paper("na_letter_8.5x11in"), 1);
    // printer-up-time must be above 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string uri = kUriBase + "rx";
    std::string text;
    for (const char* suite : {"ipp-1.1.test", "ipp-2.0.test"})
        EXPECT_EQ(RunShell("ipptool -t -f " + Quote(pdf) + " " + uri + " " + suite, &text), 0)
            << suite << "\n"
            << text;

    // The first group of ipp-everywhere.test, without the suites it includes.
    std::ifstream in("/usr/share/cups/ipptool/ipp-everywhere.test");
    std::string line, group;
    int depth = 0;
    while (std::getline(in, line)) {
        if (line == "{") ++depth;
        if (depth > 0) group += line + "\n";
        if (line == "}" && --depth == 0) break;
    }
    ASSERT_NE(group.find("Required Operations and Attributes"), std::string::npos);
    WriteHostFile(dir_.File("required.test"), group);
    RunShell("ipptool -t -f " + Quote(pdf) + " " + uri + " " + Quote(dir_.File("required.test")),
             &text);
    std::set<std::string> missing;
    for (size_t at = text.find("EXPECTED: "); at != std::string::npos;
         at = text.find("EXPECTED: ", at + 1))
        missing.insert(text.substr(at + 10, text.find('\n', at) - at - 10));
    EXPECT_EQ(missing, std::set<std::string>{"overrides-supported"}) << text;
}

// Jobs that arrive while others end and are canceled: PAPPL 1.3.1 may then
// start two jobs of the printer at once, or one job twice, handing both its
// one device. Every job must still end completed or canceled (never
// aborted), each completed job's file holds the whole job, and the server
// keeps running.
TEST_F(PrinterAppTest, JobsArrivingWhileOthersEndAllPrintWhole) {
    const std::string out = server_->AddPrinter("rx", "rx40j_180");
    const MediaSize media = Paper("na_invoice_5.5x8.5in");
    const std::string pdf = WritePdf("busy.pdf", media, 1);
    constexpr int kSenders = 6;
    constexpr int kJobsEach = 5;
    std::vector<int> ids(kSenders * kJobsEach, 0);
    // Jobs whose media PAPPL ignored when it took them (a char each: the
    // senders write their own elements at once).
    std::vector<char> substituted(ids.size(), 0);
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (int j = 0; j < kJobsEach; ++j) {
                const int n = s * kJobsEach + j;
                ipp_t* request = PrinterRequest(IPP_OP_PRINT_JOB, "rx");
                const std::string name = "job-" + std::to_string(n);
                ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                             name.c_str());
                ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format",
                             nullptr, "application/pdf");
                ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr,
                             "na_invoice_5.5x8.5in");
                http_t* http = httpConnect2("127.0.0.1", kPort, nullptr, AF_INET,
                                            HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
                if (http == nullptr) {
                    ippDelete(request);
                    continue;
                }
                ipp_t* response = cupsDoFileRequest(http, request, "/ipp/print/rx", pdf.c_str());
                ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
                ids[static_cast<size_t>(n)] = id != nullptr ? ippGetInteger(id, 0) : 0;
                substituted[static_cast<size_t>(n)] =
                    ippGetStatusCode(response) == IPP_STATUS_OK_IGNORED_OR_SUBSTITUTED;
                ippDelete(response);
                // Every third job is canceled at once, which ends it early.
                if (n % 3 == 0 && ids[static_cast<size_t>(n)] > 0) {
                    ipp_t* cancel = PrinterRequest(IPP_OP_CANCEL_JOB, "rx");
                    ippAddInteger(cancel, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id",
                                  ids[static_cast<size_t>(n)]);
                    ippDelete(cupsDoRequest(http, cancel, "/ipp/print/rx"));
                }
                httpClose(http);
            }
        });
    }
    for (std::thread& t : senders) t.join();

    const std::vector<documents::Page> rasters = RenderPdf(pdf, 180, 1);
    ASSERT_EQ(rasters.size(), 1u);
    PageOptions options;
    options.dpi = 180;
    PDEVICE layout{};
    const std::string expected = Reference(dir_, media, options).Print(rasters, &layout);
    int printedWhole = 0;
    for (size_t n = 0; n < ids.size(); ++n) {
        ASSERT_GT(ids[n], 0) << "job " << n << " was not taken\n" << server_->Log();
        const JobEnd end = WaitForJob("rx", ids[n]);
        EXPECT_TRUE(end.state == IPP_JSTATE_COMPLETED || end.state == IPP_JSTATE_CANCELED)
            << "job " << n << " ended in state " << end.state << "\n"
            << server_->Log();
        if (end.state != IPP_JSTATE_COMPLETED) continue;
        // PAPPL 1.3.1 checks each request's media against the printer's list
        // while other requests search the same list, and the searches share
        // its cursor: a request may find no list and have its media ignored.
        // Such a job prints on the default paper, which is not compared.
        if (substituted[n] != 0) continue;
        // A job with no page done is one PAPPL ended without calling the
        // driver (its start found no device), and a second start of a job
        // that comes after the job's end opens the job's file anew: either
        // leaves the file empty.
        const std::string file = out + "/job-" + std::to_string(n) + ".prn";
        const std::string printed = ReadHostFile(file);
        const std::string log = server_->Log();
        const std::string started = "] Starting job " + std::to_string(ids[n]) + ".\n";
        const bool startedTwice = log.find(started) != log.rfind(started);
        const bool whole = printed == expected;
        EXPECT_TRUE(end.impressions > 0 ? whole || (startedTwice && printed.empty())
                                        : printed.empty())
            << file << " holds " << printed.size() << " bytes after " << end.impressions
            << " pages\n"
            << log;
        if (whole) ++printedWhole;
    }
    EXPECT_GT(printedWhole, 0);

    // A start taken for a second one was one.
    const std::string log = server_->Log();
    const std::string mark = "] PAPPL started the job a second time";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        const size_t open = log.rfind("[Job ", at);
        const std::string id = log.substr(open + 5, at - open - 5);
        const std::string started = "] Starting job " + id + ".\n";
        EXPECT_NE(log.find(started), log.rfind(started)) << "job " << id << " started once";
    }
}

// The web interface: its pages answer, the printer's options page shows
// our options, and a real browser draws the printer's page.
TEST_F(PrinterAppTest, WebPagesAnswerAndABrowserDrawsThem) {
    server_->AddPrinter("rx", "rx40j_360");
    const std::string base = "http://127.0.0.1:" + std::to_string(kPort);
    for (const char* page : {"/", "/rx", "/rx/media", "/rx/printing"}) {
        std::string code;
        RunShell("curl -s -o /dev/null -w '%{http_code}' " + base + page, &code);
        EXPECT_EQ(code, "200") << page;
    }
    std::string html;
    RunShell("curl -s " + base + "/rx/printing", &html);
    for (const char* option : {"high-speed-mode", "narrow-margins", "grey-dithering"})
        EXPECT_NE(html.find(std::string("name=\"") + option + "\""), std::string::npos) << option;

    const std::string shot = dir_.File("printer.png");
    fs::create_directories(dir_.File("chromium"));
    std::string flags =
        "--headless --disable-gpu --disable-quic --no-first-run "
        "--disable-background-networking --disable-component-update --disable-sync "
        "--window-size=1200,900 --user-data-dir=" +
        Quote(dir_.File("chromium"));
    if (geteuid() == 0) flags += " --no-sandbox";
    std::string text;
    RunShell("chromium " + flags + " --screenshot=" + Quote(shot) + " " + base + "/rx/printing",
             &text);
    ASSERT_TRUE(fs::exists(shot)) << text;
    std::string error;
    auto source = documents::OpenPages(shot, documents::Options{}, &error);
    ASSERT_TRUE(source) << error;
    documents::Page page;
    ASSERT_EQ(source->Next(&page, &error), documents::ReadResult::kPage) << error;
    std::map<int, int64_t> levels;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) ++levels[page.Row(y)[x] / 16];
    int64_t most = 0;
    for (const auto& [level, count] : levels) most = std::max(most, count);
    const int64_t all = int64_t{page.width()} * page.height();
    EXPECT_GE(levels.size(), 4u) << "the screenshot has hardly any shades";
    EXPECT_LT(most, all * 97 / 100) << "the screenshot is nearly one colour";
    if (const char* keep = std::getenv("RX40J_KEEP_SCREENSHOT"))
        fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);
}

}  // namespace

namespace {

// A private cupsd on a loopback port of the namespace, ended by its id.
class Cupsd {
public:
    Cupsd(const TempDir& dir, int port) : port_(port) {
        const std::string root = dir.File("cups");
        for (const char* sub : {"", "/cache", "/state", "/spool", "/log", "/tmp", "/ppd"})
            fs::create_directories(root + sub);
        // Filters run as the user lp: the folders they use are open to it.
        for (const std::string& d :
             {dir.path(), root, root + "/tmp", root + "/spool", root + "/cache"})
            fs::permissions(d, fs::perms::all, fs::perm_options::add);
        WriteHostFile(
            root + "/cupsd.conf",
            "Listen 127.0.0.1:" + std::to_string(port) +
                "\n"
                "Browsing No\nWebInterface No\nDefaultAuthType None\nLogLevel debug\n"
                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
        WriteHostFile(root + "/cups-files.conf",
                      "ServerRoot " + root +
                          "\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                          "CacheDir " +
                          root + "/cache\nStateDir " + root +
                          "/state\n"
                          "RequestRoot " +
                          root + "/spool\nTempDir " + root +
                          "/tmp\n"
                          "ErrorLog " +
                          root + "/log/error_log\nAccessLog " + root +
                          "/log/access_log\n"
                          "PageLog " +
                          root + "/log/page_log\nFileDevice No\n");
        log_ = root + "/log/error_log";
        const pid_t test = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            EndWithParent(test);
            const std::string conf = root + "/cupsd.conf", files = root + "/cups-files.conf";
            execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(),
                  nullptr);
            _exit(127);
        }
        for (int i = 0; i < 200 && !answering_; ++i) {
            http_t* http = httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER,
                                        0, 100, nullptr);
            answering_ = http != nullptr;
            if (http != nullptr)
                httpClose(http);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~Cupsd() {
        kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    bool answering() const { return answering_; }
    std::string Log() const { return ReadHostFile(log_); }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int port_;
    pid_t pid_ = -1;
    bool answering_ = false;
    std::string log_;
};

// CUPS as a client: a driverless queue for the app's printer, and a PDF
// printed on it with lp ends as printer bytes in the app's output file.
TEST_F(PrinterAppTest, CupsQueueSendsAPdfIntoTheAppsOutputFile) {
    if (g_userNamespace)
        GTEST_SKIP() << "cupsd runs its filters as the user lp, which a user namespace of one "
                        "user does not have; run the tests as root for this one";
    const std::string out = server_->AddPrinter("rx", "rx40j_360");
    Cupsd cupsd(dir_, kPort + 1);
    ASSERT_TRUE(cupsd.answering()) << cupsd.Log();
    std::string text;
    ASSERT_EQ(
        RunShell("lpadmin -h " + cupsd.Host() + " -p rx40j -E -v " + kUriBase + "rx -m everywhere",
                 &text),
        0)
        << text << cupsd.Log();
    // cupsd makes the queue's PPD from the printer's attributes after lpadmin
    // returns (its make and model then say "IPP Everywhere"); a job sent
    // before that cannot be converted.
    bool ready = false;
    std::string model;
    for (int i = 0; i < 300 && !ready; ++i) {
        http_t* http = httpConnect2("127.0.0.1", kPort + 1, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER,
                                    1, 5000, nullptr);
        ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        const std::string queue =
            "ipp://127.0.0.1:" + std::to_string(kPort + 1) + "/printers/rx40j";
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     queue.c_str());
        ipp_t* response =
            http != nullptr ? cupsDoRequest(http, request, "/printers/rx40j") : nullptr;
        if (http == nullptr) ippDelete(request);
        ipp_attribute_t* a = ippFindAttribute(response, "printer-make-and-model", IPP_TAG_TEXT);
        model = a != nullptr ? ippGetString(a, 0, nullptr) : "";
        ippDelete(response);
        if (http != nullptr) httpClose(http);
        ready = model.find("IPP Everywhere") != std::string::npos;
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(ready) << "make and model \"" << model << "\"\n" << cupsd.Log();
    const MediaSize letter = Paper("na_letter_8.5x11in");
    const std::string pdf = WritePdf("from-cups.pdf", letter, 1);
    fs::permissions(pdf, fs::perms::others_read, fs::perm_options::add);
    ASSERT_EQ(
        RunShell("lp -h " + cupsd.Host() + " -d rx40j -o media=na_letter_8.5x11in " + Quote(pdf),
                 &text),
        0)
        << text;
    // The job reaches the app as its job 1.
    JobEnd end = WaitForJob("rx", 1);
    EXPECT_EQ(end.state, IPP_JSTATE_COMPLETED) << cupsd.Log() << server_->Log();
    const std::string printed = TakeJobFile(out);
    PrinterStreamOptions options;
    options.dpi = 360;
    options.headStartRow = Reference(dir_, letter, PageOptions{}).Layout().pdHeadStartRow;
    PrinterStreamResult r = ReadPrinterStream(printed, options);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_GT(r.pages[0].dots.InkCount(), 0);
}

}  // namespace

namespace {

// Defaults saved on the printer's web page are what its jobs print with,
// and the port's stored settings; a broken document ends its job aborted
// with nothing printed.
TEST_F(PrinterAppTest, WebDefaultsAreThePortsSettingsAndBadDocumentsAbort) {
    const std::string out = server_->AddPrinter("rx", "rx40j_360");
    const std::string base = "http://127.0.0.1:" + std::to_string(kPort) + "/rx/printing";
    const std::string jar = Quote(dir_.File("cookies"));
    std::string page, text;
    ASSERT_EQ(RunShell("curl -s -c " + jar + " " + base, &page), 0);
    const std::string mark = "name=\"session\" value=\"";
    const size_t at = page.find(mark);
    ASSERT_NE(at, std::string::npos) << page;
    const std::string session = page.substr(at + mark.size(), 64);
    ASSERT_EQ(RunShell("curl -s -b " + jar + " --data 'session=" + session +
                           "&high-speed-mode=on&grey-dithering=ordered&print-quality=normal"
                           "&orientation-requested=3&print-content-optimize=auto&print-scaling=auto"
                           "&media-source=manual' " +
                           base,
                       &text),
              0);
    EXPECT_NE(text.find("Changes saved."), std::string::npos) << text;

    const MediaSize letter = Paper("na_letter_8.5x11in");
    const std::string pdf = WritePdf("defaults.pdf", letter, 1);
    const int id = Submit("rx", pdf, "");
    ASSERT_GT(id, 0);
    EXPECT_EQ(WaitForJob("rx", id).state, IPP_JSTATE_COMPLETED) << server_->Log();
    const std::vector<documents::Page> rasters = RenderPdf(pdf, 360, 1);
    ASSERT_EQ(rasters.size(), 1u);
    PageOptions options;
    options.highSpeed = true;
    PDEVICE layout{};
    const std::string expected =
        Reference(dir_, letter, options, dither::Mode::kOrdered).Print(rasters, &layout);
    const std::string printed = TakeJobFile(out);
    ExpectSamePrint(printed, expected, layout, 360, 1, "web defaults");
    EXPECT_TRUE(printed == expected) << "the same bytes";

    // The printer's port (PAPPL and the printer's id) holds the settings.
    ENVIRONMENT stored{};
    ASSERT_EQ(GetEnvironment("PAPPL1:", &stored, sizeof stored),
              static_cast<int16_t>(sizeof stored));
    EXPECT_EQ(stored.dxHighSpeed, 1);
    EXPECT_EQ(stored.dxLowDensity, 0);
    EXPECT_EQ(stored.dxMargins, 0);

    std::string broken = MakePdf(612, 792, 1);
    broken.resize(broken.size() / 2);
    WriteHostFile(dir_.File("broken.pdf"), broken);
    const int bad = Submit("rx", dir_.File("broken.pdf"), "-o document-format=application/pdf");
    ASSERT_GT(bad, 0);
    EXPECT_EQ(WaitForJob("rx", bad).state, IPP_JSTATE_ABORTED) << server_->Log();
    // PAPPL's file device makes the job's file when it opens; nothing is in it.
    for (const auto& e : fs::directory_iterator(out))
        EXPECT_EQ(fs::file_size(e.path()), 0u) << e.path();
}

}  // namespace

namespace {

bool Answers(const char* address) {
    http_t* http =
        httpConnect2(address, kPort, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 0, 1000, nullptr);
    if (http != nullptr) httpClose(http);
    return http != nullptr;
}

// Unless told otherwise the server listens on the loopback address only:
// another address of the same machine gets no answer.
TEST_F(PrinterAppTest, ListensOnTheLoopbackAddressOnly) {
    std::string text;
    ASSERT_EQ(RunShell("ip addr add 10.40.0.1/32 dev lo", &text), 0) << text;
    EXPECT_TRUE(Answers("127.0.0.1"));
    EXPECT_FALSE(Answers("10.40.0.1"));
}

}  // namespace
