// The driver module as the commands use it.
#include <cstdio>

#include "core/module.h"
#include "host/commands.h"
#include "platform/kernel/kernel.h"

unsigned short LoadDriverModule() {
    HINSTANCE module = LoadLibrary("RX40J");
    if (module < 32) {
        std::fprintf(stderr, "rx40j: the driver module RX40J.so was not found beside the program "
                             "or in RX40J_MODULE_PATH\n");
        return 0;
    }
    // The driver code linked into this program reads its strings from the module.
    SetModuleInstance(module);
    return module;
}
