// The rx40j command line: one table of options per command, from which the
// arguments are parsed, every command's --help and the manual page and the
// shell completion are made. A bad command line is refused the same way by
// every command: one line on standard error and exit status 2.
#pragma once
#include <map>
#include <string>
#include <vector>

// The port every command uses when none is given.
constexpr char kDefaultPort[] = "LPT1:";

enum class ValueKind {
    None,       // a switch
    Text,       // any text that is not empty
    File,       // a file name ("-" allowed where the command says so)
    Directory,  // a directory name
    Number,     // a whole number from 0 to the option's most
    Choice,     // one of the option's choices (or aliases), without regard to case
};

struct OptionRow {
    std::string name;   // "--paper"
    std::string alias;  // "-o", or empty
    std::string value;  // the value's name in help ("NAME"); empty for a switch
    ValueKind kind = ValueKind::None;
    std::string help;                  // one paragraph, wrapped when shown
    std::vector<std::string> choices;  // Choice: the names shown and completed
    std::vector<std::string> aliases;  // Choice: further spellings taken and completed
    std::vector<std::string> quiet;    // Choice: spellings taken but never offered
    unsigned long most = 0;            // Number: the largest value; Text: the longest, 0 any
};

// The kinds of option, as the tables write them.
OptionRow Switch(std::string name, std::string help);
OptionRow Valued(std::string name, std::string value, ValueKind kind, std::string help,
                 unsigned long most = 0);
OptionRow Choice(std::string name, std::string value, std::string help,
                 std::vector<std::string> choices, std::vector<std::string> aliases = {},
                 std::vector<std::string> quiet = {});

// Two options that cannot be given together.
struct OptionConflict {
    std::string first, second;
};
// An option that means something only with another one.
struct OptionNeed {
    std::string option, needs;
};

struct CommandRow {
    std::string name;                   // "print"
    std::string summary;                // one line for rx40j --help
    std::vector<std::string> synopsis;  // the usage lines after "rx40j NAME "
    std::string description;            // paragraphs, separated by empty lines
    std::string operand;                // the operands' name ("FILE"); empty for none
    std::vector<OptionRow> options;     // --help is added to every command
    std::vector<OptionConflict> conflicts;
    std::vector<OptionNeed> needs;
};

// The commands, in the order rx40j --help lists them.
const std::vector<CommandRow>& CommandTable();
const CommandRow& Command(const std::string& name);

// A parsed command line: the options given, with their values as typed,
// and the operands in order.
class CommandArgs {
public:
    bool Has(const std::string& option) const { return values_.count(option) != 0; }
    // The option's value; empty for a switch or an option not given.
    std::string Value(const std::string& option) const;
    std::string ValueOr(const std::string& option, const std::string& otherwise) const {
        return Has(option) ? Value(option) : otherwise;
    }
    const std::vector<std::string>& Operands() const { return operands_; }
    // Every option given, by name, with its value.
    const std::map<std::string, std::string>& Values() const { return values_; }

private:
    friend int ParseCommandLine(const CommandRow&, const std::vector<std::string>&, CommandArgs*);
    std::map<std::string, std::string> values_;
    std::vector<std::string> operands_;
};

// Parses args for command. Returns -1 when the arguments were taken into
// *out; 0 after printing the help (--help, -h); 2 after refusing them.
int ParseCommandLine(const CommandRow& command, const std::vector<std::string>& args,
                     CommandArgs* out);

// What is wrong with value for option (empty, not a number in range, not
// one of the choices, too long); empty when it is taken.
std::string CheckOptionValue(const OptionRow& option, const std::string& value);

// Refuses a command line: "rx40j NAME: message; see 'rx40j NAME --help'"
// on standard error. Returns 2, the status of a bad command line.
int UsageError(const std::string& command, const std::string& message);

// rx40j NAME --help.
std::string CommandHelp(const CommandRow& command);
// rx40j --help.
std::string ProgramHelp();
// The program's version line.
std::string ProgramVersion();

// The manual page rx40j(1), in man(7) markup, and the bash completion
// script, both made from the tables.
std::string ManualPage();
std::string BashCompletion();
