// Reads a print job's byte stream as the printer would and rebuilds each
// printed page as a bitmap of dots. It is strict: a byte or sequence it does
// not understand ends the reading with a message naming its offset.
//
// Geometry. Positions are kept in 1/360 inch. The head's column 0 is its
// leftmost position (reached by CR); its row is counted from where the
// head's top dot stood when the page began (CAN). A page bitmap row is a row
// of the paper from its top edge: row = headStartRow + head row at the
// output density. Graphics columns: mode 4 is 48 dots, 1/360 inch apart and
// each column 1/360 inch wide; mode 0 is 24 dots, 1/180 inch apart and each
// column 1/180 inch wide.
//
// Output density. At 360 dpi every dot lands on the bitmap (a 24-dot
// column's dot covers 2 x 2 bitmap dots). At 180 dpi a dot must lie on the
// 180-dpi grid: a 24-dot column with ink at an odd 1/360 position, or a
// 48-dot column with ink, is refused. Blank columns only move the head, so
// they are accepted at either density.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/dot_bitmap.h"

struct PrinterStreamOptions {
    int dpi = 360;         // density of the page bitmaps: 360 or 180
    int headStartRow = 0;  // bitmap row of the head's top dot when a page begins (>= 0)
};

// The printer's modes, kept from one page to the next. Text printing reads
// the font and the print modes from here.
struct PrinterState {
    int font = -1;            // n of the last ESC I n, -1 before any
    int codePage = -1;        // from ESC [ T, -1 before any
    bool esc6 = false;        // ESC 6 received
    bool emphasized = false;  // ESC E on, ESC F off
    bool doubleStrike = false;  // ESC G on, ESC H off
    bool enlarged = false;    // ESC [ @ ... 02 on, ... 01 off
    bool highSpeed = false;   // FS C I 1 on, FS C I 0 off
};

// How many of each command were read (in a page, or between pages).
struct CommandCounts {
    int cancel = 0;          // CAN
    int codePage = 0;        // ESC [ T
    int esc6 = 0;            // ESC 6
    int fontSelect = 0;      // ESC I n
    int pageLength = 0;      // ESC C NUL n
    int margins = 0;         // ESC X l r
    int carriageReturn = 0;  // CR
    int formFeed = 0;        // FF
    int feed = 0;            // FS C J
    int64_t feedRows360 = 0; // total paper fed, 1/360 inch
    int headMove = 0;        // ESC d
    int graphics = 0;        // FS C B, including those of no columns
    int emptyGraphics = 0;   // FS C B with a count of 0
    int64_t graphicsColumns = 0;  // columns sent in all
    int highSpeed = 0;       // FS C I
    int emphasized = 0;      // ESC E and ESC F
    int doubleStrike = 0;    // ESC G and ESC H
    int enlarge = 0;         // ESC [ @
};

struct PrintedPage {
    DotBitmap dots;              // width: right margin; height: paper length
    int dpi = 360;
    int lengthInches = 0;        // from ESC C NUL n
    int rightMarginTenths = 0;   // from ESC X 0 n
    int64_t headX360 = 0;        // head at the form feed, 1/360 inch from column 0
    int64_t headY360 = 0;        // head at the form feed, 1/360 inch below the page's start
    int64_t finalHeadRow = 0;    // headStartRow + headY360 at the output density (rounded down)
    int font = -1;               // font selected at the form feed
    bool highSpeed = false;      // high-speed graphic mode at the form feed
    PrinterState state;          // all modes at the form feed
    CommandCounts counts;        // commands from CAN to FF
    size_t firstOffset = 0;      // offset of the page's CAN
    size_t endOffset = 0;        // offset just past its FF
};

struct PrinterStreamResult {
    bool ok = false;
    std::string error;           // "offset N (0xBB): ..." when not ok
    size_t errorOffset = 0;
    int errorByte = -1;          // the byte refused, -1 at the end of the stream
    std::vector<PrintedPage> pages;  // the pages completed, also when not ok
    CommandCounts outsidePages;  // commands read between pages (FS C I)
    PrinterState finalState;
};

PrinterStreamResult ReadPrinterStream(const uint8_t* bytes, size_t size,
                                      const PrinterStreamOptions& options = {});
PrinterStreamResult ReadPrinterStream(const std::vector<uint8_t>& bytes,
                                      const PrinterStreamOptions& options = {});
// A stream held as a string, as read from a spool file.
PrinterStreamResult ReadPrinterStream(const std::string& bytes,
                                      const PrinterStreamOptions& options = {});
