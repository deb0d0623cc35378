// rx40j: the command-line front end of the RX40J printer driver.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/commands.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

namespace {

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: rx40j COMMAND [arguments]\n"
                 "Commands:\n"
                 "  settings   show (and --save) the printer settings and the page they give\n"
                 "  info       what the driver tells GDI and applications about the device\n"
                 "  config     change the settings kept for a port (EXTDEVICEMODE)\n"
                 "  caps       the device's capabilities for a port (DEVICECAPABILITIES)\n"
                 "  print      print text files, images or the test page into a file of printer bytes\n"
                 "  setup      the printer setup dialog for a port, in the terminal\n"
                 "  fonts      the soft-font installer for a port, in the terminal\n"
                 "Run rx40j COMMAND --help for a command's arguments.\n");
}

int RunCommand(const std::string& command, const std::vector<std::string>& args) {
    if (command == "settings") return RunSettingsCommand(args);
    if (command == "info") return RunInfoCommand(args);
    if (command == "config") return RunConfigCommand(args);
    if (command == "caps") return RunCapsCommand(args);
    if (command == "print") return RunPrintCommand(args);
    if (command == "setup") return RunSetupCommand(args);
    if (command == "fonts") return RunFontsCommand(args);
    if (command == "--help" || command == "-h" || command == "help") {
        Usage(stdout);
        return 0;
    }
    std::fprintf(stderr, "rx40j: unknown command \"%s\"\n", command.c_str());
    Usage(stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The settings kept per port outlive each command.
    GdiPersistEnvironments(true);
    if (args.empty()) {
        Usage(stderr);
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
