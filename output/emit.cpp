// Paper feed, head positioning and graphics emission.
#include "output/emit.h"

#include <algorithm>
#include <cstring>

#include "output/commands.h"
#include "output/job.h"
#include "output/transpose.h"

namespace {

constexpr BYTE MODE_48_DOTS = 4;  // columns of 6 bytes (360 dpi)
constexpr BYTE MODE_24_DOTS = 0;  // columns of 3 bytes (180 dpi)
constexpr int FEED_STEP = 255;    // the most rows one feed command takes
// Raster is handed to the spool buffer in pieces that a signed 16-bit count
// always holds, however wide the band.
constexpr uint32_t RASTER_PIECE = 0x4000;

BYTE DensityMode(const PDEVICE* pdevice) {
    return pdevice->pdLowDensity == 0 ? MODE_48_DOTS : MODE_24_DOTS;
}

// Patches and sends the graphics command header; the columns follow it.
void SendGraphicsHeader(PDEVICE* pdevice, BYTE mode, uint16_t columns) {
    GraphicsTemplate[GRAPHICS_MODE] = mode;
    GraphicsTemplate[GRAPHICS_MODE + 1] = mode;
    GraphicsTemplate[GRAPHICS_COLUMNS] = static_cast<BYTE>(columns & 0xFF);
    GraphicsTemplate[GRAPHICS_COLUMNS + 1] = static_cast<BYTE>(columns >> 8);
    SpoolBytes(pdevice, GraphicsTemplate, GRAPHICS_TEMPLATE_SIZE);
}

// A graphics command for count blank columns of columnBytes zero bytes each.
void SendBlankColumns(PDEVICE* pdevice, BYTE mode, uint16_t count, int16_t columnBytes) {
    SendGraphicsHeader(pdevice, mode, count);
    for (uint16_t i = 0; i < count; ++i) SpoolBytes(pdevice, BlankColumnBytes, columnBytes);
}

void SendRaster(PDEVICE* pdevice, const BYTE* bytes, uint32_t count) {
    while (count > 0) {
        const uint32_t n = std::min(count, RASTER_PIECE);
        SpoolBytes(pdevice, bytes, static_cast<int16_t>(n));
        bytes += n;
        count -= n;
    }
}

// Sends units first to first + count - 1 of the band's raster, unitBytes
// bytes each, which put(unit, n, out) stores at out: straight into the spool
// buffer as far as its room takes whole runs of step units (or all that is
// left), and a run that would reach past the room through the scratch
// buffer, by SpoolBytes, so that the buffer fills and is flushed exactly as
// when the whole raster is spooled in one piece. False, with nothing sent,
// where that cannot be done (no spool buffer, a scratch buffer smaller
// than the raster); a job that fails on the way stops it.
template <typename Put>
bool StreamRaster(PDEVICE* pdevice, unsigned first, unsigned count, unsigned unitBytes,
                  unsigned step, Put put) {
    if (pdevice->pdSpoolBuf == nullptr || pdevice->pdSpoolSize == 0 ||
        size_t{count} * unitBytes > pdevice->pdScratchBytes)
        return false;
    unsigned unit = first;
    const unsigned end = first + count;
    while (unit < end && pdevice->pdJobState == JOB_OK) {
        const unsigned used = pdevice->pdSpoolUsed, size = pdevice->pdSpoolSize;
        const unsigned room = used < size ? size - used : 0;
        unsigned n = std::min(end - unit, room / unitBytes);
        if (n < end - unit) n -= n % step;
        if (n > 0) {
            put(unit, n, pdevice->pdSpoolBuf + used);
            pdevice->pdSpoolUsed = static_cast<uint16_t>(used + n * unitBytes);
        } else {
            n = std::min(end - unit, step);
            put(unit, n, pdevice->pdScratchBuf);
            SpoolBytes(pdevice, pdevice->pdScratchBuf, static_cast<int16_t>(n * unitBytes));
        }
        unit += n;
    }
    return true;
}

// Bytes of one column of the band: the band's depth across the head.
int16_t BandColumnBytes(const PDEVICE* pdevice) {
    const int16_t depth =
        pdevice->pdLandscape != 0 ? pdevice->pdBand.bmWidth : pdevice->pdBand.bmHeight;
    // Never more than the blank column holds.
    return static_cast<int16_t>(std::clamp<int>(depth / 8, 0, BLANK_COLUMN_SIZE));
}

// Whitens byte columns first to first + count - 1 of a portrait band whose
// rows the transposition looked at (rows of them); a band of any other
// shape is whitened whole.
void WhitenColumns(PDEVICE* pdevice, unsigned first, unsigned count, unsigned rows) {
    const size_t widthBytes = static_cast<uint16_t>(pdevice->pdBand.bmWidthBytes);
    if (widthBytes * rows != pdevice->pdBandBytes || first + count > widthBytes) {
        std::memset(pdevice->pdBandBits, 0xFF, pdevice->pdBandBytes);
        return;
    }
    if (count == 0) return;
    // Everything outside the stretch is white already, so where the stretch
    // takes most of a row one fill from its first byte to its last is cheaper
    // than a fill per row.
    if (4 * count >= 3 * widthBytes) {
        std::memset(pdevice->pdBandBits + first, 0xFF, (rows - 1) * widthBytes + count);
        return;
    }
    for (size_t row = 0; row < rows; ++row)
        std::memset(pdevice->pdBandBits + row * widthBytes + first, 0xFF, count);
}

// Whitens rows first to first + count - 1 of a landscape band of rows of
// rowBytes bytes, the bytes the transposition never looks at included (the
// fourth of a row at 180 dpi, which is never printed, stays as it is in the
// other rows); a band of any other shape is whitened whole.
void WhitenRows(PDEVICE* pdevice, unsigned first, unsigned count, unsigned rowBytes) {
    const size_t start = size_t{first} * rowBytes, length = size_t{count} * rowBytes;
    const size_t height = static_cast<uint16_t>(pdevice->pdBand.bmHeight);
    if (static_cast<uint16_t>(pdevice->pdBand.bmWidthBytes) != rowBytes ||
        height * rowBytes != pdevice->pdBandBytes || start + length > pdevice->pdBandBytes) {
        std::memset(pdevice->pdBandBits, 0xFF, pdevice->pdBandBytes);
        return;
    }
    std::memset(pdevice->pdBandBits + start, 0xFF, length);
}

}  // namespace

void FeedTo(PDEVICE* pdevice, int16_t row) {
    // Computed wide, so that a far row cannot wrap into a backward one.
    int distance = static_cast<int>(row) - pdevice->pdHeadY;
    while (distance > 0) {
        const int n = std::min(distance, FEED_STEP);
        FeedTemplate[FEED_MODE] = DensityMode(pdevice);
        FeedTemplate[FEED_ROWS] = static_cast<BYTE>(n);
        SpoolBytes(pdevice, FeedTemplate, FEED_TEMPLATE_SIZE);
        distance -= n;
    }
    // The paper never goes back: a row above the head only returns the carriage.
    if (row != pdevice->pdHeadY) {
        pdevice->pdHeadY = row;
        pdevice->pdHeadX = 0;
        SendCommand(pdevice, CMD_CR);
    }
}

void MoveHead(PDEVICE* pdevice, int16_t x) {
    if (x == 0) {
        SendCommand(pdevice, CMD_CR);
        pdevice->pdHeadX = 0;
        pdevice->pdFraction = 0;
        return;
    }
    int distance;
    int target;
    if (x < 0) {
        distance = -static_cast<int>(x);
        target = pdevice->pdHeadX + distance;
    } else if (x < pdevice->pdHeadX) {
        // The head only moves right: back to column 0 first.
        SendCommand(pdevice, CMD_CR);
        pdevice->pdHeadX = 0;
        distance = x;
        target = x;
    } else {
        distance = x - pdevice->pdHeadX;
        target = x;
    }
    if (distance == 0) return;

    const bool low = pdevice->pdLowDensity != 0;
    if (pdevice->pdHighSpeed == 1) {
        // Blank graphics only: 180-dpi columns (two dots each at 360 dpi),
        // and one 360-dpi column for an odd distance.
        const int blanks = low ? distance : distance / 2;
        const int odd = low ? 0 : distance % 2;
        SendBlankColumns(pdevice, MODE_24_DOTS, static_cast<uint16_t>(blanks), 3);
        if (odd != 0) SendBlankColumns(pdevice, MODE_48_DOTS, 1, 6);
    } else {
        // Whole 1/120-inch units by the head-move command, the rest by blank
        // columns: 3 dots make a unit at 360 dpi; at 180 dpi 6 dots make four
        // units and 3 dots two.
        int units;
        int rest;
        if (!low) {
            units = distance / 3;
            rest = distance % 3;
        } else {
            units = 4 * (distance / 6);
            rest = distance % 6;
            if (rest > 2) {
                rest -= 3;
                units += 2;
            }
        }
        if (units != 0) {
            MoveTemplate[MOVE_DISTANCE] = static_cast<BYTE>(units & 0xFF);
            MoveTemplate[MOVE_DISTANCE + 1] = static_cast<BYTE>((units >> 8) & 0xFF);
            SpoolBytes(pdevice, MoveTemplate, MOVE_TEMPLATE_SIZE);
        }
        if (rest > 0) {
            SendBlankColumns(pdevice, DensityMode(pdevice), static_cast<uint16_t>(rest),
                             BandColumnBytes(pdevice));
        }
    }
    pdevice->pdHeadX = static_cast<int16_t>(target);
}

void EmitBand(PDEVICE* pdevice) {
    BYTE* bits = pdevice->pdBandBits;
    if (bits == nullptr) return;
    if (pdevice->pdScratchBuf == nullptr) {
        // Nothing can be sent; the band is made white all the same.
        std::memset(bits, 0xFF, pdevice->pdBandBytes);
        return;
    }
    const BITMAP& band = pdevice->pdBand;
    const bool low = pdevice->pdLowDensity != 0;
    const BYTE mode = DensityMode(pdevice);

    // Only the stretch the transposition finds inked is sent, and only it
    // is whitened afterwards: the band outside it is white already.
    if (pdevice->pdLandscape == 0) {
        const uint16_t widthBytes = static_cast<uint16_t>(band.bmWidthBytes);
        const DWORD result =
            low ? FindColumns180(bits, widthBytes) : FindColumns360(bits, widthBytes);
        const uint16_t count = TransposeCount(result);
        const uint16_t first = TransposeFirst(result);
        if (count == 0) {  // a blank band sends nothing
            WhitenColumns(pdevice, 0, 0, low ? 24u : 48u);
            return;
        }
        // The origin has moved on: the band just drawn is one band higher.
        FeedTo(pdevice, static_cast<int16_t>(pdevice->pdBandTop - band.bmHeight));
        MoveHead(pdevice, static_cast<int16_t>(8 * first));
        const uint32_t columns = 8u * count;
        SendGraphicsHeader(pdevice, mode, static_cast<uint16_t>(columns));
        // A byte column is 8 printer columns; blocks of 16 byte columns are
        // the transposition's unit.
        const unsigned columnBytes = static_cast<unsigned>(band.bmHeight / 8);
        auto put = [&](unsigned from, unsigned n, BYTE* out) {
            if (low)
                TransposeColumns180(bits, out, widthBytes, static_cast<uint16_t>(from),
                                    static_cast<uint16_t>(n));
            else
                TransposeColumns360(bits, out, widthBytes, static_cast<uint16_t>(from),
                                    static_cast<uint16_t>(n));
        };
        if (columnBytes != (low ? 3u : 6u) ||
            !StreamRaster(pdevice, first, count, 8 * columnBytes, 16, put)) {
            put(first, count, pdevice->pdScratchBuf);
            SendRaster(pdevice, pdevice->pdScratchBuf,
                       std::min<uint32_t>(columns * columnBytes, pdevice->pdScratchBytes));
        }
        WhitenColumns(pdevice, first, count, low ? 24u : 48u);
    } else {
        const uint16_t rows = static_cast<uint16_t>(band.bmHeight);
        const DWORD result = low ? FindRows180(bits, rows, pdevice->pdBandBytes)
                                 : FindRows360(bits, rows, pdevice->pdBandBytes);
        const uint16_t count = TransposeCount(result);
        const uint16_t first = TransposeFirst(result);
        if (count == 0) {
            WhitenRows(pdevice, 0, 0, low ? 4u : 6u);
            return;
        }
        // The band just drawn lies one band right of the origin; its
        // rightmost dot column is the paper row it starts on.
        FeedTo(pdevice, static_cast<int16_t>(pdevice->pdPrintWidth - 2 * band.bmWidth -
                                             pdevice->pdBandLeft));
        // A band row is a printer column.
        MoveHead(pdevice, static_cast<int16_t>(first));
        SendGraphicsHeader(pdevice, mode, count);
        const unsigned columnBytes = static_cast<unsigned>(band.bmWidth / 8);
        auto put = [&](unsigned from, unsigned n, BYTE* out) {
            if (low)
                PackRows180(bits, out, static_cast<uint16_t>(from), static_cast<uint16_t>(n),
                            pdevice->pdBandBytes);
            else
                PackRows360(bits, out, static_cast<uint16_t>(from), static_cast<uint16_t>(n),
                            pdevice->pdBandBytes);
        };
        if (columnBytes != (low ? 3u : 6u) ||
            !StreamRaster(pdevice, first, count, columnBytes, 1, put)) {
            put(first, count, pdevice->pdScratchBuf);
            SendRaster(pdevice, pdevice->pdScratchBuf,
                       std::min<uint32_t>(uint32_t{count} * columnBytes, pdevice->pdScratchBytes));
        }
        WhitenRows(pdevice, first, count, low ? 4u : 6u);
    }
}
