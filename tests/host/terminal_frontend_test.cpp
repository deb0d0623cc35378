// The terminal front end: dialogs drawn from their templates in cells, keys
// and clicks played into the real dialog manager through a terminal that
// reads a fixed list of keys.
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/environment.h"
#include "host/terminal_frontend.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/dialog.h"
#include "settings/modes.h"
#include "settings/setup_dialog.h"
#include "tests/support/dialog_template.h"
#include "tests/support/test_support.h"

namespace {

using K = TerminalKey::Kind;

// A terminal that plays a fixed list of keys and keeps what it was last
// shown. A step may be a check, run when the step is read, that is, with
// the screen as the next key finds it (checks may open dialogs or message
// boxes, which read the steps after it), or a key made only then from what
// is on the screen. When the steps run out it answers Ctrl-C.
class ScriptedTerminal : public TerminalIO {
public:
    ScriptedTerminal(int columns, int lines) : columns_(columns), lines_(lines) {}
    ScriptedTerminal& Add(TerminalKey key) {
        return Key([key] { return key; });
    }
    ScriptedTerminal& Add(K kind) { return Add(TerminalKey::Of(kind)); }
    ScriptedTerminal& Type(const std::string& text) {
        for (char c : text) Add(TerminalKey::Character(c));
        return *this;
    }
    ScriptedTerminal& Alt(char c) { return Add(TerminalKey::AltKey(c)); }
    ScriptedTerminal& Check(std::function<void()> check) {
        return Key([check] {
            check();
            return TerminalKey::Of(K::None);
        });
    }
    ScriptedTerminal& Key(std::function<TerminalKey()> make) {
        steps_.push_back(std::move(make));
        return *this;
    }

    void Size(int* columns, int* lines) override {
        *columns = columns_;
        *lines = lines_;
    }
    void Resize(int columns, int lines) {
        columns_ = columns;
        lines_ = lines;
    }
    void Show(const TerminalCanvas& canvas) override { shown_ = canvas; }
    TerminalKey ReadKey() override {
        if (steps_.empty()) {
            ranOut_ = true;
            return TerminalKey::Of(K::Interrupt);
        }
        // Taken first, since a check may read the steps after it.
        std::function<TerminalKey()> step = std::move(steps_.front());
        steps_.pop_front();
        return step();
    }

    const TerminalCanvas& Shown() const { return shown_; }
    // Row y of the screen with one character a cell: line and mark
    // characters become '#', so that columns can be found by position.
    std::string Row(int y) const {
        std::string row;
        for (int x = 0; x < shown_.columns(); ++x) {
            char32_t c = shown_.At(x, y).ch;
            row += c < 0x80 ? static_cast<char>(c) : '#';
        }
        return row;
    }
    std::string Screen() const {
        std::string all;
        for (int y = 0; y < shown_.lines(); ++y) all += shown_.Line(y) + "\n";
        return all;
    }
    // Where text first is on the screen; false when it is not there.
    bool Find(const std::string& text, int* x, int* y) const {
        for (int row = 0; row < shown_.lines(); ++row) {
            size_t column = Row(row).find(text);
            if (column == std::string::npos) continue;
            *x = static_cast<int>(column);
            *y = row;
            return true;
        }
        return false;
    }
    // A click on text as drawn, offset cells into it.
    ScriptedTerminal& ClickOn(const std::string& text, int offset = 0, bool twice = false) {
        return Key([this, text, offset, twice] {
            int x = -1, y = -1;
            if (!Find(text, &x, &y))
                ADD_FAILURE() << "\"" << text << "\" is not on the screen:\n" << Screen();
            return TerminalKey::Mouse(x + offset, y, twice);
        });
    }
    bool RanOut() const { return ranOut_; }

private:
    int columns_, lines_;
    std::deque<std::function<TerminalKey()>> steps_;
    TerminalCanvas shown_;
    bool ranOut_ = false;
};

// ------------------------------------------------------------ test dialog
// A dialog with one control of each kind the front end handles, and a
// procedure that logs what it is told.
std::vector<std::string> g_log;
HWND g_dialog = 0;

constexpr uint16_t ID_EDIT = 40, ID_CHECK = 25, ID_ONE = 20, ID_TWO = 21, ID_THREE = 23;
constexpr uint16_t ID_LIST = 10, ID_SPIN = 30, ID_GO = 1, ID_CANCEL = 2, ID_DISABLED = 3;

BOOL KeysProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            g_dialog = dialog;
            for (const char* line : {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"})
                SendDlgItemMessage(dialog, ID_LIST, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                                   reinterpret_cast<LPARAM>(line));
            SetDlgItemText(dialog, ID_EDIT, "xyz");
            CheckRadioButton(dialog, ID_ONE, ID_THREE, ID_ONE);
            return TRUE;
        case WM_VSCROLL: g_log.push_back(wParam == SB_LINEUP ? "up" : "down"); return TRUE;
        case WM_COMMAND: {
            const uint16_t code = HIWORD(lParam);
            switch (wParam) {
                case ID_GO:
                case ID_CANCEL:
                    g_log.push_back("end " + std::to_string(wParam));
                    EndDialog(dialog, static_cast<int16_t>(wParam));
                    return TRUE;
                case ID_ONE:
                case ID_TWO:
                case ID_THREE:
                    // Plain radio buttons: the procedure checks them.
                    CheckRadioButton(dialog, ID_ONE, ID_THREE, static_cast<int16_t>(wParam));
                    g_log.push_back("radio " + std::to_string(wParam));
                    return TRUE;
                case ID_CHECK:
                    g_log.push_back("check " +
                                    std::to_string(IsDlgButtonChecked(dialog, ID_CHECK)));
                    return TRUE;
                case ID_LIST:
                    g_log.push_back(
                        (code == LBN_DBLCLK ? "double " : "pick ") +
                        std::to_string(SendDlgItemMessage(dialog, ID_LIST, LB_GETCURSEL, 0, 0)));
                    return TRUE;
                case ID_EDIT: {
                    if (code != EN_KILLFOCUS) return FALSE;
                    char text[64];
                    GetDlgItemText(dialog, ID_EDIT, text, sizeof text);
                    g_log.push_back(std::string("edit \"") + text + "\"");
                    return TRUE;
                }
                default: return FALSE;
            }
        }
        default: return FALSE;
    }
}

// The template: 200 x 120 units, so 50 by 15 cells.
HGLOBAL KeysTemplate() {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.x = 10, t.y = 10, t.cx = 200, t.cy = 120;
    t.caption = "Keys";
    auto item = [&t](int16_t x, int16_t y, int16_t cx, int16_t cy, uint16_t id, BYTE cls,
                     DWORD style, const char* text) {
        DialogItemTemplate i;
        i.x = x, i.y = y, i.cx = cx, i.cy = cy, i.id = id, i.classCode = cls;
        i.style = style | WS_CHILD | WS_VISIBLE;
        i.text = text;
        t.items.push_back(i);
    };
    item(4, 4, 40, 8, 0xFFFF, DLGC_STATIC, SS_LEFT, "&Name:");
    item(48, 4, 80, 10, ID_EDIT, DLGC_EDIT, WS_TABSTOP | WS_GROUP, "");
    item(4, 20, 60, 10, ID_CHECK, DLGC_BUTTON, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, "&Check");
    item(4, 32, 60, 10, ID_ONE, DLGC_BUTTON, BS_RADIOBUTTON | WS_TABSTOP | WS_GROUP, "&One");
    item(4, 44, 60, 10, ID_TWO, DLGC_BUTTON, BS_RADIOBUTTON, "T&wo");
    item(4, 56, 60, 10, ID_THREE, DLGC_BUTTON, BS_RADIOBUTTON, "T&hree");
    item(100, 20, 80, 32, ID_LIST, DLGC_LISTBOX,
         LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP | WS_GROUP, "");
    item(184, 20, 8, 24, ID_SPIN, DLGC_SCROLLBAR, SBS_VERT | WS_TABSTOP, "");
    item(20, 100, 40, 14, ID_GO, DLGC_BUTTON, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, "&Go");
    item(80, 100, 40, 14, ID_CANCEL, DLGC_BUTTON, BS_PUSHBUTTON | WS_TABSTOP, "Cancel");
    item(140, 100, 48, 14, ID_DISABLED, DLGC_BUTTON, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED,
         "&Disabled");
    return DialogTemplateBlock(t);
}

// The id of the control that has the focus in the test dialog, 0 for none.
int FocusedId() {
    DialogView view;
    if (!DialogViewOf(g_dialog, &view) || view.focus < 0) return 0;
    return view.controls[static_cast<size_t>(view.focus)].id;
}

std::string EditText() {
    char text[64];
    GetDlgItemText(g_dialog, ID_EDIT, text, sizeof text);
    return text;
}

class TerminalTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        g_log.clear();
        g_dialog = 0;
    }
    // Runs the test dialog on the keys; returns its result.
    int16_t RunKeys(ScriptedTerminal& terminal, TerminalFrontEnd* frontEnd = nullptr) {
        HGLOBAL block = KeysTemplate();
        int16_t result;
        if (frontEnd != nullptr) {
            FrontEndScope scope(*frontEnd);
            result = DialogBoxIndirect(TestModule(), block, 0, KeysProc);
        } else {
            TerminalFrontEnd own(terminal);
            FrontEndScope scope(own);
            result = DialogBoxIndirect(TestModule(), block, 0, KeysProc);
        }
        GlobalFree(block);
        return result;
    }
};

// ------------------------------------------------------------------ keys
TEST_F(TerminalTest, TabAndShiftTabFollowTheTabStopsInTemplateOrder) {
    ScriptedTerminal t(100, 40);
    std::vector<int> focus;
    auto note = [&focus] { focus.push_back(FocusedId()); };
    for (int i = 0; i < 7; ++i) t.Add(K::Tab).Check(note);
    t.Add(K::BackTab).Check(note);
    t.Add(K::BackTab).Check(note);
    t.Add(K::Escape);
    EXPECT_EQ(RunKeys(t), ID_CANCEL);
    // The disabled button is passed over; Tab wraps round to the edit.
    EXPECT_EQ(focus, (std::vector<int>{ID_CHECK, ID_ONE, ID_LIST, ID_SPIN, ID_GO, ID_CANCEL,
                                       ID_EDIT, ID_CANCEL, ID_GO}));
    EXPECT_FALSE(t.RanOut());
}

TEST_F(TerminalTest, KeysOnEachKindOfControl) {
    struct Case {
        const char* what;
        std::function<void(ScriptedTerminal&)> keys;
        std::vector<std::string> log;
        int16_t result;
    };
    const Case cases[] = {
        {"arrows move through the radio group, clicking each button reached",
         [](ScriptedTerminal& t) {
             t.Add(K::Tab).Add(K::Tab).Add(K::Down).Add(K::Down).Add(K::Down).Add(K::Up).Add(
                 K::Left);
             t.Add(K::Escape);
         },
         {"edit \"xyz\"", "radio 21", "radio 23", "radio 20", "radio 23", "radio 21", "end 2"},
         ID_CANCEL},
        {"Tab into a radio group lands on its checked button",
         [](ScriptedTerminal& t) {
             t.Add(K::Tab).Add(K::Tab).Add(K::Down).Add(K::BackTab).Add(K::Tab);
             t.Check([] { EXPECT_EQ(FocusedId(), ID_TWO); });
             t.Add(K::Escape);
         },
         {"edit \"xyz\"", "radio 21", "end 2"},
         ID_CANCEL},
        {"arrows, paging and letters pick lines of the list",
         [](ScriptedTerminal& t) {
             t.Add(K::Tab).Add(K::Tab).Add(K::Tab);
             t.Add(K::Down).Add(K::Down).Add(K::End).Add(K::Down).Add(K::Up).Add(K::Home).Add(
                 K::PageDown);
             t.Type("e").Type("a").Type("q");
             t.Add(K::Escape);
         },
         {"edit \"xyz\"", "pick 0", "pick 1", "pick 5", "pick 4", "pick 0", "pick 3", "pick 4",
          "pick 0", "end 2"},
         ID_CANCEL},
        {"a focused scroll bar steps with the arrows",
         [](ScriptedTerminal& t) {
             t.Add(K::Tab).Add(K::Tab).Add(K::Tab).Add(K::Tab);
             t.Add(K::Up).Add(K::Down).Add(K::Down).Add(K::Left);
             t.Add(K::Escape);
         },
         {"edit \"xyz\"", "up", "down", "down", "end 2"},
         ID_CANCEL},
        {"Space toggles the check box and presses a push button",
         [](ScriptedTerminal& t) {
             t.Add(K::Tab).Type(" ").Type(" ");
             t.Add(K::BackTab).Add(K::BackTab).Type(" ");
         },
         {"edit \"xyz\"", "check 1", "check 0", "edit \"xyz\"", "end 2"},
         ID_CANCEL},
        {"Enter in the edit presses the default button, the edit losing the focus as the dialog "
         "ends",
         [](ScriptedTerminal& t) { t.Type("ab").Add(K::Enter); },
         {"end 1", "edit \"ab\""},
         ID_GO},
        {"Enter on a push button presses that button",
         [](ScriptedTerminal& t) { t.Add(K::BackTab).Add(K::Enter); },
         {"edit \"xyz\"", "end 2"},
         ID_CANCEL},
        {"Esc cancels",
         [](ScriptedTerminal& t) { t.Add(K::Escape); },
         {"end 2", "edit \"xyz\""},
         ID_CANCEL},
        {"Alt and a letter presses the control it marks, a text's letter focuses the control after "
         "it",
         [](ScriptedTerminal& t) {
             t.Add(K::Tab).Alt('h').Alt('W').Alt('d').Alt('c').Alt('n');
             t.Check([] { EXPECT_EQ(FocusedId(), ID_EDIT); });
             t.Alt('g');
         },
         {"edit \"xyz\"", "radio 23", "radio 21", "check 1", "edit \"xyz\"", "end 1"},
         ID_GO},
        {"a plain letter presses a button when the focus is on one",
         [](ScriptedTerminal& t) { t.Add(K::Tab).Type("o").Type("hg"); },
         {"edit \"xyz\"", "radio 20", "radio 23", "end 1"},
         ID_GO},
        {"Ctrl-C cancels",
         [](ScriptedTerminal& t) { t.Add(K::Interrupt); },
         {"end 2", "edit \"xyz\""},
         ID_CANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_log.clear();
        ScriptedTerminal t(100, 40);
        c.keys(t);
        EXPECT_EQ(RunKeys(t), c.result);
        EXPECT_EQ(g_log, c.log);
        EXPECT_FALSE(t.RanOut());
    }
}

TEST_F(TerminalTest, TypingEditsTheFocusedEdit) {
    ScriptedTerminal t(100, 40);
    // The focus arrives with the text selected: the first key replaces it.
    t.Type("ab").Check([] { EXPECT_EQ(EditText(), "ab"); });
    t.Add(K::Backspace).Type("c").Check([] { EXPECT_EQ(EditText(), "ac"); });
    t.Add(K::Backspace).Add(K::Backspace).Add(K::Backspace).Check([] {
        EXPECT_EQ(EditText(), "");
    });
    // Coming back by Tab selects it again; Backspace then clears it all.
    t.Type("hello world").Add(K::Tab).Add(K::BackTab).Add(K::Backspace).Check([] {
        EXPECT_EQ(EditText(), "");
    });
    // Moving the caret ends the selection: typing appends.
    t.Type("to").Add(K::Tab).Add(K::BackTab).Add(K::End).Type("p").Check([] {
        EXPECT_EQ(EditText(), "top");
    });
    // A letter that marks a button is typed all the same.
    t.Type("g").Check([] { EXPECT_EQ(EditText(), "topg"); });
    t.Add(K::Escape);
    EXPECT_EQ(RunKeys(t), ID_CANCEL);
    EXPECT_FALSE(t.RanOut());
}

TEST_F(TerminalTest, MouseClicksPressWhatIsDrawnThere) {
    ScriptedTerminal t(100, 40);
    t.Add(TerminalKey::Mouse(0, 0));  // outside the dialog: nothing
    t.ClickOn("Charlie", 2).ClickOn("Bravo", 0, true).ClickOn("Three").ClickOn("Go", 1);
    EXPECT_EQ(RunKeys(t), ID_GO);
    // The edit loses the focus to the list at the first click.
    EXPECT_EQ(g_log, (std::vector<std::string>{"edit \"xyz\"", "pick 2", "pick 1", "double 1",
                                               "radio 23", "end 1"}));
    EXPECT_FALSE(t.RanOut());
}

// ---------------------------------------------------------------- drawing
TEST_F(TerminalTest, TheAboutBoxIsDrawnFromItsTemplateCentred) {
    ScriptedTerminal t(100, 40);
    t.Check([&t] {
        // 136 x 80 units are 34 by 10 cells, with the frame 36 by 12.
        const int left = (100 - 36) / 2, top = (40 - 12) / 2;
        const TerminalCanvas& c = t.Shown();
        EXPECT_EQ(c.At(left, top).ch, U'\u250C');
        EXPECT_EQ(c.At(left + 35, top + 11).ch, U'\u2518');
        EXPECT_EQ(c.At(left + 36, top + 11).ch, U' ');
        // The caption on the top edge as a title bar.
        EXPECT_NE(t.Row(top).find(" About ... "), std::string::npos);
        EXPECT_TRUE(c.At(left + 1, top).attr & TA_REVERSE);
        // Centred texts at 8 and 16 units down: client lines 1 and 2.
        const std::string name = "Orvex RX-40j";
        EXPECT_EQ(t.Row(top + 2).find(name), static_cast<size_t>(left + 1 + (34 - 12) / 2));
        EXPECT_NE(t.Row(top + 3).find("Printer Driver"), std::string::npos);
        EXPECT_NE(t.Row(top + 9).find("version 1.22.3"), std::string::npos);
        // The default button at 32 units down, its letter underlined and
        // its '&' not shown.
        const std::string row = t.Row(top + 1 + 4);
        size_t ok = row.find("<< Ok >>");
        ASSERT_NE(ok, std::string::npos) << t.Screen();
        EXPECT_EQ(row.find('&'), std::string::npos);
        const int o = static_cast<int>(ok) + 3;
        EXPECT_TRUE(c.At(o, top + 5).attr & TA_UNDERLINE);
        EXPECT_FALSE(c.At(o + 1, top + 5).attr & TA_UNDERLINE);
        EXPECT_TRUE(c.At(o, top + 5).attr & TA_BOLD);
    });
    t.Add(K::Enter);
    {
        TerminalFrontEnd frontEnd(t);
        FrontEndScope scope(frontEnd);
        EXPECT_EQ(DialogBox(TestModule(), "About", 0, ABOUTDLGPROC), 1);
        EXPECT_EQ(frontEnd.LastResult("ABOUT"), 1);
    }
    EXPECT_FALSE(t.RanOut());
    // Once the last dialog has gone the screen is blank.
    EXPECT_EQ(t.Screen(), std::string(40, '\n'));
}

TEST_F(TerminalTest, FocusSelectionAndStatesAreShown) {
    ScriptedTerminal t(100, 40);
    // The test dialog is 50 by 15 cells inside a 52 by 17 frame.
    const int left = (100 - 52) / 2 + 1, top = (40 - 17) / 2 + 1;
    t.Check([&] {
        const TerminalCanvas& c = t.Shown();
        // The edit has the focus, its text selected, the cursor after it.
        const std::string row = t.Row(top + 1);
        size_t edit = row.find("[xyz");
        ASSERT_NE(edit, std::string::npos) << t.Screen();
        EXPECT_TRUE(c.At(static_cast<int>(edit) + 1, top + 1).attr & TA_REVERSE);
        EXPECT_NE(row.find("[xyz" + std::string(15, '_') + "]"), std::string::npos) << t.Screen();
        EXPECT_EQ(c.cursorY, top + 1);
        // "&Name:" with its N underlined.
        EXPECT_EQ(row.find("Name:"), static_cast<size_t>(left + 1));
        EXPECT_TRUE(c.At(left + 1, top + 1).attr & TA_UNDERLINE);
        // Radio buttons and check box.
        EXPECT_NE(t.Row(top + 4).find("(#) One"), std::string::npos);
        EXPECT_EQ(c.At(static_cast<int>(t.Row(top + 4).find("(#) One")) + 1, top + 4).ch,
                  U'\u2022');
        EXPECT_NE(t.Row(top + 6).find("( ) Two"), std::string::npos);
        EXPECT_NE(t.Row(top + 3).find("[ ] Check"), std::string::npos);
        // The disabled button is dimmed.
        size_t disabled = t.Row(top + 13).find("Disabled");
        ASSERT_NE(disabled, std::string::npos);
        EXPECT_TRUE(c.At(static_cast<int>(disabled), top + 13).attr & TA_DIM);
        // A list of 6 lines in 3 shown, with its arrows.
        EXPECT_NE(t.Row(top + 3).find("Alpha"), std::string::npos);
        EXPECT_NE(t.Row(top + 5).find("Charlie"), std::string::npos);
        EXPECT_EQ(t.Screen().find("Delta"), std::string::npos);
    });
    t.Add(K::Tab).Type(" ").Add(K::Tab).Add(K::Down).Add(K::Tab).Add(K::End);
    t.Check([&] {
        const TerminalCanvas& c = t.Shown();
        EXPECT_NE(t.Row(top + 3).find("[x] Check"), std::string::npos) << t.Screen();
        EXPECT_NE(t.Row(top + 6).find("(#) Two"), std::string::npos);
        // The last line is scrolled into view and shown selected.
        EXPECT_EQ(t.Screen().find("Alpha"), std::string::npos);
        size_t last = t.Row(top + 5).find("Foxtrot");
        ASSERT_NE(last, std::string::npos) << t.Screen();
        EXPECT_TRUE(c.At(static_cast<int>(last), top + 5).attr & TA_REVERSE);
        EXPECT_FALSE(c.At(static_cast<int>(last), top + 4).attr & TA_REVERSE);
        EXPECT_EQ(c.cursorY, top + 5);
    });
    // Control characters in a text are not sent to the terminal.
    t.Check([] {
        SetDlgItemText(g_dialog, ID_EDIT,
                       "a\x1B[2J\x9B"
                       "b");
    });
    t.Check([&] { EXPECT_NE(t.Row(top + 1).find("[a?[2J?b_"), std::string::npos) << t.Screen(); });
    // The focused push button is the one shown as the default.
    t.Add(K::Tab).Add(K::Tab).Add(K::Tab);
    t.Check([&] {
        const std::string row = t.Row(top + 13);
        EXPECT_NE(row.find("< Go >"), std::string::npos) << t.Screen();
        EXPECT_NE(row.find("<<Cancel>>"), std::string::npos) << t.Screen();
        EXPECT_TRUE(t.Shown().At(static_cast<int>(row.find("Cancel")), top + 13).attr & TA_REVERSE);
    });
    t.Add(K::Escape);
    EXPECT_EQ(RunKeys(t), ID_CANCEL);
    EXPECT_FALSE(t.RanOut());
}

// Wherever Tab takes the focus, it shows, in reverse video within the
// focused control's cells and nowhere else in the dialog; the list's
// selected line stays underlined once the focus has left the list.
TEST_F(TerminalTest, TheFocusShowsWhereverTabTakesIt) {
    ScriptedTerminal t(100, 40);
    // The test dialog's client area, 50 by 15 cells.
    const int left = (100 - 52) / 2 + 1, top = (40 - 17) / 2 + 1;
    std::vector<int> seen;
    auto check = [&] {
        DialogView view;
        ASSERT_TRUE(DialogViewOf(g_dialog, &view));
        ASSERT_GE(view.focus, 0);
        const ControlView& focused = view.controls[static_cast<size_t>(view.focus)];
        seen.push_back(focused.id);
        const CellRect cells = ControlCells(focused);
        int marked = 0;
        for (int y = 0; y < 15; ++y) {
            for (int x = 0; x < 50; ++x) {
                if (!(t.Shown().At(left + x, top + y).attr & TA_REVERSE)) continue;
                ++marked;
                EXPECT_TRUE(cells.Contains(x, y))
                    << "control " << focused.id << ", cell " << x << "," << y;
            }
        }
        EXPECT_GT(marked, 0) << "control " << focused.id << " shows no focus:\n" << t.Screen();
    };
    t.Check(check);
    for (int i = 0; i < 7; ++i) t.Add(K::Tab).Check(check);
    // To the list, its first line picked, and on to the scroll bar.
    t.Add(K::Tab).Add(K::Tab).Add(K::Tab).Add(K::Down).Add(K::Tab);
    t.Check([&] {
        int x = 0, y = 0;
        ASSERT_TRUE(t.Find("Alpha", &x, &y)) << t.Screen();
        for (int k = 0; k < 17; ++k) {  // the list's text column
            const uint8_t attr = t.Shown().At(x + k, y).attr;
            EXPECT_TRUE(attr & TA_UNDERLINE) << k;
            EXPECT_FALSE(attr & TA_REVERSE) << k;
        }
        EXPECT_FALSE(t.Shown().At(x, y + 1).attr & TA_UNDERLINE);
    });
    t.Add(K::Escape);
    EXPECT_EQ(RunKeys(t), ID_CANCEL);
    EXPECT_EQ(seen, (std::vector<int>{ID_EDIT, ID_CHECK, ID_ONE, ID_LIST, ID_SPIN, ID_GO, ID_CANCEL,
                                      ID_EDIT}));
    EXPECT_FALSE(t.RanOut());
}

TEST_F(TerminalTest, ATerminalTooSmallSaysSoUntilItGrows) {
    ScriptedTerminal t(40, 12);
    t.Check([&t] {
        std::string screen = t.Screen();
        EXPECT_NE(screen.find("too small"), std::string::npos) << screen;
        EXPECT_NE(screen.find("52 columns and 17 lines"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("Keys"), std::string::npos) << screen;
    });
    // Keys do nothing while it is too small, but Esc would still cancel.
    t.Add(K::Enter).Type(" ").Add(TerminalKey::Mouse(5, 5));
    t.Check([&t] { t.Resize(52, 17); });
    t.Add(K::Resize);
    t.Check([&t] {
        EXPECT_NE(t.Row(0).find(" Keys "), std::string::npos) << t.Screen();
        EXPECT_EQ(t.Shown().At(0, 0).ch, U'\u250C');
    });
    t.Add(K::Enter);
    EXPECT_EQ(RunKeys(t), ID_GO);
    EXPECT_EQ(g_log, (std::vector<std::string>{"end 1", "edit \"xyz\""}));
    EXPECT_FALSE(t.RanOut());

    g_log.clear();
    ScriptedTerminal tiny(10, 3);
    tiny.Add(K::Escape);
    EXPECT_EQ(RunKeys(tiny), ID_CANCEL);
    EXPECT_FALSE(tiny.RanOut());
}

// ------------------------------------------------------------ the driver
// The setup dialog played from keys through the driver's EXTDEVICEMODE.
TEST_F(TerminalTest, SetupDialogFromTheKeyboard) {
    WriteWinIni("[intl]\r\niMeasure=0\r\n");
    ScriptedTerminal t(100, 40);
    // 268 x 176 units are 67 by 22 cells; 69 by 24 with the frame.
    const int left = (100 - 69) / 2, top = (40 - 24) / 2;
    t.Check([&] {
        const TerminalCanvas& c = t.Shown();
        EXPECT_EQ(c.At(left, top).ch, U'\u250C');
        EXPECT_EQ(c.At(left + 68, top + 23).ch, U'\u2518');
        EXPECT_NE(t.Row(top).find("Orvex RX-40j  v 1.22.3"), std::string::npos);
        EXPECT_NE(t.Row(top + 1).find("# Paper Format #"), std::string::npos);
        EXPECT_NE(t.Row(top + 3).find("Width : #[210]##"), std::string::npos) << t.Screen();
        EXPECT_NE(t.Row(top + 14).find("(#) Millimeters"), std::string::npos) << t.Screen();
        EXPECT_NE(t.Row(top + 12).find("(#) Portrait"), std::string::npos);
        EXPECT_NE(t.Row(top + 21).find("<< Ok >>"), std::string::npos);
        // The rotation warning is shown only for a turned page.
        EXPECT_EQ(t.Screen().find("Image will be rotated"), std::string::npos);
    });
    // Tab to the paper list; Letter, then down to A4.
    t.Add(K::Tab).Add(K::Tab).Add(K::Tab).Add(K::Tab).Add(K::Home);
    t.Check([&] { EXPECT_NE(t.Row(top + 3).find("[216]"), std::string::npos) << t.Screen(); });
    t.Add(K::Down).Add(K::Down).Add(K::Down).Add(K::Down);
    t.Alt('a');
    t.Check([&] {
        EXPECT_NE(t.Screen().find("Image will be rotated"), std::string::npos) << t.Screen();
        EXPECT_NE(t.Row(top + 14).find("(#) Landscape"), std::string::npos);
    });
    t.Alt('l').Alt('o');
    ENVIRONMENT result{};
    {
        TerminalFrontEnd frontEnd(t);
        FrontEndScope scope(frontEnd);
        EXPECT_EQ(EXTDEVICEMODE(0, TestModule(), reinterpret_cast<DEVMODE*>(&result), DeviceName,
                                "TUI:", nullptr, nullptr, DM_PROMPT | DM_COPY),
                  EDM_DONE);
        EXPECT_EQ(frontEnd.LastResult("USERCONFIG"), SETUP_OK);
    }
    EXPECT_FALSE(t.RanOut());
    EXPECT_EQ(result.dxUnit, 1);
    EXPECT_EQ(result.dxWidth, 297);
    EXPECT_EQ(result.dxHeight, 210);
    EXPECT_EQ(result.dxLandscape, 1);
    EXPECT_EQ(result.dxLowDensity, 1);
}

TEST_F(TerminalTest, NestedDialogsAreDrawnOverTheirOwner) {
    ScriptedTerminal t(100, 40);
    const int left = (100 - 69) / 2, top = (40 - 24) / 2;
    t.Alt('b');
    t.Check([&] {
        const TerminalCanvas& c = t.Shown();
        // The About box in the middle, the setup dialog's frame dimmed round it.
        EXPECT_NE(t.Screen().find("Printer Driver"), std::string::npos) << t.Screen();
        EXPECT_EQ(c.At(left, top).ch, U'\u250C');
        EXPECT_TRUE(c.At(left, top).attr & TA_DIM);
        EXPECT_EQ(c.At((100 - 36) / 2, (40 - 12) / 2).ch, U'\u250C');
        EXPECT_FALSE(c.At((100 - 36) / 2, (40 - 12) / 2).attr & TA_DIM);
        EXPECT_NE(t.Row(top + 21).find("<< Ok >>"),
                  std::string::npos);  // the owner's button still there
    });
    t.Add(K::Enter);
    t.Check(
        [&t] { EXPECT_EQ(t.Screen().find("Printer Driver"), std::string::npos) << t.Screen(); });
    t.Add(K::Escape);
    TerminalFrontEnd frontEnd(t);
    FrontEndScope scope(frontEnd);
    EXPECT_EQ(
        EXTDEVICEMODE(0, TestModule(), nullptr, DeviceName, "TUI:", nullptr, nullptr, DM_PROMPT),
        EDM_CANCELLED);
    EXPECT_EQ(frontEnd.LastResult("ABOUT"), 1);
    EXPECT_EQ(frontEnd.LastResult("USERCONFIG"), IDCANCEL);
    EXPECT_FALSE(t.RanOut());
}

// ---------------------------------------------------------- message boxes
TEST_F(TerminalTest, MessageBoxesAnswerFromKeys) {
    struct Case {
        UINT style;
        std::vector<TerminalKey> keys;
        int16_t answer;
    };
    const Case cases[] = {
        {MB_OK, {TerminalKey::Of(K::Enter)}, IDOK},
        {MB_OK | MB_ICONHAND, {TerminalKey::Of(K::Escape)}, IDOK},
        {MB_OKCANCEL, {TerminalKey::Of(K::Enter)}, IDOK},
        {MB_OKCANCEL, {TerminalKey::Of(K::Escape)}, IDCANCEL},
        {MB_OKCANCEL, {TerminalKey::Of(K::Tab), TerminalKey::Of(K::Enter)}, IDCANCEL},
        {MB_OKCANCEL, {TerminalKey::Character('c')}, IDCANCEL},
        {MB_YESNO, {TerminalKey::Of(K::Enter)}, IDYES},
        {MB_YESNO, {TerminalKey::Of(K::Escape)}, IDNO},
        {MB_YESNO, {TerminalKey::Of(K::Right), TerminalKey::Character(' ')}, IDNO},
        {MB_YESNO, {TerminalKey::Of(K::Up), TerminalKey::Of(K::Enter)}, IDNO},
        {MB_YESNO, {TerminalKey::AltKey('y')}, IDYES},
        {MB_YESNO, {TerminalKey::Character('x'), TerminalKey::Of(K::Interrupt)}, IDNO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "style " << c.style << " after " << c.keys.size() << " keys");
        ScriptedTerminal t(80, 24);
        for (const TerminalKey& key : c.keys) t.Add(key);
        TerminalFrontEnd frontEnd(t);
        EXPECT_EQ(MessageBox(0, "Can't create directory", "Orvex RX-40j", c.style), c.answer);
        EXPECT_FALSE(t.RanOut());
    }
}

TEST_F(TerminalTest, AMessageBoxIsDrawnOverTheDialogAndClicked) {
    ScriptedTerminal t(80, 24);
    int16_t answer = 0;
    t.Check([&] {
        // A dialog procedure's message box, shown while the dialog runs.
        answer = MessageBox(g_dialog, "The directory cannot be created; try another one.",
                            "Orvex RX-40j", MB_OKCANCEL);
    });
    t.Check([&t] {
        const std::string screen = t.Screen();
        EXPECT_NE(screen.find(" Orvex RX-40j "), std::string::npos) << screen;
        EXPECT_NE(screen.find("The directory cannot be created; try another one."),
                  std::string::npos);
        EXPECT_NE(screen.find("Name:"), std::string::npos);  // the dialog below
        int x = 0, y = 0;
        ASSERT_TRUE(t.Find("< OK >  < Cancel >", &x, &y)) << screen;
        EXPECT_TRUE(t.Shown().At(x, y).attr & TA_REVERSE);  // OK has the focus
        EXPECT_FALSE(t.Shown().At(x + 8, y).attr & TA_REVERSE);
    });
    t.ClickOn("< Cancel >", 3);
    t.Check([&] { EXPECT_EQ(answer, IDCANCEL); });
    t.Add(K::Escape);
    EXPECT_EQ(RunKeys(t), ID_CANCEL);
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_FALSE(t.RanOut());
}

TEST_F(TerminalTest, CtrlCCancelsEveryDialogAndMessageBox) {
    ScriptedTerminal t(100, 40);
    t.Alt('b').Add(K::Interrupt);
    TerminalFrontEnd frontEnd(t);
    {
        FrontEndScope scope(frontEnd);
        EXPECT_EQ(EXTDEVICEMODE(0, TestModule(), nullptr, DeviceName, "TUI:", nullptr, nullptr,
                                DM_PROMPT),
                  EDM_CANCELLED);
        EXPECT_TRUE(frontEnd.Interrupted());
        // The About box ends with 1 on any command, Cancel's too.
        EXPECT_EQ(frontEnd.LastResult("ABOUT"), 1);
        EXPECT_EQ(frontEnd.LastResult("USERCONFIG"), IDCANCEL);
        // Later dialogs and message boxes are cancelled without a key.
        EXPECT_EQ(DialogBox(TestModule(), "About", 0, ABOUTDLGPROC), 1);
        EXPECT_EQ(MessageBox(0, "text", "caption", MB_YESNO), IDNO);
    }
    EXPECT_FALSE(t.RanOut());
}

}  // namespace
