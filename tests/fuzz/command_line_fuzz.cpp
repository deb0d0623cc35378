// Parses arbitrary command lines for every rx40j command: the parser either
// takes them, prints the help, or refuses them with status 2; what it takes
// is only options the command has, each with a value its table allows.
#include <cstdio>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz_support::Check;
constexpr const char* kTarget = "command_line_fuzz";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The help goes to standard output, which a fuzzing run has no use for;
    // the refusals on standard error are closed by the run's flags.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::vector<CommandRow>& table = CommandTable();
    const CommandRow& command = table[data[0] % table.size()];
    // The rest: the arguments, separated by NUL bytes.
    std::vector<std::string> args;
    std::string arg;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += static_cast<char>(data[i]);
        }
    }
    if (size > 1) args.push_back(arg);

    CommandArgs parsed;
    const int status = ParseCommandLine(command, args, &parsed);
    Check(status == -1 || status == 0 || status == 2, kTarget, "a status other than -1, 0, 2");
    if (status != -1) return 0;
    for (const OptionRow& option : command.options) {
        if (!parsed.Has(option.name)) continue;
        if (option.kind == ValueKind::None)
            Check(parsed.Value(option.name).empty(), kTarget, "a switch with a value");
        else
            Check(CheckOptionValue(option, parsed.Value(option.name)).empty(), kTarget,
                  "a value the table refuses was taken");
    }
    if (command.operand.empty())
        Check(parsed.Operands().empty(), kTarget, "operands for a command without any");
    for (const OptionConflict& c : command.conflicts)
        Check(!(parsed.Has(c.first) && parsed.Has(c.second)), kTarget, "conflicting options");
    for (const OptionNeed& n : command.needs)
        Check(!parsed.Has(n.option) || parsed.Has(n.needs), kTarget, "an option without its need");
    return 0;
}
