// The text queue: device-font text runs queued while a band is drawn and
// sent in page order by the next NEXTBAND.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/device.h"

struct DEVFONT;

// tiFlags bits.
constexpr uint16_t TI_BOLD = 0x0004;     // embolden the run
constexpr uint16_t TI_ENLARGE = 0x0100;  // print the run enlarged

#pragma pack(push, 1)
// One queued run in the text buffer: this header, then tiCount character
// bytes already in the printer's code page.
struct TEXTITEM {
    int16_t tiX;            // dot column of the run's start; column-queue key
    int16_t tiY;            // page row of the top of its cells; row-queue key
    int16_t tiWidth;        // laid-out width in dots, spacing included
    uint16_t tiCount;       // character bytes after the header
    uint16_t tiFlags;       // TI_BOLD, TI_ENLARGE
    uint8_t tiFontCommand;  // command-table entry selecting the font
    uint8_t tiPitch;        // PitchTable index
    int16_t tiCorrection;   // hundredths of a dot each character overshoots
    uint16_t tiSoftFont;    // soft-font identifier, 0 for a resident font
};
#pragma pack(pop)
static_assert(sizeof(TEXTITEM) == 16);
static_assert(offsetof(TEXTITEM, tiY) == 2);
static_assert(offsetof(TEXTITEM, tiWidth) == 4);
static_assert(offsetof(TEXTITEM, tiCount) == 6);
static_assert(offsetof(TEXTITEM, tiFlags) == 8);
static_assert(offsetof(TEXTITEM, tiFontCommand) == 10);
static_assert(offsetof(TEXTITEM, tiPitch) == 11);
static_assert(offsetof(TEXTITEM, tiCorrection) == 12);
static_assert(offsetof(TEXTITEM, tiSoftFont) == 14);

// Text buffer offsets are signed 16-bit queue tags: one band's items never
// take more than this many bytes.
constexpr uint16_t TEXT_BUFFER_LIMIT = 0x7FFF;
constexpr uint16_t TEXT_BUFFER_STEP = 1024;

// Queues a run of count translated character bytes from column x to endX
// with its top at row y, in the realized font, with the attribute word
// flags; 0, or -1 when it cannot be queued.
int16_t QueueTextRun(PDEVICE* pdevice, const BYTE* text, int16_t count, int16_t x, int16_t y,
                     int16_t endX, uint16_t flags, const DEVFONT* font);
// Sends every queued text item whose row lies above row.
void EmitQueuedText(PDEVICE* pdevice, int16_t row);
// Sends one item: head move, soft-font download, font selection, emphasis
// and size, the characters and the advance correction.
void EmitTextItem(PDEVICE* pdevice, const TEXTITEM* item);
