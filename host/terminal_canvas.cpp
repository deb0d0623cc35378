// The cell canvas, the layout of dialogs in cells and the painters of the
// kinds of control.
#include "host/terminal_canvas.h"

#include <algorithm>
#include <iterator>

#include "platform/user/dialog_template.h"

namespace {

// Dialog units in a cell, across and down.
constexpr int kUnitsAcross = 4;
// In the platform's dialog units a character of the dialog font averages 4 across and is 8 high,
// so one cell stands for one character.
constexpr int kUnitsDown = 8;

// Plain division rounds towards zero, which would move negative coordinates the wrong way: -5 / 4
// is -1, while this gives -((5 + 3) / 4) = -2. b must be positive.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// Rounding up is rounding down with the sign turned: for 5 and 4, FloorDiv(-5, 4) is -2, so the
// result is 2.
int CeilDiv(int a, int b) { return -FloorDiv(-a, b); }

}  // namespace

// Bytes are taken as Latin-1, whose values are the code points themselves, so 0xE9 becomes U+00E9.
// The control ranges become '?' so that a dialog's text cannot drive the terminal. The step
// through unsigned char matters where char is signed.
char32_t Printable(char byte) {
    const auto c = static_cast<unsigned char>(byte);
    return c < 0x20 || (c >= 0x7F && c < 0xA0) ? U'?' : static_cast<char32_t>(c);
}

// Writes one, two or three bytes, so c must not exceed 0xFFFF. U+00E9 becomes C3 A9, and U+2500
// becomes E2 94 80.
std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// ------------------------------------------------------------------ labels
Label LabelOf(const std::string& text, bool prefix) {
    // Text without prefixes keeps each '&' as it is and has no marked letter, which -1 stands for.
    if (!prefix) return Label{text, -1};
    Label label;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            label.text += text[i];
            continue;
        }
        if (i + 1 >= text.size()) break;  // a lone '&' at the end shows nothing
        ++i;
        // Only the first single '&' sets the mark, taken before the letter is appended so that it
        // is that letter's index. "&Save" gives "Save" with mark 0; "R&&D" gives "R&D" with no
        // mark.
        if (text[i] != '&' && label.mark < 0) label.mark = static_cast<int>(label.text.size());
        label.text += text[i];
    }
    return label;
}

std::vector<Label> Wrap(const Label& label, int width) {
    std::vector<Label> lines;
    // Without this, a width of zero would put the cut at the line's start and the loop would not
    // advance.
    if (width <= 0) return lines;
    const std::string& t = label.text;
    size_t at = 0;
    while (at < t.size()) {
        while (at < t.size() && t[at] == ' ') ++at;
        if (at >= t.size()) break;
        size_t end = at + static_cast<size_t>(width);
        size_t cut;
        if (end >= t.size()) {
            cut = t.size();
        } else {
            // The search includes the position just past the line, so a word that fits exactly
            // stays whole. "hello world" at width 5 finds the space at 5 and gives "hello" and
            // "world".
            cut = t.rfind(' ', end);
            // With no space inside the line, the word is broken at the full width, which also
            // makes sure that each pass moves forward.
            if (cut == std::string::npos || cut <= at) cut = end;
        }
        // Spaces before the cut are left off the line, and the next pass skips those after it, so
        // neither shifts the alignment of a line.
        size_t last = cut;
        while (last > at && t[last - 1] == ' ') --last;
        Label line{t.substr(at, last - at), -1};
        if (label.mark >= static_cast<int>(at) && label.mark < static_cast<int>(last))
            line.mark = label.mark - static_cast<int>(at);
        lines.push_back(line);
        at = cut;
    }
    return lines;
}

// Wraps each paragraph on its own, taking both "\n" and "\r\n" as its end. An empty paragraph
// still gives an empty line, so "a\n" comes out as two lines, "a" and "".
std::vector<std::string> WrapText(const std::string& text, int width) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        std::string paragraph = text.substr(start, end == std::string::npos ? end : end - start);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
        std::vector<Label> wrapped = Wrap(Label{paragraph, -1}, width);
        if (wrapped.empty()) lines.emplace_back();
        for (const Label& l : wrapped) lines.push_back(l.text);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// ------------------------------------------------------------------ canvas
TerminalCanvas::TerminalCanvas(int columns, int lines)
    : columns_(std::max(columns, 0)),
      lines_(std::max(lines, 0)),
      cells_(static_cast<size_t>(columns_) * static_cast<size_t>(lines_)) {}

void TerminalCanvas::Clear() {
    std::fill(cells_.begin(), cells_.end(), TerminalCell{});
    // A cursor at -1 means that no control has placed it since the canvas was cleared.
    cursorX = cursorY = -1;
}

void TerminalCanvas::Put(int x, int y, char32_t ch, uint8_t attr) {
    // Cells off the canvas are dropped silently, so painters may draw over an edge without checks
    // of their own. The cells lie row after row.
    if (x < 0 || y < 0 || x >= columns_ || y >= lines_) return;
    cells_[static_cast<size_t>(y) * static_cast<size_t>(columns_) + static_cast<size_t>(x)] =
        TerminalCell{ch, attr};
}

int TerminalCanvas::Text(int x, int y, const std::string& text, uint8_t attr, int limit) {
    // A negative limit means the canvas width. The limit is the first column not written, and the
    // returned column is where following text can go on.
    if (limit < 0 || limit > columns_) limit = columns_;
    for (size_t i = 0; i < text.size() && x < limit; ++i, ++x) Put(x, y, Printable(text[i]), attr);
    return x;
}

void TerminalCanvas::Fill(int x, int y, int width, int height, char32_t ch, uint8_t attr) {
    for (int row = y; row < y + height; ++row)
        for (int col = x; col < x + width; ++col) Put(col, row, ch, attr);
}

void TerminalCanvas::Box(int x, int y, int width, int height, uint8_t attr) {
    // Draws through a region that covers the whole canvas, so canvas and regions share one way of
    // making a box.
    CanvasRegion{this, 0, 0, columns_, lines_}.Box(CellRect{x, y, width, height}, attr);
}

const TerminalCell& TerminalCanvas::At(int x, int y) const {
    // Static, so that the reference handed out for a place off the canvas stays valid after the
    // call.
    static const TerminalCell outside{};
    if (x < 0 || y < 0 || x >= columns_ || y >= lines_) return outside;
    return cells_[static_cast<size_t>(y) * static_cast<size_t>(columns_) + static_cast<size_t>(x)];
}

std::string TerminalCanvas::Line(int y) const {
    std::string out;
    for (int x = 0; x < columns_; ++x) out += Utf8(At(x, y).ch);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    // Comparing the last byte with a space is enough, because the bytes of a longer UTF-8 sequence
    // are all 0x80 or above.
    return out;
}

// ------------------------------------------------------------------ region
void CanvasRegion::Put(int x, int y, char32_t ch, uint8_t attr) const {
    // Clipped to the region first, in the region's own coordinates; the canvas then clips again
    // where the region itself reaches past its edge.
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    canvas->Put(left + x, top + y, ch, attr);
}

int CanvasRegion::Text(int x, int y, const Label& label, uint8_t attr, int limit) const {
    // The limit is a column of the region, and unlike in the canvas's own Text a negative one is
    // not replaced: nothing is written. The marked letter gets the underline on top of attr.
    for (size_t i = 0; i < label.text.size() && x < limit; ++i, ++x)
        Put(x, y, Printable(label.text[i]),
            static_cast<uint8_t>(attr | (static_cast<int>(i) == label.mark ? TA_UNDERLINE : 0)));
    return x;
}

int CanvasRegion::Text(int x, int y, const std::string& text, uint8_t attr, int limit) const {
    return Text(x, y, Label{text, -1}, attr, limit);
}

void CanvasRegion::Box(const CellRect& r, uint8_t attr) const {
    // Below two cells either way the corners would fall on each other, so nothing is drawn.
    if (r.width < 2 || r.height < 2) return;
    int right = r.x + r.width - 1, bottom = r.y + r.height - 1;
    for (int x = r.x + 1; x < right; ++x) {
        Put(x, r.y, kHorizontal, attr);
        Put(x, bottom, kHorizontal, attr);
    }
    for (int y = r.y + 1; y < bottom; ++y) {
        Put(r.x, y, kVertical, attr);
        Put(right, y, kVertical, attr);
    }
    Put(r.x, r.y, kTopLeft, attr);
    Put(right, r.y, kTopRight, attr);
    Put(r.x, bottom, kBottomLeft, attr);
    Put(right, bottom, kBottomRight, attr);
}

void CanvasRegion::Cursor(int x, int y) const {
    // A position outside the region leaves the cursor where it was.
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    canvas->cursorX = left + x;
    canvas->cursorY = top + y;
}

// ------------------------------------------------------------------ layout
CellRect ControlCells(const ControlView& c) {
    // Maps dialog units to cells with a rounding chosen for each kind. For a control at y 4 with
    // height 8, outerDown gives rows 0 and 1, innerDown gives a height of 0, and middleLine gives
    // the single row 1.
    const int left = c.rect.x, right = c.rect.x + c.rect.cx;
    const int top = c.rect.y, bottom = c.rect.y + c.rect.cy;
    CellRect r;
    auto outerAcross = [&] {
        r.x = FloorDiv(left, kUnitsAcross);
        r.width = CeilDiv(right, kUnitsAcross) - r.x;
    };
    auto outerDown = [&] {
        r.y = FloorDiv(top, kUnitsDown);
        r.height = CeilDiv(bottom, kUnitsDown) - r.y;
    };
    // Rounds both edges inward, so the height can come out as zero or less; it then needs
    // middleLine or the minimum at the end.
    auto innerDown = [&] {
        r.y = CeilDiv(top, kUnitsDown);
        r.height = FloorDiv(bottom, kUnitsDown) - r.y;
    };
    auto middleLine = [&] {
        r.y = FloorDiv(top + c.rect.cy / 2, kUnitsDown);
        r.height = 1;
    };
    switch (c.kind) {
        case ControlKind::GroupBox:
        case ControlKind::Other:
            outerAcross();
            outerDown();
            break;
        case ControlKind::ListBox:
            // Inside a group box that starts half a cell before it.
            r.x = CeilDiv(left, kUnitsAcross);
            r.width = FloorDiv(right, kUnitsAcross) - r.x;
            outerDown();
            break;
        case ControlKind::Frame:
        case ControlKind::ScrollBar:
            outerAcross();
            innerDown();
            // A thin frame or bar may cover no whole row, and then takes the one through its
            // middle.
            if (r.height < 1) middleLine();
            break;
        case ControlKind::Text:
            r.x = CeilDiv(left, kUnitsAcross);
            r.width = CeilDiv(right, kUnitsAcross) - r.x;
            // From 16 units up a text can have several rows, which PaintText fills by wrapping; a
            // lower one gets a single row.
            if (c.rect.cy >= 2 * kUnitsDown)
                innerDown();
            else
                middleLine();
            break;
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
            // Their mark takes a cell more than the platform's small circle.
            r.x = CeilDiv(left, kUnitsAcross);
            r.width = CeilDiv(right, kUnitsAcross) + 1 - r.x;
            middleLine();
            break;
        case ControlKind::PushButton:
        case ControlKind::Edit:
        case ControlKind::ComboBox:
            // Rounding inward keeps neighbours apart: of two controls that meet at unit 10, the
            // left one ends before cell 2 and the right one starts at cell 3.
            r.x = CeilDiv(left, kUnitsAcross);
            r.width = FloorDiv(right, kUnitsAcross) - r.x;
            middleLine();
            break;
    }
    // Even an empty rectangle keeps one cell, so the painters can count on a width and height of
    // at least 1.
    r.width = std::max(r.width, 1);
    r.height = std::max(r.height, 1);
    return r;
}

CellRect ClientCells(const DialogView& dialog) {
    return CellRect{0, 0, std::max(dialog.rect.cx / kUnitsAcross, 1),
                    std::max(dialog.rect.cy / kUnitsDown, 1)};
}

ListCells ListCellsOf(const ControlView& c) {
    ListCells l;
    CellRect r = ControlCells(c);
    // A frame is used only if at least one cell is left inside it; otherwise the lines take the
    // whole control.
    l.border = (c.style & WS_BORDER) && r.width >= 3 && r.height >= 3;
    l.lines = l.border ? CellRect{r.x + 1, r.y + 1, r.width - 2, r.height - 2} : r;
    // The bar takes the last column of the lines, so it needs a second column to leave room for
    // text.
    l.bar = (c.style & WS_VSCROLL) && l.lines.width >= 2;
    return l;
}

// ---------------------------------------------------------------- painting
namespace {

using Painter = void (*)(const ControlPaint& p);

// The control's text as shown; a static text may take its '&' literally.
Label ShownLabel(const ControlView& c) {
    return LabelOf(c.text, !(c.kind == ControlKind::Text && (c.style & SS_NOPREFIX)));
}

uint8_t FocusAttr(const ControlPaint& p) { return p.focused ? TA_REVERSE : 0; }

void PaintPushButton(const ControlPaint& p) {
    const CellRect& r = p.cells;
    const int right = r.x + r.width;
    const Label label = ShownLabel(p.control);
    const std::string open = p.shownAsDefault ? "<<" : "<", close = p.shownAsDefault ? ">>" : ">";
    std::string before = open + " ", after = " " + close;
    int length = static_cast<int>(label.text.size());
    // Gives up decoration in two steps when the text does not fit: first the inner spaces, then
    // the brackets. A default "OK" takes 8 cells as "<< OK >>", 6 as "<<OK>>", and stands bare in
    // anything narrower.
    if (length + static_cast<int>(before.size() + after.size()) > r.width) {
        before = open;
        after = close;
    }
    if (length + static_cast<int>(before.size() + after.size()) > r.width) before = after = "";
    const int total = length + static_cast<int>(before.size() + after.size());
    // A label wider than the button starts at its left edge instead of before it, and the limit
    // cuts its end.
    const int x = r.x + std::max(0, (r.width - total) / 2);
    const uint8_t a =
        static_cast<uint8_t>(p.attr | FocusAttr(p) | (p.shownAsDefault ? TA_BOLD : 0));
    // Keeps the column where the label starts, which is where the cursor goes when the button has
    // the focus.
    int at = p.client.Text(x, r.y, before, a, right);
    p.client.Text(p.client.Text(at, r.y, label, a, right), r.y, after, a, right);
    if (total == 0) p.client.Put(x, r.y, U' ', a);  // no text and no room: the focus still shows
    if (p.focused) p.client.Cursor(at, r.y);
}

// Check boxes and radio buttons: a mark in brackets, then the text. The
// focus takes the brackets too, so that it shows on a control whose text
// is empty or cut off.
void PaintMarkedButton(const ControlPaint& p, char32_t open, char32_t mark, char32_t close) {
    const CellRect& r = p.cells;
    const uint8_t a = static_cast<uint8_t>(p.attr | FocusAttr(p));
    const Label label = ShownLabel(p.control);
    p.client.Put(r.x, r.y, open, a);
    p.client.Put(r.x + 1, r.y, mark, a);
    p.client.Put(r.x + 2, r.y, close, a);
    if (!label.text.empty()) p.client.Put(r.x + 3, r.y, U' ', a);
    // The mark and the space after it take four cells; the text gets what is left up to the
    // control's right edge.
    p.client.Text(r.x + 4, r.y, label, a, r.x + r.width);
    if (p.focused) p.client.Cursor(r.x + 1, r.y);
}

void PaintCheckBox(const ControlPaint& p) {
    // 1 is checked and 2 is the platform's indeterminate state, shown as a dash; any other value
    // leaves the brackets empty.
    const uint16_t check = p.control.check;
    PaintMarkedButton(p, U'[', check == 1 ? U'x' : check == 2 ? U'-' : U' ', U']');
}

void PaintRadioButton(const ControlPaint& p) {
    PaintMarkedButton(p, U'(', p.control.check ? kBullet : U' ', U')');
}

void PaintGroupBox(const ControlPaint& p) {
    const CellRect& r = p.cells;
    const int right = r.x + r.width;
    const Label label = ShownLabel(p.control);
    p.client.Box(r, p.attr);
    // The title is written over the top edge after the box is drawn, with a space on each side.
    // The limit of right - 1 spares the corner, and a width of 5 is the least that fits a letter
    // between the two spaces.
    if (!label.text.empty() && r.width > 4)
        p.client.Text(p.client.Text(p.client.Text(r.x + 1, r.y, " ", p.attr, right - 1), r.y, label,
                                    p.attr, right - 1),
                      r.y, " ", p.attr, right - 1);
}

void PaintFrame(const ControlPaint& p) {
    const CellRect& r = p.cells;
    // The low four bits of a static control's style hold its type; the rest are separate flags.
    const DWORD kind = p.control.style & 0x0F;
    if (kind < SS_BLACKRECT || kind > SS_WHITEFRAME) return;  // icons and the rest
    if (r.height >= 2 && r.width >= 2) {
        // A frame one row high has no room for a box, so only its two sides are drawn; one a
        // single column wide shows nothing.
        p.client.Box(r, p.attr);
    } else if (r.width >= 2) {
        p.client.Put(r.x, r.y, kVertical, p.attr);
        p.client.Put(r.x + r.width - 1, r.y, kVertical, p.attr);
    }
}

void PaintText(const ControlPaint& p) {
    const CellRect& r = p.cells;
    const Label label = ShownLabel(p.control);
    // A single row is not wrapped, so text that is too long is cut at the edge instead of losing
    // its last words to a line that has no row.
    std::vector<Label> lines = r.height > 1 ? Wrap(label, r.width) : std::vector<Label>{label};
    for (int row = 0; row < r.height && row < static_cast<int>(lines.size()); ++row) {
        const Label& line = lines[static_cast<size_t>(row)];
        int length = static_cast<int>(line.text.size());
        int x = r.x;
        // Alignment counts only when there is space to spare: "abc" in 10 cells starts 3 cells in
        // when centred (1) and 7 when set right (2). Longer text starts at the left edge.
        if (length < r.width) {
            if (p.control.align == 1)
                x += (r.width - length) / 2;
            else if (p.control.align == 2)
                x += r.width - length;
        }
        p.client.Text(x, r.y + row, line, p.attr, r.x + r.width);
    }
}

// Edits and combo boxes: the text in brackets, the rest of the field
// underscores.
void PaintEdit(const ControlPaint& p) {
    const ControlView& c = p.control;
    const CellRect& r = p.cells;
    const int right = r.x + r.width;
    const uint8_t focus = FocusAttr(p);
    // Below three cells the brackets would leave no room for text, so the field uses all its
    // cells.
    const bool brackets = r.width >= 3;
    const int inner = brackets ? r.width - 2 : r.width;
    const int x0 = r.x + (brackets ? 1 : 0);
    // A password shows one asterisk for each character, so scrolling and the cursor work as for
    // plain text.
    std::string text = (c.kind == ControlKind::Edit && (c.style & ES_PASSWORD))
                           ? std::string(c.text.size(), '*')
                           : c.text;
    const bool selected = p.focused && p.editSelected;
    // The caret follows the text; a focused edit shows the text's end.
    const size_t room = static_cast<size_t>(inner);
    // The caret needs a cell after the text, except when the whole text is selected or the field
    // lacks the focus.
    const size_t caret = p.focused && !selected ? 1 : 0;
    // With 8 cells and 10 characters, a focused field starts at 10 + 1 - 8 = 3 and shows 7
    // characters and the caret's cell; a selected one starts at 2 and shows 8. Without the focus
    // the text shows from its beginning.
    size_t start = p.focused && text.size() + caret > room ? text.size() + caret - room : 0;
    std::string shown = text.substr(std::min(start, text.size()), room);
    if (brackets) {
        p.client.Put(r.x, r.y, U'[', static_cast<uint8_t>(p.attr | focus));
        p.client.Put(right - 1, r.y, U']', static_cast<uint8_t>(p.attr | focus));
    }
    for (int k = 0; k < inner; ++k) {
        bool inText = k < static_cast<int>(shown.size());
        // Without room for the brackets the whole field shows the focus.
        const bool reverse = (selected && inText) || !brackets;
        p.client.Put(x0 + k, r.y, inText ? Printable(shown[static_cast<size_t>(k)]) : U'_',
                     static_cast<uint8_t>(p.attr | (reverse ? focus : 0)));
    }
    // Held to the field's last cell, since a selected text can fill all of it.
    if (p.focused) p.client.Cursor(x0 + std::min(static_cast<int>(shown.size()), inner - 1), r.y);
}

void PaintListBox(const ControlPaint& p) {
    const ControlView& c = p.control;
    const CellRect& r = p.cells;
    const ListCells cells = ListCellsOf(c);
    const CellRect& in = cells.lines;
    if (cells.border) p.client.Box(r, static_cast<uint8_t>(p.attr | (p.focused ? TA_BOLD : 0)));
    // The scroll bar's column is left out of the text width, so long lines and the highlight stop
    // before it.
    const int textWidth = cells.bar ? in.width - 1 : in.width;
    const int count = static_cast<int>(c.lines.size());
    const int top = p.listTop;
    const bool selectionShown =
        c.selection >= top && c.selection < top + in.height && c.selection < count;
    // The focus is on the selected line, or on the first line shown when
    // that is not in view; the selection of a list without the focus is
    // underlined.
    const int focusRow = !p.focused ? -1 : selectionShown ? c.selection - top : 0;
    for (int row = 0; row < in.height; ++row) {
        const int line = top + row;
        uint8_t mark = 0;
        if (row == focusRow)
            mark = TA_REVERSE;
        else if (line == c.selection && line < count)
            mark = TA_UNDERLINE;
        // Rows after the last line are skipped unless they carry the focus, so a focused empty
        // list still shows a reversed first row.
        if (line >= count && mark == 0) break;
        const uint8_t a = static_cast<uint8_t>(p.attr | mark);
        // The row is filled with blanks first, so that the mark runs the full width and not just
        // under the text.
        if (mark != 0)
            p.client.Text(in.x, in.y + row, std::string(static_cast<size_t>(textWidth), ' '), a,
                          in.x + textWidth);
        if (line < count)
            p.client.Text(in.x, in.y + row, c.lines[static_cast<size_t>(line)], a,
                          in.x + textWidth);
    }
    if (cells.bar) {
        const int x = in.x + in.width - 1;
        for (int y = in.y; y < in.y + in.height; ++y) p.client.Put(x, y, kTrack, p.attr);
        p.client.Put(x, in.y, kUp, p.attr);
        if (in.height >= 2) p.client.Put(x, in.y + in.height - 1, kDown, p.attr);
        const int track = in.height - 2;
        // No thumb is drawn when all lines fit, which also keeps the division below from having a
        // zero divisor.
        if (track > 0 && count > in.height) {
            // The thumb's place is top's share of the scroll range, rounded to the nearest cell.
            // For 20 lines in 10 rows the track has 8 cells: top 0 gives 0, top 5 gives (35 + 5) /
            // 10 = 4 and top 10 gives 75 / 10 = 7, the last cell. The clamp holds it on the track
            // if top lies outside the range.
            int thumb = (top * (track - 1) + (count - in.height) / 2) / (count - in.height);
            p.client.Put(x, in.y + 1 + std::clamp(thumb, 0, track - 1), kThumb, p.attr);
        }
    }
    // focusRow is -1 only without the focus, so here it names a row counted from the first one
    // shown.
    if (p.focused) p.client.Cursor(in.x, in.y + focusRow);
}

void PaintScrollBar(const ControlPaint& p) {
    const CellRect& r = p.cells;
    const int right = r.x + r.width;
    const uint8_t a = static_cast<uint8_t>(p.attr | FocusAttr(p));
    if (p.control.vertical) {
        // The arrows take the ends of the bar and the track the rows between. With a single row
        // both arrows stand side by side, and with a single cell only the upper one is left. The
        // focus reverses the arrows and not the track.
        if (r.height >= 2) {
            for (int x = r.x; x < right; ++x) {
                p.client.Put(x, r.y, kUp, a);
                for (int y = r.y + 1; y < r.y + r.height - 1; ++y)
                    p.client.Put(x, y, kTrack, p.attr);
                p.client.Put(x, r.y + r.height - 1, kDown, a);
            }
        } else if (r.width >= 2) {
            p.client.Put(r.x, r.y, kUp, a);
            p.client.Put(r.x + 1, r.y, kDown, a);
        } else {
            p.client.Put(r.x, r.y, kUp, a);
        }
    } else {
        // A horizontal bar is drawn in its first row only, however high it is; one cell wide, it
        // shows just the left arrow.
        p.client.Put(r.x, r.y, kLeft, a);
        for (int x = r.x + 1; x < right - 1; ++x) p.client.Put(x, r.y, kTrack, p.attr);
        if (r.width >= 2) p.client.Put(right - 1, r.y, kRight, a);
    }
    if (p.focused) p.client.Cursor(r.x, r.y);
}

// A control of a class given by name draws itself; there is nothing of it
// to show but the focus, as a frame round its cells.
void PaintOther(const ControlPaint& p) {
    if (!p.focused) return;
    const CellRect& r = p.cells;
    const uint8_t a = static_cast<uint8_t>(p.attr | TA_REVERSE);
    if (r.width >= 2 && r.height >= 2) {
        p.client.Box(r, a);
    } else {
        // Without room for a frame, the control's cells are reversed blanks instead, so the focus
        // can still be seen.
        for (int x = r.x; x < r.x + r.width; ++x) p.client.Put(x, r.y, U' ', a);
    }
    p.client.Cursor(r.x, r.y);
}

// One painter a kind, in the order of ControlKind.
struct KindPainter {
    ControlKind kind;
    Painter paint;
};
// PaintControl uses the kind as the index into this table, so the rows must stand in the enum's
// order. A combo box is painted as an edit.
constexpr KindPainter kPainters[] = {
    {ControlKind::PushButton, PaintPushButton},
    {ControlKind::CheckBox, PaintCheckBox},
    {ControlKind::RadioButton, PaintRadioButton},
    {ControlKind::GroupBox, PaintGroupBox},
    {ControlKind::Edit, PaintEdit},
    {ControlKind::Text, PaintText},
    {ControlKind::Frame, PaintFrame},
    {ControlKind::ListBox, PaintListBox},
    {ControlKind::ScrollBar, PaintScrollBar},
    {ControlKind::ComboBox, PaintEdit},
    {ControlKind::Other, PaintOther},
};

constexpr bool InKindOrder() {
    // Checked while compiling: each row must sit at its own kind's index and the table must end
    // with Other. A kind inserted before Other without a painter stops the build instead of
    // shifting the later painters.
    for (size_t i = 0; i < std::size(kPainters); ++i)
        if (static_cast<size_t>(kPainters[i].kind) != i) return false;
    return std::size(kPainters) == static_cast<size_t>(ControlKind::Other) + 1;
}
static_assert(InKindOrder(), "one painter for each ControlKind, in its order");

}  // namespace

void PaintControl(const ControlPaint& paint) {
    // The index is not checked here; the assertion above covers the named kinds, so kind must hold
    // one of them.
    kPainters[static_cast<size_t>(paint.control.kind)].paint(paint);
}
