// The text queue: device-font text runs queued while a band is drawn and
// sent in page order by the next NEXTBAND.
#pragma once
#include <cstdint>

#include "core/device.h"

// Sends every queued text item whose row lies above row.
void EmitQueuedText(PDEVICE* pdevice, int16_t row);
