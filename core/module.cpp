#include "core/module.h"

namespace {
HINSTANCE g_instance = 0;
}

HINSTANCE ModuleInstance() { return g_instance; }
void SetModuleInstance(HINSTANCE instance) { g_instance = instance; }

// The local heap of the 16-bit module is not used by any operation, so the
// entry only records the instance handle.
extern "C" int LibEntry(HINSTANCE instance, uint16_t /*heapSize*/) {
    g_instance = instance;
    return 1;
}

extern "C" int16_t WEP(int16_t /*exitType*/) { return 1; }
