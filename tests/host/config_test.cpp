// rx40j config and rx40j caps: the port's settings changed through the
// driver's EXTDEVICEMODE and kept from one run of the program to the next,
// the capability answers, and the port settings the print command reads.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "host/port_settings.h"
#include "platform/gdi/gdi.h"
#include "tests/host/program.h"

namespace {

// The program inherits the base fixture's RX40J_STATE_DIR: each test has a
// store of its own.
class ConfigCommand : public DriverTest {
protected:
    std::string State() const { return dir_.File("state"); }

    int Run(const std::string& arguments, std::string* out = nullptr) {
        return RunProgram(dir_, arguments, out, &stderr_);
    }
    // Runs the command, which must succeed, and returns its output.
    std::string Output(const std::string& arguments) {
        std::string out;
        EXPECT_EQ(Run(arguments, &out), 0) << arguments << "\n" << stderr_;
        return out;
    }
    static void ExpectFields(const std::string& out, std::initializer_list<const char*> fields) {
        for (const char* field : fields)
            EXPECT_NE(out.find(field), std::string::npos) << field << " in\n" << out;
    }
    // Every file below the scratch directory, as paths relative to it.
    std::set<std::string> Files() const {
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path()))
            if (!entry.is_directory())
                files.insert(std::filesystem::relative(entry.path(), dir_.path()).string());
        return files;
    }

    std::string stderr_;
};

TEST_F(ConfigCommand, ARecordStoredByOneRunIsReadByTheNext) {
    std::string out =
        Output("config --port LPT2: --paper A4 --unit mm --landscape --density 180 --json");
    ExpectFields(out,
                 {"\"port\": \"LPT2:\"", "\"dxWidth\": 297", "\"dxHeight\": 210", "\"dxUnit\": 1",
                  "\"dxLandscape\": 1", "\"dxLowDensity\": 1", "\"dmPaperSize\": 9",
                  "\"dmOrientation\": 2", "\"dmPrintQuality\": -2", "\"pgLandscape\": 1"});

    // The next run changes one setting and keeps the others; port names
    // ignore case.
    out = Output("config --port lpt2: --density 360 --json");
    ExpectFields(
        out, {"\"dxWidth\": 297", "\"dxUnit\": 1", "\"dxLandscape\": 1", "\"dxLowDensity\": 0"});

    // Settings only the driver's private part holds are kept too, and can
    // be undone.
    out = Output("config --port LPT2: --portrait --high-speed --margins --json");
    ExpectFields(out, {"\"dxWidth\": 210", "\"dxHeight\": 279", "\"dxHighSpeed\": 1",
                       "\"dxMargins\": 1", "\"dxLandscape\": 0"});
    out = Output("config --port LPT2: --json");
    ExpectFields(out, {"\"dxHighSpeed\": 1", "\"dxMargins\": 1"});
    out = Output("config --port LPT2: --normal-speed --normal-margins --json");
    ExpectFields(out, {"\"dxHighSpeed\": 0", "\"dxMargins\": 0", "\"dxHeight\": 279"});

    // Other ports have their own records; --reset starts from the profile.
    ExpectFields(Output("config --json"),
                 {"\"port\": \"LPT1:\"", "\"dxWidth\": 85", "\"dxUnit\": 0"});
    ExpectFields(Output("config --port LPT2: --reset --json"),
                 {"\"dxWidth\": 85", "\"dxHighSpeed\": 0"});

    // The profile is not written by a change without the dialog.
    EXPECT_EQ(WinIni(), "");
}

TEST_F(ConfigCommand, ReadableReportLikeTheSettingsCommand) {
    std::string out = Output("config --paper Legal --unit mm");
    EXPECT_EQ(
        out.rfind("Orvex RX-40j: Legal, 216 x 356 mm, portrait, 360 dpi, normal graphic mode\n", 0),
        0u)
        << out;
    ExpectFields(out, {"port", "\"LPT1:\"", "ENVIRONMENT\n", "PAGEGEOM\n", "dxHeight"});
}

TEST_F(ConfigCommand, OddPortNamesStayInsideTheStateDirectory) {
    for (const char* port : {"../x:", "..", "a/b", "/etc/passwd", "C:\\OUT.PRN", "%41"}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(Run(std::string("config --landscape --port '") + port + "'"), 0) << stderr_;
        std::string out = Output(std::string("config --json --port '") + port + "'");
        ExpectFields(out, {"\"dxLandscape\": 1"});
    }
    // One file per port, all of them in the ports directory; nothing else
    // was created anywhere below the scratch directory.
    std::set<std::string> files = Files();
    files.erase("stderr");
    EXPECT_EQ(files,
              (std::set<std::string>{"state/ports/%2E%2E%2FX%3A.env", "state/ports/%2E%2E.env",
                                     "state/ports/A%2FB.env", "state/ports/%2FETC%2FPASSWD.env",
                                     "state/ports/C%3A%5COUT%2EPRN.env", "state/ports/%2541.env"}));
    // "%41" is not "A".
    ExpectFields(Output("config --json --port A"), {"\"dxLandscape\": 0"});
}

TEST_F(ConfigCommand, CapabilitiesReadableAndAsJson) {
    std::string json = Output("caps --json");
    ExpectFields(json, {"\"port\": \"LPT1:\"", "\"DC_FIELDS\": 131", "\"DC_PAPERS\": 11",
                        "\"DC_PAPERSIZE\": 11", "\"DC_MINEXTENT\": 66192370",
                        "\"DC_MAXEXTENT\": 283117680", "\"DC_BINS\": 0", "\"DC_DUPLEX\": 0",
                        "\"DC_SIZE\": 64", "\"DC_EXTRA\": 146", "\"DC_VERSION\": 768",
                        "\"DC_DRIVER\": 122", "\"papers\": [1, 5, 6, 7, 9, 11, 13, 14, 15, 18, 20]",
                        "\"paperSizes\": [{\"width\": 2160, \"height\": 2790}, {\"width\": 2160, "
                        "\"height\": 3560}",
                        "{\"width\": 1040, \"height\": 2410}]",
                        "\"minExtent\": {\"width\": 1010, \"height\": 1010}",
                        "\"maxExtent\": {\"width\": 2160, \"height\": 4320}"});
    EXPECT_EQ(json.front(), '{');
    EXPECT_EQ(json.substr(json.size() - 2), "}\n");

    std::string text = Output("caps --port LPT2:");
    ExpectFields(
        text, {"for port LPT2: (sizes in tenths of a millimetre)", " 1  DC_FIELDS     0x00000083",
               " 4  DC_MINEXTENT  1010 x 1010", " 5  DC_MAXEXTENT  2160 x 4320",
               "11  DC_DRIVER     122", "    9  A4            2100 x 2970",
               "   15  Quarto        2150 x 2750", "   20  Envelope #10  1040 x 2410"});
}

TEST_F(ConfigCommand, BadArgumentsExitWithStatusTwo) {
    for (const char* args :
         {"config --port", "config --landscape --portrait", "config --high-speed --normal-speed",
          "config --margins --normal-margins", "config --density 200", "config --bogus",
          "caps --port", "caps --landscape"}) {
        EXPECT_EQ(Run(args), 2) << args;
        EXPECT_FALSE(stderr_.empty()) << args;
    }
    // Nothing was stored by a refused command.
    EXPECT_FALSE(std::filesystem::exists(State()));
}

TEST_F(ConfigCommand, PortSettingsForThePrintCommand) {
    ENVIRONMENT record;
    ASSERT_TRUE(GetPortSettings(TestModule(), "LPT1:", &record));
    EXPECT_TRUE(IsValidEnvironment(&record));
    EXPECT_EQ(record.dxWidth, 85);  // the defaults of an empty WIN.INI

    // What a run of the program stored.
    Output("config --port LPT3: --paper A5 --unit mm --landscape");
    ASSERT_TRUE(GetPortSettings(TestModule(), "LPT3:", &record));
    EXPECT_EQ(record.dxUnit, 1);
    EXPECT_EQ(record.dxWidth, 210);
    EXPECT_EQ(record.dxHeight, 148);
    EXPECT_EQ(record.dmPaperSize, DMPAPER_A5);
    EXPECT_EQ(record.dmOrientation, DMORIENT_LANDSCAPE);

    // Defaults come from the profile named, when the port has no record.
    WriteHostFile(dir_.File("private.ini"), "[Orvex RX-40j]\nUnit=1\nGraphic=1\n");
    ASSERT_TRUE(GetPortSettings(TestModule(), "LPT4:", &record, dir_.File("private.ini").c_str()));
    EXPECT_EQ(record.dxUnit, 1);
    EXPECT_EQ(record.dxHighSpeed, 1);

    // A module without the entry point gives nothing.
    EXPECT_FALSE(GetPortSettings(0, "LPT1:", &record));
}

// A FIFO in place of a port's record is no record: the commands go on
// with the defaults instead of waiting on it for ever.
TEST_F(ConfigCommand, AFifoInPlaceOfTheRecordHangsNothing) {
    std::filesystem::create_directories(State() + "/ports");
    ASSERT_EQ(mkfifo((State() + "/ports/LPT1%3A.env").c_str(), 0600), 0);
    for (const std::string& arguments :
         {std::string("caps --port LPT1:"), std::string("config --port LPT1: --json"),
          "print --port LPT1: --test-page -o " + dir_.File("out.prn")}) {
        SCOPED_TRACE(arguments);
        std::string command = "timeout 60 " + std::string(RX40J_PROGRAM) + " " + arguments +
                              " >/dev/null 2>" + dir_.File("stderr");
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 124) << "timed out";
    }
    // Nor is it replaced by one.
    struct stat info;
    ASSERT_EQ(lstat((State() + "/ports/LPT1%3A.env").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

}  // namespace
