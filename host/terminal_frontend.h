// The terminal front end of the dialog manager: every running dialog drawn
// in character cells (a dialog unit being a quarter of a cell across and an
// eighth down), centred on the screen, nested dialogs over their owners;
// keys and mouse clicks turned into the manager's events; message boxes as
// small boxes of their own.
//
// The drawing and the key handling work on a grid of cells and on keys as
// values (TerminalCanvas, TerminalKey), so they run without a terminal; a
// TerminalIO puts the grid on a screen and reads its keys. CursesTerminal
// is the one over ncurses.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/user/frontend.h"
#include "platform/user/user.h"

// Attributes of a cell.
constexpr uint8_t TA_UNDERLINE = 1;  // accelerator letters
constexpr uint8_t TA_REVERSE = 2;    // focus, selection, title bars
constexpr uint8_t TA_BOLD = 4;       // default buttons, the focused list's border
constexpr uint8_t TA_DIM = 8;        // disabled controls, dialogs below the top one

struct TerminalCell {
    char32_t ch = U' ';
    uint8_t attr = 0;
};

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

// Cells of a dialog's parts, relative to its client area.
struct CellRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};
// The cells a control takes. Group boxes and frames reach out to the cells
// their edges fall in, list boxes down to theirs; controls inside keep to
// the cells they fill, single-line ones taking the line through their
// middle.
CellRect ControlCells(const ControlView& control);
// The client area of a dialog in cells, without its frame and caption.
CellRect ClientCells(const DialogView& dialog);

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

    DialogState& StateOf(HWND dialog) { return states_[dialog]; }
    void Refresh(const DialogView* dialog);
    std::vector<DialogView> RunningViews(const DialogView* top) const;
    void DrawDialog(const DialogView& dialog, bool active, TerminalCanvas* canvas);
    void DrawControl(const DialogView& dialog, int index, bool active, const Layout& layout, CellRect* drawn,
                     TerminalCanvas* canvas);
    void DrawList(const DialogView& dialog, int index, bool focused, uint8_t attr, const Layout& layout,
                  const CellRect& r, TerminalCanvas* canvas);
    void DrawMessageBox(TerminalCanvas* canvas);
    void DrawTooSmall(int needColumns, int needLines, TerminalCanvas* canvas);
    void TrackState(const DialogView& dialog);
    DialogEvent TabEvent(const DialogView& dialog, bool backward);
    DialogEvent FocusEvent(const DialogView& dialog, int to);
    DialogEvent PressAccelerator(const DialogView& dialog, char letter);
    DialogEvent ListKey(const DialogView& dialog, int index, const TerminalKey& key);
    DialogEvent MouseEvent(const DialogView& dialog, const TerminalKey& key);
    int ShownLines(const ControlView& list) const;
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

// The terminal over ncurses on the program's standard input and output.
// Curses starts when it is opened and ends when it goes, so nothing else
// should print meanwhile; one exists at a time.
class CursesTerminal : public TerminalIO {
public:
    // Null, with the reason in *error, when there is no usable terminal.
    static std::unique_ptr<CursesTerminal> Open(std::string* error);
    ~CursesTerminal() override;
    CursesTerminal(const CursesTerminal&) = delete;
    CursesTerminal& operator=(const CursesTerminal&) = delete;

    void Size(int* columns, int* lines) override;
    void Show(const TerminalCanvas& canvas) override;
    TerminalKey ReadKey() override;

private:
    CursesTerminal() = default;
    void* screen_ = nullptr;
    bool unicode_ = false;
    std::string savedLocale_;
};

// What a command that shows dialogs holds while they run: curses, the
// front end over it, made the current front end. Going, it ends curses and
// gives the screen back, so the command prints only after that.
class TerminalSession {
public:
    // Null, with the reason in *error, when there is no usable terminal.
    static std::unique_ptr<TerminalSession> Open(std::string* error);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;
    TerminalFrontEnd& frontEnd() { return *frontEnd_; }

private:
    TerminalSession() = default;
    std::unique_ptr<CursesTerminal> terminal_;
    std::unique_ptr<TerminalFrontEnd> frontEnd_;
    std::unique_ptr<FrontEndScope> scope_;
};
