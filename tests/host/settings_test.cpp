// rx40j settings: the flags reach the record through the driver's own
// operations, and the program reports and saves what it built.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/paper.h"
#include "host/settings_flags.h"
#include "tests/host/program.h"

namespace {

namespace fs = std::filesystem;

// Tests either run the program as a process of its own through Run, or build a record inside the
// test process through Build. Each Run replaces stderr_, so a test must look at a message before
// it starts the next run.
class SettingsCommand : public DriverTest {
protected:
    // Runs rx40j with the test's WIN.INI; returns the exit status.
    int Run(const std::string& arguments, std::string* out = nullptr) {
        return RunProgram(dir_, arguments, out, &stderr_);
    }
    ENVIRONMENT Build(std::vector<std::string> args) {
        SettingsFlags flags;
        std::string error;
        // The loop has no step of its own: ParseSettingsFlag takes i by reference and moves it
        // past the flag and its value.
        for (size_t i = 0; i < args.size();) {
            EXPECT_TRUE(ParseSettingsFlag(args, i, flags, error)) << args[i];
            EXPECT_EQ(error, "");
        }
        ENVIRONMENT record;
        BuildSettingsEnvironment(TestModule(), flags, &record);
        return record;
    }
    std::string stderr_;
};

TEST_F(SettingsCommand, FlagsGiveThePagesOfTheirPapers) {
    struct Case {
        std::vector<std::string> args;
        // Sizes are in dots and come from lengths in tenths of an inch. A4 is 210 mm wide, about
        // 8.27 inches, taken as 8.3: 8.3 * 360 = 2988 dots, or 1494 at 180. Without --unit, the
        // sizes are themselves tenths of an inch.
        uint16_t pageW, pageH, printW, printH, landscape;
        int16_t paperSize;
    };
    // The row of width 300 and height 10 asks for 30.0 by 1.0 inches and gets the limits, 17.0 by
    // 4.0: 6120 by 1440 dots. Being wider than high, it is landscape without the flag, and 256 is
    // the Windows number for a user-defined size.
    const Case cases[] = {
        {{"--paper", "A4", "--unit", "mm"}, 2988, 4212, 2736, 3744, 0, 9},
        {{"--paper", "a4", "--unit", "mm", "--density", "180"}, 1494, 2106, 1368, 1872, 0, 9},
        {{}, 3060, 3960, 2808, 3600, 0, 1},
        {{"--landscape"}, 3960, 3060, 3600, 2808, 1, 1},
        {{"--paper", "Legal", "--high-speed"}, 3060, 3960, 2808, 3600, 0, 1},
        {{"--paper", "A4", "--margins"}, 2988, 4212, 2736, 4032, 0, 9},
        {{"--width", "300", "--height", "10"}, 6120, 1440, 5760, 1224, 1, 256},
        {{"--unit", "mm", "--width", "148", "--height", "210"}, 2088, 2988, 1872, 2592, 0, 11},
    };
    for (const Case& c : cases) {
        ENVIRONMENT e = Build(c.args);
        PAGEGEOM g;
        GetPageGeometry(&e, &g);
        std::string label = ::testing::PrintToString(c.args);
        EXPECT_EQ(g.pgPageWidthDots, c.pageW) << label;
        EXPECT_EQ(g.pgPageHeightDots, c.pageH) << label;
        EXPECT_EQ(g.pgPrintWidthDots, c.printW) << label;
        EXPECT_EQ(g.pgPrintHeightDots, c.printH) << label;
        EXPECT_EQ(g.pgLandscape, c.landscape) << label;
        EXPECT_EQ(e.dmPaperSize, c.paperSize) << label;
    }
}

TEST_F(SettingsCommand, JsonKeysAreTheFieldNames) {
    std::string out;
    ASSERT_EQ(Run("settings --paper A4 --unit mm --json", &out), 0) << stderr_;
    // The numbers are those of the A4 row above; pgPrintHeightTenths is the same height in other
    // units, 3744 / 360 = 10.4 inches.
    for (const char* field :
         {"\"dmPaperSize\": 9", "\"dxWidth\": 210", "\"dxUnit\": 1", "\"dxLandscape\": 0",
          "\"pgPageWidthDots\": 2988", "\"pgPageHeightDots\": 4212", "\"pgPrintWidthDots\": 2736",
          "\"pgPrintHeightDots\": 3744", "\"pgPrintHeightTenths\": 104", "\"pgLandscape\": 0",
          "\"dmDeviceName\": \"Orvex RX-40j\""})
        EXPECT_NE(out.find(field), std::string::npos) << field << "\n" << out;
    // The output must be the bare object, with nothing before the brace and one newline after it,
    // so that another program can parse it.
    EXPECT_EQ(out.front(), '{');
    EXPECT_EQ(out.substr(out.size() - 2), "}\n");
}

TEST_F(SettingsCommand, BadFlagsExitWithStatusTwo) {
    // Status 2 stands for a command line that is refused; a save that fails gives 1. The width
    // 70000 is a well-formed number, but more than 16 bits hold.
    for (const char* args : {"settings --paper Tabloid", "settings --density 300",
                             "settings --width", "settings --width 70000", "settings --unit inches",
                             "settings --frobnicate", "nonsense"}) {
        EXPECT_EQ(Run(args), 2) << args;
        EXPECT_FALSE(stderr_.empty()) << args;
    }
    // stderr_ still holds the message of the last run, so "nonsense" must stay at the end of the
    // list.
    EXPECT_NE(stderr_.find("unknown command"), std::string::npos);
}

TEST_F(SettingsCommand, SaveWritesTheProfileAndKeepsTheRest) {
    const std::string before =
        "; my settings\r\n[windows]\r\nload=\r\n\r\n[Orvex RX-40j]\r\nWidth=85\r\n"
        "Custom=keep me\r\n\r\n[intl]\r\niMeasure=1\r\n";
    WriteWinIni(before);
    ASSERT_EQ(Run("settings --paper A4 --unit mm --density 180 --save"), 0) << stderr_;
    // Width is replaced where it stood. The missing keys go after the section's last key, before
    // the blank line, and the comment, the unknown key and the other sections keep their bytes.
    // Density=1 is how 180 dpi is written.
    EXPECT_EQ(WinIni(),
              "; my settings\r\n[windows]\r\nload=\r\n\r\n[Orvex RX-40j]\r\nWidth=210\r\n"
              "Custom=keep me\r\nHeight=297\r\nUnit=1\r\nDensity=1\r\nGraphic=0\r\nMargins=0\r\n"
              "FontPath=\r\nSelect=0\r\n\r\n[intl]\r\niMeasure=1\r\n");
    // What was saved is what the next run builds.
    std::string out;
    // This run has no flags, so 1494 dots (8.3 inches at 180 dpi) can come only from the saved
    // file.
    ASSERT_EQ(Run("settings --json", &out), 0);
    EXPECT_NE(out.find("\"pgPageWidthDots\": 1494"), std::string::npos) << out;
}

TEST_F(SettingsCommand, PrivateProfileIsReadAndWritten) {
    std::string profile = dir_.File("printer.ini");
    WriteHostFile(profile, "[Orvex RX-40j]\nUnit=1\nWidth=148\nHeight=210\n");
    std::string out;
    ASSERT_EQ(Run("settings --json --profile " + profile, &out), 0) << stderr_;
    EXPECT_NE(out.find("\"dmPaperSize\": 11"), std::string::npos) << out;
    ASSERT_EQ(Run("settings --profile " + profile + " --landscape --save"), 0) << stderr_;
    // Landscape is saved as a swap of the sizes, 148 by 210 becoming 210 by 148, with no key of
    // its own. The file's bare newlines are kept, where the WIN.INI of the test above keeps its CR
    // LF.
    EXPECT_EQ(ReadHostFile(profile),
              "[Orvex RX-40j]\nUnit=1\nWidth=210\nHeight=148\nDensity=0\nGraphic=0\nMargins=0\n"
              "FontPath=\nSelect=0\n");
    // With a private profile, neither reading nor saving may create a WIN.INI.
    EXPECT_FALSE(HostFileExists(WinIniPath()));
}

// The value of a field of a JSON report, as it is written there.
std::string Field(const std::string& json, const std::string& key) {
    size_t at = json.find("\"" + key + "\": ");
    // A missing key gives an empty text, so a test that compares two reports should also pin one
    // of the values.
    if (at == std::string::npos) return "";
    // The 4 is for the two quotes, the colon and the blank around the key.
    at += key.size() + 4;
    // The value ends at the first comma, newline or brace, and a string keeps its quotes. A string
    // with a comma inside would come back cut.
    return json.substr(at, json.find_first_of(",\n}", at) - at);
}

// The first line of text that starts with start, its runs of blanks made one.
std::string Line(const std::string& text, const std::string& start) {
    // rfind with position 0 tests whether text begins with start; elsewhere the newline before
    // start ties the match to the beginning of a line.
    size_t at = text.rfind(start, 0) == 0 ? 0 : text.find("\n" + start);
    if (at == std::string::npos) return "";
    at += text[at] == '\n';
    std::string line;
    // The size test lets a second leading blank through, so the two-blank indent of the report
    // survives while the padding between columns shrinks to one blank.
    for (size_t i = at; i < text.size() && text[i] != '\n'; ++i)
        if (text[i] != ' ' || line.empty() || line.back() != ' ' || line.size() < 2)
            line += text[i];
    return line;
}

class SettingsModel : public SettingsCommand {
protected:
    // The printer's bytes of a one-dot page printed with arguments.
    std::string Print(const std::string& arguments) {
        WriteHostFile(dir_.File("dot.pbm"), "P1\n1 1\n1\n");
        const std::string out = dir_.File("out.prn");
        EXPECT_EQ(Run("print " + dir_.File("dot.pbm") + " -o " + out + " " + arguments), 0)
            << stderr_;
        return ReadHostFile(out);
    }
    std::string Json(const std::string& arguments) {
        std::string out;
        EXPECT_EQ(Run(arguments + " --json", &out), 0) << arguments << stderr_;
        return out;
    }
};

TEST_F(SettingsModel, EveryCommandShowsTheRecordThatPrints) {
    const std::string a5 = "--paper A5 --unit mm --density 180";
    ASSERT_EQ(Run("config --port P: " + a5), 0) << stderr_;
    // These runs name no settings, so what they report has to come from the record that config
    // stored for P:.
    const std::string settings = Json("settings --port P:"), info = Json("info --port P:"),
                      config = Json("config --port P:");
    for (const char* key :
         {"dmPaperSize", "dxWidth", "dxHeight", "dxUnit", "dxLowDensity", "pgPageWidthDots"})
        EXPECT_EQ(Field(settings, key), Field(config, key)) << key;
    // Equal reports could still share a wrong value; this pins it to 11, the Windows number for
    // A5.
    EXPECT_EQ(Field(settings, "dmPaperSize"), "11");
    EXPECT_EQ(Field(info, "physPageWidth"), Field(settings, "pgPageWidthDots"));
    EXPECT_EQ(Field(info, "pdLowDensity"), "1");
    // Where the values came from.
    EXPECT_EQ(Field(settings, "record"), "\"stored record of P:\"");
    EXPECT_NE(settings.find("\"dxWidth\": \"stored record\""), std::string::npos) << settings;
    // Only --landscape is given, yet dxWidth counts as set on the command line, because turning
    // the page swaps width and height.
    EXPECT_NE(Json("settings --port P: --landscape").find("\"dxWidth\": \"command line\""),
              std::string::npos);
    std::string text;
    ASSERT_EQ(Run("settings --port Q:", &text), 0);
    EXPECT_EQ(Line(text, "  record "), "  record \"defaults from WIN.INI\"") << text;
    // The search starts at the heading of the sources, since a line for dxWidth can also stand
    // among the values before it.
    const std::string sources = text.substr(text.find("Where the settings came from"));
    EXPECT_EQ(Line(sources, "  dxWidth "), "  dxWidth default") << text;

    // What prints on P: is that record, as the same settings given as flags.
    const std::string stored = Print("--port P:");
    EXPECT_EQ(stored, Print("--port Q: " + a5));
    // Shows that these settings do change the bytes; without it the equality above could hold for
    // settings that are ignored.
    EXPECT_NE(stored, Print("--port Q:"));
}

TEST_F(SettingsModel, SaveChangesWhatThePortPrintsAndTheDefaults) {
    ASSERT_EQ(Run("config --port P: --paper A5 --unit mm"), 0) << stderr_;
    const std::string before = Print("--port P:");
    // --save keeps the result for the port and as the defaults, as the
    // setup dialog's Ok does.
    ASSERT_EQ(Run("settings --port P: --landscape --density 180 --save"), 0) << stderr_;
    const std::string after = Print("--port P:");
    EXPECT_NE(after, before);
    // P: keeps the A5 size it had and takes on the two new flags, so Q: needs the whole set to
    // print the same bytes.
    EXPECT_EQ(after, Print("--port Q: --paper A5 --unit mm --landscape --density 180"));
    EXPECT_NE(WinIni().find("Density=1"), std::string::npos) << WinIni();
    // A port without a record of its own starts from those defaults.
    EXPECT_EQ(Print("--port R:"), after);
    const std::string fresh = Json("settings --port R:");
    EXPECT_NE(fresh.find("\"dxLowDensity\": \"WIN.INI\""), std::string::npos) << fresh;
    // dxMargins is still expected as a default, although a save writes Margins=0 into WIN.INI as
    // well.
    EXPECT_NE(fresh.find("\"dxMargins\": \"default\""), std::string::npos) << fresh;
    // config changes the port's record only.
    const std::string winIni = WinIni();
    ASSERT_EQ(Run("config --port P: --density 360"), 0);
    EXPECT_EQ(WinIni(), winIni);
    EXPECT_EQ(Field(Json("settings --port P:"), "dxLowDensity"), "0");
}

TEST_F(SettingsModel, AWriteThatFailsNamesTheFileAndTheReason) {
    // A plain file used as a directory makes any path below it fail with "Not a directory". Unlike
    // a missing permission, this also holds when the tests run as root.
    WriteHostFile(dir_.File("plain"), "not a directory\n");
    const std::string winIni = dir_.File("plain") + "/win.ini";
    const std::string state = dir_.File("plain");
    struct Row {
        const char* variable;
        std::string value;
        const char* arguments;
        std::string message;
    };
    // Without --port the settings belong to LPT1:, and the colon is written as %3A in the record's
    // file name.
    const Row rows[] = {
        {"RX40J_WININI", winIni, "settings --save",
         "rx40j settings: cannot write " + winIni + ": Not a directory\n"},
        {"RX40J_STATE_DIR", state, "settings --save",
         "rx40j settings: cannot store the settings of LPT1: in " + state +
             "/ports/LPT1%3A.env: Not a directory\n"},
        {"RX40J_STATE_DIR", state, "config --density 180",
         "rx40j config: cannot lock the settings store " + state + "/ports: Not a directory\n"},
    };
    for (const Row& row : rows) {
        const char* old = std::getenv(row.variable);
        // Copied before setenv, which may invalidate the pointer that getenv returned.
        const std::string saved = old != nullptr ? old : "";
        setenv(row.variable, row.value.c_str(), 1);
        std::string out;
        EXPECT_EQ(Run(row.arguments, &out), 1) << row.arguments;
        EXPECT_EQ(stderr_, row.message) << row.arguments;
        // A failed save prints no report, so a script can't take the output for settings that were
        // stored.
        EXPECT_EQ(out, "");
        // Put back before the next row, so that one row's broken path does not decide the next
        // row's message.
        setenv(row.variable, saved.c_str(), 1);
    }
    EXPECT_EQ(ReadHostFile(dir_.File("plain")), "not a directory\n");
    std::string out;
    ASSERT_EQ(Run("settings --profile " + dir_.File("plain") + "/p.ini --save", &out), 1);
    EXPECT_NE(stderr_.find("cannot write " + dir_.File("plain") + "/p.ini: Not a directory"),
              std::string::npos)
        << stderr_;
}

// A save that cannot be made whole changes nothing and says why: a disk
// that fills up half-way (a file size limit stands for it, set for the
// program alone), a profile that is a link loop, a directory in its place.
TEST_F(SettingsCommand, ASaveThatFailsChangesNothingAndSaysWhy) {
    // Room for a little more than the file: the first key would still fit.
    const std::string before = "[Orvex RX-40j]\r\n; " + std::string(480, 'x') + "\r\n";
    WriteWinIni(before);
    ASSERT_LT(before.size(), 512u);
    // Past the limit the system sends XFSZ, which would kill the program. The empty trap ignores
    // the signal, exec passes that on, and the write fails with an error the program can report.
    // The program's path arrives as $0 and its arguments as $@.
    std::string shell = "sh -c 'trap \"\" XFSZ; ulimit -f 1; exec \"$0\" \"$@\"' ";
    std::string command =
        shell + RX40J_PROGRAM + " settings --paper A4 --unit mm --save 2>" + dir_.File("stderr");
    int result = std::system(command.c_str());
    // Tells an exit from death by a signal; the status below has a meaning only after an exit.
    ASSERT_TRUE(WIFEXITED(result));
    EXPECT_EQ(WEXITSTATUS(result), 1);
    EXPECT_EQ(WinIni(), before);
    std::string err = ReadHostFile(dir_.File("stderr"));
    EXPECT_NE(err.find(WinIniPath()), std::string::npos) << err;
    EXPECT_NE(err.find("File too large"), std::string::npos) << err;

    const std::string loop = dir_.File("loop.ini");
    // The target is relative to the link's own directory, so the link points to itself and opening
    // it fails.
    symlink("loop.ini", loop.c_str());
    fs::create_directories(dir_.File("adir.ini"));
    for (const std::string& profile : {loop, dir_.File("adir.ini")}) {
        SCOPED_TRACE(profile);
        EXPECT_EQ(Run("settings --paper A4 --save --profile " + profile), 1);
        EXPECT_NE(stderr_.find("cannot write " + profile + ": "), std::string::npos) << stderr_;
    }
    // A private profile that cannot be written must not send the settings to WIN.INI instead.
    EXPECT_EQ(WinIni(), before);
}

// A font path longer than the record holds is refused with a message, not
// cut; a save never writes a cut or an empty one over it.
TEST_F(SettingsCommand, AFontPathThatDoesNotFitIsRefusedNotCut) {
    const std::string fits = "/" + std::string(126, 'f');
    // 1 + 140 + 3 + 1 = 145 characters. The blanks inside the path count, so the message must give
    // the length of the whole value, not of its first word.
    const std::string tooLong = "/" + std::string(140, 'f') + "   x";
    WriteWinIni("[Orvex RX-40j]\r\nFontPath=" + tooLong + "\r\n");
    EXPECT_EQ(Run("settings --save"), 1);
    EXPECT_NE(stderr_.find("the font path in " + WinIniPath() + " is 145 characters long"),
              std::string::npos)
        << stderr_;
    EXPECT_EQ(WinIni(), "[Orvex RX-40j]\r\nFontPath=" + tooLong + "\r\n");
    // Printing is refused as well, though it saves nothing: the page would otherwise be made
    // without the fonts the user asked for.
    EXPECT_EQ(RunProgram(dir_, "print --test-page -o " + dir_.File("out.prn"), nullptr, &stderr_),
              1);
    EXPECT_NE(stderr_.find("145 characters long"), std::string::npos) << stderr_;
    // The driver's own record has no font directory rather than a cut one,
    // and its save keeps the long path.
    ENVIRONMENT record = Build({});
    EXPECT_STREQ(record.dxFontPath, "");
    // Called directly, since the program stops before it gets this far. The null profile means
    // WIN.INI, and the empty path in the record must not replace the long one there.
    SaveEnvironmentSettings(TestModule(), nullptr, &record);
    EXPECT_NE(WinIni().find("FontPath=" + tooLong + "\r\n"), std::string::npos) << WinIni();
    // 127 characters fit and are saved back as they are.
    WriteWinIni("[Orvex RX-40j]\r\nFontPath=" + fits + "\r\n");
    EXPECT_EQ(Run("settings --save"), 0) << stderr_;
    EXPECT_NE(WinIni().find("FontPath=" + fits + "\r\n"), std::string::npos) << WinIni();
}

}  // namespace
