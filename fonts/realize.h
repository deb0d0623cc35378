// Realization of the device fonts: the font branch of REALIZEOBJECT on a
// portrait page.
#pragma once
#include <cstdint>

#include "core/device.h"
#include "platform/windef.h"

// Realizes (style 3) or deletes (style -3) the device font for the logical
// font in, writing the realized font to out; returns the result REALIZEOBJECT
// hands GDI.
DWORD RealizeDeviceFont(PDEVICE* pdevice, int16_t style, const void* in, void* out,
                        const void* textXForm);
