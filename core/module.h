// The module's own state: its instance handle, kept by the library entry.
#pragma once
#include "platform/windef.h"

// The instance handle the library entry was given; 0 before it ran (as in
// the unit tests, which load the built module for its resources instead).
HINSTANCE ModuleInstance();
void SetModuleInstance(HINSTANCE instance);

extern "C" {
// Library entry, run once by the loader: records the instance handle.
int LibEntry(HINSTANCE instance, uint16_t heapSize);
// Library exit routine; does nothing.
int16_t WEP(int16_t exitType);
}
