// The terminal front end of the dialog manager: every running dialog drawn
// in character cells, centred on the screen, nested dialogs over their
// owners; keys and mouse clicks turned into the manager's events; message
// boxes as small boxes of their own.
//
// The drawing and the key handling work on a grid of cells and on keys as
// values (TerminalCanvas, TerminalKey), so they run without a terminal; a
// TerminalIO puts the grid on a screen and reads its keys. The one over
// ncurses, and the session a command holds while dialogs run, are in
// terminal_session.h.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/terminal_canvas.h"
#include "host/terminal_session.h"  // the commands open the front end through a session
#include "platform/user/frontend.h"
#include "platform/user/user.h"

struct TerminalKey {
    enum class Kind : uint8_t {
        None,
        Char,  // a printable character ch
        Alt,   // ch with Alt (Meta): Escape, then the character
        Tab,
        BackTab,
        Up,
        Down,
        Left,
        Right,
        PageUp,
        PageDown,
        Home,
        End,
        Enter,
        Escape,
        Backspace,
        Click,        // mouse button 1 at x, y (screen cells)
        DoubleClick,  // the same, twice
        Resize,       // the screen changed size
        Interrupt,    // Ctrl-C: cancel every running dialog
    };
    Kind kind = Kind::None;
    char ch = 0;
    int x = -1, y = -1;

    static TerminalKey Of(Kind kind) { return TerminalKey{kind, 0, -1, -1}; }
    static TerminalKey Character(char c) { return TerminalKey{Kind::Char, c, -1, -1}; }
    static TerminalKey AltKey(char c) { return TerminalKey{Kind::Alt, c, -1, -1}; }
    static TerminalKey Mouse(int x, int y, bool twice = false) {
        return TerminalKey{twice ? Kind::DoubleClick : Kind::Click, 0, x, y};
    }
};

// A terminal: shows a canvas, tells its size and reads keys.
class TerminalIO {
public:
    virtual ~TerminalIO() = default;
    virtual void Size(int* columns, int* lines) = 0;
    virtual void Show(const TerminalCanvas& canvas) = 0;
    // Blocks for the next key.
    virtual TerminalKey ReadKey() = 0;
};

// The front end. While it lives it shows the message boxes; the caller
// makes it the current front end (FrontEndScope) for dialogs to reach it.
//
// Keys: Tab and Shift-Tab move the focus through the tab stops; arrows move
// within a radio group (clicking the button reached) or a list (picking the
// line), and step a focused scroll bar; Space presses the focused button;
// Enter the focused push button, else the default one; Esc cancels; Alt
// and a letter, or the letter alone where it types nothing, press the
// control whose text marks it; printable characters and Backspace edit the
// focused edit; Ctrl-C cancels every dialog.
class TerminalFrontEnd : public FrontEnd {
public:
    explicit TerminalFrontEnd(TerminalIO& io);
    ~TerminalFrontEnd() override;
    TerminalFrontEnd(const TerminalFrontEnd&) = delete;
    TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

    DialogEvent NextEvent(const DialogView& dialog) override;
    void DialogOpened(const DialogView& dialog) override;
    void DialogClosed(HWND dialog, const std::string& name, int16_t result) override;

    // The result the last dialog of that template name ended with, or
    // otherwise when none has ended.
    int16_t LastResult(const std::string& name, int16_t otherwise = 0) const;
    // Whether Ctrl-C cancelled the dialogs.
    bool Interrupted() const { return interrupted_; }

    // The parts below work without a running dialog too.
    // Draws dialogs (outermost first; the last one takes the keys) and the
    // message box being shown, if any.
    void Draw(const std::vector<DialogView>& dialogs, TerminalCanvas* canvas);
    // The event a key gives in the dialog as last drawn; None when the key
    // changes only what the front end shows, or nothing.
    DialogEvent EventForKey(const DialogView& dialog, const TerminalKey& key);
    // A message box over the running dialogs; returns the button's id.
    int16_t ShowMessageBox(const char* text, const char* caption, UINT style);

private:
    struct ListState {
        int top = 0;                 // first line shown
        int16_t seenSelection = -2;  // the selection when last drawn
    };
    struct DialogState {
        std::map<int, ListState> lists;  // by control index
        int seenFocus = -2;
        bool editSelected = false;  // the focused edit's whole text is selected
    };
    struct Layout {
        HWND hwnd = 0;
        int left = 0, top = 0;           // the client area's first cell on the screen
        std::vector<CellRect> controls;  // as drawn, client cells; empty when hidden
    };
    struct MessageButton {
        int16_t id;
        std::string label;
        CellRect cells;  // on the screen, as last drawn
    };
    struct MessageBoxState {
        std::string text, caption;
        std::vector<MessageButton> buttons;
        int focus = 0;
        int16_t escape = IDOK;  // what Esc answers
    };

    // A click on control index, at x, y of the dialog's client area.
    struct ControlClick {
        int index;
        CellRect cells;  // the control's, as drawn
        int x, y;
        bool twice;
    };
    // What a key does on the focused control, nothing when the key is not
    // the control's own; what a click on a control does. One of each a kind
    // of control, in a table.
    using KeyHandler = std::optional<DialogEvent> (TerminalFrontEnd::*)(const DialogView& dialog,
                                                                        const TerminalKey& key);
    using ClickHandler = DialogEvent (TerminalFrontEnd::*)(const DialogView& dialog,
                                                           const ControlClick& click);
    struct KindHandlers {
        ControlKind kind;
        KeyHandler key;      // null: only the keys every control takes
        ClickHandler click;  // null: clicks go through to what is below
    };
    static const KindHandlers kHandlers[];

    DialogState& StateOf(HWND dialog) { return states_[dialog]; }
    void Refresh(const DialogView* dialog);
    std::vector<DialogView> RunningViews(const DialogView* top) const;
    void DrawDialog(const DialogView& dialog, bool active, TerminalCanvas* canvas);
    void DrawMessageBox(TerminalCanvas* canvas);
    void DrawTooSmall(int needColumns, int needLines, TerminalCanvas* canvas);
    void TrackState(const DialogView& dialog);
    DialogEvent TabEvent(const DialogView& dialog, bool backward);
    DialogEvent FocusEvent(const DialogView& dialog, int to);
    DialogEvent PressAccelerator(const DialogView& dialog, char letter);
    DialogEvent MouseEvent(const DialogView& dialog, const TerminalKey& key);
    std::optional<DialogEvent> ButtonKey(const DialogView& dialog, const TerminalKey& key);
    std::optional<DialogEvent> RadioKey(const DialogView& dialog, const TerminalKey& key);
    std::optional<DialogEvent> EditKey(const DialogView& dialog, const TerminalKey& key);
    std::optional<DialogEvent> ListKey(const DialogView& dialog, const TerminalKey& key);
    std::optional<DialogEvent> ScrollBarKey(const DialogView& dialog, const TerminalKey& key);
    DialogEvent ButtonClick(const DialogView& dialog, const ControlClick& click);
    DialogEvent ListClick(const DialogView& dialog, const ControlClick& click);
    DialogEvent ScrollBarClick(const DialogView& dialog, const ControlClick& click);
    DialogEvent FocusClick(const DialogView& dialog, const ControlClick& click);
    static int ShownLines(const ControlView& list);
    void ScrollList(const DialogView& dialog, int index, int delta);
    const Layout* LayoutOf(HWND dialog) const;

    TerminalIO& io_;
    MessageBoxHook previousHook_;
    std::vector<HWND> opened_;  // dialogs seen opening, outermost first
    std::map<HWND, DialogState> states_;
    std::map<std::string, int16_t> results_;
    std::vector<Layout> layouts_;  // as last drawn
    bool tooSmall_ = false;
    bool interrupted_ = false;
    std::unique_ptr<MessageBoxState> messageBox_;
};
