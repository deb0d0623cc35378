// The terminal front end: dialogs drawn in character cells, keys and clicks
// turned into the dialog manager's events, message boxes.
#include "host/terminal_frontend.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "platform/user/dialog_template.h"

namespace {

// std::toupper takes an int in the unsigned char range; a plain char above 0x7F may be negative,
// so it is converted first.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool IsButton(ControlKind kind) {
    return kind == ControlKind::PushButton || kind == ControlKind::CheckBox ||
           kind == ControlKind::RadioButton;
}

// WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Testing for a nonzero result would
// take a dialog with only a border for one with a title bar, so both bits must be set.
bool Captioned(const DialogView& d) { return (d.style & WS_CAPTION) == WS_CAPTION; }

// The focused push button is the one Enter presses, and is shown as the
// default; otherwise the template's default button is.
bool ShownAsDefault(const DialogView& d, int index, bool active) {
    // With OK as the template's default at index 0 and the focus on a Cancel button at index 1, an
    // active dialog gives true for Cancel only. The same dialog below another, or under a message
    // box, gives true for OK.
    int f = d.focus;
    if (active && f >= 0 && d.controls[static_cast<size_t>(f)].kind == ControlKind::PushButton)
        return f == index;
    return d.controls[static_cast<size_t>(index)].isDefault;
}

std::string Number(int n) { return std::to_string(n); }

}  // namespace

// --------------------------------------------------------------- front end
// One set of handlers a kind, in the order of ControlKind. Group boxes,
// frames and texts let clicks through to the controls below them.
constexpr TerminalFrontEnd::KindHandlers TerminalFrontEnd::kHandlers[] = {
    {ControlKind::PushButton, &TerminalFrontEnd::ButtonKey, &TerminalFrontEnd::ButtonClick},
    {ControlKind::CheckBox, &TerminalFrontEnd::ButtonKey, &TerminalFrontEnd::ButtonClick},
    {ControlKind::RadioButton, &TerminalFrontEnd::RadioKey, &TerminalFrontEnd::ButtonClick},
    {ControlKind::GroupBox, nullptr, nullptr},
    {ControlKind::Edit, &TerminalFrontEnd::EditKey, &TerminalFrontEnd::FocusClick},
    {ControlKind::Text, nullptr, nullptr},
    {ControlKind::Frame, nullptr, nullptr},
    {ControlKind::ListBox, &TerminalFrontEnd::ListKey, &TerminalFrontEnd::ListClick},
    {ControlKind::ScrollBar, &TerminalFrontEnd::ScrollBarKey, &TerminalFrontEnd::ScrollBarClick},
    {ControlKind::ComboBox, &TerminalFrontEnd::EditKey, &TerminalFrontEnd::FocusClick},
    {ControlKind::Other, nullptr, &TerminalFrontEnd::FocusClick},
};

// EventForKey and MouseEvent use a control's kind as an index into kHandlers without looking at
// the entry's kind, so the table's order is checked here at compile time.
TerminalFrontEnd::TerminalFrontEnd(TerminalIO& io) : io_(io) {
    static_assert(
        [] {
            for (size_t i = 0; i < std::size(kHandlers); ++i)
                if (static_cast<size_t>(kHandlers[i].kind) != i) return false;
            // The length check catches a kind missing at the end of the table, which the loop
            // alone would not notice. It relies on Other staying the last ControlKind.
            return std::size(kHandlers) == static_cast<size_t>(ControlKind::Other) + 1;
        }(),
        "one set of handlers for each ControlKind, in its order");
    // The hook captures this, so it must not outlive the object. The hook it replaces is kept, and
    // the destructor puts it back.
    previousHook_ =
        SetMessageBoxHook([this](HWND, const char* text, const char* caption, UINT style) {
            return ShowMessageBox(text, caption, style);
        });
}

TerminalFrontEnd::~TerminalFrontEnd() { SetMessageBoxHook(std::move(previousHook_)); }

// Blocks until a key gives an event other than None. Each turn draws the screen, reads one key and
// lets EventForKey translate it.
DialogEvent TerminalFrontEnd::NextEvent(const DialogView& dialog) {
    DialogView view = dialog;
    for (bool first = true;; first = false) {
        // An interrupt stays in force: every later call cancels at once without reading a key, so
        // dialogs still open below this one are cancelled in turn.
        if (interrupted_) return DialogEvent::Cancel();
        // After a key that gave no event the dialog is looked at again, in
        // case something changed it meanwhile.
        if (!first) DialogViewOf(dialog.hwnd, &view);
        // Drawing comes before each read because a key without an event may still have changed the
        // front end's state, such as a scrolled list, and because clicks are looked up in the
        // layouts this drawing leaves behind. It is also how a resize takes effect.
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
    // State left under the same handle would give the new dialog another one's list positions and
    // edit selection.
    states_.erase(dialog.hwnd);
}

void TerminalFrontEnd::DialogClosed(HWND dialog, const std::string& name, int16_t result) {
    // Results are kept by dialog name, so closing a second dialog of the same name replaces the
    // first one's result.
    results_[name] = result;
    opened_.erase(std::remove(opened_.begin(), opened_.end(), dialog), opened_.end());
    states_.erase(dialog);
    // While other dialogs are still open the screen is left alone; the next Refresh draws them
    // without this one.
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

// ShowMessageBox passes null, and the views then all come from opened_. NextEvent passes its own
// view, which is drawn last. The size is asked for each time, so a resized terminal gets a canvas
// that fits it.
void TerminalFrontEnd::Refresh(const DialogView* dialog) {
    int columns = 0, lines = 0;
    io_.Size(&columns, &lines);
    TerminalCanvas canvas(columns, lines);
    Draw(RunningViews(dialog), &canvas);
    io_.Show(canvas);
}

// Gives the views in drawing order, lowest first. Draw lets the last one take the keys, so the
// order decides more than what covers what.
std::vector<DialogView> TerminalFrontEnd::RunningViews(const DialogView* top) const {
    std::vector<DialogView> views;
    for (HWND h : opened_) {
        // The caller's view of this dialog is added at the end, so it is skipped here to keep it
        // from being drawn twice.
        if (top != nullptr && h == top->hwnd) continue;
        DialogView v;
        if (DialogViewOf(h, &v) && v.depth > 0) views.push_back(std::move(v));
    }
    // Dialogs of equal depth keep the order they were opened in, since opened_ is in that order
    // and the sort is stable.
    std::stable_sort(views.begin(), views.end(),
                     [](const DialogView& a, const DialogView& b) { return a.depth < b.depth; });
    if (top != nullptr) views.push_back(*top);
    return views;
}

// ----------------------------------------------------------------- drawing
void TerminalFrontEnd::Draw(const std::vector<DialogView>& dialogs, TerminalCanvas* canvas) {
    canvas->Clear();
    // Clicks are matched against these rectangles, so those of the last drawing must go. When the
    // screen turns out too small none are added, and LayoutOf finds nothing.
    layouts_.clear();
    int needColumns = 0, needLines = 0;
    for (const DialogView& d : dialogs) {
        CellRect client = ClientCells(d);
        // The two extra cells are the frame's edges: a client area of 40 by 10 needs 42 columns
        // and 12 lines.
        needColumns = std::max(needColumns, client.width + 2);
        needLines = std::max(needLines, client.height + 2);
    }
    // One dialog that does not fit is enough to replace all of them with the notice. The member is
    // kept because EventForKey then ignores all but a few keys.
    tooSmall_ = needColumns > canvas->columns() || needLines > canvas->lines();
    if (tooSmall_) {
        DrawTooSmall(needColumns, needLines, canvas);
    } else {
        // The last dialog takes the keys, unless a message box is over it.
        for (size_t i = 0; i < dialogs.size(); ++i)
            DrawDialog(dialogs[i], !messageBox_ && i + 1 == dialogs.size(), canvas);
    }
    // Drawn last so that it covers the dialogs, or the notice if they do not fit.
    if (messageBox_) DrawMessageBox(canvas);
}

void TerminalFrontEnd::DrawTooSmall(int needColumns, int needLines, TerminalCanvas* canvas) {
    const std::string lines[] = {
        "The terminal is too small for this dialog:",
        "it needs " + Number(needColumns) + " columns and " + Number(needLines) + " lines,",
        "it has " + Number(canvas->columns()) + " columns and " + Number(canvas->lines()) +
            " lines.",
        "Enlarge it, or press Esc to cancel.",
    };
    int y = std::max(0, (canvas->lines() - 4) / 2);
    for (const std::string& line : lines) {
        int x = std::max(0, (canvas->columns() - static_cast<int>(line.size())) / 2);
        canvas->Text(x, y++, line);
    }
}

void TerminalFrontEnd::DrawDialog(const DialogView& d, bool active, TerminalCanvas* canvas) {
    // Must come before the controls are painted: it scrolls a new selection into view and settles
    // the list tops and edit selection read below.
    TrackState(d);
    CellRect client = ClientCells(d);
    const int width = client.width + 2, height = client.height + 2;
    // Draw has checked that the dialog fits, so neither can be negative. A dialog 42 cells wide on
    // 80 columns starts at column 19.
    const int left = (canvas->columns() - width) / 2, top = (canvas->lines() - height) / 2;
    const uint8_t base = active ? 0 : TA_DIM;
    // Blanks out whatever the dialogs below have drawn in this area.
    canvas->Fill(left, top, width, height, U' ', base);
    canvas->Box(left, top, width, height, base);
    if (Captioned(d)) {
        // The caption line is the frame's top edge, as a title bar.
        const uint8_t bar = static_cast<uint8_t>(TA_REVERSE | base);
        canvas->Fill(left + 1, top, width - 2, 1, U' ', bar);
        std::string caption = " " + d.caption + " ";
        if (static_cast<int>(caption.size()) > width - 2)
            caption.resize(static_cast<size_t>(width - 2));
        // In a dialog 20 cells wide, "Open" with its blanks takes 6 of the 18 cells between the
        // corners, so it starts 6 cells after the first of them.
        canvas->Text(left + 1 + (width - 2 - static_cast<int>(caption.size())) / 2, top, caption,
                     bar, left + width - 1);
    }
    Layout layout;
    layout.hwnd = d.hwnd;
    layout.left = left + 1;
    layout.top = top + 1;
    // One rectangle for each control, visible or not, so that a control's index is also its index
    // here. A hidden control keeps an empty rectangle, which contains no cell and so takes no
    // click.
    layout.controls.resize(d.controls.size());
    const CanvasRegion clientArea{canvas, layout.left, layout.top, client.width, client.height};
    DialogState& state = StateOf(d.hwnd);
    for (size_t i = 0; i < d.controls.size(); ++i) {
        const ControlView& c = d.controls[i];
        if (!c.visible) continue;
        const int index = static_cast<int>(i);
        ControlPaint paint{c, clientArea, ControlCells(c)};
        paint.focused = active && d.focus == index;
        paint.shownAsDefault =
            c.kind == ControlKind::PushButton && ShownAsDefault(d, index, active);
        // Either reason dims the control: a dialog that does not take the keys, or the control
        // being disabled.
        paint.attr = static_cast<uint8_t>((active ? 0 : TA_DIM) | (c.enabled ? 0 : TA_DIM));
        if (c.kind == ControlKind::ListBox) paint.listTop = state.lists[index].top;
        paint.editSelected = state.editSelected;
        PaintControl(paint);
        layout.controls[i] = paint.cells;
    }
    // A dialog that is not active takes the cursor off again. The active one, drawn after it, can
    // then tell by a negative column that none of its own controls has placed it.
    if (!active) {
        canvas->cursorX = canvas->cursorY = -1;
    } else if (canvas->cursorX < 0) {
        // No focus: the cursor rests in the caption.
        canvas->cursorX = left + 1;
        canvas->cursorY = top;
    }
    layouts_.push_back(std::move(layout));
}

// Needs messageBox_ to be set. Besides drawing, it records each button's cells, which
// ShowMessageBox needs to match clicks.
void TerminalFrontEnd::DrawMessageBox(TerminalCanvas* canvas) {
    MessageBoxState& box = *messageBox_;
    const int columns = canvas->columns(), lines = canvas->lines();
    // Lines are at most 60 cells and at least 10: a terminal of 80 columns gives 60, one of 50
    // gives 44.
    const int textWidth = std::max(10, std::min(60, columns - 6));
    std::vector<std::string> text = WrapText(box.text, textWidth);
    int widest = 0;
    for (const std::string& line : text) widest = std::max(widest, static_cast<int>(line.size()));
    int buttonsWidth = 0;
    for (const MessageButton& b : box.buttons)
        buttonsWidth += static_cast<int>(b.label.size()) + 4 + 2;
    // Each button counts its label, 4 cells for the brackets and their blanks, and a gap of 2; the
    // gap after the last is taken off. OK and Cancel give 8 + 12 - 2 = 18.
    buttonsWidth -= 2;
    const int inner = std::max({widest, static_cast<int>(box.caption.size()) + 2, buttonsWidth});
    const int width = std::min(inner + 4, columns);
    const int height = std::min(static_cast<int>(text.size()) + 5, lines);
    const int left = (columns - width) / 2, top = (lines - height) / 2;
    canvas->Fill(left, top, width, height);
    canvas->Box(left, top, width, height);
    canvas->Fill(left + 1, top, width - 2, 1, U' ', TA_REVERSE);
    std::string caption = " " + box.caption + " ";
    canvas->Text(left + 1 + std::max(0, (width - 2 - static_cast<int>(caption.size())) / 2), top,
                 caption, TA_REVERSE, left + width - 1);
    // When the height is cut to the screen, the text gives way: lines that would reach the button
    // line are left out, so the buttons stay visible.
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
        // The first letter is put on its own to be underlined, as it is the key that picks this
        // button in ShowMessageBox. A label must therefore have at least one character.
        canvas->Put(x, y, Printable(b.label[0]), static_cast<uint8_t>(a | TA_UNDERLINE));
        x = canvas->Text(x + 1, y, b.label.substr(1) + " >", a, left + width - 1);
        // These are cells of the screen, not of the box, because the positions of clicks are
        // compared with them directly.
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
    // Runs both when drawing and before a key is handled. Running it twice on the same view
    // changes nothing more, since it acts on differences from what it last saw.
    DialogState& s = StateOf(d.hwnd);
    if (d.focus != s.seenFocus) {
        // Focus coming to an edit selects its text, so typing replaces it.
        s.seenFocus = d.focus;
        // Focus moving to any other kind, a combo box included, clears the flag, so typing there
        // adds to the text.
        s.editSelected =
            d.focus >= 0 && d.controls[static_cast<size_t>(d.focus)].kind == ControlKind::Edit;
    }
    for (size_t i = 0; i < d.controls.size(); ++i) {
        const ControlView& c = d.controls[i];
        if (c.kind != ControlKind::ListBox) continue;
        ListState& l = s.lists[static_cast<int>(i)];
        // At least one line is assumed, so a list box too small to show any does not upset the
        // sums below.
        const int shown = std::max(ShownLines(c), 1);
        const int count = static_cast<int>(c.lines.size());
        // Only a changed selection moves the list. Otherwise scrolling with the bar, which may
        // leave the selection out of view, would be undone at the next drawing.
        if (c.selection != l.seenSelection) {
            // A new selection is scrolled into view.
            l.seenSelection = c.selection;
            if (c.selection >= 0 && c.selection < l.top)
                l.top = c.selection;
            else if (c.selection >= l.top + shown)
                l.top = c.selection - shown + 1;
        }
        // Done even without a new selection, because the list may have lost lines. With 10 lines
        // and 4 shown the top is at most 6; a list that fits has top 0.
        l.top = std::clamp(l.top, 0, std::max(0, count - shown));
    }
}

int TerminalFrontEnd::ShownLines(const ControlView& list) { return ListCellsOf(list).lines.height; }

// Moves the lines shown without touching the selection, so TrackState leaves the new top in place.
void TerminalFrontEnd::ScrollList(const DialogView& d, int index, int delta) {
    const ControlView& c = d.controls[static_cast<size_t>(index)];
    ListState& l = StateOf(d.hwnd).lists[index];
    const int shown = std::max(ShownLines(c), 1);
    l.top = std::clamp(l.top + delta, 0, std::max(0, static_cast<int>(c.lines.size()) - shown));
}

// Null for a dialog that was not in the last drawing, or when that drawing showed only the notice
// about the size.
const TerminalFrontEnd::Layout* TerminalFrontEnd::LayoutOf(HWND dialog) const {
    for (const Layout& l : layouts_)
        if (l.hwnd == dialog) return &l;
    return nullptr;
}

// -------------------------------------------------------------------- keys
DialogEvent TerminalFrontEnd::EventForKey(const DialogView& d, const TerminalKey& key) {
    using K = TerminalKey::Kind;
    // The handlers below read the edit selection and list tops, so these must match the view the
    // key is applied to.
    TrackState(d);
    switch (key.kind) {
        case K::None:
        // No event, but NextEvent goes round its loop and draws at the new size.
        case K::Resize: return DialogEvent::None();
        case K::Interrupt: return DialogEvent::Cancel();
        case K::Escape: return DialogEvent::Escape();
        default: break;
    }
    // While the dialog does not fit, only Esc (above) does anything.
    if (tooSmall_) return DialogEvent::None();
    // Clicks, Alt letters and Tab are dealt with before the focused control is asked, since
    // EditKey and ListKey claim every key they are given and would swallow them.
    if (key.kind == K::Click || key.kind == K::DoubleClick) return MouseEvent(d, key);
    if (key.kind == K::Alt) return PressAccelerator(d, key.ch);
    if (key.kind == K::Tab || key.kind == K::BackTab) return TabEvent(d, key.kind == K::BackTab);

    const ControlView* f = d.focus >= 0 ? &d.controls[static_cast<size_t>(d.focus)] : nullptr;
    // Enter never reaches a control's handler: it clicks a focused push button, and otherwise goes
    // on as an Enter event.
    if (key.kind == K::Enter) {
        if (f != nullptr && f->kind == ControlKind::PushButton) return DialogEvent::Click(f->id);
        return DialogEvent::Enter();
    }
    if (f == nullptr)
        return key.kind == K::Char ? PressAccelerator(d, key.ch) : DialogEvent::None();
    // A handler has two ways to say nothing happened. An event of kind None means the key was used
    // up; nullopt means it was not the control's, and a letter may still be an accelerator.
    if (KeyHandler handler = kHandlers[static_cast<size_t>(f->kind)].key) {
        if (std::optional<DialogEvent> event = (this->*handler)(d, key)) return *event;
    }
    if (key.kind == K::Char) return PressAccelerator(d, key.ch);
    return DialogEvent::None();
}

// Space presses a focused button.
std::optional<DialogEvent> TerminalFrontEnd::ButtonKey(const DialogView& d,
                                                       const TerminalKey& key) {
    if (key.kind != TerminalKey::Kind::Char || key.ch != ' ') return std::nullopt;
    return DialogEvent::Click(d.controls[static_cast<size_t>(d.focus)].id);
}

std::optional<DialogEvent> TerminalFrontEnd::RadioKey(const DialogView& d, const TerminalKey& key) {
    using K = TerminalKey::Kind;
    if (key.kind != K::Up && key.kind != K::Down && key.kind != K::Left && key.kind != K::Right)
        return ButtonKey(d, key);
    // To the next radio button of the group, which is clicked.
    const bool back = key.kind == K::Up || key.kind == K::Left;
    int at = d.focus;
    // The step count bounds the walk even if it never comes back to the focused control. Controls
    // of other kinds in the group are stepped over.
    for (size_t step = 0; step < d.controls.size(); ++step) {
        at = NextInGroup(d, at, back);
        if (at < 0 || at == d.focus) break;
        const ControlView& c = d.controls[static_cast<size_t>(at)];
        if (c.kind == ControlKind::RadioButton) return DialogEvent::Click(c.id);
    }
    // The arrow counts as used even when there is no other radio button to go to.
    return DialogEvent::None();
}

// Every key is the edit's: characters and Backspace edit its text.
std::optional<DialogEvent> TerminalFrontEnd::EditKey(const DialogView& d, const TerminalKey& key) {
    using K = TerminalKey::Kind;
    const ControlView& f = d.controls[static_cast<size_t>(d.focus)];
    DialogState& s = StateOf(d.hwnd);
    // With "abc" selected, typing x gives "x"; without the selection it gives "abcx".
    std::string text = s.editSelected ? std::string() : f.text;
    if (key.kind == K::Char) {
        text += key.ch;
    } else if (key.kind == K::Backspace) {
        // A selected text has already been replaced by an empty one above, so Backspace then has
        // nothing to remove and the empty text is sent.
        if (!s.editSelected) {
            if (text.empty()) return DialogEvent::None();
            text.pop_back();
        }
    } else {
        // Moving the caret ends the selection; the caret stays at the end.
        if (key.kind == K::Left || key.kind == K::Right || key.kind == K::Home ||
            key.kind == K::End)
            s.editSelected = false;
        return DialogEvent::None();
    }
    // Cleared before the event goes out; otherwise the next character would replace this one
    // instead of following it.
    s.editSelected = false;
    // The event carries the whole new text, not the key.
    return DialogEvent::Type(f.id, text);
}

std::optional<DialogEvent> TerminalFrontEnd::ScrollBarKey(const DialogView& d,
                                                          const TerminalKey& key) {
    using K = TerminalKey::Kind;
    const ControlView& f = d.controls[static_cast<size_t>(d.focus)];
    K up = f.vertical ? K::Up : K::Left, down = f.vertical ? K::Down : K::Right;
    if (key.kind == up) return DialogEvent::ScrollUp(f.id);
    if (key.kind == down) return DialogEvent::ScrollDown(f.id);
    // Arrows across the bar's direction and letters are not used here, so letters still work as
    // accelerators.
    return std::nullopt;
}

namespace {
// The first control of the group that control index is in.
int GroupStart(const DialogView& d, int index) {
    while (index > 0 && !d.controls[static_cast<size_t>(index)].group) --index;
    // The control at index 0 begins a group even without the group flag.
    return index;
}
}  // namespace

DialogEvent TerminalFrontEnd::TabEvent(const DialogView& d, bool backward) {
    // From a radio button, the tab stop of its own group is passed over
    // (Shift-Tab from its second button would land on its first).
    const int from = d.focus;
    int to = NextTabStop(d, from, backward);
    if (from >= 0 && d.controls[static_cast<size_t>(from)].kind == ControlKind::RadioButton) {
        // Passes over radio buttons of the same group until another kind of control, another group
        // or the starting button comes up. The step count ends the walk if none of them does.
        for (size_t step = 0; step < d.controls.size() && to >= 0 && to != from; ++step) {
            const ControlView& c = d.controls[static_cast<size_t>(to)];
            if (c.kind != ControlKind::RadioButton || GroupStart(d, to) != GroupStart(d, from))
                break;
            to = NextTabStop(d, to, backward);
        }
    }
    return FocusEvent(d, to);
}

DialogEvent TerminalFrontEnd::FocusEvent(const DialogView& d, int to) {
    if (to < 0) return DialogEvent::None();
    const ControlView& target = d.controls[static_cast<size_t>(to)];
    // Tab stops and accelerators can lead to an unchecked radio button. The walk goes once round
    // its group; if no button is checked, the one first reached gets the focus.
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
    // Space and punctuation never act as accelerators.
    if (!std::isalnum(static_cast<unsigned char>(wanted))) return DialogEvent::None();
    int index = FindAccelerator(d, wanted);
    if (index < 0) return DialogEvent::None();
    const ControlView& c = d.controls[static_cast<size_t>(index)];
    // A button marked with the letter is pressed; a control reached through
    // the text before it only takes the focus.
    if (IsButton(c.kind) && c.accelerator == wanted) return DialogEvent::Click(c.id);
    // A button can be reached through the letter of a text too; it then takes the focus and is not
    // pressed.
    if (!c.focusable) return DialogEvent::None();
    return FocusEvent(d, index);
}

// Every key is the list's: arrows, paging and letters pick its lines.
std::optional<DialogEvent> TerminalFrontEnd::ListKey(const DialogView& d, const TerminalKey& key) {
    using K = TerminalKey::Kind;
    const ControlView& c = d.controls[static_cast<size_t>(d.focus)];
    const int count = static_cast<int>(c.lines.size());
    // Also needed by the code below: with no lines, the remainder would divide by zero and the
    // clamp would have its bounds reversed.
    if (count == 0) return DialogEvent::None();
    const int selection = c.selection;
    const int page = std::max(ShownLines(c), 1);
    int to;
    switch (key.kind) {
        // Without a selection, the arrows and paging keys all start at the first line.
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
                    // Only the first letter or digit counts: "[-a-]" is found by a, while "1a" is
                    // not.
                    break;
                }
            }
            if (to < 0) return DialogEvent::None();
            break;
        }
        default: return DialogEvent::None();
    }
    to = std::clamp(to, 0, count - 1);
    // At either end, or when a letter finds only the selected line, no event is sent and the
    // selection stays.
    if (to == selection) return DialogEvent::None();
    return DialogEvent::Pick(c.id, static_cast<int16_t>(to));
}

DialogEvent TerminalFrontEnd::MouseEvent(const DialogView& d, const TerminalKey& key) {
    const Layout* layout = LayoutOf(d.hwnd);
    if (layout == nullptr) return DialogEvent::None();
    // The layout holds the client area's first cell on the screen, and the controls' rectangles
    // are relative to it.
    const int x = key.x - layout->left, y = key.y - layout->top;
    const bool twice = key.kind == TerminalKey::Kind::DoubleClick;
    // Goes from the last control to the first, the reverse of the painting order, so where
    // controls overlap the one painted on top gets the click.
    for (size_t i = layout->controls.size(); i-- > 0;) {
        const CellRect& r = layout->controls[i];
        // The layout dates from the last drawing, so an index is checked against the controls the
        // dialog has now.
        if (i >= d.controls.size() || !r.Contains(x, y)) continue;
        const ControlView& c = d.controls[i];
        const ClickHandler handler = kHandlers[static_cast<size_t>(c.kind)].click;
        if (handler == nullptr) continue;
        // A disabled control still stops the click, which does not go through to one below it.
        if (!c.enabled) return DialogEvent::None();
        return (this->*handler)(d, ControlClick{static_cast<int>(i), r, x, y, twice});
    }
    return DialogEvent::None();
}

DialogEvent TerminalFrontEnd::ButtonClick(const DialogView& d, const ControlClick& click) {
    return DialogEvent::Click(d.controls[static_cast<size_t>(click.index)].id);
}

// The half of the bar clicked, up or down.
DialogEvent TerminalFrontEnd::ScrollBarClick(const DialogView& d, const ControlClick& click) {
    const ControlView& c = d.controls[static_cast<size_t>(click.index)];
    const CellRect& r = click.cells;
    bool up;
    // In a vertical bar 5 cells high, rows 0 to 2 scroll up and rows 3 and 4 down. A vertical bar
    // of one line has no halves to tell apart by row, so it is split across like a horizontal one.
    if (c.vertical && r.height >= 2)
        up = click.y - r.y < (r.height + 1) / 2;
    else
        up = click.x - r.x < (r.width + 1) / 2;
    return up ? DialogEvent::ScrollUp(c.id) : DialogEvent::ScrollDown(c.id);
}

DialogEvent TerminalFrontEnd::ListClick(const DialogView& d, const ControlClick& click) {
    const int i = click.index, x = click.x, y = click.y;
    const ControlView& c = d.controls[static_cast<size_t>(i)];
    const ListCells cells = ListCellsOf(c);
    const CellRect& in = cells.lines;
    if (cells.bar && x == in.x + in.width - 1 && in.Contains(x, y)) {
        // The list's own scroll bar moves only what is shown.
        const int page = std::max(in.height - 1, 1);
        // The bar's first and last cells move by one line, the cells between them by a page, in
        // the direction of the half clicked.
        if (y == in.y)
            ScrollList(d, i, -1);
        else if (y == in.y + in.height - 1)
            ScrollList(d, i, 1);
        else
            ScrollList(d, i, y - in.y < in.height / 2 ? -page : page);
        return DialogEvent::None();
    }
    if (in.Contains(x, y)) {
        int line = StateOf(d.hwnd).lists[i].top + (y - in.y);
        if (line < static_cast<int>(c.lines.size())) {
            return click.twice ? DialogEvent::DoubleClick(c.id, static_cast<int16_t>(line))
                               : DialogEvent::Pick(c.id, static_cast<int16_t>(line));
        }
    }
    // A click on the border or below the last line picks nothing and only brings the focus.
    return d.focus == i ? DialogEvent::None() : DialogEvent::Focus(c.id);
}

DialogEvent TerminalFrontEnd::FocusClick(const DialogView& d, const ControlClick& click) {
    const ControlView& c = d.controls[static_cast<size_t>(click.index)];
    if (!c.focusable || d.focus == click.index) return DialogEvent::None();
    return DialogEvent::Focus(c.id);
}

// ----------------------------------------------------------- message boxes
int16_t TerminalFrontEnd::ShowMessageBox(const char* text, const char* caption, UINT style) {
    using K = TerminalKey::Kind;
    auto box = std::make_unique<MessageBoxState>();
    box->text = text ? text : "";
    box->caption = caption ? caption : "";
    // Only the low four bits choose the buttons; the other style bits have no effect here.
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
    // After an interrupt the box is not shown and gets the answer Esc would give, so a caller that
    // asks again does not wait for a key.
    if (interrupted_) return box->escape;

    // A box may open while another is waiting. The outer one is set aside and put back at the end;
    // only the pointer moves, so the outer call's reference to its box stays valid.
    std::unique_ptr<MessageBoxState> outer = std::move(messageBox_);
    messageBox_ = std::move(box);
    MessageBoxState& b = *messageBox_;
    const int n = static_cast<int>(b.buttons.size());
    int16_t answer = 0;
    while (answer == 0) {
        // Drawing must come before the key is read: it shows a changed focus or a new size and
        // records the button cells that a click is compared with.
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
            // Adding n first keeps the remainder from being negative: from button 0 of 2, (0 + 2 -
            // 1) % 2 is 1, the last button.
            case K::Up: b.focus = (b.focus + n - 1) % n; break;
            case K::Char:
            case K::Alt:
                // Space presses the focused button, as in a dialog, and the break keeps it from
                // being compared with the labels.
                if (key.ch == ' ') {
                    answer = b.buttons[static_cast<size_t>(b.focus)].id;
                    break;
                }
                // A letter answers with or without Alt and in either case: y and Y both pick Yes.
                // Any other letter leaves the box waiting.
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
    // Null if this was the outermost box, and at the next drawing the top dialog takes the keys
    // again.
    messageBox_ = std::move(outer);
    return answer;
}
