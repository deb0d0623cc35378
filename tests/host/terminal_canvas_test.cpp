// The cell canvas and the layout of dialogs in cells: clipping, texts as
// cells, labels and wrapping, the cells each kind of control takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal_canvas.h"
#include "platform/user/dialog_template.h"

namespace {

// Coordinates are zero-based and the canvas is 6 wide and 2 high, so x = 6 and y = 2 are the first
// positions past the edge. Line leaves off trailing blanks, which is why an untouched row reads as
// an empty string and not as six spaces.
TEST(TerminalCanvasTest, WritesOutsideAreDroppedAndTextsAreCut) {
    TerminalCanvas c(6, 2);
    c.Put(-1, 0, U'a');
    c.Put(6, 0, U'b');
    c.Put(0, 2, U'c');
    EXPECT_EQ(c.Line(0), "");
    EXPECT_EQ(c.Line(1), "");
    // Reading outside the canvas gives a blank cell, so callers can look past the edge without a
    // check of their own.
    EXPECT_EQ(c.At(-1, 0).ch, U' ');
    // Cut at the screen's edge, or at the limit given.
    EXPECT_EQ(c.Text(4, 0, "abcdef", TA_BOLD), 6);
    // Text returns the column after the last cell it wrote: from column 4 two letters fit, giving
    // 6. With the limit of 2 below, from column 0, it gives 2 although the row has room for more.
    EXPECT_EQ(c.Line(0), "    ab");
    EXPECT_EQ(c.At(5, 0).attr, TA_BOLD);
    EXPECT_EQ(c.Text(0, 1, "abcdef", 0, 2), 2);
    EXPECT_EQ(c.Line(1), "ab");
    // Bytes read as Latin-1; control characters, C0 and C1, shown as '?'.
    c.Clear();
    // The closing space is written but does not show in the result, since Line drops trailing
    // blanks. The byte E9 becomes one cell, which Line gives back as the two UTF-8 bytes C3 A9.
    c.Text(0, 0, "a\x1B\x9B\xE9 ");
    EXPECT_EQ(c.Line(0), "a??\xC3\xA9");
    // A box 3 wide and 2 high is just its top and bottom edges, with no side cells between them.
    // It covers columns 0 to 2, so the letter in column 3 must survive.
    c.Box(0, 0, 3, 2);
    EXPECT_EQ(c.Line(0), "\u250C\u2500\u2510\xC3\xA9");
    EXPECT_EQ(c.Line(1), "\u2514\u2500\u2518");
}

TEST(TerminalCanvasTest, ARegionClipsToItselfAndMovesTheCursorOnlyInside) {
    TerminalCanvas c(8, 4);
    // The region covers canvas columns 2 to 4 and rows 1 to 2. Positions passed to its methods
    // count from its own corner, so region (x, y) is canvas (x + 2, y + 1).
    const CanvasRegion r{&c, 2, 1, 3, 2};
    r.Box(CellRect{-1, -1, 5, 4}, 0);  // its edges all outside the region
    EXPECT_EQ(c.Line(0), "");
    EXPECT_EQ(c.Line(1), "");
    EXPECT_EQ(c.Line(2), "");
    // The box spans region columns 0 to 3 and rows 0 to 2, while the region ends at column 2 and
    // row 1. What remains is the top left corner, two cells of the top edge and one cell of the
    // left side.
    r.Box(CellRect{0, 0, 4, 3}, 0);  // right and bottom edges cut off
    EXPECT_EQ(c.Line(1), "  \u250C\u2500\u2500");
    EXPECT_EQ(c.Line(2), "  \u2502");
    EXPECT_EQ(c.Line(3), "");
    // The result is 4, the start column 1 plus three characters, even though 'z' falls outside the
    // region and is not drawn. The mark 1 is the index of 'y', which lands at canvas column 2 + 1
    // + 1 = 4 and is underlined there.
    EXPECT_EQ(r.Text(1, 1, Label{"xyz", 1}, 0, 9), 4);
    EXPECT_EQ(c.Line(2), "  \u2502xy");
    EXPECT_EQ(c.At(4, 2).attr, TA_UNDERLINE);
    // Column 3 is one past the region's width, so the request is ignored and cursorX keeps -1, its
    // value while no cursor has been placed.
    r.Cursor(3, 0);
    EXPECT_EQ(c.cursorX, -1);
    r.Cursor(2, 1);
    EXPECT_EQ(c.cursorX, 4);
    EXPECT_EQ(c.cursorY, 2);
}

TEST(TerminalCanvasTest, LabelsTakeOutTheirMarksAndWrapAtSpaces) {
    struct Case {
        const char* text;
        bool prefix;
        const char* shown;
        int mark;
    };
    // A mark is an index into the shown text, counted after the '&' signs are taken out, and -1
    // means none. With two marked letters the first one counts, "&&" stands for a plain '&', and a
    // '&' at the end is dropped without marking anything.
    const Case cases[] = {
        {"&Ok", true, "Ok", 0},  {"Re&Load", true, "ReLoad", 2}, {"a&&b", true, "a&b", -1},
        {"&a&b", true, "ab", 0}, {"end&", true, "end", -1},      {"&Ok", false, "&Ok", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Label label = LabelOf(c.text, c.prefix);
        EXPECT_EQ(label.text, c.shown);
        EXPECT_EQ(label.mark, c.mark);
    }
    // Both lines are exactly 10 characters, and the space at the break belongs to neither. The
    // mark moves with its letter: 'r' is at index 14 of the whole text and the second line starts
    // at 11, so its mark there is 14 - 11 = 3.
    const std::vector<Label> lines = Wrap(LabelOf("Image will be &rotated", true), 10);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Image will");
    EXPECT_EQ(lines[0].mark, -1);
    EXPECT_EQ(lines[1].text, "be rotated");
    EXPECT_EQ(lines[1].mark, 3);
    // A word longer than a line is cut; empty paragraphs stay.
    EXPECT_EQ(WrapText("abcdefgh ij\r\n\nk", 5),
              (std::vector<std::string>{"abcde", "fgh", "ij", "", "k"}));
}

ControlView Control(ControlKind kind, int16_t x, int16_t y, int16_t cx, int16_t cy,
                    DWORD style = 0) {
    // Only kind, position and style are set here; the other fields keep their defaults. A test
    // that needs text, visibility or focus adds them through Focusable or by hand.
    ControlView c;
    c.kind = kind;
    c.rect = UnitRect{x, y, cx, cy};
    c.style = style;
    return c;
}

// Controls of the setup dialog's template, and the cells they take.
TEST(TerminalCanvasTest, EachKindOfControlTakesItsCells) {
    struct Case {
        const char* what;
        ControlView control;
        CellRect cells;
    };
    const Case cases[] = {
        {"group box, out to its edges' cells",
         Control(ControlKind::GroupBox, 2, 0, 262, 72),
         {0, 0, 66, 9}},
        {"one-line text, its middle line", Control(ControlKind::Text, 12, 16, 30, 8), {3, 2, 8, 1}},
        {"text of several lines, the lines it fills",
         Control(ControlKind::Text, 86, 20, 88, 36),
         {22, 3, 22, 4}},
        {"radio button, a cell more for its mark",
         Control(ControlKind::RadioButton, 4, 88, 56, 12),
         {1, 11, 15, 1}},
        {"push button", Control(ControlKind::PushButton, 16, 128, 64, 16), {4, 17, 16, 1}},
        {"edit", Control(ControlKind::Edit, 48, 15, 23, 10), {12, 2, 5, 1}},
        {"scroll bar", Control(ControlKind::ScrollBar, 72, 12, 8, 16, SBS_VERT), {18, 2, 2, 1}},
        {"frame", Control(ControlKind::Frame, 46, 12, 26, 16, SS_BLACKFRAME), {11, 2, 7, 1}},
        {"list box, down to its bottom's cell",
         Control(ControlKind::ListBox, 180, 10, 69, 50),
         {45, 1, 17, 7}},
        {"left of and above the client area",
         Control(ControlKind::GroupBox, -6, -3, 10, 10),
         {-2, -1, 3, 2}},
        {"smaller than a cell", Control(ControlKind::PushButton, 0, 0, 2, 2), {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CellRect r = ControlCells(c.control);
        EXPECT_EQ(r.x, c.cells.x);
        EXPECT_EQ(r.y, c.cells.y);
        EXPECT_EQ(r.width, c.cells.width);
        EXPECT_EQ(r.height, c.cells.height);
    }
    // 268 / 4 = 67 columns and 176 / 8 = 22 lines; the dialog's own position plays no part in its
    // client size.
    DialogView setup;
    setup.rect = UnitRect{16, 16, 268, 176};
    const CellRect client = ClientCells(setup);
    EXPECT_EQ(client.width, 67);
    EXPECT_EQ(client.height, 22);

    // A list's lines inside its border, its scroll bar their last column.
    const ListCells framed =
        ListCellsOf(Control(ControlKind::ListBox, 180, 10, 69, 50, WS_BORDER | WS_VSCROLL));
    // The list takes 17 by 7 cells from (45, 1). The border uses one cell on each side, leaving 15
    // by 5 from (46, 2). The width stays 15 with a scroll bar, so code that draws text must leave
    // the last column to the bar.
    EXPECT_TRUE(framed.border);
    EXPECT_TRUE(framed.bar);
    EXPECT_EQ(framed.lines.x, 46);
    EXPECT_EQ(framed.lines.y, 2);
    EXPECT_EQ(framed.lines.width, 15);
    EXPECT_EQ(framed.lines.height, 5);
    const ListCells flat = ListCellsOf(Control(ControlKind::ListBox, 180, 10, 69, 50));
    EXPECT_FALSE(flat.border);
    EXPECT_EQ(flat.lines.height, 7);
    // A border would use both columns and leave 2 - 2 = 0 for text, so the list goes without one
    // despite its style.
    EXPECT_FALSE(
        ListCellsOf(Control(ControlKind::ListBox, 0, 0, 8, 16, WS_BORDER)).border);  // 2 cells wide
}

// ---------------------------------------------------------------- painting
ControlView Focusable(ControlView c, const char* text) {
    c.text = text;
    c.visible = c.enabled = c.focusable = true;
    return c;
}

ControlView List(std::vector<std::string> lines, int16_t selection) {
    // 48 by 40 units are 12 by 5 cells, and the border leaves 10 columns and 3 lines of text. Line
    // i of an unscrolled list is therefore on canvas row i + 1, in columns 1 to 10, which the
    // expected patterns below rely on. A selection of -1 means none.
    ControlView c = Focusable(Control(ControlKind::ListBox, 0, 0, 48, 40, WS_BORDER), "");
    c.lines = std::move(lines);
    c.selection = selection;
    return c;
}

// A control painted alone in a client area of 20 by 6 cells.
TerminalCanvas Painted(const ControlView& control, bool focused, int listTop = 0) {
    TerminalCanvas canvas(20, 6);
    // The region covers the whole canvas from its corner, so the cells from ControlCells can be
    // compared with canvas cells directly. It points at the local canvas, which must stay alive
    // until PaintControl has returned.
    const CanvasRegion client{&canvas, 0, 0, 20, 6};
    ControlPaint paint{control, client, ControlCells(control)};
    paint.focused = focused;
    paint.listTop = listTop;
    PaintControl(paint);
    return canvas;
}

// The cells of a canvas that carry an attribute, as rows of '#' (carries
// it) and '.'.
std::vector<std::string> CellsWith(const TerminalCanvas& canvas, uint8_t attr) {
    std::vector<std::string> rows;
    for (int y = 0; y < canvas.lines(); ++y) {
        std::string row;
        // The test is for the given bit alone, so a cell that is also bold or underlined still
        // counts.
        for (int x = 0; x < canvas.columns(); ++x) row += canvas.At(x, y).attr & attr ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// Every kind of control that takes the focus shows it in reverse video,
// whatever its text; without the focus none shows any.
TEST(TerminalCanvasTest, TheFocusShowsOnEveryKindOfControl) {
    struct Case {
        const char* what;
        ControlView control;
        int listTop;
        std::vector<std::string> focus;  // the cells in reverse video with the focus
    };
    // The mark "[x]", a space and the six letters of "ReLoad" make 10 cells from column 1, which
    // is the width of the expected run.
    ControlView checked = Focusable(Control(ControlKind::CheckBox, 4, 8, 48, 8), "Re&Load");
    checked.check = 1;
    ControlView bar = Focusable(Control(ControlKind::ScrollBar, 8, 8, 4, 24, SBS_VERT), "");
    // Control copies the style but does not derive this flag from it, so the two are set
    // separately and have to agree.
    bar.vertical = true;
    const std::string none(20, '.');
    const Case cases[] = {
        {"push button: its text and brackets",
         Focusable(Control(ControlKind::PushButton, 0, 8, 40, 8), "&Go"),
         0,
         {none, "..######............", none, none, none, none}},
        {"push button without room for its text",
         Focusable(Control(ControlKind::PushButton, 0, 8, 4, 8), ""),
         0,
         {none, "#...................", none, none, none, none}},
        {"check box: its mark and text",
         checked,
         0,
         {none, ".##########.........", none, none, none, none}},
        {"check box without text: its mark",
         Focusable(Control(ControlKind::CheckBox, 4, 8, 48, 8), ""),
         0,
         {none, ".###................", none, none, none, none}},
        {"radio button",
         Focusable(Control(ControlKind::RadioButton, 4, 8, 32, 8), "&Low"),
         0,
         {none, ".#######............", none, none, none, none}},
        {"edit: its brackets",
         Focusable(Control(ControlKind::Edit, 0, 8, 24, 8), "abc"),
         0,
         {none, "#....#..............", none, none, none, none}},
        {"edit without room for brackets: its field",
         Focusable(Control(ControlKind::Edit, 0, 8, 8, 8), "abc"),
         0,
         {none, "##..................", none, none, none, none}},
        {"combo box",
         Focusable(Control(ControlKind::ComboBox, 0, 8, 24, 8), ""),
         0,
         {none, "#....#..............", none, none, none, none}},
        {"list box: its selected line",
         List({"Alpha", "Bravo", "Charlie"}, 1),
         0,
         {none, none, ".##########.........", none, none, none}},
        {"list box without a selection: its first line shown",
         List({"Alpha", "Bravo"}, -1),
         0,
         {none, ".##########.........", none, none, none, none}},
        {"list box scrolled away from its selection",
         List({"a", "b", "c", "d", "e", "f"}, 0),
         2,
         {none, ".##########.........", none, none, none, none}},
        {"empty list box", List({}, -1), 0, {none, ".##########.........", none, none, none, none}},
        {"scroll bar: its arrows",
         bar,
         0,
         {none, "..#.................", none, "..#.................", none, none}},
        {"a control of another class: a frame round it",
         Focusable(Control(ControlKind::Other, 0, 0, 16, 24), ""),
         0,
         {"####................", "#..#................", "####................", none, none,
          none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool focused : {true, false}) {
            const TerminalCanvas canvas = Painted(c.control, focused, c.listTop);
            // The whole canvas is compared, so reverse video that spills outside the control fails
            // the case as well as a missing mark.
            EXPECT_EQ(CellsWith(canvas, TA_REVERSE),
                      focused ? c.focus : std::vector<std::string>(6, none))
                << (focused ? "focused" : "without the focus");
            // The terminal's cursor is in the focused control, only.
            if (focused) {
                // The exact cell is left open, since it differs by kind; what must hold is that
                // the cursor lies within the control's cells.
                const CellRect r = ControlCells(c.control);
                EXPECT_TRUE(r.Contains(canvas.cursorX, canvas.cursorY))
                    << canvas.cursorX << "," << canvas.cursorY;
            } else {
                EXPECT_EQ(canvas.cursorX, -1);
            }
        }
    }
}

// A list's selected line stays marked without the focus, underlined across
// the list, which the focus never is.
TEST(TerminalCanvasTest, AListWithoutTheFocusUnderlinesItsSelectedLine) {
    // Selection 2 is drawn on canvas row 3, below the top border and two other lines.
    const ControlView list = List({"Alpha", "Bravo", "Charlie"}, 2);
    for (bool focused : {false, true}) {
        SCOPED_TRACE(focused ? "focused" : "without the focus");
        const TerminalCanvas canvas = Painted(list, focused);
        EXPECT_EQ(canvas.Line(3), "\u2502Charlie   \u2502");
        const std::string line = ".##########.........", none(20, '.');
        // The two attributes change places with the focus: the row is either underlined or
        // reversed over its full 10 columns, blanks after the text included, and never both. Row
        // 2, an unselected line, is not underlined in either state.
        EXPECT_EQ(CellsWith(canvas, TA_UNDERLINE)[3], focused ? none : line);
        EXPECT_EQ(CellsWith(canvas, TA_REVERSE)[3], focused ? line : none);
        EXPECT_EQ(CellsWith(canvas, TA_UNDERLINE)[2], none);
    }
}

}  // namespace
