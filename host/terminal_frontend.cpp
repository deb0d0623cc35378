// The terminal front end: dialogs drawn in character cells, keys and clicks
// turned into the dialog manager's events, message boxes; and the ncurses
// terminal it runs on.
#include "host/terminal_frontend.h"

#include <curses.h>
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/user/dialog_template.h"

namespace {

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

// Dialog units in a cell, across and down.
constexpr int kUnitsAcross = 4;
constexpr int kUnitsDown = 8;

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int CeilDiv(int a, int b) { return -FloorDiv(-a, b); }

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// A control's text as shown: '&' marks taken out, and where the marked
// letter is (-1 for none).
struct Label {
    std::string text;
    int mark = -1;
};

Label LabelOf(const std::string& text, bool prefix) {
    if (!prefix) return Label{text, -1};
    Label label;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            label.text += text[i];
            continue;
        }
        if (i + 1 >= text.size()) break;  // a lone '&' at the end shows nothing
        ++i;
        if (text[i] != '&' && label.mark < 0) label.mark = static_cast<int>(label.text.size());
        label.text += text[i];
    }
    return label;
}

// Words onto lines of at most width cells; a word longer than a line is cut.
std::vector<Label> Wrap(const Label& label, int width) {
    std::vector<Label> lines;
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
            cut = t.rfind(' ', end);
            if (cut == std::string::npos || cut <= at) cut = end;
        }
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

// A byte of text as a cell's character. Texts come from templates, the
// driver and index files; control characters (C0 and C1) would reach the
// terminal as commands, so they show as '?'.
char32_t Printable(char byte) {
    const auto c = static_cast<unsigned char>(byte);
    return c < 0x20 || (c >= 0x7F && c < 0xA0) ? U'?' : static_cast<char32_t>(c);
}

// Drawing into a dialog's client area: client coordinates, clipped to it.
struct Painter {
    TerminalCanvas* canvas;
    int left, top, width, height;

    void Put(int x, int y, char32_t ch, uint8_t attr) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        canvas->Put(left + x, top + y, ch, attr);
    }
    // Text up to the exclusive column limit; the mark is underlined.
    int Text(int x, int y, const Label& label, uint8_t attr, int limit) const {
        for (size_t i = 0; i < label.text.size() && x < limit; ++i, ++x)
            Put(x, y, Printable(label.text[i]),
                static_cast<uint8_t>(attr | (static_cast<int>(i) == label.mark ? TA_UNDERLINE : 0)));
        return x;
    }
    int Text(int x, int y, const std::string& text, uint8_t attr, int limit) const {
        return Text(x, y, Label{text, -1}, attr, limit);
    }
    void Box(const CellRect& r, uint8_t attr) const {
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
    void Cursor(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        canvas->cursorX = left + x;
        canvas->cursorY = top + y;
    }
};

bool IsButton(ControlKind kind) {
    return kind == ControlKind::PushButton || kind == ControlKind::CheckBox ||
           kind == ControlKind::RadioButton;
}

bool Captioned(const DialogView& d) { return (d.style & WS_CAPTION) == WS_CAPTION; }

// The list box's line area and whether it has a border.
struct ListCells {
    CellRect lines;
    bool border = false;
    bool bar = false;  // its last column is a scroll bar
};

ListCells ListCellsOf(const ControlView& c) {
    ListCells l;
    CellRect r = ControlCells(c);
    l.border = (c.style & WS_BORDER) && r.width >= 3 && r.height >= 3;
    l.lines = l.border ? CellRect{r.x + 1, r.y + 1, r.width - 2, r.height - 2} : r;
    l.bar = (c.style & WS_VSCROLL) && l.lines.width >= 2;
    return l;
}

// The focused push button is the one Enter presses, and is shown as the
// default; otherwise the template's default button is.
bool ShownAsDefault(const DialogView& d, int index, bool active) {
    int f = d.focus;
    if (active && f >= 0 && d.controls[static_cast<size_t>(f)].kind == ControlKind::PushButton)
        return f == index;
    return d.controls[static_cast<size_t>(index)].isDefault;
}

std::string Number(int n) { return std::to_string(n); }

// A character of the canvas as UTF-8 (the canvas holds the Basic
// Multilingual Plane only).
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

}  // namespace

// ------------------------------------------------------------------ canvas
TerminalCanvas::TerminalCanvas(int columns, int lines)
    : columns_(std::max(columns, 0)),
      lines_(std::max(lines, 0)),
      cells_(static_cast<size_t>(columns_) * static_cast<size_t>(lines_)) {}

void TerminalCanvas::Clear() {
    std::fill(cells_.begin(), cells_.end(), TerminalCell{});
    cursorX = cursorY = -1;
}

void TerminalCanvas::Put(int x, int y, char32_t ch, uint8_t attr) {
    if (x < 0 || y < 0 || x >= columns_ || y >= lines_) return;
    cells_[static_cast<size_t>(y) * static_cast<size_t>(columns_) + static_cast<size_t>(x)] =
        TerminalCell{ch, attr};
}

int TerminalCanvas::Text(int x, int y, const std::string& text, uint8_t attr, int limit) {
    if (limit < 0 || limit > columns_) limit = columns_;
    for (size_t i = 0; i < text.size() && x < limit; ++i, ++x) Put(x, y, Printable(text[i]), attr);
    return x;
}

void TerminalCanvas::Fill(int x, int y, int width, int height, char32_t ch, uint8_t attr) {
    for (int row = y; row < y + height; ++row)
        for (int col = x; col < x + width; ++col) Put(col, row, ch, attr);
}

void TerminalCanvas::Box(int x, int y, int width, int height, uint8_t attr) {
    Painter{this, 0, 0, columns_, lines_}.Box(CellRect{x, y, width, height}, attr);
}

const TerminalCell& TerminalCanvas::At(int x, int y) const {
    static const TerminalCell outside{};
    if (x < 0 || y < 0 || x >= columns_ || y >= lines_) return outside;
    return cells_[static_cast<size_t>(y) * static_cast<size_t>(columns_) + static_cast<size_t>(x)];
}

std::string TerminalCanvas::Line(int y) const {
    std::string out;
    for (int x = 0; x < columns_; ++x) out += Utf8(At(x, y).ch);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// ------------------------------------------------------------------ layout
CellRect ControlCells(const ControlView& c) {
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
            if (r.height < 1) middleLine();
            break;
        case ControlKind::Text:
            r.x = CeilDiv(left, kUnitsAcross);
            r.width = CeilDiv(right, kUnitsAcross) - r.x;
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
            r.x = CeilDiv(left, kUnitsAcross);
            r.width = FloorDiv(right, kUnitsAcross) - r.x;
            middleLine();
            break;
    }
    r.width = std::max(r.width, 1);
    r.height = std::max(r.height, 1);
    return r;
}

CellRect ClientCells(const DialogView& dialog) {
    return CellRect{0, 0, std::max(dialog.rect.cx / kUnitsAcross, 1),
                    std::max(dialog.rect.cy / kUnitsDown, 1)};
}

// --------------------------------------------------------------- front end
TerminalFrontEnd::TerminalFrontEnd(TerminalIO& io) : io_(io) {
    previousHook_ = SetMessageBoxHook([this](HWND, const char* text, const char* caption, UINT style) {
        return ShowMessageBox(text, caption, style);
    });
}

TerminalFrontEnd::~TerminalFrontEnd() { SetMessageBoxHook(std::move(previousHook_)); }

DialogEvent TerminalFrontEnd::NextEvent(const DialogView& dialog) {
    DialogView view = dialog;
    for (bool first = true;; first = false) {
        if (interrupted_) return DialogEvent::Cancel();
        // After a key that gave no event the dialog is looked at again, in
        // case something changed it meanwhile.
        if (!first) DialogViewOf(dialog.hwnd, &view);
        Refresh(&view);
        TerminalKey key = io_.ReadKey();
        if (key.kind == TerminalKey::Kind::Interrupt) {
            interrupted_ = true;
            return DialogEvent::Cancel();
        }
        DialogEvent event = EventForKey(view, key);
        if (event.kind != DialogEvent::Kind::None) return event;
    }
}

void TerminalFrontEnd::DialogOpened(const DialogView& dialog) {
    opened_.push_back(dialog.hwnd);
    states_.erase(dialog.hwnd);
}

void TerminalFrontEnd::DialogClosed(HWND dialog, const std::string& name, int16_t result) {
    results_[name] = result;
    opened_.erase(std::remove(opened_.begin(), opened_.end(), dialog), opened_.end());
    states_.erase(dialog);
    if (opened_.empty()) {
        // Nothing runs any more: the screen goes blank until the next dialog.
        int columns = 0, lines = 0;
        io_.Size(&columns, &lines);
        layouts_.clear();
        io_.Show(TerminalCanvas(columns, lines));
    }
}

int16_t TerminalFrontEnd::LastResult(const std::string& name, int16_t otherwise) const {
    auto it = results_.find(name);
    return it == results_.end() ? otherwise : it->second;
}

void TerminalFrontEnd::Refresh(const DialogView* dialog) {
    int columns = 0, lines = 0;
    io_.Size(&columns, &lines);
    TerminalCanvas canvas(columns, lines);
    Draw(RunningViews(dialog), &canvas);
    io_.Show(canvas);
}

std::vector<DialogView> TerminalFrontEnd::RunningViews(const DialogView* top) const {
    std::vector<DialogView> views;
    for (HWND h : opened_) {
        if (top != nullptr && h == top->hwnd) continue;
        DialogView v;
        if (DialogViewOf(h, &v) && v.depth > 0) views.push_back(std::move(v));
    }
    std::stable_sort(views.begin(), views.end(),
                     [](const DialogView& a, const DialogView& b) { return a.depth < b.depth; });
    if (top != nullptr) views.push_back(*top);
    return views;
}

// ----------------------------------------------------------------- drawing
void TerminalFrontEnd::Draw(const std::vector<DialogView>& dialogs, TerminalCanvas* canvas) {
    canvas->Clear();
    layouts_.clear();
    int needColumns = 0, needLines = 0;
    for (const DialogView& d : dialogs) {
        CellRect client = ClientCells(d);
        needColumns = std::max(needColumns, client.width + 2);
        needLines = std::max(needLines, client.height + 2);
    }
    tooSmall_ = needColumns > canvas->columns() || needLines > canvas->lines();
    if (tooSmall_) {
        DrawTooSmall(needColumns, needLines, canvas);
    } else {
        // The last dialog takes the keys, unless a message box is over it.
        for (size_t i = 0; i < dialogs.size(); ++i)
            DrawDialog(dialogs[i], !messageBox_ && i + 1 == dialogs.size(), canvas);
    }
    if (messageBox_) DrawMessageBox(canvas);
}

void TerminalFrontEnd::DrawTooSmall(int needColumns, int needLines, TerminalCanvas* canvas) {
    const std::string lines[] = {
        "The terminal is too small for this dialog:",
        "it needs " + Number(needColumns) + " columns and " + Number(needLines) + " lines,",
        "it has " + Number(canvas->columns()) + " columns and " + Number(canvas->lines()) + " lines.",
        "Enlarge it, or press Esc to cancel.",
    };
    int y = std::max(0, (canvas->lines() - 4) / 2);
    for (const std::string& line : lines) {
        int x = std::max(0, (canvas->columns() - static_cast<int>(line.size())) / 2);
        canvas->Text(x, y++, line);
    }
}

void TerminalFrontEnd::DrawDialog(const DialogView& d, bool active, TerminalCanvas* canvas) {
    TrackState(d);
    CellRect client = ClientCells(d);
    const int width = client.width + 2, height = client.height + 2;
    const int left = (canvas->columns() - width) / 2, top = (canvas->lines() - height) / 2;
    const uint8_t base = active ? 0 : TA_DIM;
    canvas->Fill(left, top, width, height, U' ', base);
    canvas->Box(left, top, width, height, base);
    if (Captioned(d)) {
        // The caption line is the frame's top edge, as a title bar.
        const uint8_t bar = static_cast<uint8_t>(TA_REVERSE | base);
        canvas->Fill(left + 1, top, width - 2, 1, U' ', bar);
        std::string caption = " " + d.caption + " ";
        if (static_cast<int>(caption.size()) > width - 2) caption.resize(static_cast<size_t>(width - 2));
        canvas->Text(left + 1 + (width - 2 - static_cast<int>(caption.size())) / 2, top, caption, bar,
                     left + width - 1);
    }
    Layout layout;
    layout.hwnd = d.hwnd;
    layout.left = left + 1;
    layout.top = top + 1;
    layout.controls.resize(d.controls.size());
    for (size_t i = 0; i < d.controls.size(); ++i)
        DrawControl(d, static_cast<int>(i), active, layout, &layout.controls[i], canvas);
    if (!active) {
        canvas->cursorX = canvas->cursorY = -1;
    } else if (canvas->cursorX < 0) {
        // No focus: the cursor rests in the caption.
        canvas->cursorX = left + 1;
        canvas->cursorY = top;
    }
    layouts_.push_back(std::move(layout));
}

void TerminalFrontEnd::DrawControl(const DialogView& d, int index, bool active, const Layout& layout,
                                   CellRect* drawn, TerminalCanvas* canvas) {
    const ControlView& c = d.controls[static_cast<size_t>(index)];
    *drawn = CellRect{};
    if (!c.visible) return;
    const CellRect client = ClientCells(d);
    const Painter p{canvas, layout.left, layout.top, client.width, client.height};
    const CellRect r = ControlCells(c);
    *drawn = r;
    const bool focused = active && d.focus == index;
    const uint8_t attr = static_cast<uint8_t>((active ? 0 : TA_DIM) | (c.enabled ? 0 : TA_DIM));
    const uint8_t focus = focused ? TA_REVERSE : 0;
    const int right = r.x + r.width;
    const bool prefix = !(c.kind == ControlKind::Text && (c.style & SS_NOPREFIX));
    const Label label = LabelOf(c.text, prefix);

    switch (c.kind) {
        case ControlKind::PushButton: {
            const bool isDefault = ShownAsDefault(d, index, active);
            const std::string open = isDefault ? "<<" : "<", close = isDefault ? ">>" : ">";
            std::string before = open + " ", after = " " + close;
            int length = static_cast<int>(label.text.size());
            if (length + static_cast<int>(before.size() + after.size()) > r.width) {
                before = open;
                after = close;
            }
            if (length + static_cast<int>(before.size() + after.size()) > r.width) before = after = "";
            const int total = length + static_cast<int>(before.size() + after.size());
            const int x = r.x + std::max(0, (r.width - total) / 2);
            const uint8_t a = static_cast<uint8_t>(attr | focus | (isDefault ? TA_BOLD : 0));
            int at = p.Text(x, r.y, before, a, right);
            p.Text(p.Text(at, r.y, label, a, right), r.y, after, a, right);
            if (focused) p.Cursor(at, r.y);
            break;
        }
        case ControlKind::CheckBox:
        case ControlKind::RadioButton: {
            const bool radio = c.kind == ControlKind::RadioButton;
            char32_t mark = U' ';
            if (radio && c.check) mark = kBullet;
            if (!radio) mark = c.check == 1 ? U'x' : c.check == 2 ? U'-' : U' ';
            p.Put(r.x, r.y, radio ? U'(' : U'[', attr);
            p.Put(r.x + 1, r.y, mark, attr);
            p.Put(r.x + 2, r.y, radio ? U')' : U']', attr);
            p.Text(r.x + 4, r.y, label, static_cast<uint8_t>(attr | focus), right);
            if (focused) p.Cursor(r.x + 1, r.y);
            break;
        }
        case ControlKind::GroupBox:
            p.Box(r, attr);
            if (!label.text.empty() && r.width > 4)
                p.Text(p.Text(p.Text(r.x + 1, r.y, " ", attr, right - 1), r.y, label, attr, right - 1), r.y,
                       " ", attr, right - 1);
            break;
        case ControlKind::Frame: {
            const DWORD kind = c.style & 0x0F;
            if (kind < SS_BLACKRECT || kind > SS_WHITEFRAME) break;  // icons and the rest
            if (r.height >= 2 && r.width >= 2) {
                p.Box(r, attr);
            } else if (r.width >= 2) {
                p.Put(r.x, r.y, kVertical, attr);
                p.Put(right - 1, r.y, kVertical, attr);
            }
            break;
        }
        case ControlKind::Text: {
            std::vector<Label> lines = r.height > 1 ? Wrap(label, r.width) : std::vector<Label>{label};
            for (int row = 0; row < r.height && row < static_cast<int>(lines.size()); ++row) {
                const Label& line = lines[static_cast<size_t>(row)];
                int length = static_cast<int>(line.text.size());
                int x = r.x;
                if (length < r.width) {
                    if (c.align == 1)
                        x += (r.width - length) / 2;
                    else if (c.align == 2)
                        x += r.width - length;
                }
                p.Text(x, r.y + row, line, attr, right);
            }
            break;
        }
        case ControlKind::Edit:
        case ControlKind::ComboBox: {
            const bool brackets = r.width >= 3;
            const int inner = brackets ? r.width - 2 : r.width;
            const int x0 = r.x + (brackets ? 1 : 0);
            std::string text = (c.kind == ControlKind::Edit && (c.style & ES_PASSWORD))
                                   ? std::string(c.text.size(), '*')
                                   : c.text;
            const bool selected = focused && StateOf(d.hwnd).editSelected;
            // The caret follows the text; a focused edit shows the text's end.
            const size_t room = static_cast<size_t>(inner);
            const size_t caret = focused && !selected ? 1 : 0;
            size_t start = focused && text.size() + caret > room ? text.size() + caret - room : 0;
            std::string shown = text.substr(std::min(start, text.size()), room);
            if (brackets) {
                p.Put(r.x, r.y, U'[', static_cast<uint8_t>(attr | focus));
                p.Put(right - 1, r.y, U']', static_cast<uint8_t>(attr | focus));
            }
            for (int k = 0; k < inner; ++k) {
                bool inText = k < static_cast<int>(shown.size());
                p.Put(x0 + k, r.y, inText ? Printable(shown[static_cast<size_t>(k)]) : U'_',
                      static_cast<uint8_t>(attr | (selected && inText ? TA_REVERSE : 0)));
            }
            if (focused) p.Cursor(x0 + std::min(static_cast<int>(shown.size()), inner - 1), r.y);
            break;
        }
        case ControlKind::ListBox: DrawList(d, index, focused, attr, layout, r, canvas); break;
        case ControlKind::ScrollBar: {
            const uint8_t a = static_cast<uint8_t>(attr | focus);
            if (c.vertical) {
                if (r.height >= 2) {
                    for (int x = r.x; x < right; ++x) {
                        p.Put(x, r.y, kUp, a);
                        for (int y = r.y + 1; y < r.y + r.height - 1; ++y) p.Put(x, y, kTrack, attr);
                        p.Put(x, r.y + r.height - 1, kDown, a);
                    }
                } else if (r.width >= 2) {
                    p.Put(r.x, r.y, kUp, a);
                    p.Put(r.x + 1, r.y, kDown, a);
                } else {
                    p.Put(r.x, r.y, kUp, a);
                }
            } else {
                p.Put(r.x, r.y, kLeft, a);
                for (int x = r.x + 1; x < right - 1; ++x) p.Put(x, r.y, kTrack, attr);
                if (r.width >= 2) p.Put(right - 1, r.y, kRight, a);
            }
            if (focused) p.Cursor(r.x, r.y);
            break;
        }
        case ControlKind::Other: break;
    }
}

void TerminalFrontEnd::DrawList(const DialogView& d, int index, bool focused, uint8_t attr,
                                const Layout& layout, const CellRect& r, TerminalCanvas* canvas) {
    const ControlView& c = d.controls[static_cast<size_t>(index)];
    const CellRect client = ClientCells(d);
    const Painter p{canvas, layout.left, layout.top, client.width, client.height};
    const ListCells cells = ListCellsOf(c);
    const CellRect& in = cells.lines;
    if (cells.border) p.Box(r, static_cast<uint8_t>(attr | (focused ? TA_BOLD : 0)));
    const int textWidth = cells.bar ? in.width - 1 : in.width;
    const int count = static_cast<int>(c.lines.size());
    const int top = StateOf(d.hwnd).lists[index].top;
    for (int row = 0; row < in.height; ++row) {
        int line = top + row;
        if (line >= count) break;
        bool selected = line == c.selection;
        uint8_t a = static_cast<uint8_t>(attr | (selected ? TA_REVERSE : 0));
        if (selected)
            p.Text(in.x, in.y + row, std::string(static_cast<size_t>(textWidth), ' '), a, in.x + textWidth);
        p.Text(in.x, in.y + row, c.lines[static_cast<size_t>(line)], a, in.x + textWidth);
    }
    if (cells.bar) {
        const int x = in.x + in.width - 1;
        for (int y = in.y; y < in.y + in.height; ++y) p.Put(x, y, kTrack, attr);
        p.Put(x, in.y, kUp, attr);
        if (in.height >= 2) p.Put(x, in.y + in.height - 1, kDown, attr);
        const int track = in.height - 2;
        if (track > 0 && count > in.height) {
            int thumb = (top * (track - 1) + (count - in.height) / 2) / (count - in.height);
            p.Put(x, in.y + 1 + std::clamp(thumb, 0, track - 1), kThumb, attr);
        }
    }
    if (focused) {
        int row = c.selection >= top && c.selection < top + in.height ? c.selection - top : 0;
        p.Cursor(in.x, in.y + row);
    }
}

void TerminalFrontEnd::DrawMessageBox(TerminalCanvas* canvas) {
    MessageBoxState& box = *messageBox_;
    const int columns = canvas->columns(), lines = canvas->lines();
    const int textWidth = std::max(10, std::min(60, columns - 6));
    std::vector<std::string> text = WrapText(box.text, textWidth);
    int widest = 0;
    for (const std::string& line : text) widest = std::max(widest, static_cast<int>(line.size()));
    int buttonsWidth = 0;
    for (const MessageButton& b : box.buttons) buttonsWidth += static_cast<int>(b.label.size()) + 4 + 2;
    buttonsWidth -= 2;
    const int inner = std::max({widest, static_cast<int>(box.caption.size()) + 2, buttonsWidth});
    const int width = std::min(inner + 4, columns);
    const int height = std::min(static_cast<int>(text.size()) + 5, lines);
    const int left = (columns - width) / 2, top = (lines - height) / 2;
    canvas->Fill(left, top, width, height);
    canvas->Box(left, top, width, height);
    canvas->Fill(left + 1, top, width - 2, 1, U' ', TA_REVERSE);
    std::string caption = " " + box.caption + " ";
    canvas->Text(left + 1 + std::max(0, (width - 2 - static_cast<int>(caption.size())) / 2), top, caption,
                 TA_REVERSE, left + width - 1);
    for (size_t i = 0; i < text.size() && static_cast<int>(i) + 2 < height - 2; ++i)
        canvas->Text(left + 2, top + 2 + static_cast<int>(i), text[i], 0, left + width - 1);
    int x = left + std::max(1, (width - buttonsWidth) / 2);
    const int y = top + height - 2;
    for (size_t i = 0; i < box.buttons.size(); ++i) {
        MessageButton& b = box.buttons[i];
        const bool focused = static_cast<int>(i) == box.focus;
        const uint8_t a = focused ? static_cast<uint8_t>(TA_REVERSE | TA_BOLD) : 0;
        int start = x;
        x = canvas->Text(x, y, "< ", a, left + width - 1);
        canvas->Put(x, y, Printable(b.label[0]), static_cast<uint8_t>(a | TA_UNDERLINE));
        x = canvas->Text(x + 1, y, b.label.substr(1) + " >", a, left + width - 1);
        b.cells = CellRect{start, y, x - start, 1};
        if (focused) {
            canvas->cursorX = start + 2;
            canvas->cursorY = y;
        }
        x += 2;
    }
}

// ------------------------------------------------------------------- state
void TerminalFrontEnd::TrackState(const DialogView& d) {
    DialogState& s = StateOf(d.hwnd);
    if (d.focus != s.seenFocus) {
        // Focus coming to an edit selects its text, so typing replaces it.
        s.seenFocus = d.focus;
        s.editSelected = d.focus >= 0 && d.controls[static_cast<size_t>(d.focus)].kind == ControlKind::Edit;
    }
    for (size_t i = 0; i < d.controls.size(); ++i) {
        const ControlView& c = d.controls[i];
        if (c.kind != ControlKind::ListBox) continue;
        ListState& l = s.lists[static_cast<int>(i)];
        const int shown = std::max(ShownLines(c), 1);
        const int count = static_cast<int>(c.lines.size());
        if (c.selection != l.seenSelection) {
            // A new selection is scrolled into view.
            l.seenSelection = c.selection;
            if (c.selection >= 0 && c.selection < l.top)
                l.top = c.selection;
            else if (c.selection >= l.top + shown)
                l.top = c.selection - shown + 1;
        }
        l.top = std::clamp(l.top, 0, std::max(0, count - shown));
    }
}

int TerminalFrontEnd::ShownLines(const ControlView& list) const { return ListCellsOf(list).lines.height; }

void TerminalFrontEnd::ScrollList(const DialogView& d, int index, int delta) {
    const ControlView& c = d.controls[static_cast<size_t>(index)];
    ListState& l = StateOf(d.hwnd).lists[index];
    const int shown = std::max(ShownLines(c), 1);
    l.top = std::clamp(l.top + delta, 0, std::max(0, static_cast<int>(c.lines.size()) - shown));
}

const TerminalFrontEnd::Layout* TerminalFrontEnd::LayoutOf(HWND dialog) const {
    for (const Layout& l : layouts_)
        if (l.hwnd == dialog) return &l;
    return nullptr;
}

// -------------------------------------------------------------------- keys
DialogEvent TerminalFrontEnd::EventForKey(const DialogView& d, const TerminalKey& key) {
    using K = TerminalKey::Kind;
    TrackState(d);
    DialogState& s = StateOf(d.hwnd);
    switch (key.kind) {
        case K::None:
        case K::Resize: return DialogEvent::None();
        case K::Interrupt: return DialogEvent::Cancel();
        case K::Escape: return DialogEvent::Escape();
        default: break;
    }
    // While the dialog does not fit, only Esc (above) does anything.
    if (tooSmall_) return DialogEvent::None();
    if (key.kind == K::Click || key.kind == K::DoubleClick) return MouseEvent(d, key);
    if (key.kind == K::Alt) return PressAccelerator(d, key.ch);
    if (key.kind == K::Tab || key.kind == K::BackTab) return TabEvent(d, key.kind == K::BackTab);

    const ControlView* f = d.focus >= 0 ? &d.controls[static_cast<size_t>(d.focus)] : nullptr;
    if (key.kind == K::Enter) {
        if (f != nullptr && f->kind == ControlKind::PushButton) return DialogEvent::Click(f->id);
        return DialogEvent::Enter();
    }
    if (f == nullptr) return key.kind == K::Char ? PressAccelerator(d, key.ch) : DialogEvent::None();

    switch (f->kind) {
        case ControlKind::Edit:
        case ControlKind::ComboBox: {
            std::string text = s.editSelected ? std::string() : f->text;
            if (key.kind == K::Char) {
                text += key.ch;
            } else if (key.kind == K::Backspace) {
                if (!s.editSelected) {
                    if (text.empty()) return DialogEvent::None();
                    text.pop_back();
                }
            } else {
                // Moving the caret ends the selection; the caret stays at the end.
                if (key.kind == K::Left || key.kind == K::Right || key.kind == K::Home || key.kind == K::End)
                    s.editSelected = false;
                return DialogEvent::None();
            }
            s.editSelected = false;
            return DialogEvent::Type(f->id, text);
        }
        case ControlKind::ListBox: return ListKey(d, d.focus, key);
        case ControlKind::ScrollBar: {
            K up = f->vertical ? K::Up : K::Left, down = f->vertical ? K::Down : K::Right;
            if (key.kind == up) return DialogEvent::ScrollUp(f->id);
            if (key.kind == down) return DialogEvent::ScrollDown(f->id);
            break;
        }
        case ControlKind::RadioButton:
            if (key.kind == K::Up || key.kind == K::Down || key.kind == K::Left || key.kind == K::Right) {
                // To the next radio button of the group, which is clicked.
                const bool back = key.kind == K::Up || key.kind == K::Left;
                int at = d.focus;
                for (size_t step = 0; step < d.controls.size(); ++step) {
                    at = NextInGroup(d, at, back);
                    if (at < 0 || at == d.focus) break;
                    const ControlView& c = d.controls[static_cast<size_t>(at)];
                    if (c.kind == ControlKind::RadioButton) return DialogEvent::Click(c.id);
                }
                return DialogEvent::None();
            }
            break;
        default: break;
    }
    if (key.kind == K::Char && key.ch == ' ' && IsButton(f->kind)) return DialogEvent::Click(f->id);
    if (key.kind == K::Char) return PressAccelerator(d, key.ch);
    return DialogEvent::None();
}

namespace {
// The first control of the group that control index is in.
int GroupStart(const DialogView& d, int index) {
    while (index > 0 && !d.controls[static_cast<size_t>(index)].group) --index;
    return index;
}
}  // namespace

DialogEvent TerminalFrontEnd::TabEvent(const DialogView& d, bool backward) {
    // From a radio button, the tab stop of its own group is passed over
    // (Shift-Tab from its second button would land on its first).
    const int from = d.focus;
    int to = NextTabStop(d, from, backward);
    if (from >= 0 && d.controls[static_cast<size_t>(from)].kind == ControlKind::RadioButton) {
        for (size_t step = 0; step < d.controls.size() && to >= 0 && to != from; ++step) {
            const ControlView& c = d.controls[static_cast<size_t>(to)];
            if (c.kind != ControlKind::RadioButton || GroupStart(d, to) != GroupStart(d, from)) break;
            to = NextTabStop(d, to, backward);
        }
    }
    return FocusEvent(d, to);
}

DialogEvent TerminalFrontEnd::FocusEvent(const DialogView& d, int to) {
    if (to < 0) return DialogEvent::None();
    const ControlView& target = d.controls[static_cast<size_t>(to)];
    if (target.kind == ControlKind::RadioButton && !target.check) {
        // Into a group of radio buttons at the one that is checked.
        int at = to;
        for (size_t step = 0; step < d.controls.size(); ++step) {
            at = NextInGroup(d, at);
            if (at < 0 || at == to) break;
            const ControlView& c = d.controls[static_cast<size_t>(at)];
            if (c.kind == ControlKind::RadioButton && c.check) return DialogEvent::Focus(c.id);
        }
    }
    return DialogEvent::Focus(target.id);
}

DialogEvent TerminalFrontEnd::PressAccelerator(const DialogView& d, char letter) {
    const char wanted = Upper(letter);
    if (!std::isalnum(static_cast<unsigned char>(wanted))) return DialogEvent::None();
    int index = FindAccelerator(d, wanted);
    if (index < 0) return DialogEvent::None();
    const ControlView& c = d.controls[static_cast<size_t>(index)];
    // A button marked with the letter is pressed; a control reached through
    // the text before it only takes the focus.
    if (IsButton(c.kind) && c.accelerator == wanted) return DialogEvent::Click(c.id);
    if (!c.focusable) return DialogEvent::None();
    return FocusEvent(d, index);
}

DialogEvent TerminalFrontEnd::ListKey(const DialogView& d, int index, const TerminalKey& key) {
    using K = TerminalKey::Kind;
    const ControlView& c = d.controls[static_cast<size_t>(index)];
    const int count = static_cast<int>(c.lines.size());
    if (count == 0) return DialogEvent::None();
    const int selection = c.selection;
    const int page = std::max(ShownLines(c), 1);
    int to;
    switch (key.kind) {
        case K::Up: to = selection < 0 ? 0 : selection - 1; break;
        case K::Down: to = selection < 0 ? 0 : selection + 1; break;
        case K::PageUp: to = selection < 0 ? 0 : selection - page; break;
        case K::PageDown: to = selection < 0 ? 0 : selection + page; break;
        case K::Home: to = 0; break;
        case K::End: to = count - 1; break;
        case K::Char: {
            // The next line whose first letter or digit is the one typed.
            if (!std::isalnum(static_cast<unsigned char>(key.ch))) return DialogEvent::None();
            to = -1;
            for (int k = 1; k <= count && to < 0; ++k) {
                int line = ((selection < 0 ? -1 : selection) + k + count) % count;
                for (char ch : c.lines[static_cast<size_t>(line)]) {
                    if (!std::isalnum(static_cast<unsigned char>(ch))) continue;
                    if (Upper(ch) == Upper(key.ch)) to = line;
                    break;
                }
            }
            if (to < 0) return DialogEvent::None();
            break;
        }
        default: return DialogEvent::None();
    }
    to = std::clamp(to, 0, count - 1);
    if (to == selection) return DialogEvent::None();
    return DialogEvent::Pick(c.id, static_cast<int16_t>(to));
}

DialogEvent TerminalFrontEnd::MouseEvent(const DialogView& d, const TerminalKey& key) {
    const Layout* layout = LayoutOf(d.hwnd);
    if (layout == nullptr) return DialogEvent::None();
    const int x = key.x - layout->left, y = key.y - layout->top;
    const bool twice = key.kind == TerminalKey::Kind::DoubleClick;
    for (size_t i = layout->controls.size(); i-- > 0;) {
        const CellRect& r = layout->controls[i];
        if (i >= d.controls.size() || !r.Contains(x, y)) continue;
        const ControlView& c = d.controls[i];
        if (c.kind == ControlKind::GroupBox || c.kind == ControlKind::Frame || c.kind == ControlKind::Text)
            continue;
        if (!c.enabled) return DialogEvent::None();
        switch (c.kind) {
            case ControlKind::PushButton:
            case ControlKind::CheckBox:
            case ControlKind::RadioButton: return DialogEvent::Click(c.id);
            case ControlKind::ScrollBar: {
                bool up;
                if (c.vertical && r.height >= 2)
                    up = y - r.y < (r.height + 1) / 2;
                else
                    up = x - r.x < (r.width + 1) / 2;
                return up ? DialogEvent::ScrollUp(c.id) : DialogEvent::ScrollDown(c.id);
            }
            case ControlKind::ListBox: {
                const ListCells cells = ListCellsOf(c);
                const CellRect& in = cells.lines;
                if (cells.bar && x == in.x + in.width - 1 && in.Contains(x, y)) {
                    // The list's own scroll bar moves only what is shown.
                    const int page = std::max(in.height - 1, 1);
                    if (y == in.y)
                        ScrollList(d, static_cast<int>(i), -1);
                    else if (y == in.y + in.height - 1)
                        ScrollList(d, static_cast<int>(i), 1);
                    else
                        ScrollList(d, static_cast<int>(i), y - in.y < in.height / 2 ? -page : page);
                    return DialogEvent::None();
                }
                if (in.Contains(x, y)) {
                    int line = StateOf(d.hwnd).lists[static_cast<int>(i)].top + (y - in.y);
                    if (line < static_cast<int>(c.lines.size())) {
                        return twice ? DialogEvent::DoubleClick(c.id, static_cast<int16_t>(line))
                                     : DialogEvent::Pick(c.id, static_cast<int16_t>(line));
                    }
                }
                return d.focus == static_cast<int>(i) ? DialogEvent::None() : DialogEvent::Focus(c.id);
            }
            default:
                if (!c.focusable || d.focus == static_cast<int>(i)) return DialogEvent::None();
                return DialogEvent::Focus(c.id);
        }
    }
    return DialogEvent::None();
}

// ----------------------------------------------------------- message boxes
int16_t TerminalFrontEnd::ShowMessageBox(const char* text, const char* caption, UINT style) {
    using K = TerminalKey::Kind;
    auto box = std::make_unique<MessageBoxState>();
    box->text = text ? text : "";
    box->caption = caption ? caption : "";
    switch (style & 0x000F) {
        case MB_OKCANCEL:
            box->buttons = {{IDOK, "OK", {}}, {IDCANCEL, "Cancel", {}}};
            box->escape = IDCANCEL;
            break;
        case MB_YESNO:
            box->buttons = {{IDYES, "Yes", {}}, {IDNO, "No", {}}};
            box->escape = IDNO;
            break;
        default:
            box->buttons = {{IDOK, "OK", {}}};
            box->escape = IDOK;
            break;
    }
    if (interrupted_) return box->escape;

    std::unique_ptr<MessageBoxState> outer = std::move(messageBox_);
    messageBox_ = std::move(box);
    MessageBoxState& b = *messageBox_;
    const int n = static_cast<int>(b.buttons.size());
    int16_t answer = 0;
    while (answer == 0) {
        Refresh(nullptr);
        TerminalKey key = io_.ReadKey();
        switch (key.kind) {
            case K::Enter: answer = b.buttons[static_cast<size_t>(b.focus)].id; break;
            case K::Escape: answer = b.escape; break;
            case K::Interrupt:
                interrupted_ = true;
                answer = b.escape;
                break;
            case K::Tab:
            case K::Right:
            case K::Down: b.focus = (b.focus + 1) % n; break;
            case K::BackTab:
            case K::Left:
            case K::Up: b.focus = (b.focus + n - 1) % n; break;
            case K::Char:
            case K::Alt:
                if (key.ch == ' ') {
                    answer = b.buttons[static_cast<size_t>(b.focus)].id;
                    break;
                }
                for (const MessageButton& button : b.buttons)
                    if (Upper(button.label[0]) == Upper(key.ch)) answer = button.id;
                break;
            case K::Click:
            case K::DoubleClick:
                for (const MessageButton& button : b.buttons)
                    if (button.cells.Contains(key.x, key.y)) answer = button.id;
                break;
            default: break;
        }
    }
    messageBox_ = std::move(outer);
    return answer;
}

// ------------------------------------------------------------------ curses
namespace {
bool cursesOpen = false;

attr_t CursesAttributes(uint8_t attr) {
    attr_t a = A_NORMAL;
    if (attr & TA_UNDERLINE) a |= A_UNDERLINE;
    if (attr & TA_REVERSE) a |= A_REVERSE;
    if (attr & TA_BOLD) a |= A_BOLD;
    if (attr & TA_DIM) a |= A_DIM;
    return a;
}


// A cell's character for a terminal without UTF-8: line drawing from the
// terminal's alternate set, marks as ASCII.
chtype Narrow(char32_t c) {
    switch (c) {
        case kHorizontal: return ACS_HLINE;
        case kVertical: return ACS_VLINE;
        case kTopLeft: return ACS_ULCORNER;
        case kTopRight: return ACS_URCORNER;
        case kBottomLeft: return ACS_LLCORNER;
        case kBottomRight: return ACS_LRCORNER;
        case kUp: return '^';
        case kDown: return 'v';
        case kLeft: return '<';
        case kRight: return '>';
        case kBullet: return '*';
        case kTrack: return ACS_CKBOARD;
        case kThumb: return ACS_BLOCK;
        default: return c >= 0x20 && c < 0x7F ? static_cast<chtype>(c) : '?';
    }
}
}  // namespace

std::unique_ptr<CursesTerminal> CursesTerminal::Open(std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    if (cursesOpen) {
        *error = "the terminal is in use already";
        return nullptr;
    }
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        *error = "the dialogs need a terminal on standard input and output";
        return nullptr;
    }
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        *error = "TERM is not set, so the terminal is not known";
        return nullptr;
    }
    std::unique_ptr<CursesTerminal> t(new CursesTerminal());
    const char* locale = std::setlocale(LC_CTYPE, nullptr);
    t->savedLocale_ = locale ? locale : "C";
    std::setlocale(LC_CTYPE, "");
    t->unicode_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::fflush(stdout);
    SCREEN* screen = newterm(term, stdout, stdin);
    if (screen == nullptr) {
        std::setlocale(LC_CTYPE, t->savedLocale_.c_str());
        *error = std::string("the terminal \"") + term + "\" is not known";
        return nullptr;
    }
    t->screen_ = screen;
    cursesOpen = true;
    set_term(screen);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    mousemask(BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED, nullptr);
    curs_set(0);
    return t;
}

CursesTerminal::~CursesTerminal() {
    if (screen_ == nullptr) return;
    SCREEN* screen = static_cast<SCREEN*>(screen_);
    set_term(screen);
    erase();
    refresh();
    curs_set(1);
    endwin();
    delscreen(screen);
    std::fflush(stdout);
    std::setlocale(LC_CTYPE, savedLocale_.c_str());
    cursesOpen = false;
}

void CursesTerminal::Size(int* columns, int* lines) {
    int y = 0, x = 0;
    getmaxyx(stdscr, y, x);
    *columns = x;
    *lines = y;
}

void CursesTerminal::Show(const TerminalCanvas& canvas) {
    erase();
    for (int y = 0; y < canvas.lines(); ++y) {
        for (int x = 0; x < canvas.columns(); ++x) {
            const TerminalCell& cell = canvas.At(x, y);
            attr_t a = CursesAttributes(cell.attr);
            if (unicode_) {
                attrset(a);
                mvaddstr(y, x, Utf8(cell.ch).c_str());
            } else {
                attrset(A_NORMAL);
                mvaddch(y, x, Narrow(cell.ch) | a);
            }
        }
    }
    attrset(A_NORMAL);
    if (canvas.cursorX >= 0 && canvas.cursorY >= 0) {
        curs_set(1);
        move(canvas.cursorY, canvas.cursorX);
    } else {
        curs_set(0);
    }
    refresh();
}

TerminalKey CursesTerminal::ReadKey() {
    using K = TerminalKey::Kind;
    int failures = 0;
    for (;;) {
        int ch = getch();
        switch (ch) {
            case ERR:
                // A blocking read that keeps failing: the terminal is gone.
                if (++failures >= 8) return TerminalKey::Of(K::Interrupt);
                continue;
            case KEY_RESIZE: return TerminalKey::Of(K::Resize);
            case '\t': return TerminalKey::Of(K::Tab);
            case KEY_BTAB: return TerminalKey::Of(K::BackTab);
            case KEY_UP: return TerminalKey::Of(K::Up);
            case KEY_DOWN: return TerminalKey::Of(K::Down);
            case KEY_LEFT: return TerminalKey::Of(K::Left);
            case KEY_RIGHT: return TerminalKey::Of(K::Right);
            case KEY_PPAGE: return TerminalKey::Of(K::PageUp);
            case KEY_NPAGE: return TerminalKey::Of(K::PageDown);
            case KEY_HOME: return TerminalKey::Of(K::Home);
            case KEY_END: return TerminalKey::Of(K::End);
            case '\r':
            case '\n':
            case KEY_ENTER: return TerminalKey::Of(K::Enter);
            case KEY_BACKSPACE:
            case 127:
            case 8: return TerminalKey::Of(K::Backspace);
            case 3: return TerminalKey::Of(K::Interrupt);
            case 27: {
                // Escape followed at once by a character is Alt with it.
                nodelay(stdscr, TRUE);
                int next = getch();
                nodelay(stdscr, FALSE);
                if (next >= 0x20 && next < 0x7F) return TerminalKey::AltKey(static_cast<char>(next));
                if (next != ERR && next != 27) ungetch(next);
                return TerminalKey::Of(K::Escape);
            }
            case KEY_MOUSE: {
                MEVENT m;
                if (getmouse(&m) != OK) continue;
                if (m.bstate & BUTTON1_DOUBLE_CLICKED) return TerminalKey::Mouse(m.x, m.y, true);
                if (m.bstate & BUTTON1_CLICKED) return TerminalKey::Mouse(m.x, m.y);
                continue;
            }
            default:
                failures = 0;
                if (ch >= 0x20 && ch < 0x7F) return TerminalKey::Character(static_cast<char>(ch));
                continue;
        }
    }
}

// ----------------------------------------------------------------- session
std::unique_ptr<TerminalSession> TerminalSession::Open(std::string* error) {
    std::unique_ptr<TerminalSession> session(new TerminalSession());
    session->terminal_ = CursesTerminal::Open(error);
    if (!session->terminal_) return nullptr;
    session->frontEnd_ = std::make_unique<TerminalFrontEnd>(*session->terminal_);
    session->scope_ = std::make_unique<FrontEndScope>(*session->frontEnd_);
    return session;
}

TerminalSession::~TerminalSession() {
    scope_.reset();
    frontEnd_.reset();
    terminal_.reset();
}
