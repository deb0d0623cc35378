// The dialog manager over the module's real templates (and one built here):
// scripted events become the messages a dialog procedure takes, controls
// keep their state, dialogs nest, and directory lists come from a scratch
// directory mapped as a drive.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/user/dialog.h"
#include "platform/user/frontend.h"
#include "platform/user/user.h"
#include "tests/support/dialog_template.h"
#include "tests/support/test_support.h"

namespace {

using Ev = DialogEvent;

// What the test procedure saw, one line a message.
std::vector<std::string> g_log;
// Extra work of a test, run for every message before the recording.
std::function<void(HWND, UINT, WPARAM, LPARAM)> g_extra;
// Commands that end the dialog with their id.
std::vector<uint16_t> g_enders = {1, 2, 119, 131};

// Walks the dialog's current view to turn a control handle back into its id. The result is 0 both
// when the dialog has no view and when the handle is not one of its controls, so a scroll message
// with a wrong bar handle is logged with id 0 and fails the comparison.
int16_t IdOf(HWND dialog, HWND control) {
    DialogView view;
    if (!DialogViewOf(dialog, &view)) return 0;
    for (const ControlView& c : view.controls)
        if (c.hwnd == control) return c.id;
    return 0;
}

// The one procedure used for the dialogs here. It turns messages into lines of g_log, and the
// tests compare these with the expected order. The hook in g_extra runs first, so it can act on a
// message, even end the dialog, before that message is recorded. Messages not handled return FALSE
// and leave no line.
BOOL TestProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_extra) g_extra(dialog, message, wParam, lParam);
    switch (message) {
        case WM_INITDIALOG:
            g_log.push_back("init " + DialogName(dialog));
            // The paper list starts empty and is filled only here. Inserting at -1 appends, which
            // fixes the indexes the scripts pick: 0 is Letter, 1 is Legal, 2 is A4.
            if (DialogName(dialog) == "USERCONFIG")
                for (const char* paper : {"Letter", "Legal", "A4"})
                    SendDlgItemMessage(dialog, 101, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(paper));
            // TRUE leaves the initial focus to the dialog manager, which gives it to the first tab
            // stop; the expected "killfocus 104" lines depend on that.
            return TRUE;
        case WM_COMMAND: {
            // In this message layout wParam carries the control id, the low word of lParam the
            // control's handle and the high word the notification code.
            std::string id = std::to_string(wParam);
            HWND control = LOWORD(lParam);
            // A mismatch adds an extra line instead of failing here, so it shows up in the log
            // comparison of whichever test is running.
            if (control != GetDlgItem(dialog, static_cast<int16_t>(wParam)))
                g_log.push_back("wrong handle for " + id);
            // Button, edit and list box notifications share one switch because their code values
            // differ. BN_CLICKED is 0, so Enter and Esc, which arrive as ids 1 and 2 with code 0,
            // are logged as clicks too.
            switch (HIWORD(lParam)) {
                case BN_CLICKED: g_log.push_back("click " + id); break;
                case EN_KILLFOCUS: g_log.push_back("killfocus " + id); break;
                case LBN_SELCHANGE:
                    // The selection is read while the notification is still being handled, so the
                    // logged index shows that the list box changed its state before telling the
                    // dialog.
                    g_log.push_back("selchange " + id + " " +
                                    std::to_string(SendMessage(control, LB_GETCURSEL, 0, 0)));
                    break;
                case LBN_DBLCLK: g_log.push_back("dblclk " + id); break;
                default: g_log.push_back("command " + id + " " + std::to_string(HIWORD(lParam)));
            }
            // DialogBox returns only after the nested dialog has ended, so this one message spans
            // the whole inner run: "click 118" is logged first, then the lines of the About box,
            // then "about" with its result.
            if (HIWORD(lParam) == BN_CLICKED && wParam == 118 && DialogName(dialog) == "USERCONFIG")
                g_log.push_back("about " +
                                std::to_string(DialogBox(TestModule(), "About", dialog, TestProc)));
            // Only clicks end the dialog, with the id as its result; other notifications from the
            // same control do not. EndDialog does not stop the procedure, and messages can still
            // follow it, such as the killfocus of an edit that holds the focus.
            for (uint16_t ender : g_enders)
                if (wParam == ender && HIWORD(lParam) == BN_CLICKED)
                    EndDialog(dialog, static_cast<int16_t>(wParam));
            return TRUE;
        }
        case WM_VSCROLL:
        case WM_HSCROLL:
            // Scroll messages carry the bar's handle in the high word of lParam and a thumb
            // position in the low word. Line steps have no position, so a low word other than 0
            // adds a suffix that breaks the expected log.
            g_log.push_back(std::string(message == WM_VSCROLL ? "vscroll " : "hscroll ") +
                            std::to_string(IdOf(dialog, HIWORD(lParam))) +
                            (wParam == SB_LINEUP ? " up" : " down") +
                            (LOWORD(lParam) == 0 ? "" : " with a position"));
            return TRUE;
        default: return FALSE;
    }
}

class DialogTest : public DriverTest {
protected:
    // The log, the hook and the list of ending ids are globals that outlive a test, so each test
    // starts by putting them back to their defaults.
    void SetUp() override {
        DriverTest::SetUp();
        g_log.clear();
        g_extra = nullptr;
        g_enders = {1, 2, 119, 131};
    }
    // A hook may hold references to a test's locals, so it is dropped before the base class tears
    // down and could send further messages.
    void TearDown() override {
        g_extra = nullptr;
        DriverTest::TearDown();
    }
    // Runs a module template without an owner while the script is the front end. The scope covers
    // just this call; the caller keeps the script and can examine its log, problems and remaining
    // events afterwards.
    int16_t Run(const char* name, ScriptedFrontEnd& script) {
        FrontEndScope scope(script);
        return DialogBox(TestModule(), name, 0, TestProc);
    }
};

// Each case plays a script through the whole path from event to procedure. In the first, typing
// into 104 moves nothing because 104 already has the focus; clicking 117 takes the focus, so
// "killfocus 104" precedes "click 117"; Esc then arrives as "click 2", and id 2 ends the dialog
// with result 2.
TEST_F(DialogTest, EventsBecomeMessages) {
    struct Case {
        const char* name;
        const char* dialog;
        std::vector<Ev> events;
        int16_t result;
        std::vector<std::string> log;
    };
    // The position of the killfocus line is what several cases differ in. Typing into 106 and
    // pressing Enter leaves the focus in 106, so its killfocus comes after "click 119", when the
    // dialog closes. After a click on a button the focus has already left the edit, and closing
    // adds no line.
    const Case cases[] = {
        {"an edit loses the focus before the click",
         "UserConfig",
         {Ev::Type(104, "300"), Ev::Click(117), Ev::Escape()},
         2,
         {"init USERCONFIG", "killfocus 104", "click 117", "click 2"}},
        {"the focus moves between edits, then to a spin",
         "UserConfig",
         {Ev::Type(104, "1"), Ev::Focus(106), Ev::Type(106, "2"), Ev::ScrollUp(105),
          Ev::ScrollDown(107), Ev::Escape()},
         2,
         {"init USERCONFIG", "killfocus 104", "killfocus 106", "vscroll 105 up", "vscroll 107 down",
          "click 2"}},
        {"a picked line is selected when the list tells",
         "UserConfig",
         {Ev::Pick(101, 2), Ev::DoubleClick(101, 1), Ev::Escape()},
         2,
         {"init USERCONFIG", "killfocus 104", "selchange 101 2", "selchange 101 1", "dblclk 101",
          "click 2"}},
        {"Enter on a list box presses the default button",
         "UserConfig",
         {Ev::Pick(101, 0), Ev::Enter()},
         119,
         {"init USERCONFIG", "killfocus 104", "selchange 101 0", "click 119"}},
        {"an edit keeping the focus loses it as the dialog ends",
         "UserConfig",
         {Ev::Type(106, "5"), Ev::Enter()},
         119,
         {"init USERCONFIG", "killfocus 104", "click 119", "killfocus 106"}},
        {"radio buttons only report",
         "UserConfig",
         {Ev::Click(110), Ev::Escape()},
         2,
         {"init USERCONFIG", "killfocus 104", "click 110", "click 2"}},
        {"a nested About box",
         "UserConfig",
         {Ev::Click(118), Ev::Enter(), Ev::Escape()},
         2,
         {"init USERCONFIG", "killfocus 104", "click 118", "init ABOUT", "click 1", "about 1",
          "click 2"}},
        {"without a default button Enter sends IDOK",
         "SelFont",
         {Ev::Click(130), Ev::Enter()},
         1,
         {"init SELFONT", "click 130", "click 1"}},
        {"Esc in the font directory dialog",
         "SelDir",
         {Ev::Escape()},
         2,
         {"init SELDIR", "click 2", "killfocus 120"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so the log has to be emptied for each case.
        g_log.clear();
        ScriptedFrontEnd script;
        for (const Ev& e : c.events) script.Add(e);
        EXPECT_EQ(Run(c.dialog, script), c.result);
        EXPECT_EQ(g_log, c.log);
        EXPECT_EQ(script.Problems(), std::vector<std::string>());
        // Together with the empty problem list this shows that the script fitted exactly: leftover
        // events would mean the dialog ended too early, while running out of events would have
        // been reported as a problem.
        EXPECT_EQ(script.Remaining(), 0u);
    }
}

// The checks run inside Inspect steps, while the dialog is open and its controls exist. State set
// in the first step, such as the disabled 117 and the check on 109, is what the later events and
// the second step work on.
TEST_F(DialogTest, ControlsKeepTheirState) {
    ScriptedFrontEnd script;
    script.Inspect([](HWND d) {
        // Focus went to the first tab stop, the width edit.
        EXPECT_EQ(GetFocus(), GetDlgItem(d, 104));
        // The same 16 bits are written twice: unsigned they read "65535", signed they read "-1".
        SetDlgItemInt(d, 104, 65535, FALSE);
        char text[8];
        EXPECT_EQ(GetDlgItemText(d, 104, text, sizeof text), 5);
        EXPECT_STREQ(text, "65535");
        // The buffer size includes the terminator, so a size of 3 leaves room for the two
        // characters "65", and the return value counts the characters copied.
        EXPECT_EQ(GetDlgItemText(d, 104, text, 3), 2);
        EXPECT_STREQ(text, "65");
        SetDlgItemInt(d, 104, 65535, TRUE);
        EXPECT_EQ(GetDlgItemText(d, 104, text, sizeof text), 2);
        EXPECT_STREQ(text, "-1");

        struct Number {
            const char* text;
            BOOL isSigned;
            UINT value;
            BOOL translated;
        };
        // The limits come from 16-bit integers: 65535 is the largest unsigned value, 65536
        // overflows, and 40000 fails as signed because it is above 32767. Blanks around the digits
        // are accepted; trailing letters, empty text and a minus sign in an unsigned read are not,
        // and those give value 0.
        const Number numbers[] = {
            {"300", FALSE, 300, TRUE},     {"  42 ", FALSE, 42, TRUE},
            {"65535", FALSE, 65535, TRUE}, {"65536", FALSE, 0, FALSE},
            {"12a", FALSE, 0, FALSE},      {"", FALSE, 0, FALSE},
            {"-5", FALSE, 0, FALSE},       {"-5", TRUE, static_cast<UINT>(-5), TRUE},
            {"40000", TRUE, 0, FALSE},
        };
        for (const Number& n : numbers) {
            SetDlgItemText(d, 106, n.text);
            // 7 is neither TRUE nor FALSE, so a call that never wrote its flag would be noticed.
            BOOL translated = 7;
            EXPECT_EQ(GetDlgItemInt(d, 106, &translated, n.isSigned), n.value) << n.text;
            EXPECT_EQ(translated, n.translated) << n.text;
        }

        // The call checks the last id and clears the others in the range 109 to 110. The second
        // call leaves 109 checked, which the step after the click on 110 relies on.
        CheckRadioButton(d, 109, 110, 110);
        EXPECT_EQ(IsDlgButtonChecked(d, 109), 0u);
        EXPECT_EQ(IsDlgButtonChecked(d, 110), 1u);
        CheckRadioButton(d, 109, 110, 109);
        EXPECT_EQ(IsDlgButtonChecked(d, 109), 1u);
        EXPECT_EQ(IsDlgButtonChecked(d, 110), 0u);
        CheckDlgButton(d, 119, 1);  // a push button keeps no check
        EXPECT_EQ(IsDlgButtonChecked(d, 119), 0u);

        // EnableWindow reports whether the window was disabled before the call, hence FALSE the
        // first time and TRUE the second. Control 117 stays disabled for the scripted click
        // further down.
        EXPECT_EQ(EnableWindow(GetDlgItem(d, 117), FALSE), FALSE);
        EXPECT_EQ(EnableWindow(GetDlgItem(d, 117), FALSE), TRUE);
        // SetFocus returns the previous holder. Moving the focus from code also notifies the
        // procedure, which accounts for "killfocus 104" in the log below.
        EXPECT_EQ(SetFocus(GetDlgItem(d, 106)), GetDlgItem(d, 104));
        EXPECT_EQ(GetDlgItem(d, 999), 0);
    });
    // Clicking the disabled button does nothing; clicking the radio button
    // the procedure checked leaves the check where it was.
    script.Add(Ev::Click(117)).Add(Ev::Click(110)).Inspect([](HWND d) {
        EXPECT_EQ(IsDlgButtonChecked(d, 109), 1u);
        EXPECT_EQ(IsDlgButtonChecked(d, 110), 0u);
    });
    script.Add(Ev::Escape());
    EXPECT_EQ(Run("UserConfig", script), 2);
    // There is no line for 117, since a refused click reaches no procedure and moves no focus.
    // "killfocus 106" therefore belongs to the click on 110.
    EXPECT_EQ(g_log, (std::vector<std::string>{"init USERCONFIG", "killfocus 104", "killfocus 106",
                                               "click 110", "click 2"}));
    // The count is asserted before the first entry is read, so an empty list stops the test
    // instead of being indexed.
    ASSERT_EQ(script.Problems().size(), 1u);
    EXPECT_EQ(script.Problems()[0], "click 117 in USERCONFIG: control 117 is disabled");
}

// Works on one list box through messages alone, with each step building on the lines and the
// selection left by the one before. Changing or moving a step shifts the indexes and counts
// expected after it.
TEST_F(DialogTest, ListBoxOperations) {
    ScriptedFrontEnd script;
    script.Inspect([](HWND d) {
        // The index is a signed 16-bit value so that -1 can be passed, and the text defaults to
        // null for messages that take none.
        auto send = [d](UINT m, int16_t w, const char* text = nullptr) {
            return SendDlgItemMessage(d, 123, m, static_cast<WPARAM>(w),
                                      reinterpret_cast<LPARAM>(text));
        };
        // Reads the list back line by line, and checks on the way that LB_GETTEXT returns the
        // length of the text it copied.
        auto lines = [&]() {
            std::vector<std::string> out;
            for (int16_t i = 0; i < send(LB_GETCOUNT, 0); ++i) {
                char text[64];
                LONG length = send(LB_GETTEXT, i, text);
                EXPECT_EQ(length, static_cast<LONG>(std::strlen(text)));
                out.push_back(text);
            }
            return out;
        };
        // A sorted list sorts what is added and keeps inserted lines where put.
        EXPECT_EQ(send(LB_ADDSTRING, 0, "delta"), 0);
        // "Alpha" sorts before "delta" and takes index 0, which pushes "delta" to 1; "charlie"
        // then falls between them at 1.
        EXPECT_EQ(send(LB_ADDSTRING, 0, "Alpha"), 0);
        EXPECT_EQ(send(LB_ADDSTRING, 0, "charlie"), 1);
        EXPECT_EQ(send(LB_INSERTSTRING, -1, "Bravo"), 3);
        EXPECT_EQ(send(LB_INSERTSTRING, 0, "zulu"), 0);
        // The list has five lines here, so 5 would be the end and 6 lies past it. The insert is
        // refused and the list stays as it was.
        EXPECT_EQ(send(LB_INSERTSTRING, 6, "beyond"), LB_ERR);
        EXPECT_EQ(lines(),
                  (std::vector<std::string>{"zulu", "Alpha", "charlie", "delta", "Bravo"}));

        EXPECT_EQ(send(LB_GETCURSEL, 0), LB_ERR);
        EXPECT_EQ(send(LB_SETCURSEL, 3), 3);
        EXPECT_EQ(send(LB_SETCURSEL, 5), LB_ERR);  // out of range: selection kept
        EXPECT_EQ(send(LB_GETCURSEL, 0), 3);
        EXPECT_EQ(send(LB_INSERTSTRING, 0, "first"), 0);  // the selection moves with its line
        EXPECT_EQ(send(LB_GETCURSEL, 0), 4);
        // LB_DELETESTRING returns the number of lines left. Removing "zulu" at 1 from six lines
        // gives 5, and the selected "delta" slides from 4 to 3.
        EXPECT_EQ(send(LB_DELETESTRING, 1), 5);
        EXPECT_EQ(send(LB_GETCURSEL, 0), 3);
        EXPECT_EQ(send(LB_DELETESTRING, 3), 4);  // deleting the selected line clears it
        EXPECT_EQ(send(LB_GETCURSEL, 0), LB_ERR);
        EXPECT_EQ(send(LB_DELETESTRING, 4), LB_ERR);
        // The index is one past the last of four lines, so the call has to fail before it touches
        // the null buffer.
        EXPECT_EQ(send(LB_GETTEXT, 4, nullptr), LB_ERR);
        EXPECT_EQ(send(LB_GETTEXTLEN, 1), 5);
        EXPECT_EQ(send(LB_SETCURSEL, 0), 0);
        EXPECT_EQ(send(LB_SETCURSEL, -1), LB_ERR);  // clears, and says so as the platform does
        EXPECT_EQ(send(LB_GETCURSEL, 0), LB_ERR);
        send(LB_SETCURSEL, 1);
        // The selection is set just before the reset to show that emptying the list also drops it,
        // rather than leaving an index into nothing.
        send(LB_RESETCONTENT, 0);
        EXPECT_EQ(send(LB_GETCOUNT, 0), 0);
        EXPECT_EQ(send(LB_GETCURSEL, 0), LB_ERR);
    });
    script.Add(Ev::Click(131));
    EXPECT_EQ(Run("SelFont", script), 131);
    EXPECT_TRUE(script.Problems().empty());
}

// A template made here: the controls the module's templates lack, one below
// the other.
HGLOBAL TestTemplate() {
    struct Item {
        BYTE cls;
        DWORD style;
        uint16_t id;
        const char* text;
    };
    // The order matters: it sets the tab order and the indexes 0 to 8 that the test below uses.
    // WS_GROUP on 20 and on 22 closes the radio group around 20 and 21. Only list box 10 has
    // LBS_NOTIFY, so picks in 11 are silent, and there is no default push button.
    const Item items[] = {
        {DLGC_LISTBOX, LBS_NOTIFY | WS_TABSTOP, 10, ""},
        {DLGC_LISTBOX, WS_TABSTOP, 11, ""},
        {DLGC_BUTTON, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 20, "&One"},
        {DLGC_BUTTON, BS_AUTORADIOBUTTON, 21, "&Two"},
        {DLGC_BUTTON, BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 22, "&Check"},
        {DLGC_SCROLLBAR, SBS_HORZ, 30, ""},
        {DLGC_STATIC, SS_LEFT, 0xFFFF, "&Name:"},
        {DLGC_EDIT, ES_UPPERCASE | WS_TABSTOP | WS_BORDER, 40, ""},
        {DLGC_BUTTON, BS_PUSHBUTTON | WS_DISABLED | WS_TABSTOP, 2, "Cancel"},
    };
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.x = 10;
    t.y = 10;
    t.cx = 200;
    t.cy = 100;
    t.caption = "Test";
    // Controls are 10 units high and y grows by 10, so the nine of them stack without overlapping
    // and end at 90, within the dialog's 100.
    int16_t y = 0;
    for (const Item& item : items) {
        DialogItemTemplate control;
        control.x = 4;
        control.y = y;
        control.cx = 60;
        control.cy = 10;
        control.id = item.id;
        control.style = item.style | WS_CHILD | WS_VISIBLE;
        control.classCode = item.cls;
        control.text = item.text;
        t.items.push_back(control);
        y = static_cast<int16_t>(y + 10);
    }
    // The returned global block belongs to the caller, who releases it with GlobalFree after the
    // dialog has ended.
    return DialogTemplateBlock(t);
}

// The first step checks the initial view and the keyboard helpers, the events then exercise each
// kind of control, and the last step examines the result and ends the dialog itself, because its
// only push button is disabled.
TEST_F(DialogTest, ControlsTheModuleTemplatesLack) {
    HGLOBAL block = TestTemplate();
    ScriptedFrontEnd script;
    script.Inspect([](HWND d) {
        // An unsorted list appends what is added.
        for (const char* s : {"b", "a"})
            SendDlgItemMessage(d, 11, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        char text[4];
        SendDlgItemMessage(d, 11, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(text, "b");
        SendDlgItemMessage(d, 10, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
        DialogView view;
        ASSERT_TRUE(DialogViewOf(d, &view));
        // Keyboard helpers: tab order, groups, accelerators.
        EXPECT_EQ(view.focus, 0);
        // Arguments and results are positions in the template, not control ids. From 1 the next
        // stop is 2, the first radio button; its neighbour at 3 has no tab stop and is reached
        // only through the group.
        EXPECT_EQ(NextTabStop(view, 0), 1);
        EXPECT_EQ(NextTabStop(view, 1), 2);
        EXPECT_EQ(NextTabStop(view, 4), 7);  // the bar has no tab stop, Cancel is disabled
        EXPECT_EQ(NextTabStop(view, 7), 0);  // wraps
        EXPECT_EQ(NextTabStop(view, 0, true), 7);
        // Movement inside a group wraps: positions 2 and 3 lead to each other, because the check
        // box at 4 starts a new group.
        EXPECT_EQ(NextInGroup(view, 2), 3);
        EXPECT_EQ(NextInGroup(view, 3), 2);
        // Accelerators ignore case: 't' finds "&Two" at 3. A letter that no control carries gives
        // -1.
        EXPECT_EQ(FindAccelerator(view, 't'), 3);
        EXPECT_EQ(FindAccelerator(view, 'N'), 7);  // a text's letter leads to the next control
        EXPECT_EQ(FindAccelerator(view, 'z'), -1);
        // No button in the template is a default one, so Enter falls back to id 1.
        EXPECT_EQ(view.defaultId, 1);
        // A single ampersand marks the accelerator and is dropped; a doubled one stands for a
        // literal ampersand.
        EXPECT_EQ(DisplayText("Font &Disk && more"), "Font Disk & more");
    });
    script.Add(Ev::Pick(11, 1))
        .Add(Ev::Pick(10, 0))
        .Add(Ev::Click(21))
        .Add(Ev::Click(22))
        .Add(Ev::Click(20))
        .Add(Ev::ScrollDown(30))
        .Add(Ev::Type(40, "rx40j"))
        .Add(Ev::Escape())  // Cancel is disabled
        .Add(Ev::Pick(10, 3))
        .Inspect([](HWND d) {
            // The pick in 11 did change the selection, although without LBS_NOTIFY it left no line
            // in the log.
            EXPECT_EQ(SendDlgItemMessage(d, 11, LB_GETCURSEL, 0, 0), 1);
            // The automatic buttons keep their own state: 21 was checked first, and the later
            // click on 20 cleared it within the group. The check box at 22 lies in another group
            // and is unaffected.
            EXPECT_EQ(IsDlgButtonChecked(d, 20), 1u);
            EXPECT_EQ(IsDlgButtonChecked(d, 21), 0u);
            EXPECT_EQ(IsDlgButtonChecked(d, 22), 1u);
            char text[8];
            GetDlgItemText(d, 40, text, sizeof text);
            EXPECT_STREQ(text, "RX40J");
            EXPECT_EQ(GetFocus(), GetDlgItem(d, 40));  // the bar takes no focus
            EndDialog(d, 7);
        });
    {
        FrontEndScope scope(script);
        EXPECT_EQ(DialogBoxIndirect(TestModule(), block, 0, TestProc), 7);
    }
    GlobalFree(block);
    // The template has no name, so DialogName is empty and "init " ends in a blank; the problem
    // texts below show the same gap.
    EXPECT_EQ(g_log, (std::vector<std::string>{"init ", "selchange 10 0", "click 21", "click 22",
                                               "click 20", "hscroll 30 down", "killfocus 40"}));
    EXPECT_EQ(script.Problems(),
              (std::vector<std::string>{"escape in : IDCANCEL is disabled",
                                        "pick 10 line 3 in : list box 10 has no line 3"}));
}

// Takes a control's rectangle in pixels, moves the control away and back with it, and expects the
// same rectangle in pixels and in dialog units. Any rounding or off-by-one in the conversions
// would show as a drift.
TEST_F(DialogTest, WindowRectanglesRoundTripTheTemplate) {
    ScriptedFrontEnd script;
    script.Inspect([](HWND d) {
        RECT dialog, warning;
        GetWindowRect(d, &dialog);
        HWND item = GetDlgItem(d, 132);
        GetWindowRect(item, &warning);
        // The setup dialog's arithmetic for the warning's home rectangle.
        int16_t left =
            static_cast<int16_t>(warning.left - (dialog.left + GetSystemMetrics(SM_CXBORDER)));
        int16_t top =
            static_cast<int16_t>(warning.top - (dialog.top + GetSystemMetrics(SM_CYCAPTION)));
        // Right and bottom are treated as the last pixels inside the window, hence the +1 to get a
        // size.
        int16_t width = static_cast<int16_t>(warning.right - warning.left + 1);
        int16_t height = static_cast<int16_t>(warning.bottom - warning.top + 1);
        // One dialog unit is two pixels in both directions here, so the template's 86, 20, 88 and
        // 36 become 172, 40, 176 and 72 pixels.
        EXPECT_EQ(left, 86 * 2);
        EXPECT_EQ(top, 20 * 2);
        EXPECT_EQ(width, 88 * 2);
        EXPECT_EQ(height, 36 * 2);
        // Moving the control to minus its own size puts it wholly outside the dialog, which is how
        // it is hidden; the view then reports it as not visible, though it was never told to hide.
        MoveWindow(item, static_cast<int16_t>(-width), static_cast<int16_t>(-height), width, height,
                   TRUE);
        DialogView view;
        ASSERT_TRUE(DialogViewOf(d, &view));
        EXPECT_FALSE(FindControl(view, 132)->visible);
        MoveWindow(item, left, top, width, height, TRUE);
        RECT back;
        GetWindowRect(item, &back);
        EXPECT_EQ(std::vector<int16_t>({back.left, back.top, back.right, back.bottom}),
                  std::vector<int16_t>({warning.left, warning.top, warning.right, warning.bottom}));
        // A view is a snapshot, so it has to be fetched again to see the effect of the second
        // move.
        ASSERT_TRUE(DialogViewOf(d, &view));
        const ControlView* shown = FindControl(view, 132);
        EXPECT_TRUE(shown->visible);
        EXPECT_EQ(
            std::vector<int16_t>({shown->rect.x, shown->rect.y, shown->rect.cx, shown->rect.cy}),
            std::vector<int16_t>({86, 20, 88, 36}));
        EXPECT_EQ(std::vector<int16_t>({view.rect.x, view.rect.y, view.rect.cx, view.rect.cy}),
                  std::vector<int16_t>({16, 16, 268, 176}));
    });
    script.Add(Ev::Escape());
    EXPECT_EQ(Run("UserConfig", script), 2);

    // a and b overlap from 5 to 10 both ways. a and c merely touch at x = 10, which counts as
    // empty, and the output is then zeroed rather than left with the earlier result.
    RECT a{0, 0, 10, 10}, b{5, 5, 20, 20}, c{10, 0, 20, 5}, out;
    EXPECT_TRUE(IntersectRect(&out, &a, &b));
    EXPECT_EQ(std::vector<int16_t>({out.left, out.top, out.right, out.bottom}),
              std::vector<int16_t>({5, 5, 10, 10}));
    EXPECT_FALSE(IntersectRect(&out, &a, &c));
    EXPECT_EQ(out.right, 0);
}

// One script feeds whichever dialog is innermost. The order of its steps therefore decides which
// dialog gets them, and a nested dialog must be ended by its own step before later ones reach the
// outer dialog again.
TEST_F(DialogTest, NestedDialogsAndEndings) {
    // A check opens another dialog, as another application would from
    // inside this one; the next steps play into it.
    ScriptedFrontEnd script;
    HWND outer = 0;
    script.Inspect([&](HWND d) {
        outer = d;
        // This call blocks inside the first step: the second step and the Enter are played into
        // SELDIR, which ends with 1, and only then does the next check run in USERCONFIG.
        EXPECT_EQ(DialogBox(TestModule(), "seldir", 0, TestProc), 1);
        EXPECT_EQ(DialogName(d), "USERCONFIG");
    });
    script.Inspect([&](HWND d) {
        EXPECT_EQ(DialogName(d), "SELDIR");
        EXPECT_EQ(GetFocus(), GetDlgItem(d, 120));
        DialogView view;
        ASSERT_TRUE(DialogViewOf(d, &view));
        EXPECT_EQ(view.depth, 2);
    });
    script.Add(Ev::Enter());
    script.Add(Ev::Click(118));  // USERCONFIG opens its About box, owned by it
    script.Inspect([&](HWND d) {
        DialogView owner;
        ASSERT_TRUE(DialogViewOf(outer, &owner));
        // The owner is disabled for as long as the modal box it owns is open.
        EXPECT_FALSE(owner.enabled);
        EXPECT_NE(d, outer);
    });
    // The About box runs out of events; then so does the setup dialog.
    EXPECT_EQ(Run("UserConfig", script), 2);
    // The cancelled dialogs close from the inside out. Running out of events acts as Cancel for
    // About first, whose result 2 goes back to the procedure, and then for USERCONFIG.
    EXPECT_EQ(script.Log(),
              (std::vector<std::string>{"open USERCONFIG", "open SELDIR", "close SELDIR 1",
                                        "open ABOUT", "close ABOUT 2", "close USERCONFIG 2"}));
    EXPECT_TRUE(script.RanOut());
    EXPECT_EQ(script.Problems(),
              (std::vector<std::string>{"out of events in ABOUT: cancelled",
                                        "out of events in USERCONFIG: cancelled"}));
    // Once the dialog has ended its handle gives no view any more, and no window keeps the focus.
    DialogView gone;
    EXPECT_FALSE(DialogViewOf(outer, &gone));
    EXPECT_EQ(GetFocus(), 0);
}

// Covers the ways a dialog can end without a normal event loop. The first four calls lack a usable
// template, module or procedure; each returns -1 before any message is sent, so the log is still
// empty after them.
TEST_F(DialogTest, DialogsThatCannotRunOrWillNotEnd) {
    ScriptedFrontEnd script;
    FrontEndScope scope(script);
    EXPECT_EQ(DialogBox(TestModule(), "NoSuchDialog", 0, TestProc), -1);
    EXPECT_EQ(DialogBox(TestModule(), MAKEINTRESOURCE(5), 0, TestProc), -1);
    EXPECT_EQ(DialogBox(0x7777, "About", 0, TestProc), -1);
    EXPECT_EQ(DialogBox(TestModule(), "About", 0, nullptr), -1);
    EXPECT_TRUE(g_log.empty());

    // A procedure that ends the dialog while it starts: no loop, no events.
    g_extra = [](HWND d, UINT m, WPARAM, LPARAM) {
        // The -1 here is the result passed to EndDialog, not a failure. The difference is that
        // WM_INITDIALOG was delivered, while the front end recorded neither an open nor a close.
        if (m == WM_INITDIALOG) EndDialog(d, -1);
    };
    EXPECT_EQ(DialogBox(TestModule(), "About", 0, TestProc), -1);
    EXPECT_FALSE(script.RanOut());
    EXPECT_TRUE(script.Log().empty());

    // One that ignores Cancel still ends with it when the events run out.
    g_extra = nullptr;
    // With no ending ids the procedure records "click 2" but does not call EndDialog, so the
    // result 2 comes from the dialog manager itself.
    g_enders.clear();
    g_log.clear();
    EXPECT_EQ(DialogBox(TestModule(), "About", 0, TestProc), 2);
    EXPECT_EQ(g_log, (std::vector<std::string>{"init ABOUT", "click 2"}));
    EXPECT_TRUE(script.RanOut());
}

// No FrontEndScope is set up, so nothing can supply events. The dialog still starts, gets one
// Cancel and ends with 2 even though the procedure ignores it, instead of waiting forever.
TEST_F(DialogTest, WithoutAFrontEndADialogIsCancelled) {
    g_enders.clear();
    EXPECT_EQ(DialogBox(TestModule(), "SelDir", 0, TestProc), 2);
    EXPECT_EQ(g_log, (std::vector<std::string>{"init SELDIR", "click 2", "killfocus 120"}));
}

// Each of the first six events is unfit for its target. It is reported as a problem and skipped,
// without a message or a focus change: 120 still has the focus when Esc closes the dialog, which
// gives the single killfocus at the end.
TEST_F(DialogTest, RejectedEventsChangeNothing) {
    ScriptedFrontEnd script{Ev::Click(999),    Ev::Click(121), Ev::Type(1, "x"), Ev::Pick(120, 0),
                            Ev::ScrollUp(120), Ev::Focus(121), Ev::Escape()};
    EXPECT_EQ(Run("SelDir", script), 2);
    EXPECT_EQ(g_log, (std::vector<std::string>{"init SELDIR", "click 2", "killfocus 120"}));
    EXPECT_EQ(script.Problems(),
              (std::vector<std::string>{"click 999 in SELDIR: no control 999",
                                        "click 121 in SELDIR: control 121 takes no clicks",
                                        "type \"x\" into 1 in SELDIR: control 1 is not an edit",
                                        "pick 120 line 0 in SELDIR: control 120 is not a list box",
                                        "scroll up 120 in SELDIR: control 120 is not a scroll bar",
                                        "focus 121 in SELDIR: control 121 takes no focus"}));
}

// Listeners are called in the order they were added, and lParam reaches them unchanged.
// WM_DEVMODECHANGE is message 27.
TEST_F(DialogTest, BroadcastsReachTheListeners) {
    std::vector<std::string> heard;
    AddBroadcastListener([&](UINT m, WPARAM w, LPARAM l) {
        heard.push_back("one " + std::to_string(m) + " " + std::to_string(w) + " " +
                        reinterpret_cast<const char*>(l));
    });
    AddBroadcastListener(
        [&](UINT m, WPARAM, LPARAM) { heard.push_back("two " + std::to_string(m)); });
    SendMessage(HWND_BROADCAST, WM_DEVMODECHANGE, 0, reinterpret_cast<LPARAM>("Orvex RX-40j"));
    EXPECT_EQ(heard, (std::vector<std::string>{"one 27 0 Orvex RX-40j", "two 27"}));
    // The listeners must go before the next broadcast, because the first one reads lParam as a
    // string and the next one passes 0. They also refer to the local list of heard lines, so they
    // must not outlive the test.
    ClearBroadcastListeners();
    SendMessage(HWND_BROADCAST, WM_DEVMODECHANGE, 0, 0);
    EXPECT_EQ(heard.size(), 2u);
}

// ------------------------------------------------------------ directory lists
class DirectoryListTest : public DialogTest {
protected:
    // The current drive and directory are kernel state shared with other tests, and the directory
    // lists change them, so both are saved first. The scratch tree is then mapped to the first
    // letter from Q to Z that has no mapping.
    void SetUp() override {
        DialogTest::SetUp();
        drive_ = KernelCurrentDrive();
        directory_ = KernelCurrentDirectory(drive_);
        for (char letter = 'Q'; letter <= 'Z' && free_ == 0; ++letter)
            if (KernelDrive(letter).empty()) free_ = letter;
        ASSERT_NE(free_, 0);
        // The names mix case on purpose, since the lists show them in capitals. "Long name
        // here.dfi" does not fit the 8.3 form and is expected in no list.
        std::string root = dir_.File("drive");
        for (const char* file : {"font1.dfi", "RX40J.DFI", "readme.txt", "Long name here.dfi",
                                 "noext", "fonts/inner.dfi"})
            WriteHostFile(root + "/" + file, "x");
        std::filesystem::create_directories(root + "/Sub");
        // A name with two dots is not a valid 8.3 name either, so this directory never appears
        // among the expected lines.
        std::filesystem::create_directories(root + "/a.b.c");
        KernelSetDrive(free_, root);
    }
    void TearDown() override {
        // An empty path removes the mapping. The saved drive and directory are put back after it,
        // so that nothing still points at the scratch drive.
        KernelSetDrive(free_, "");
        KernelSetCurrentDrive(drive_);
        KernelSetCurrentDirectory(drive_, directory_);
        DialogTest::TearDown();
    }
    // Expected paths are built from the letter found at run time: with Q, ":\\FONTS" becomes
    // "Q:\\FONTS".
    std::string Drive(const char* rest) const { return std::string(1, free_) + rest; }
    static std::vector<std::string> Lines(HWND d, int16_t id) {
        std::vector<std::string> out;
        for (LONG i = 0; i < SendDlgItemMessage(d, id, LB_GETCOUNT, 0, 0); ++i) {
            char text[64];
            SendDlgItemMessage(d, id, LB_GETTEXT, static_cast<WPARAM>(i),
                               reinterpret_cast<LPARAM>(text));
            out.push_back(text);
        }
        return out;
    }
    // The mapped drives depend on the machine, so the expected entries are worked out in the form
    // the list box uses, such as "[-q-]", in alphabetical order. The scratch drive is among them.
    static std::vector<std::string> Drives() {
        std::vector<std::string> out;
        for (char letter = 'a'; letter <= 'z'; ++letter)
            if (!KernelDrive(letter).empty()) out.push_back(std::string("[-") + letter + "-]");
        return out;
    }
    char drive_ = 0;
    std::string directory_;
    char free_ = 0;
};

TEST_F(DirectoryListTest, ListsFilesDirectoriesAndDrivesAsDosShowsThem) {
    ScriptedFrontEnd script;
    script.Inspect([&](HWND d) {
        struct Case {
            std::string listSpec;
            UINT type;
            BOOL result;
            std::string shown;
            std::vector<std::string> lines;
            std::string specAfter;
        };
        // With directories, drives and the exclusive bit set, ordinary files are left out. At the
        // root there is no "[..]"; inside FONTS it comes first.
        std::vector<std::string> dirsAndDrives = {"[FONTS]", "[SUB]"};
        for (const std::string& drive : Drives()) dirsAndDrives.push_back(drive);
        std::vector<std::string> below = {"[..]"};
        for (const std::string& drive : Drives()) below.push_back(drive);
        // The cases depend on their order, as a successful call also changes the current drive and
        // directory. The first goes to the root, "fonts\\*.*" enters FONTS, "..\\*.DFI" climbs
        // back, and plain "FONTS" enters again with "*.*" as its pattern. The missing NOPE
        // directory changes neither the list, the path shown nor the specification.
        const Case cases[] = {
            {Drive(":\\*.DFI"), 0, TRUE, Drive(":\\"), {"FONT1.DFI", "RX40J.DFI"}, "*.DFI"},
            {Drive(":\\*.*"), 0xC010, TRUE, Drive(":\\"), dirsAndDrives, "*.*"},
            {"*.*",
             DDL_DIRECTORY,
             TRUE,
             Drive(":\\"),
             {"FONT1.DFI", "NOEXT", "README.TXT", "RX40J.DFI", "[FONTS]", "[SUB]"},
             "*.*"},
            {"*", 0, TRUE, Drive(":\\"), {"NOEXT"}, "*"},
            {"fonts\\*.*", 0xC010, TRUE, Drive(":\\FONTS"), below, "*.*"},
            {"..\\*.DFI", 0, TRUE, Drive(":\\"), {"FONT1.DFI", "RX40J.DFI"}, "*.DFI"},
            {"FONTS", 0, TRUE, Drive(":\\FONTS"), {"INNER.DFI"}, "*.*"},
            {Drive(":\\NOPE\\*.*"),
             0,
             FALSE,
             Drive(":\\FONTS"),
             {"INNER.DFI"},
             Drive(":\\NOPE\\*.*")},
            {Drive(":"), 0, TRUE, Drive(":\\FONTS"), {"INNER.DFI"}, Drive(":")},
            {"", 0, TRUE, Drive(":\\FONTS"), {"INNER.DFI"}, ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.listSpec);
            char listSpec[64];
            // DlgDirList writes into the string it is given, cutting "fonts\\*.*" down to "*.*",
            // so each case works on a writable copy.
            std::strcpy(listSpec, c.listSpec.c_str());
            EXPECT_EQ(DlgDirList(d, listSpec, 125, 124, c.type), c.result);
            char shown[64];
            GetDlgItemText(d, 124, shown, sizeof shown);
            EXPECT_EQ(shown, c.shown);
            EXPECT_EQ(Lines(d, 125), c.lines);
            EXPECT_EQ(std::string(listSpec), c.specAfter);
            // This holds for the failed case as well: a bad path leaves the scratch drive current.
            EXPECT_EQ(KernelCurrentDrive(), free_);
        }
        // No list box, no path: only the static; a control that is not a
        // list box is refused.
        EXPECT_EQ(DlgDirList(d, nullptr, 0, 122, 0), TRUE);
        char shown[64];
        GetDlgItemText(d, 122, shown, sizeof shown);
        EXPECT_EQ(shown, Drive(":\\FONTS"));
        // Control 124 is the static that shows the path, so naming it as the list box gives 0.
        EXPECT_EQ(DlgDirList(d, nullptr, 124, 0, 0), 0);
    });
    script.Add(Ev::Click(131));
    EXPECT_EQ(Run("SelFont", script), 131);
}

// Starts in FONTS so that "..\\*.*" has to climb to the root first. Reading a selection only turns
// a line into a name; changing directory is left to the following DlgDirList call.
TEST_F(DirectoryListTest, SelectionGivesNamesDirectoriesAndDrives) {
    ASSERT_TRUE(KernelSetCurrentDrive(free_));
    ASSERT_TRUE(KernelSetCurrentDirectory(free_, "\\FONTS"));
    ScriptedFrontEnd script;
    std::vector<std::string> lines;
    script.Inspect([&](HWND d) {
        char listSpec[] = "..\\*.*";
        ASSERT_TRUE(DlgDirList(d, listSpec, 125, 124, DDL_DIRECTORY | DDL_DRIVES));
        // The buffer holds text beforehand to show that a call with nothing selected still empties
        // it.
        char out[128] = "unchanged";
        EXPECT_FALSE(DlgDirSelect(d, out, 125));  // nothing selected
        EXPECT_STREQ(out, "");
        lines = Lines(d, 125);
    });
    struct Pick {
        int16_t line;
        const char* name;
        BOOL directory;
    };
    // FONT1.DFI, NOEXT, README.TXT, RX40J.DFI, [FONTS], [SUB], drives...
    const Pick picks[] = {{0, "FONT1.DFI", FALSE}, {4, "FONTS\\", TRUE}, {5, "SUB\\", TRUE}};
    for (const Pick& p : picks) {
        // The pick is captured by value because the step runs only once the dialog is open, after
        // this loop has finished.
        script.Add(Ev::Pick(125, p.line)).Inspect([p](HWND d) {
            char out[128];
            EXPECT_EQ(DlgDirSelect(d, out, 125), p.directory) << p.name;
            EXPECT_STREQ(out, p.name);
        });
    }
    script.Inspect([&](HWND d) {
        int16_t line = static_cast<int16_t>(SendDlgItemMessage(d, 125, LB_GETCOUNT, 0, 0) -
                                            1);  // the last drive
        SendDlgItemMessage(d, 125, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
        char out[128];
        EXPECT_TRUE(DlgDirSelect(d, out, 125));
        // In an entry such as "[-q-]" the letter is at index 2. The selection returns it as a
        // capital with a colon, here "Q:".
        std::string last = Drives().back();
        EXPECT_EQ(std::string(out), std::string(1, static_cast<char>(std::toupper(last[2]))) + ":");
        // Into a subdirectory: "[..]" leads back out.
        char listSpec[] = "SUB\\*.*";
        // SUB is empty and drives are not asked for, so the way back to the parent is the only
        // line.
        ASSERT_TRUE(DlgDirList(d, listSpec, 125, 124, DDL_DIRECTORY | DDL_EXCLUSIVE));
        EXPECT_EQ(Lines(d, 125), (std::vector<std::string>{"[..]"}));
        SendDlgItemMessage(d, 125, LB_SETCURSEL, 0, 0);
        EXPECT_TRUE(DlgDirSelect(d, out, 125));
        EXPECT_STREQ(out, "..\\");
    });
    script.Add(Ev::Click(131));
    EXPECT_EQ(Run("SelFont", script), 131);
    EXPECT_TRUE(script.Problems().empty());
    // The directory entered from the dialog stays current after it closes. It is still SUB, as
    // selecting "[..]" gave a name without moving there.
    EXPECT_EQ(KernelCurrentDirectory(free_), "\\SUB");
}

}  // namespace
