// Paper feed, head positioning and graphics emission.
#pragma once
#include <cstdint>

#include "core/device.h"

// Advances the paper so the head stands at dot row row (never backwards).
void FeedTo(PDEVICE* pdevice, int16_t row);
// x > 0: to dot column x; x = 0: carriage return; x < 0: -x dots right.
void MoveHead(PDEVICE* pdevice, int16_t x);
// Sends the band just drawn (one band behind the band origin) and leaves
// the band white for the next one. The transposition stores every byte it
// sends into the spool buffer, or the scratch buffer where a piece would
// reach past the spool buffer's room, whatever they held.
void EmitBand(PDEVICE* pdevice);
