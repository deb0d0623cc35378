// The text queue: device-font text runs queued while a band is drawn and
// sent in page order by the next NEXTBAND.
#pragma once
#include <cstdint>

#include "core/device.h"

struct DEVFONT;

// Queues a run of count translated character bytes from column x to endX
// with its top at row y, in the realized font, with the attribute word
// flags; 0, or -1 when it cannot be queued.
int16_t QueueTextRun(PDEVICE* pdevice, const BYTE* text, int16_t count, int16_t x, int16_t y,
                     int16_t endX, uint16_t flags, const DEVFONT* font);
// Sends every queued text item whose row lies above row.
void EmitQueuedText(PDEVICE* pdevice, int16_t row);
