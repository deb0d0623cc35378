// The rx40j command line: every command parses its arguments from its
// table, and a bad command line is refused the same way everywhere: exit
// status 2 and one line that says what is wrong and where the help is.
#include "host/command_line.h"

#include <string>

#include "tests/host/program.h"

namespace {

class CommandLine : public DriverTest {
protected:
    // Returns the program's exit status. The tests pass the same two strings to several runs, so
    // they rely on each run replacing what the strings held.
    int Run(const std::string& arguments, std::string* out, std::string* err) {
        return RunProgram(dir_, arguments, out, err);
    }
};

// Counts newline characters, so text after the last newline is not counted: "a\nb" gives 1, and a
// message without its line end gives 0.
size_t Lines(const std::string& text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

TEST_F(CommandLine, EveryCommandRefusesABadCommandLineTheSameWay) {
    struct Row {
        std::string arguments;
        std::string fragment;  // of the one line on standard error
    };
    // Each row's fragment is only part of the message, enough to tell which rule refused the line.
    // Some rows differ in just one point: --dpi 400 fails the number's range of 0 to 360, while
    // --dpi 5 passes that and is refused by the narrower 10 to 360. An empty value counts as a
    // missing one, and so does an option name standing where the value belongs, as in "--paper
    // --landscape".
    const Row rows[] = {
        {"settings --frobnicate", "rx40j settings: unknown option \"--frobnicate\""},
        {"info --landscape --portrait",
         "rx40j info: --landscape and --portrait contradict each other"},
        {"config --high-speed --normal-speed", "--high-speed and --normal-speed contradict"},
        {"print --margins --normal-margins --test-page -o x",
         "--margins and --normal-margins contradict"},
        {"settings --paper A4 --width 100 --unit mm", "--paper and --width contradict each other"},
        {"info --paper A4 --height 100 --unit mm", "--paper and --height contradict each other"},
        {"print --test-page -o a.prn -o b.prn", "rx40j print: -o is given twice"},
        {"print --test-page --output a.prn -o b.prn", "-o is given twice"},
        {"settings --width 100", "--width needs --unit"},
        {"config --height 100", "--height needs --unit"},
        {"settings --width 70000 --unit mm",
         "--width takes a whole number from 0 to 65535, not \"70000\""},
        {"info --width -1 --unit mm", "--width takes a whole number from 0 to 65535, not \"-1\""},
        {"settings --density 300", "--density takes 360 or 180, not \"300\""},
        {"config --unit inches", "--unit takes tenths or mm, not \"inches\""},
        {"print --paper Tabloid --test-page -o x", "--paper takes Letter, Legal"},
        {"settings --paper", "--paper needs a value (NAME)"},
        {"settings --paper --landscape", "--paper needs a value (NAME)"},
        {"settings --profile '' --save", "--profile needs a value (FILE)"},
        {"setup --profile ''", "rx40j setup: --profile needs a value (FILE)"},
        {"caps --port", "rx40j caps: --port needs a value (PORT)"},
        {"fonts --port ''", "rx40j fonts: --port needs a value (PORT)"},
        {"caps --landscape", "rx40j caps: unknown option \"--landscape\""},
        {"setup --save", "rx40j setup: unknown option \"--save\""},
        {"settings extra", "rx40j settings: unexpected argument \"extra\""},
        {"config --json=yes", "--json takes no value"},
        {"print --test-page -o x --font-dir " + std::string(200, 'd'),
         "--font-dir takes at most 127"},
        {"print --test-page -o x --soft-font 12345", "--soft-font takes a hexadecimal id"},
        {"print --list-fonts -o x", "--list-fonts and --output contradict each other"},
        {"print --list-fonts --test-page", "--list-fonts and --test-page contradict"},
        {"print page.pbm --test-page -o x", "give either files or --test-page"},
        {"print -o x", "give at least one file"},
        {"print page.pbm", "give -o OUT.prn"},
        {"preview job.prn", "rx40j preview: no -o OUT; see 'rx40j preview --help'"},
        {"preview -o a.png", "no job to preview"},
        {"preview a.prn b.prn -o a.png", "one job at a time"},
        {"preview a.prn -o a.png --dpi 400", "--dpi takes a whole number from 0 to 360"},
        {"preview a.prn -o a.png --dpi 5", "--dpi takes 10 to 360"},
        {"preview a.prn -o a.png --landscape", "rx40j preview: unknown option \"--landscape\""},
        {"frobnicate", "rx40j: unknown command \"frobnicate\"; see 'rx40j --help'"},
    };
    for (const Row& row : rows) {
        std::string out, err;
        EXPECT_EQ(Run(row.arguments, &out, &err), 2) << row.arguments;
        EXPECT_NE(err.find(row.fragment), std::string::npos) << row.arguments << "\n" << err;
        // Exactly one line end means that the reason and the pointer to the help share a line, and
        // that no usage text follows them.
        EXPECT_EQ(Lines(err), 1u) << row.arguments << "\n" << err;
        // The command is the text up to the first space: "settings --width 100" gives "settings".
        // Without a space find returns npos and substr keeps the whole string, as for
        // "frobnicate".
        const std::string command = row.arguments.substr(0, row.arguments.find(' '));
        // An unknown command has no help of its own; its row's fragment already holds the pointer
        // to the general help.
        if (command != "frobnicate") {
            EXPECT_NE(err.find("; see 'rx40j " + command + " --help'\n"), std::string::npos) << err;
        }
        // A refusal must leave standard output empty, so that a caller reading it never takes an
        // error for a result.
        EXPECT_EQ(out, "") << row.arguments;
    }
}

TEST_F(CommandLine, HelpOfEveryCommandListsItsTable) {
    // The loop walks the program's own table, so a command or option added there is tested here
    // without a change to this test.
    for (const CommandRow& c : CommandTable()) {
        std::string out, err;
        ASSERT_EQ(Run(c.name + " --help", &out, &err), 0) << c.name << err;
        // rfind with position 0 can match only at the start of the text, so this tests a prefix.
        // The space after the name keeps a longer command name from matching.
        EXPECT_EQ(out.rfind("usage: rx40j " + c.name + " ", 0), 0u) << out;
        for (const OptionRow& o : c.options) {
            // An option with an alias is listed with the alias first, as in "-o, --output".
            const std::string label = o.alias.empty() ? o.name : o.alias + ", " + o.name;
            // The line break and two blanks tie the match to the start of a table line; a mention
            // of the option within a sentence would not count.
            EXPECT_NE(out.find("\n  " + label), std::string::npos) << c.name << " " << o.name;
        }
        // --help wins over whatever else is on the line.
        std::string again;
        // The unknown option comes first and would by itself give status 2, so the parser may not
        // stop at it before it has looked for -h. The comparison below also shows that -h and
        // --help print the same text.
        ASSERT_EQ(Run(c.name + " --bogus -h", &again, &err), 0) << c.name;
        EXPECT_EQ(again, out);
    }
    std::string out, err;
    ASSERT_EQ(Run("--help", &out, &err), 0);
    for (const CommandRow& c : CommandTable())
        EXPECT_NE(out.find("\n  " + c.name + " "), std::string::npos) << c.name;
    ASSERT_EQ(Run("help print", &out, &err), 0);
    EXPECT_EQ(out.rfind("usage: rx40j print ", 0), 0u);
    ASSERT_EQ(Run("--version", &out, &err), 0);
    EXPECT_EQ(out, std::string("rx40j ") + RX40J_VERSION +
                       ", the Orvex RX-40j printer driver's program\n");
    // An empty command line is an error too, but it is answered with the usage text on standard
    // error and not with the single line the refusals above give.
    EXPECT_EQ(Run("", &out, &err), 2);
    EXPECT_NE(err.find("usage: rx40j COMMAND"), std::string::npos);
}

// The misspelled names are accepted as input but must not appear in what the program prints: the
// help is searched for both forms, and the loop then feeds both to --paper.
TEST_F(CommandLine, PaperNamesReadAsWrittenAndTheUsualSpellingsAreTaken) {
    std::string out, err;
    ASSERT_EQ(Run("print --help", &out, &err), 0);
    EXPECT_NE(out.find("Quarto"), std::string::npos);
    EXPECT_NE(out.find("Envelope #10"), std::string::npos);
    EXPECT_EQ(out.find("Quatro"), std::string::npos);
    EXPECT_EQ(out.find("Enveloppe"), std::string::npos);
    struct Alias {
        const char* spelling;
        const char* paperSize;
    };
    // The inner single quotes keep a name that contains a blank together as one argument.
    for (const Alias& a :
         {Alias{"Quarto", "15"}, Alias{"quatro", "15"}, Alias{"Envelope10", "20"},
          Alias{"ENV10", "20"}, Alias{"'Envelope #10'", "20"}, Alias{"'Enveloppe #10'", "20"}}) {
        ASSERT_EQ(Run(std::string("settings --json --paper ") + a.spelling, &out, &err), 0)
            << a.spelling << err;
        // The comma after the number ends the match, so an expected 15 is not satisfied by a value
        // such as 150.
        EXPECT_NE(out.find(std::string("\"dmPaperSize\": ") + a.paperSize + ","), std::string::npos)
            << a.spelling;
    }
    // The lower-case short form is accepted, and the summary answers with the full paper name and
    // not with the spelling that was typed.
    ASSERT_EQ(Run("settings --paper env10", &out, &err), 0);
    EXPECT_EQ(out.rfind("Orvex RX-40j: Envelope #10,", 0), 0u) << out;
}

// Calls the parser directly, without running the program, so it needs no fixture and can look at
// the operands and values themselves.
TEST(CommandLineParse, StandardStreamsAndOptionFormsAreTaken) {
    struct Row {
        std::vector<std::string> args;
        std::vector<std::string> operands;
        std::string output;
    };
    // The first row uses "-" both as an operand and as the value of -o. The second gives the value
    // after an equals sign. In the third, everything after "--" is an operand, even "-o", which
    // would otherwise lack its value.
    const Row rows[] = {
        {{"-", "-o", "-"}, {"-"}, "-"},
        {{"--output=-", "a.txt", "-"}, {"a.txt", "-"}, "-"},
        {{"-o", "out.prn", "--", "--test-page", "-o"}, {"--test-page", "-o"}, "out.prn"},
    };
    for (const Row& row : rows) {
        CommandArgs parsed;
        // The parser returns -1 when the line is good and the command can go on; that cannot be
        // confused with the exit statuses 0 and 2 seen above.
        ASSERT_EQ(ParseCommandLine(Command("print"), row.args, &parsed), -1) << row.args.front();
        EXPECT_EQ(parsed.Operands(), row.operands);
        // The value is looked up by the long name although two rows write -o, so the alias must be
        // stored under the option it stands for.
        EXPECT_EQ(parsed.Value("--output"), row.output);
        // Matters for the third row, where --test-page is present but only as an operand.
        EXPECT_FALSE(parsed.Has("--test-page"));
    }
}

}  // namespace
