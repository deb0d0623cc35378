// Realization of the device fonts.
#include "fonts/realize.h"

// The device-font realization goes here; until it does, no device font is
// realized and GDI falls back to its own fonts.
DWORD RealizeDeviceFont(PDEVICE* /*pdevice*/, int16_t /*style*/, const void* /*in*/,
                        void* /*out*/, const void* /*textXForm*/) {
    return 0;
}
