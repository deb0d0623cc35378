// The terminal the dialogs run on: ncurses on the program's standard input
// and output (CursesTerminal, in terminal_session.cpp), and the session a
// command holds while its dialogs run.
#pragma once
#include <memory>
#include <string>

class CursesTerminal;
class FrontEndScope;
class TerminalFrontEnd;

// What a command that shows dialogs holds while they run: curses, the
// terminal front end over it, made the current front end. Going, it ends
// curses and gives the screen back, so the command prints only after that.
// Curses starts when the session opens, so nothing else should print
// meanwhile; one exists at a time.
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
