// The curses terminal and the session: rx40j setup and rx40j fonts run in
// real terminals under tmux, and without a terminal.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/program.h"
#include "tests/support/test_support.h"

namespace {

// A shell that cannot find tmux returns a nonzero status, so zero means that tmux was found and
// ran. Its output is thrown away to keep the test log short.
bool HaveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

// Single quotes keep the shell from expanding anything inside. A quote in the text closes the
// string, adds an escaped quote and opens it again, so it's becomes 'it'\''s'. That lets quoted
// text be quoted once more, which the session does with whole commands.
std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A detached tmux session of a fixed size on a server of its own, running
// one command; the shell prints the command's exit status when it ends and
// waits, so that the screen can still be read.
class TmuxSession {
public:
    // The process id and a running number make the socket name, so test processes running side by
    // side, and sessions following each other in one process, each get their own server.
    TmuxSession(const std::string& directory, int columns, int lines, const std::string& command)
        : socket_("rx40j-test-" + std::to_string(getpid()) + "-" + std::to_string(++count_)) {
        // Quote passes this text on unexpanded, so $? is read by the shell inside the pane, right
        // after the command. Without the final read that shell would end, and the screen would go
        // with it.
        std::string shell = command + "; echo \"exit status $?\"; read line";
        // The empty configuration file keeps the user's tmux settings out of the test, and the
        // explicit size decides how much room the dialogs get.
        Tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " +
             std::to_string(lines) + " -s test -c " + Quote(directory) + " " + Quote(shell));
    }
    // Runs also when a failed ASSERT leaves the test early, so no server or program stays behind.
    ~TmuxSession() { Tmux("kill-server"); }
    // A copy would share the socket name, and the first of the two destroyed would kill the server
    // under the other.
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // One tmux call per key, in order, with names tmux knows such as Tab or M-a. Nothing here
    // waits for the program to react, so a test calls WaitFor before it relies on the result.
    void Keys(const std::vector<std::string>& keys) {
        for (const std::string& key : keys) Tmux("send-keys -t test " + Quote(key));
    }
    std::string Screen() { return Tmux("capture-pane -p -t test"); }
    // Polls the screen until it shows text, a bounded number of times.
    bool WaitFor(const std::string& text) {
        // 400 polls with a pause of 25 ms give the program at least ten seconds. On false the
        // callers print the screen, which shows where it stopped.
        for (int poll = 0; poll < 400; ++poll) {
            if (Screen().find(text) != std::string::npos) return true;
            usleep(25000);
        }
        return false;
    }

private:
    // Error output is folded into the result, so a message from tmux itself turns up in the screen
    // text a failing test prints.
    std::string Tmux(const std::string& arguments) {
        return CommandOutput("tmux -u -L " + socket_ + " " + arguments + " 2>&1");
    }
    std::string socket_;
    static inline int count_ = 0;
};

// The programs run here keep the settings they store in the directory the
// base fixture gives them.
class TerminalSessionTest : public DriverTest {
protected:
    std::string StateDir() const { return dir_.File("state"); }
};

// Tests that need a real screen derive from this class and are skipped where tmux is missing. The
// test without a terminal uses the base class and runs regardless.
class TmuxTest : public TerminalSessionTest {
protected:
    void SetUp() override {
        TerminalSessionTest::SetUp();
        // The base fixture is set up first; a skip in SetUp keeps the test body from running.
        if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    }
    // The program with this test's profile and state, in a UTF-8 locale.
    std::string Command(const std::string& arguments, const std::string& environment = "") const {
        // The variables stand on the command line, so they reach the program whatever environment
        // the tmux server has. The extra environment goes in unquoted as NAME=value words, so the
        // caller quotes the value.
        return "env RX40J_WININI=" + Quote(WinIniPath()) + " RX40J_STATE_DIR=" + Quote(StateDir()) +
               " LANG=C.UTF-8 LC_ALL=C.UTF-8 " + environment + " " + RX40J_PROGRAM + " " +
               arguments;
    }
};

// The profile's lines without those of the driver's keys in its section.
std::string WithoutDriverKeys(const std::string& profile) {
    // Lower-case prefixes, equals sign included, compared with a lowered copy of each line:
    // Density=0 matches, while Colour=none does not and has to survive.
    static const char* const keys[] = {
        "width=", "height=", "unit=", "graphic=", "density=", "fontpath=", "select=", "margins="};
    std::string out;
    bool inDriverSection = false;
    size_t at = 0;
    while (at < profile.size()) {
        size_t end = profile.find('\n', at);
        // The line keeps its newline, and a last line without one runs to the end, so the lines
        // kept are copied byte for byte.
        end = end == std::string::npos ? profile.size() : end + 1;
        std::string line = profile.substr(at, end - at);
        std::string lower = line;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Each section header sets the flag anew, so a key of the same name in another section is
        // kept.
        if (!lower.empty() && lower[0] == '[')
            inDriverSection = lower.rfind("[orvex rx-40j]", 0) == 0;
        bool driverKey = false;
        for (const char* key : keys) driverKey = driverKey || lower.rfind(key, 0) == 0;
        if (!(inDriverSection && driverKey)) out += line;
        at = end;
    }
    return out;
}

TEST_F(TmuxTest, SetupChangesThePortAndTheProfile) {
    // Comments, blank lines, foreign sections and an unknown key in the driver's own section give
    // the rewrite something to damage. Density=0 is there to be replaced by 1.
    const std::string profile =
        "; the user's own settings\r\n"
        "[windows]\r\n"
        "device=Orvex RX-40j,RX40J,P:\r\n"
        "\r\n"
        "[intl]\r\n"
        "iMeasure=0\r\n"
        "; metric\r\n"
        "\r\n"
        "[Orvex RX-40j]\r\n"
        "; kept by the driver\r\n"
        "Density=0\r\n"
        "Colour=none\r\n"
        "\r\n"
        "[ports]\r\n"
        "P:=\r\n";
    WriteWinIni(profile);
    {
        TmuxSession tmux(dir_.path(), 100, 40, Command("setup --port P:"));
        ASSERT_TRUE(tmux.WaitFor("Paper Format")) << tmux.Screen();
        // To the paper list, Letter, down to A4; landscape, low density, Ok.
        tmux.Keys({"Tab", "Tab", "Tab", "Tab", "Home"});
        // The number is the selected paper's width in millimetres, 216 for Letter. Waiting for it
        // makes sure Home has taken effect before the Down keys are counted from there.
        ASSERT_TRUE(tmux.WaitFor("[216]")) << tmux.Screen();
        tmux.Keys({"Down", "Down", "Down", "Down"});
        ASSERT_TRUE(tmux.WaitFor("[210]")) << tmux.Screen();
        tmux.Keys({"M-a"});
        ASSERT_TRUE(tmux.WaitFor("Image will be rotated")) << tmux.Screen();
        tmux.Keys({"M-l", "M-o"});
        ASSERT_TRUE(tmux.WaitFor("exit status")) << tmux.Screen();
        const std::string screen = tmux.Screen();
        EXPECT_NE(screen.find("settings of P: stored and written to WIN.INI"), std::string::npos)
            << screen;
        EXPECT_NE(screen.find("exit status 0"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("Paper Format"), std::string::npos) << screen;
    }

    std::string out, err;
    // A separate run of the program reads the settings back, so this shows that they were stored
    // and did not just live in the dialog.
    ASSERT_EQ(RunProgram(dir_, "config --port P:", &out, &err), 0) << err;
    EXPECT_NE(out.find("A4, 297 x 210 mm, landscape, 180 dpi"), std::string::npos) << out;

    const std::string written = WinIni();
    // With the driver's keys taken out of both, the rest has to agree in order, spelling and line
    // ends.
    EXPECT_EQ(WithoutDriverKeys(written), WithoutDriverKeys(profile)) << written;
    // Landscape swaps the sides of A4, hence a width of 297 and a height of 210.
    for (const char* key :
         {"Width=297\r\n", "Height=210\r\n", "Unit=1\r\n", "Density=1\r\n", "Graphic=0\r\n"})
        EXPECT_NE(written.find(key), std::string::npos) << key << " in\n" << written;
}

TEST_F(TmuxTest, SetupCancelledChangesNothing) {
    const std::string profile = "[intl]\r\niMeasure=0\r\n";
    WriteWinIni(profile);
    {
        TmuxSession tmux(dir_.path(), 100, 40, Command("setup --port P:"));
        ASSERT_TRUE(tmux.WaitFor("Paper Format")) << tmux.Screen();
        tmux.Keys({"M-a"});
        ASSERT_TRUE(tmux.WaitFor("Image will be rotated")) << tmux.Screen();
        // Landscape was already chosen at this point, so the cancel has a change to discard.
        tmux.Keys({"Escape"});
        ASSERT_TRUE(tmux.WaitFor("exit status")) << tmux.Screen();
        EXPECT_NE(tmux.Screen().find("cancelled; the settings of P: are unchanged"),
                  std::string::npos)
            << tmux.Screen();
    }
    EXPECT_EQ(WinIni(), profile);
    EXPECT_FALSE(std::filesystem::exists(StateDir() + "/ports")) << "a record was stored";
}

TEST_F(TmuxTest, ATerminalTooSmallShowsWhyAndEscCancels) {
    // 50 by 16 is below the 69 by 24 the program asks for in its message.
    TmuxSession tmux(dir_.path(), 50, 16, Command("setup --port P:"));
    ASSERT_TRUE(tmux.WaitFor("too small")) << tmux.Screen();
    EXPECT_NE(tmux.Screen().find("69 columns and 24 lines"), std::string::npos) << tmux.Screen();
    tmux.Keys({"Escape"});
    ASSERT_TRUE(tmux.WaitFor("exit status 0")) << tmux.Screen();
    EXPECT_NE(tmux.Screen().find("cancelled"), std::string::npos) << tmux.Screen();
}

TEST_F(TmuxTest, FontsInstallsAFontFromADiskAndSelectsIt) {
    WriteWinIni("[intl]\r\niMeasure=0\r\n");
    // A font disk on A:, the work directory on D:.
    const std::string disk = dir_.File("disk"), work = dir_.File("work");
    std::filesystem::create_directories(work);
    WriteHostFile(disk + "/RX40J.DFI",
                  "[RX-40j]\r\n01\r\nRoman 10 "
                  "cpi\r\nRoman\r\nROMAN10.SFP\r\n31\r\n00\r\n0190\r\n01B5\r\n0007\r\n");
    const std::string data =
        "\x1B"
        "font data\x00\xFF bytes";
    WriteHostFile(disk + "/ROMAN10.SFP", data);
    // The semicolon between the drives would end the shell command if the value were not quoted.
    const std::string drives = "RX40J_DRIVES=" + Quote("A=" + disk + ";D=" + work);
    {
        // The session starts in the folder that stands for D:, and the directory proposed lies on
        // that drive.
        TmuxSession tmux(work, 100, 40, Command("fonts --port P:", drives));
        // No font directory yet: the directory dialog proposes one.
        ASSERT_TRUE(tmux.WaitFor("D:\\RX40J")) << tmux.Screen();
        EXPECT_NE(tmux.Screen().find("Font Destination Directory"), std::string::npos);
        tmux.Keys({"Enter"});
        ASSERT_TRUE(tmux.WaitFor("Downloadable Font Selection")) << tmux.Screen();
        // The source list: "[..]", then the drives; to A: and in.
        tmux.Keys({"Tab", "Down", "Down"});
        tmux.Keys({"Enter"});
        ASSERT_TRUE(tmux.WaitFor("Roman 10 cpi")) << tmux.Screen();
        ASSERT_TRUE(tmux.WaitFor("A:\\")) << tmux.Screen();
        // Add it, then pick it in the installed list and use it.
        tmux.Keys({"Down", "Enter", "BTab", "Down", "M-u", "M-o"});
        ASSERT_TRUE(tmux.WaitFor("exit status")) << tmux.Screen();
        const std::string screen = tmux.Screen();
        EXPECT_NE(screen.find("exit status 0"), std::string::npos) << screen;
        EXPECT_NE(screen.find("soft font in use: Roman 10 cpi"), std::string::npos) << screen;
    }
    // D:\RX40J is the folder RX40J below the work directory on the host.
    EXPECT_EQ(ReadHostFile(work + "/RX40J/ROMAN10.SFP"), data);
    EXPECT_EQ(ReadHostFile(work + "/RX40J/RX40J.DFI"), ReadHostFile(disk + "/RX40J.DFI"));

    std::string out, err;
    ASSERT_EQ(RunProgram(dir_, "config --port P: --json", &out, &err), 0) << err;
    // JSON doubles the backslash of the path and the C++ literal doubles it again, hence four.
    EXPECT_NE(out.find("\"dxFontPath\": \"D:\\\\RX40J\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"dxSelectFont\": 7"), std::string::npos) << out;
    // Ok wrote the defaults too, as the setup dialog's Ok does.
    EXPECT_NE(WinIni().find("FontPath=D:\\RX40J\r\n"), std::string::npos) << WinIni();
    EXPECT_NE(WinIni().find("Select=7\r\n"), std::string::npos) << WinIni();
}

TEST_F(TerminalSessionTest, WithoutATerminalTheCommandsSaySo) {
    for (const char* command : {"setup --port P:", "fonts --port P:"}) {
        std::string out, err;
        // Standard input comes from /dev/null. The refusal is exit status 1 with the reason on the
        // error stream and nothing on standard output.
        EXPECT_EQ(RunProgram(dir_, std::string(command) + " </dev/null", &out, &err), 1) << command;
        EXPECT_NE(err.find("need a terminal"), std::string::npos) << err;
        EXPECT_EQ(out, "");
    }
}

}  // namespace
