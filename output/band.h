// The band loop: NEXTBAND hands out the bands of a page and sends each one
// once GDI has drawn it.
#pragma once
#include <cstdint>

#include "core/device.h"
#include "platform/gdi/gdi.h"

// Fills rect with the next band to draw, or empties it when the page is
// done or the job cannot go on. Returns pdJobState.
int16_t NextBand(PDEVICE* pdevice, RECT* rect);
