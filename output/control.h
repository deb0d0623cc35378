// CONTROL, the entry point through which GDI passes the printing escapes.
#pragma once
#include <cstdint>

#include "core/device.h"

// Hands function (an escape number) to its handler and returns the handler's
// result; NEXTBAND takes lpOutData as its RECT. Unknown functions return 0.
extern "C" int16_t CONTROL(PDEVICE* lpDevice, int16_t function, const void* lpInData,
                           void* lpOutData);
