// The reports' text: what a file or a font index says reaches the terminal
// as text, never as the control sequences a terminal would act on.
#include <gtest/gtest.h>

#include <string>

#include "host/report.h"

namespace {

TEST(TerminalText, ControlCharactersAreShownEscaped) {
    // Some literals are split, as in "x\x9B" "31m", because a hex escape takes in the hex digits
    // that follow it and would swallow the 3 and the 1.
    struct Case {
        const char* name;
        // A control byte becomes \x and two lower-case hex digits. C1 in UTF-8 (C2 9B) shrinks to
        // one \x9b, while a backslash stays single. In the cut sequence E2 82, E2 passes and 82 is
        // escaped, as it lies in the C1 range.
        std::string text, shown;
    } cases[] = {
        {"plain", "Courier 10", "Courier 10"},
        {"escape sequence", "Evil\x1b[2J", "Evil\\x1b[2J"},
        {"bell, tab, newline", "a\a\tb\nc", "a\\x07\\x09b\\x0ac"},
        {"delete", "x\x7Fy", "x\\x7fy"},
        {"C1 as a byte",
         "x\x9B"
         "31m",
         "x\\x9b31m"},
        {"C1 in UTF-8",
         "x\xC2\x9B"
         "31m",
         "x\\x9b31m"},
        {"Latin-1 letter", "caf\xE9", "caf\xE9"},
        {"UTF-8 letters", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"DOS path", "D:\\RX40J", "D:\\RX40J"},
        {"cut UTF-8 with C1 byte", "\xE2\x82", "\xE2\\x82"},
    };
    for (const Case& c : cases) EXPECT_EQ(TerminalText(c.text), c.shown) << c.name;
}

TEST(TerminalText, TableReportsShowTextEscaped) {
    Report report;
    report.Text("face", "Evil\x1b]0;title\x07");
    report.TextList("fonts", {"ok", "bad\x1b[31m"});
    const std::string table = report.Table();
    // The raw escape byte must be absent from the whole table, labels included.
    EXPECT_EQ(table.find('\x1b'), std::string::npos) << table;
    EXPECT_NE(table.find("\"Evil\\x1b]0;title\\x07\""), std::string::npos) << table;
    EXPECT_NE(table.find("bad\\x1b[31m"), std::string::npos) << table;
}

}  // namespace
