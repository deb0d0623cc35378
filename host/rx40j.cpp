// rx40j: the command-line front end of the RX40J printer driver.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/commands.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

namespace {

int RunCommand(const std::string& command, const std::vector<std::string>& args) {
    if (command == "settings") return RunSettingsCommand(args);
    if (command == "info") return RunInfoCommand(args);
    if (command == "config") return RunConfigCommand(args);
    if (command == "caps") return RunCapsCommand(args);
    if (command == "print") return RunPrintCommand(args);
    if (command == "preview") return RunPreviewCommand(args);
    if (command == "setup") return RunSetupCommand(args);
    if (command == "fonts") return RunFontsCommand(args);
    if (command == "--version") {
        std::fputs(ProgramVersion().c_str(), stdout);
        return 0;
    }
    if (command == "--help" || command == "-h" || command == "help") {
        if (command == "help" && !args.empty()) {
            for (const CommandRow& c : CommandTable())
                if (c.name == args.front()) return std::fputs(CommandHelp(c).c_str(), stdout), 0;
            return UsageError("", "unknown command \"" + args.front() + "\"");
        }
        std::fputs(ProgramHelp().c_str(), stdout);
        return 0;
    }
    return UsageError("", "unknown command \"" + command + "\"");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The settings kept per port outlive each command.
    GdiPersistEnvironments(true);
    if (args.empty()) {
        std::fputs(ProgramHelp().c_str(), stderr);
        return 2;
    }
    std::string command = args.front();
    args.erase(args.begin());
    // The command is one profile operation: what it saves reaches WIN.INI
    // (or the --profile file) in one piece when it ends, or not at all.
    KernelBeginProfileOperation();
    int status = RunCommand(command, args);
    KernelEndProfileOperation();
    std::string path;
    int error = 0;
    if (KernelProfileFailure(&path, &error)) {
        std::fprintf(stderr, "rx40j %s: the settings were not saved to %s: %s\n", command.c_str(),
                     path.c_str(), std::strerror(error));
        if (status == 0) status = 1;
    }
    return status;
}
