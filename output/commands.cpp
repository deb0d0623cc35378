// The printer command table and the patchable templates.
#include "output/commands.h"

#include "output/job.h"

namespace {

const BYTE CmdCr[] = {0x0D};
const BYTE CmdFormFeed[] = {0x0C};
// CAN; ESC [ T with code page 850 (high byte first); ESC 6; ESC I 02.
const BYTE CmdPageStart[] = {0x18, 0x1B, 0x5B, 0x54, 0x04, 0x00, 0x00, 0x00,
                             0x03, 0x52, 0x1B, 0x36, 0x1B, 0x49, 0x02};
// The same byte as CmdFormFeed, but this entry is the one that gets sent.
const BYTE CmdPageEnd[] = {0x0C};
// A two-byte count, low byte first, says that four bytes follow. On and off differ only in the
// last of them.
const BYTE CmdEnlargeOn[] = {0x1B, 0x5B, 0x40, 0x04, 0x00, 0x00, 0x00, 0x00, 0x02};
const BYTE CmdEnlargeOff[] = {0x1B, 0x5B, 0x40, 0x04, 0x00, 0x00, 0x00, 0x00, 0x01};
// Bold is ESC E plus ESC G, and the second is also the double-strike command. CmdBoldOff therefore
// ends double strike as well.
const BYTE CmdBoldOn[] = {0x1B, 0x45, 0x1B, 0x47};
const BYTE CmdBoldOff[] = {0x1B, 0x46, 0x1B, 0x48};
const BYTE CmdDoubleStrikeOn[] = {0x1B, 0x47};
const BYTE CmdDoubleStrikeOff[] = {0x1B, 0x48};
const BYTE CmdDownload[] = {0x1B, 0x3D, 0x00, 0x00};
// Group 0: the resident face.
const BYTE CmdFont0Ps[] = {0x1B, 0x49, 0x03};
const BYTE CmdFont010[] = {0x1B, 0x49, 0x02};
const BYTE CmdFont012[] = {0x1B, 0x49, 0x0A};
const BYTE CmdFont017[] = {0x1B, 0x49, 0x12};
// The same bytes as the ten-pitch entry: the selection alone does not tell the two pitches apart.
const BYTE CmdFont05[] = {0x1B, 0x49, 0x02};
// Group 1: ESC [ I selections, carried by no catalogue row.
const BYTE CmdFont1Ps[] = {0x1B, 0x5B, 0x49, 0x05, 0x00, 0x00, 0xAE, 0x00, 0x00, 0x02};
const BYTE CmdFont110[] = {0x1B, 0x5B, 0x49, 0x05, 0x00, 0x00, 0x24, 0x00, 0x90, 0x01};
const BYTE CmdFont112[] = {0x1B, 0x5B, 0x49, 0x05, 0x00, 0x00, 0x57, 0x00, 0x78, 0x01};
const BYTE CmdFont117[] = {0x1B, 0x5B, 0x49, 0x05, 0x00, 0x01, 0x12, 0x00, 0x54, 0x01};
const BYTE CmdFont15[] = {0x1B, 0x5B, 0x49, 0x05, 0x00, 0x00, 0x24, 0x00, 0x90, 0x01};
// Group 2: the downloaded font.
const BYTE CmdFont2Ps[] = {0x1B, 0x49, 0x07};
const BYTE CmdFont210[] = {0x1B, 0x49, 0x06};
// The downloaded font's selection followed by a pitch command, ESC : here and SI for seventeen.
const BYTE CmdFont212[] = {0x1B, 0x49, 0x06, 0x1B, 0x3A};
const BYTE CmdFont217[] = {0x1B, 0x49, 0x06, 0x0F};
const BYTE CmdFont25[] = {0x1B, 0x49, 0x06};
const BYTE CmdHsgOn[] = {0x1C, 0x43, 0x49, 0x01};
const BYTE CmdHsgOff[] = {0x1C, 0x43, 0x49, 0x00};

// Taking the array by reference lets N count every byte, zeros included; a pointer would lose the
// length.
template <size_t N>
constexpr CMDENTRY Entry(const BYTE (&bytes)[N]) {
    return CMDENTRY{bytes, static_cast<int16_t>(N)};
}

}  // namespace

// The order must match the CMD_ indexes, and a swapped pair would still compile.
// FontSelectCommand(2, 3) is 11 + 5 * 2 + 3 = 24, which is CmdFont217 here.
const CMDENTRY CommandTable[COMMAND_COUNT] = {
    Entry(CmdCr),
    Entry(CmdFormFeed),
    Entry(CmdPageStart),
    Entry(CmdPageEnd),
    Entry(CmdEnlargeOn),
    Entry(CmdEnlargeOff),
    Entry(CmdBoldOn),
    Entry(CmdBoldOff),
    Entry(CmdDoubleStrikeOn),
    Entry(CmdDoubleStrikeOff),
    Entry(CmdDownload),
    Entry(CmdFont0Ps),
    Entry(CmdFont010),
    Entry(CmdFont012),
    Entry(CmdFont017),
    Entry(CmdFont05),
    Entry(CmdFont1Ps),
    Entry(CmdFont110),
    Entry(CmdFont112),
    Entry(CmdFont117),
    Entry(CmdFont15),
    Entry(CmdFont2Ps),
    Entry(CmdFont210),
    Entry(CmdFont212),
    Entry(CmdFont217),
    Entry(CmdFont25),
    Entry(CmdHsgOn),
    Entry(CmdHsgOff),
};

// Shared, patched in place by their senders (see commands.h).
BYTE FeedTemplate[FEED_TEMPLATE_SIZE] = {0x1C, 0x43, 0x4A, 0x04, 0x00};
// A move of 300 units is patched in as 0x2C, 0x01.
BYTE MoveTemplate[MOVE_TEMPLATE_SIZE] = {0x1B, 0x64, 0x00, 0x00};
// Patched values stay after a send, so a sender cannot count on finding the mode bytes at the
// initial 4.
BYTE GraphicsTemplate[GRAPHICS_TEMPLATE_SIZE] = {0x1C, 0x43, 0x42, 0x04, 0x04, 0x00, 0x00};
// The zeros at offsets 6 and 10 are the patched ones; those at 5 and 9 belong to the commands. An
// 11-inch page puts 11 at offset 6.
BYTE PageSetupTemplate[PAGESETUP_TEMPLATE_SIZE] = {0x1B, 0x49, 0x02, 0x1B, 0x43, 0x00,
                                                   0x00, 0x1B, 0x58, 0x00, 0x00, 0x0D};
const BYTE BlankColumnBytes[BLANK_COLUMN_SIZE] = {0, 0, 0, 0, 0, 0};

void SendCommand(PDEVICE* pdevice, int16_t index) {
    const CMDENTRY& entry = CommandTable[index];
    // The length goes along explicitly because a sequence may contain zero bytes.
    SpoolBytes(pdevice, entry.ceBytes, entry.ceLength);
}
