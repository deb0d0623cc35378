// A whole print job under every fault: ENABLE, STARTDOC, a page with
// graphics, resident text and text in a soft font that is downloaded, a
// second page, ENDDOC and DISABLE, played as the program plays its pages,
// with each allocation, file call and spooler call failing in turn and the
// job killed at random moments. The output file and the port's record are
// each either the old file or the new one.
#include "tests/support/host_faults.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "emulator/printer_stream.h"
#include "host/page_player.h"
#include "host/print_font.h"
#include "host/settings_flags.h"
#include "tests/fonts/soft_font_files.h"
#include "tests/support/fault_loop.h"

namespace {

using namespace fault_loop;

constexpr char kPort[] = "FJ:";
const std::string kOldJob = "an older job\r\n";

class PrintFaultTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(ResolveEntryPoints(TestModule(), &driver_));
        savedF_ = KernelDrive('F');
        const std::string fonts = dir_.File("FONTS");
        mkdir(fonts.c_str(), 0755);
        using namespace soft_font_files;
        const soft_font_files::SoftFont face{"Testface", "TESTFACE.SFP", 0x22, 0x0101};
        std::vector<Glyph> glyphs;
        for (int c = 'A'; c <= 'Z'; ++c)
            glyphs.push_back({static_cast<BYTE>(c), static_cast<BYTE>(8 + c % 5)});
        WriteHostFile(fonts + "/RX40J.DFI", IndexFile({face}));
        WriteHostFile(fonts + "/TESTFACE.SFP", DataFile(glyphs));
        KernelSetDrive('F', dir_.path());

        // A small page keeps the job short: 4 by 4 inches.
        SettingsFlags flags;
        flags.width = 40;
        flags.height = 40;
        flags.unit = 0;
        flags.density = 360;
        BuildSettingsEnvironment(TestModule(), flags, &settings_);
        std::strcpy(settings_.dxFontPath, "F:\\FONTS");
        settings_.dxSelectFont = 0x0101;
        settings_.dxLoadedFont = 0;
        out_ = dir_.File("out.prn");
        SpoolerMapPortToHostFile(kPort, out_);
    }

    void TearDown() override {
        KernelSetDrive('F', savedF_);
        DriverTest::TearDown();
    }

    // The old state: an older job in the output file, the port's record
    // with no soft font known to be loaded.
    void Restore() {
        WriteHostFile(out_, kOldJob);
        ASSERT_EQ(SetEnvironment(kPort, &settings_, sizeof settings_),
                  static_cast<int16_t>(sizeof settings_));
    }

    // The job, as rx40j print plays it, with the settings the program got
    // for the port before it.
    Outcome Job() {
        Outcome o;
        DeviceContext dc(driver_, kPort, settings_);
        if (!dc.ok()) {
            o.status = -101;
            o.message = dc.error();
            return o;
        }
        std::string error;
        const int dpi = dc.info().dpLogPixelsX;
        auto courier = PrintFont::Realize(dc, LogFontForName("Courier 10", dpi, dpi), &error);
        auto soft = courier
                        ? PrintFont::Realize(dc, LogFontForName("Testface PS", dpi, dpi), &error)
                        : nullptr;
        if (!courier || !soft) {
            o.status = -102;
            o.message = error;
            return o;
        }
        if (!soft->device() || soft->face().rfind("Testface", 0) != 0) {
            o.status = -103;
            o.message = "the soft font is not offered: " + soft->face();
            return o;
        }
        std::vector<Page> pages(2);
        const LOGBRUSH black{BS_SOLID, RGB(0, 0, 0), 0};
        pages[0].ops.push_back(std::make_unique<FillRect>(RECT{10, 5, 300, 60}, black));
        pages[0].ops.push_back(std::make_unique<TextOut>(courier, 0, 80, "Resident text"));
        pages[0].ops.push_back(std::make_unique<TextOut>(soft, 0, 200, "SOFT FONT TEXT"));
        pages[0].ops.push_back(std::make_unique<FillRect>(RECT{100, 400, 140, 600}, black));
        pages[1].ops.push_back(std::make_unique<TextOut>(soft, 20, 30, "PAGE TWO"));
        pages[1].ops.push_back(std::make_unique<FillRect>(RECT{0, 300, 600, 310}, black));
        o.status = PlayDocument(dc, "fault loop", pages, &error);
        o.ok = o.status == 1;
        o.message = error;
        return o;
    }

    Operation PrintJob() {
        Operation op;
        op.root = dir_.path();
        op.restore = [this] { Restore(); };
        op.run = [this] { return Job(); };
        op.documented = [](const Outcome& o) -> std::string {
            // ENABLE or a font that cannot be had (an index that cannot be
            // read offers no soft font, and the program refuses the name),
            // or the job's own state: 0 or a spooler error, with the reason.
            if (o.status == -101 || o.status == -102 || o.status == -103) return "";
            if (o.status != 0 && (o.status > SP_ERROR || o.status < SP_OUTOFMEMORY))
                return "not a job state";
            return o.message.empty() ? "no message" : "";
        };
        // The port's record says which soft font the printer holds; when
        // DISABLE cannot store it the next job sends the font again.
        op.mayStayOld = {"/state/ports/FJ%3A.env"};
        return op;
    }

    DriverEntryPoints driver_;
    ENVIRONMENT settings_{};
    std::string out_;
    std::string savedF_;
};

TEST_F(PrintFaultTest, CleanJobDownloadsTheSoftFontOnce) {
    Loop loop(PrintJob());
    const std::string job = loop.fresh().at("/out.prn");
    const std::string download("\x1B=\0\0", 4);
    const size_t first = job.find(download);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(job.find(download, first + 1), std::string::npos);
    EXPECT_NE(job.find("Resident text"), std::string::npos);
    EXPECT_EQ(loop.old().at("/out.prn"), kOldJob);
    // Two pages as the printer reads them, with text in the soft font on both.
    const PrinterStreamResult read = ReadPrinterStream(job);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.pages.size(), 2u);
    for (const PrintedPage& page : read.pages) {
        bool soft = false;
        for (const PrintedChar& c : page.characters) soft |= c.soft && c.glyph;
        EXPECT_TRUE(soft);
        EXPECT_GT(page.dots.InkCount(), 0);
    }
}

TEST_F(PrintFaultTest, EverySpoolerCallFailing) {
    Loop loop(PrintJob());
    using host_faults::Call;
    // OpenJob once, a page begun and ended per page, WriteSpool for each
    // flush (bounded by the host's writes), CloseJob once.
    loop.Run(SpoolerFault("OpenJob n", SpoolCall::OpenJob, 1));
    loop.Run(SpoolerFault("StartSpoolPage n", SpoolCall::StartSpoolPage, 2));
    loop.Run(SpoolerFault("EndSpoolPage n", SpoolCall::EndSpoolPage, 2));
    loop.Run(SpoolerFault("CloseJob n", SpoolCall::CloseJob, 1));
    host_faults::Arm(Call::Write, 0);
    Job();
    const unsigned writes = host_faults::Calls(Call::Write);
    Restore();
    loop.Run(SpoolerFault("WriteSpool n", SpoolCall::WriteSpool, writes));
    loop.Finish();
}

RX40J_FAULT_LOOP_TESTS(PrintFaultTest, PrintJob, 6, 80)

}  // namespace
