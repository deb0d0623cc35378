// Reads a print job's byte stream as the printer would and rebuilds each
// printed page as a bitmap of dots. It is strict: a byte or sequence it does
// not understand ends the reading with a message naming its offset.
//
// Geometry. Rows are kept in 1/360 inch, head columns in subdots (see
// Text), reported in 1/360 inch where dots are concerned. The head's column 0 is its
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
//
// Text. A printable byte (0x20 to 0xFF) in a page prints one character in
// the selected font, its cell (kCellHeight360 high) with its top at the
// head's row and its left edge at the head's column, and moves the head on
// by the printer's own advance: the pitch for a fixed-pitch font, resident
// or soft (10, 12 or 17 cpi); the resident width of the code (code page
// 850) for the resident proportional font; the glyph's width in columns for
// the proportional soft font. Enlarged print doubles the advance. A code
// the soft font has no glyph for prints from the resident face. The cell
// must end within the right margin and the page. Head columns are kept in
// subdots, kSubdots to the 1/360 inch, fine enough for any fixed pitch; the
// condensed pitch called 17 advances 21/360 inch (12/7 of 10 cpi). Dots (graphics, soft-font
// glyphs) land on the 1/360 column nearest the head (halves round up). Resident characters are
// reported, not drawn; a downloaded glyph is drawn as the graphics it is, its columns doubled in
// width when enlarged (at 180 dpi its dots are merged two by two onto the 180-dpi grid). Emphasis
// and double strike are reported and add no dots.
//
// The sheet. The page set-up tells the printer the sheet it holds: as wide
// as the right margin and as long as the page length. Column 0 lies
// kColumnZero360 right of the sheet's left edge, so the sheet's right edge
// lies that much left of the right margin. The head cannot print left of
// column 0, above the row its top dot stood on when the page began (the
// paper only moves forward), nor right of its travel, kHeadTravel360 from
// column 0; the rest of the sheet is its printable area. Dots and
// characters right of the right margin or below the page are refused; with
// keepOffPaper, those right of the sheet's edge or below it are counted on
// their page and left out instead.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emulator/dot_bitmap.h"

// Head columns are kept in 1/6120 inch: 17 subdots to a 1/360 inch dot.
constexpr int64_t kSubdots = 17;

// One glyph of a downloaded soft font, as received.
struct SoftGlyph {
    uint8_t code = 0;
    uint8_t byte1 = 0;             // record byte 1, not interpreted
    int width = 0;                 // columns, 1 to 60
    uint8_t byte3 = 0;             // record byte 3, not interpreted
    std::vector<uint8_t> columns;  // 6 bytes (48 dots, top dot the high bit) per column
    size_t offset = 0;             // stream offset of the record
};

// The soft font the printer holds: what the last download sent.
struct SoftFont {
    std::array<uint8_t, 11> header{};  // the header as received
    std::vector<SoftGlyph> glyphs;     // in the order received; grown only by Add
    size_t offset = 0;                 // stream offset of the download's ESC

    // The glyph of a code, null when none was downloaded.
    const SoftGlyph* Find(uint8_t code) const;
    // Adds a glyph; false when the code already has one.
    bool Add(SoftGlyph glyph);

private:
    std::array<int16_t, 256> index_ = MakeIndex();
    static std::array<int16_t, 256> MakeIndex() {
        std::array<int16_t, 256> a{};
        a.fill(-1);
        return a;
    }
};

struct PrinterStreamOptions {
    int dpi = 360;         // density of the page bitmaps: 360 or 180
    int headStartRow = 0;  // bitmap row of the head's top dot when a page begins (>= 0)
    // The soft font the printer already holds when the stream begins (sent
    // by an earlier job); null for a printer that holds none.
    std::shared_ptr<const SoftFont> heldFont = nullptr;
    // Count the ink and the characters that fall off the sheet on their
    // page and leave them out, instead of refusing the stream there.
    bool keepOffPaper = false;
};

// How far right of column 0 the head prints: 8.2 inches, in 1/360 inch.
constexpr int64_t kHeadTravel360 = 2952;
// How far column 0 lies from the sheet's left edge: 0.3 inch.
constexpr int64_t kColumnZero360 = 108;

// The printer's modes, kept from one page to the next. Text printing reads
// the font and the print modes from here.
struct PrinterState {
    int font = -1;                             // n of the last ESC I n, -1 before any
    bool elite = false;                        // ESC : after ESC I 06: the soft font at 12 cpi
    bool condensed = false;                    // SI after ESC I 06: the soft font at 17 cpi
    int codePage = -1;                         // from ESC [ T, -1 before any
    bool esc6 = false;                         // ESC 6 received
    bool emphasized = false;                   // ESC E on, ESC F off
    bool doubleStrike = false;                 // ESC G on, ESC H off
    bool enlarged = false;                     // ESC [ @ ... 02 on, ... 01 off
    bool highSpeed = false;                    // FS C I 1 on, FS C I 0 off
    std::shared_ptr<const SoftFont> softFont;  // the font last downloaded, null before any
};

// The selected font's pitch: 10, 12 or 17 characters per inch, 0 for a
// proportional font, -1 when no font is selected.
int SelectedPitch(const PrinterState& state);
// Whether the selected font is the downloaded one (ESC I 06 or 07).
bool SoftFontSelected(const PrinterState& state);
// The resident proportional face's advance for a printer code of code
// page 850, in 1/360 inch.
int ResidentProportionalWidth(uint8_t code);

// How many of each command were read (in a page, or between pages).
struct CommandCounts {
    int cancel = 0;               // CAN
    int codePage = 0;             // ESC [ T
    int esc6 = 0;                 // ESC 6
    int fontSelect = 0;           // ESC I n
    int pageLength = 0;           // ESC C NUL n
    int margins = 0;              // ESC X l r
    int carriageReturn = 0;       // CR
    int formFeed = 0;             // FF
    int feed = 0;                 // FS C J
    int64_t feedRows360 = 0;      // total paper fed, 1/360 inch
    int headMove = 0;             // ESC d
    int graphics = 0;             // FS C B, including those of no columns
    int fineSteps = 0;            // FS C B and FS C J in mode 4 (1/360 inch)
    int emptyGraphics = 0;        // FS C B with a count of 0
    int64_t graphicsColumns = 0;  // columns sent in all
    int highSpeed = 0;            // FS C I
    int emphasized = 0;           // ESC E and ESC F
    int doubleStrike = 0;         // ESC G and ESC H
    int enlarge = 0;              // ESC [ @
    int pitchSelect = 0;          // ESC : and SI
    int download = 0;             // ESC = downloads
    int characters = 0;           // characters printed
};

// One character printed.
struct PrintedChar {
    size_t page = 0;    // index of its page in PrinterStreamResult::pages
    size_t offset = 0;  // stream offset of its byte
    uint8_t code = 0;
    int64_t xSub = 0;   // left edge of the cell: the head column, in subdots from column 0
    int64_t x360 = 0;   // the same in 1/360 inch, rounded to nearest (halves up)
    int64_t y360 = 0;   // top of the cell: the head's top dot, 1/360 inch below the page's start
    int64_t row = 0;    // bitmap row of the cell's top: headStartRow + y360 at the output density
    int font = -1;      // n of the ESC I n in force
    bool soft = false;  // the downloaded font (n 6 or 7)
    int pitch = 0;      // 10, 12 or 17 cpi; 0 proportional
    bool emphasized = false;
    bool doubleStrike = false;
    bool enlarged = false;
    bool glyph = false;      // printed from a downloaded glyph, drawn into the page
    int glyphWidth = 0;      // that glyph's width in columns, 0 without one
    int64_t advanceSub = 0;  // how far the head moved on, in subdots
    int codePage = -1;       // of ESC [ T in force
    // The downloaded font the glyph was printed from, null without a glyph.
    std::shared_ptr<const SoftFont> softFont;
};

// The character cell's baseline, 1/360 inch below its top.
constexpr int kCellBaseline360 = 45;

// The character cell's height, 1/360 inch (1/6 inch).
constexpr int kCellHeight360 = 60;

// A rectangle of the sheet in 1/360 inch, right and bottom exclusive.
struct SheetRect {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool Contains(int64_t x, int64_t y) const {
        return x >= left && y >= top && x < right && y < bottom;
    }
};

// What was sent for a page but is not on it, with keepOffPaper.
struct LeftOut {
    int64_t dots = 0;        // dots of ink, at the output density
    int characters = 0;      // characters whose cell passes the sheet's right edge or its end
    size_t firstOffset = 0;  // stream offset of the first byte that carried any
};

struct PrintedPage {
    DotBitmap dots;  // width: right margin; height: paper length
    int dpi = 360;
    int lengthInches = 0;       // from ESC C NUL n
    int rightMarginTenths = 0;  // from ESC X 0 n
    int64_t headX360 = 0;  // head at the form feed, 1/360 inch from column 0 (rounded to nearest)
    int64_t headXSub = 0;  // the same in subdots, exact
    int64_t headY360 = 0;  // head at the form feed, 1/360 inch below the page's start
    int64_t finalHeadRow = 0;  // headStartRow + headY360 at the output density (rounded down)
    int font = -1;             // font selected at the form feed
    bool highSpeed = false;    // high-speed graphic mode at the form feed
    PrinterState state;        // all modes at the form feed
    CommandCounts counts;      // commands from CAN to FF
    std::vector<PrintedChar> characters;  // in the order printed
    size_t firstOffset = 0;               // offset of the page's CAN
    size_t endOffset = 0;                 // offset just past its FF
    // In 1/360 inch from column 0 and the sheet's top edge, as the bitmap's
    // dots at 360 dpi.
    SheetRect sheet;      // the sheet
    SheetRect printable;  // the part of it the head reaches
    LeftOut offPaper;     // with keepOffPaper: what fell off the sheet
};

struct PrinterStreamResult {
    bool ok = false;
    std::string error;  // "offset N (0xBB): ..." when not ok
    size_t errorOffset = 0;
    int errorByte = -1;              // the byte refused, -1 at the end of the stream
    std::vector<PrintedPage> pages;  // the pages completed, also when not ok
    CommandCounts outsidePages;      // commands read between pages (FS C I)
    PrinterState finalState;
};

PrinterStreamResult ReadPrinterStream(const uint8_t* bytes, size_t size,
                                      const PrinterStreamOptions& options = {});
PrinterStreamResult ReadPrinterStream(const std::vector<uint8_t>& bytes,
                                      const PrinterStreamOptions& options = {});
// A stream held as a string, as read from a spool file.
PrinterStreamResult ReadPrinterStream(const std::string& bytes,
                                      const PrinterStreamOptions& options = {});
