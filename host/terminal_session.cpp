// The curses terminal and the session over it.
#include "host/terminal_session.h"

// Before curses, whose TRUE and FALSE are macros.
#include "host/terminal_frontend.h"

#include <curses.h>
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The terminal over ncurses on the program's standard input and output.
// Curses starts when it is opened and ends when it goes; one exists at a
// time.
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
    // Stays null until newterm has succeeded, so the destructor of an object whose opening failed
    // returns at once and touches neither curses nor the locale.
    SCREEN* screen_ = nullptr;
    bool unicode_ = false;
    // A copy, because the string setlocale returns may be overwritten by the next call to it.
    std::string savedLocale_;
};

namespace {
// Set only after newterm succeeds and cleared last in the destructor, so a failed Open can be
// tried again.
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
    // The ACS_ values are looked up in a table curses fills when the terminal starts, so this may
    // run only after newterm. Anything not listed and outside printable ASCII becomes a question
    // mark: U+00E9 gives '?'.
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
    // Set before nl_langinfo, which reports the codeset of the current locale, and before newterm,
    // because ncurses goes by the locale when it writes characters.
    std::setlocale(LC_CTYPE, "");
    t->unicode_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::fflush(stdout);
    // Unlike initscr, which ends the program on an unknown terminal, newterm returns null and lets
    // the error reach the caller.
    SCREEN* screen = newterm(term, stdout, stdin);
    if (screen == nullptr) {
        // Put back by hand, since the destructor does nothing while screen_ is null.
        std::setlocale(LC_CTYPE, t->savedLocale_.c_str());
        *error = std::string("the terminal \"") + term + "\" is not known";
        return nullptr;
    }
    t->screen_ = screen;
    cursesOpen = true;
    set_term(screen);
    // Ctrl-C then arrives as character 3 instead of raising a signal; ReadKey relies on that to
    // return Interrupt.
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    // Milliseconds curses waits after an Escape byte for the rest of a key sequence, so a lone Esc
    // is answered quickly while arrow keys are still recognised.
    set_escdelay(25);
    mousemask(BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED, nullptr);
    curs_set(0);
    return t;
}

CursesTerminal::~CursesTerminal() {
    if (screen_ == nullptr) return;
    set_term(screen_);
    erase();
    refresh();
    curs_set(1);
    // Must come before delscreen, which frees the screen that endwin works on.
    endwin();
    delscreen(screen_);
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
    // Each call redraws the whole grid in memory; refresh then sends the terminal only the cells
    // that differ.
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
    // Placed after the cells, because writing them moves the cursor. A negative coordinate hides
    // it.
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
    // Counts failed reads within this call; the eighth returns Interrupt instead of looping
    // forever.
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
                // Read without blocking: ERR means Esc was pressed alone. Esc then 'o' gives Alt
                // with 'o'; Esc then Enter gives Escape now, and the Enter is pushed back for the
                // next call. A second Escape is dropped.
                int next = getch();
                // Blocking must be restored, or later reads would return ERR at once and soon add
                // up to an Interrupt.
                nodelay(stdscr, FALSE);
                if (next >= 0x20 && next < 0x7F)
                    return TerminalKey::AltKey(static_cast<char>(next));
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
                // Bytes from 0x80 up are skipped, so a typed U+00E9, sent in UTF-8 as 0xC3 0xA9,
                // gives no key.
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
    // The front end keeps a reference to the terminal, so the terminal is made first and must
    // outlive it.
    session->frontEnd_ = std::make_unique<TerminalFrontEnd>(*session->terminal_);
    session->scope_ = std::make_unique<FrontEndScope>(*session->frontEnd_);
    return session;
}

// Defined here because the header only declares the three member types, and unique_ptr needs them
// complete to delete them. They go in reverse order of creation; after a failed Open they are null
// and the resets do nothing.
TerminalSession::~TerminalSession() {
    scope_.reset();
    frontEnd_.reset();
    terminal_.reset();
}
