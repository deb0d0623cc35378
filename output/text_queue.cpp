// The text queue: runs stored back to back in the text buffer, ordered by
// the row queue while a band is drawn and by the column queue within a row
// when they are sent.
#include "output/text_queue.h"

#include <cstring>

#include "fonts/devfont.h"
#include "output/commands.h"
#include "output/download.h"
#include "output/emit.h"
#include "output/job.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr int16_t kQueueGrowth = 32;
constexpr int16_t kFractionUnit = 100;  // pdFraction counts hundredths of a dot

// Inserts, enlarging a full queue once; 0, or -1 when there is no room.
int16_t Insert(HPQ queue, int16_t tag, int16_t key) {
    if (InsertPQ(queue, tag, key) != -1) return 0;
    if (SizePQ(queue, kQueueGrowth) == -1) return -1;
    return InsertPQ(queue, tag, key) != -1 ? 0 : -1;
}

// The item at a queue tag, or null when the tag does not name a whole item
// inside the part of the buffer in use.
const TEXTITEM* ItemAt(const BYTE* buffer, uint16_t used, int16_t tag) {
    if (tag < 0 || static_cast<uint32_t>(tag) + sizeof(TEXTITEM) > used) return nullptr;
    const TEXTITEM* item = reinterpret_cast<const TEXTITEM*>(buffer + tag);
    if (static_cast<uint32_t>(tag) + sizeof(TEXTITEM) + item->tiCount > used) return nullptr;
    return item;
}

// Moves the head right by dots, however far; the head never moves left.
void MoveRight(PDEVICE* pdevice, int32_t dots) {
    while (dots > 0) {
        const int32_t step = dots < 0x7FFF ? dots : 0x7FFF;
        MoveHead(pdevice, static_cast<int16_t>(-step));
        dots -= step;
    }
}

}  // namespace

int16_t QueueTextRun(PDEVICE* pdevice, const BYTE* text, int16_t count, int16_t x, int16_t y,
                     int16_t endX, uint16_t flags, const DEVFONT* font) {
    if (pdevice == nullptr) return -1;
    pdevice->pdFlags = static_cast<int16_t>(pdevice->pdFlags | PDF_TEXT);
    if (font == nullptr || count < 0 || (count > 0 && text == nullptr) || pdevice->pdTextBuf == 0 ||
        pdevice->pdRowQueue == 0)
        return -1;

    const uint16_t offset = pdevice->pdTextUsed;
    const uint32_t used = uint32_t{offset} + sizeof(TEXTITEM) + static_cast<uint32_t>(count);
    // Offsets are signed 16-bit tags: a band's text beyond them is refused
    // as a buffer that cannot grow.
    if (used > TEXT_BUFFER_LIMIT) return -1;
    // The buffer is never left exactly full.
    if (used >= pdevice->pdTextSize) {
        uint32_t size = pdevice->pdTextSize;
        while (size <= used) size += TEXT_BUFFER_STEP;
        const HGLOBAL grown = GlobalReAlloc(pdevice->pdTextBuf, size, GMEM_MOVEABLE);
        if (grown == 0) return -1;
        pdevice->pdTextBuf = grown;
        pdevice->pdTextSize = static_cast<uint16_t>(size);
    }
    BYTE* buffer = static_cast<BYTE*>(GlobalLock(pdevice->pdTextBuf));
    if (buffer == nullptr) return -1;
    pdevice->pdTextUsed = static_cast<uint16_t>(used);

    TEXTITEM item;
    item.tiX = x;
    item.tiY = y;
    item.tiWidth = static_cast<int16_t>(endX - x);
    item.tiCount = static_cast<uint16_t>(count);
    item.tiFlags = flags;
    item.tiFontCommand = font->extra.fxCommand;
    item.tiPitch = font->extra.fxPitch;
    item.tiCorrection = static_cast<int16_t>(font->extra.fxCorrection);
    item.tiSoftFont = font->extra.fxSoftFont;
    std::memcpy(buffer + offset, &item, sizeof item);
    if (count > 0) std::memcpy(buffer + offset + sizeof item, text, static_cast<size_t>(count));

    // An item the queue has no room for stays in the buffer, never sent.
    const int16_t result = Insert(pdevice->pdRowQueue, static_cast<int16_t>(offset), y);
    GlobalUnlock(pdevice->pdTextBuf);
    return result;
}

void EmitQueuedText(PDEVICE* pdevice, int16_t limit) {
    if (pdevice == nullptr) return;
    MoveHead(pdevice, 0);
    if (pdevice->pdTextBuf == 0 || pdevice->pdRowQueue == 0 || pdevice->pdColumnQueue == 0) return;
    const BYTE* buffer = static_cast<const BYTE*>(GlobalLock(pdevice->pdTextBuf));
    if (buffer == nullptr) return;
    const uint16_t used = pdevice->pdTextUsed;
    const HPQ rows = pdevice->pdRowQueue;
    const HPQ columns = pdevice->pdColumnQueue;

    for (;;) {
        const int16_t tag = MinPQ(rows);
        if (tag == -1) break;
        const TEXTITEM* first = ItemAt(buffer, used, tag);
        if (first == nullptr) {
            // A tag outside the items in use is dropped unsent.
            if (ExtractPQ(rows) != tag) break;
            continue;
        }
        if (first->tiY >= limit) break;  // it belongs to a later band
        if (ExtractPQ(rows) != tag) break;
        const int16_t row = first->tiY;
        FeedTo(pdevice, row);
        if (Insert(columns, tag, first->tiX) != 0) break;

        // The rest of the row joins it; one that cannot is dropped, and the
        // row goes out as collected.
        for (;;) {
            const int16_t next = MinPQ(rows);
            const TEXTITEM* item = next == -1 ? nullptr : ItemAt(buffer, used, next);
            if (item == nullptr || item->tiY != row) break;
            if (ExtractPQ(rows) != next) break;
            if (Insert(columns, next, item->tiX) != 0) break;
        }

        for (int16_t t = ExtractPQ(columns); t != -1; t = ExtractPQ(columns)) {
            const TEXTITEM* item = ItemAt(buffer, used, t);
            if (item != nullptr) EmitTextItem(pdevice, item);
        }
    }
    GlobalUnlock(pdevice->pdTextBuf);
}

void EmitTextItem(PDEVICE* pdevice, const TEXTITEM* item) {
    if (pdevice == nullptr || item == nullptr) return;
    // A run never starts left of column 0; a negative column would read as a
    // relative move.
    MoveHead(pdevice, item->tiX > 0 ? item->tiX : int16_t{0});
    const int16_t start = pdevice->pdHeadX;

    if (item->tiSoftFont != 0 && item->tiSoftFont != static_cast<uint16_t>(pdevice->pdLoadedFont))
        DownloadSoftFont(pdevice, item->tiSoftFont);
    if (item->tiFontCommand != pdevice->pdFontCommand && item->tiFontCommand < COMMAND_COUNT) {
        pdevice->pdFontCommand = item->tiFontCommand;
        SendCommand(pdevice, item->tiFontCommand);
    }
    const bool bold = (item->tiFlags & TI_BOLD) != 0;
    const bool enlarge = (item->tiFlags & TI_ENLARGE) != 0;
    // At 17 cpi the emphasized face would not fit the pitch: double strike only.
    if (bold) SendCommand(pdevice, item->tiPitch == 3 ? CMD_DOUBLESTRIKE_ON : CMD_BOLD_ON);
    if (enlarge) SendCommand(pdevice, CMD_ENLARGE_ON);

    SpoolBytes(pdevice, item + 1, static_cast<int16_t>(item->tiCount));

    // The printer advances less than the widths GDI was given: whole dots of
    // the difference are made up by moving right, the rest is carried.
    const int32_t fraction =
        int32_t{pdevice->pdFraction} + int32_t{item->tiCount} * int32_t{item->tiCorrection};
    const int32_t dots = fraction / kFractionUnit;
    MoveRight(pdevice, dots);
    pdevice->pdFraction = static_cast<int16_t>(fraction % kFractionUnit);

    // Both kinds of emboldening end with the one command.
    if (bold) SendCommand(pdevice, CMD_BOLD_OFF);
    if (enlarge) SendCommand(pdevice, CMD_ENLARGE_OFF);
    // The head is taken to stand at the run's laid-out end.
    pdevice->pdHeadX = static_cast<int16_t>(start + item->tiWidth);
}
