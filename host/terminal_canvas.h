// The cell canvas of the terminal dialogs and their layout: a grid of
// character cells with attributes, the cells each part of a dialog takes (a
// dialog unit being a quarter of a cell across and an eighth down), and how
// each kind of control looks in its cells. Everything here works on values,
// without a terminal or a running dialog.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/user/frontend.h"

// Attributes of a cell.
constexpr uint8_t TA_UNDERLINE =
    1;                             // accelerator letters, the selection of a list without the focus
constexpr uint8_t TA_REVERSE = 2;  // focus, title bars
constexpr uint8_t TA_BOLD = 4;     // default buttons, the focused list's border
constexpr uint8_t TA_DIM = 8;      // disabled controls, dialogs below the top one

// Line and mark characters.
constexpr char32_t kHorizontal = U'\u2500';
constexpr char32_t kVertical = U'\u2502';
constexpr char32_t kTopLeft = U'\u250C';
constexpr char32_t kTopRight = U'\u2510';
constexpr char32_t kBottomLeft = U'\u2514';
constexpr char32_t kBottomRight = U'\u2518';
constexpr char32_t kUp = U'\u25B2';
constexpr char32_t kDown = U'\u25BC';
constexpr char32_t kLeft = U'\u25C4';
constexpr char32_t kRight = U'\u25BA';
constexpr char32_t kBullet = U'\u2022';
constexpr char32_t kTrack = U'\u2591';
constexpr char32_t kThumb = U'\u2588';

struct TerminalCell {
    char32_t ch = U' ';
    uint8_t attr = 0;
};

// A byte of text as a cell's character. Texts come from templates, the
// driver and index files; control characters (C0 and C1) would reach the
// terminal as commands, so they show as '?'.
char32_t Printable(char byte);
// A cell's character as UTF-8 (cells hold the Basic Multilingual Plane only).
std::string Utf8(char32_t c);

// Cells of a screen or of a dialog's parts.
struct CellRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Contains(int px, int py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
};

// A control's text as shown: '&' marks taken out, and where the marked
// letter is (-1 for none).
struct Label {
    std::string text;
    int mark = -1;
};
Label LabelOf(const std::string& text, bool prefix);
// Words onto lines of at most width cells; a word longer than a line is cut.
std::vector<Label> Wrap(const Label& label, int width);
// Text with line breaks ("\n" or "\r\n") wrapped paragraph by paragraph.
std::vector<std::string> WrapText(const std::string& text, int width);

// A screen of cells. Writes outside it are dropped.
class TerminalCanvas {
public:
    explicit TerminalCanvas(int columns = 0, int lines = 0);
    int columns() const { return columns_; }
    int lines() const { return lines_; }
    void Clear();
    void Put(int x, int y, char32_t ch, uint8_t attr = 0);
    // 8-bit text (the platform's character set, read as Latin-1) from x,
    // a cell a byte, cut at limit (an exclusive column; -1 the screen's
    // edge). Returns the column after the text.
    int Text(int x, int y, const std::string& text, uint8_t attr = 0, int limit = -1);
    void Fill(int x, int y, int width, int height, char32_t ch = U' ', uint8_t attr = 0);
    // A frame of line characters around the rectangle's edge cells.
    void Box(int x, int y, int width, int height, uint8_t attr = 0);
    const TerminalCell& At(int x, int y) const;
    // Line y as UTF-8, trailing blanks removed.
    std::string Line(int y) const;
    // Where the terminal's cursor goes; -1 hides it.
    int cursorX = -1, cursorY = -1;

private:
    int columns_, lines_;
    std::vector<TerminalCell> cells_;
};

// Drawing into a rectangle of a canvas, a dialog's client area: coordinates
// relative to its first cell, writes outside it dropped.
struct CanvasRegion {
    TerminalCanvas* canvas;
    int left, top, width, height;

    void Put(int x, int y, char32_t ch, uint8_t attr) const;
    // Text up to the exclusive column limit; the mark is underlined.
    // Returns the column after the text.
    int Text(int x, int y, const Label& label, uint8_t attr, int limit) const;
    int Text(int x, int y, const std::string& text, uint8_t attr, int limit) const;
    void Box(const CellRect& r, uint8_t attr) const;
    // The terminal's cursor to a cell of the region; outside it, unchanged.
    void Cursor(int x, int y) const;
};

// ------------------------------------------------------------------ layout
// The cells a control takes, relative to its dialog's client area. Group
// boxes and frames reach out to the cells their edges fall in, list boxes
// down to theirs; controls inside keep to the cells they fill, single-line
// ones taking the line through their middle.
CellRect ControlCells(const ControlView& control);
// The client area of a dialog in cells, without its frame and caption.
CellRect ClientCells(const DialogView& dialog);

// A list box's line area and whether it has a border.
struct ListCells {
    CellRect lines;
    bool border = false;
    bool bar = false;  // its last column is a scroll bar
};
ListCells ListCellsOf(const ControlView& list);

// ---------------------------------------------------------------- painting
// What painting a control needs besides the control itself: where it goes
// and the front end's state of it.
struct ControlPaint {
    const ControlView& control;
    const CanvasRegion& client;   // the dialog's client area
    CellRect cells;               // ControlCells of the control
    bool focused = false;         // has the focus in the dialog that takes the keys
    bool shownAsDefault = false;  // a push button Enter presses
    uint8_t attr = 0;             // TA_DIM for a disabled control or a dialog below the top one
    int listTop = 0;              // a list box's first line shown
    bool editSelected = false;    // the focused edit's whole text is selected
};

// Paints a control in its cells, each kind with its own painter. The focus
// shows on every kind that takes it, in reverse video: a push button's text
// and brackets, a check box's or radio button's mark and text, an edit's
// brackets (its whole field when they do not fit), a list's selected line
// (its first line shown when the selection is not in view), a scroll bar's
// arrows, a frame round a control of a class given by name. A list without
// the focus underlines its selected line. The focused control puts the
// terminal's cursor in its cells.
void PaintControl(const ControlPaint& paint);
