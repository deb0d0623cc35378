// The printer's command bytes: a table of fixed sequences indexed by number,
// and the templates whose numbers are patched in just before they are sent.
#pragma once
#include <cstdint>

#include "core/device.h"

// One fixed command: its bytes (zero bytes included) and how many to send.
struct CMDENTRY {
    const BYTE* ceBytes;
    int16_t ceLength;
};

constexpr int16_t COMMAND_COUNT = 28;

// Indexes of CommandTable. They are stored in text items, realized fonts and
// pdFontCommand, so they never change.
constexpr int16_t CMD_CR = 0;
constexpr int16_t CMD_FORMFEED = 1;  // never sent
constexpr int16_t CMD_PAGESTART = 2;
constexpr int16_t CMD_PAGEEND = 3;
constexpr int16_t CMD_ENLARGE_ON = 4;
constexpr int16_t CMD_ENLARGE_OFF = 5;
constexpr int16_t CMD_BOLD_ON = 6;
constexpr int16_t CMD_BOLD_OFF = 7;
constexpr int16_t CMD_DOUBLESTRIKE_ON = 8;
constexpr int16_t CMD_DOUBLESTRIKE_OFF = 9;  // never sent
constexpr int16_t CMD_DOWNLOAD = 10;
// Font selections, five a command group from CMD_FONTSELECT on, one a pitch
// index (0 proportional, 1 ten, 2 twelve, 3 seventeen, 4 five). Group 0 is
// the resident face, 1 is never used, 2 the downloaded fonts.
constexpr int16_t CMD_FONTSELECT = 11;
constexpr int16_t CMD_FONTS_PER_GROUP = 5;
// The entry that selects the fonts of a command group at a pitch index.
constexpr int16_t FontSelectCommand(int group, int pitch) {
    return static_cast<int16_t>(CMD_FONTSELECT + CMD_FONTS_PER_GROUP * group + pitch);
}
constexpr int16_t CMD_HSG_ON = 26;
constexpr int16_t CMD_HSG_OFF = 27;

extern const CMDENTRY CommandTable[COMMAND_COUNT];

// Templates. They are shared by every device: each user patches its fields
// and sends the whole template within one call, with nothing in between.
// The platform never pre-empts the driver inside an entry point, so two
// devices cannot interleave a patch and its send; code that runs devices on
// several threads must patch a private copy instead.

// FS C J M N: feed N rows (1..255); M is 4 for 1/360-inch rows, 0 for 1/180.
constexpr int16_t FEED_TEMPLATE_SIZE = 5;
constexpr int16_t FEED_MODE = 3;
constexpr int16_t FEED_ROWS = 4;
extern BYTE FeedTemplate[FEED_TEMPLATE_SIZE];

// ESC d NL NH: move the head right by N/120 inch.
constexpr int16_t MOVE_TEMPLATE_SIZE = 4;
constexpr int16_t MOVE_DISTANCE = 2;  // low byte, then high byte
extern BYTE MoveTemplate[MOVE_TEMPLATE_SIZE];

// FS C B M M NL NH: N graphic columns follow; M is 4 for 48-dot columns
// (6 bytes each), 0 for 24-dot columns (3 bytes each).
constexpr int16_t GRAPHICS_TEMPLATE_SIZE = 7;
constexpr int16_t GRAPHICS_MODE = 3;     // and GRAPHICS_MODE + 1
constexpr int16_t GRAPHICS_COLUMNS = 5;  // low byte, then high byte
extern BYTE GraphicsTemplate[GRAPHICS_TEMPLATE_SIZE];

// ESC I 02, ESC C NUL L, ESC X NUL R, CR: the resident 10-pitch font, page
// length L inches, margins at columns 0 and R tenths of an inch.
constexpr int16_t PAGESETUP_TEMPLATE_SIZE = 12;
constexpr int16_t PAGESETUP_INCHES = 6;
constexpr int16_t PAGESETUP_TENTHS = 10;
extern BYTE PageSetupTemplate[PAGESETUP_TEMPLATE_SIZE];

// The data of blank graphic columns: 3 bytes for a 24-dot column, all 6 for
// a 48-dot one. Nothing is ever patched into it.
constexpr int16_t BLANK_COLUMN_SIZE = 6;
extern const BYTE BlankColumnBytes[BLANK_COLUMN_SIZE];

// Sends entry index (0..27; the caller keeps to the range) through the
// spool buffer.
void SendCommand(PDEVICE* pdevice, int16_t index);
