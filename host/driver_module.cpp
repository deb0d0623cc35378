// The driver module as the commands use it.
#include <cstdio>
#include <string>

#include "core/module.h"
#include "host/commands.h"
#include "platform/kernel/kernel.h"

unsigned short LoadDriverModule() {
    // Beside the program (the build tree) or in RX40J_MODULE_PATH, else in
    // the private library folder of an installed program.
    HINSTANCE module = LoadLibrary("RX40J");
    std::string installed;
    if (module == 2) {
        installed = KernelProgramDirectory() + "/" RX40J_MODULE_DIR_FROM_BIN "/RX40J.so";
        module = LoadLibrary(installed.c_str());
    }
    if (module == 2) {
        std::fprintf(stderr,
                     "rx40j: the driver module RX40J.so was found neither beside the program, "
                     "nor in RX40J_MODULE_PATH, nor as %s\n",
                     installed.c_str());
        return 0;
    }
    if (module < 32) {
        std::fprintf(stderr, "rx40j: the driver module RX40J.so cannot be loaded (error %u)\n",
                     module);
        return 0;
    }
    // The driver code linked into this program reads its strings from the module.
    SetModuleInstance(module);
    return module;
}
