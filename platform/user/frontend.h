// Front ends of the dialog manager. A modal dialog shows its state to the
// current front end as a DialogView and asks it for the next event, which it
// turns into the messages its dialog procedure takes:
//
//   Click(id)          focus moves to a button, edit, list box or tab-stop
//                      scroll bar (an edit losing it sends EN_KILLFOCUS
//                      first); a button then sends BN_CLICKED (an automatic
//                      check box or radio button checks itself first; plain
//                      radio buttons are left to the dialog procedure)
//   Type(id, text)     focus to the edit, whose text becomes text (as typing
//                      over its selected text)
//   Focus(id)          focus only
//   Pick(id, n)        focus to the list box, line n selected, LBN_SELCHANGE
//                      for a notifying list box
//   DoubleClick(id, n) Pick, then LBN_DBLCLK
//   Enter              WM_COMMAND of the default push button, or of IDOK
//                      when there is none; the focus stays where it is
//   Escape             WM_COMMAND(IDCANCEL)
//   ScrollUp/Down(id)  WM_VSCROLL (WM_HSCROLL for a horizontal bar) with
//                      SB_LINEUP or SB_LINEDOWN, lParam MAKELPARAM(0, bar)
//   Cancel             Escape, and the dialog ends with IDCANCEL if its
//                      procedure did not end it
//   None               nothing (the front end only looked)
//
// Every WM_COMMAND carries MAKELPARAM(control, code), the control's handle
// being 0 when the dialog has none with that id. Events naming a missing,
// disabled or hidden control, or one that cannot take them, change nothing
// and are reported back with EventRejected.
#pragma once
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/user/dialog.h"
#include "platform/user/dialog_template.h"

enum class ControlKind : uint8_t {
    PushButton,   // also the default push button (isDefault)
    CheckBox,     // two- or three-state, plain or automatic
    RadioButton,  // plain or automatic
    GroupBox,
    Edit,
    Text,   // static text, left, centred or right (align)
    Frame,  // static rectangle, frame or icon: no text
    ListBox,
    ScrollBar,
    ComboBox,
    Other,  // a class given by name
};

// Position and size in dialog units; control positions are relative to
// the dialog's client area, the dialog's own to the screen.
struct UnitRect {
    int16_t x = 0, y = 0, cx = 0, cy = 0;
};

struct ControlView {
    HWND hwnd = 0;
    int16_t id = 0;  // -1 for controls without one
    ControlKind kind = ControlKind::Other;
    BYTE classCode = 0;     // DLGC_..., 0 for a class given by name
    std::string className;  // that name
    DWORD style = 0;
    std::string text;  // as set, with its '&' marks (see DisplayText)
    UnitRect rect;
    bool visible = false;  // WS_VISIBLE and at least partly in the client area
    bool enabled = false;
    bool tabStop = false;    // WS_TABSTOP
    bool group = false;      // WS_GROUP: starts a group
    bool focusable = false;  // can take the focus (kind, enabled, visible)
    bool isDefault = false;  // the push button Enter presses
    bool autoCheck = false;  // checks itself when clicked
    bool threeState = false;
    bool notify = false;             // list box that notifies (LBS_NOTIFY)
    bool vertical = false;           // scroll bar
    int align = 0;                   // text: 0 left, 1 centred, 2 right
    char accelerator = 0;            // the upper-case character after '&', or 0
    uint16_t check = 0;              // 0, 1, or 2 (indeterminate)
    std::vector<std::string> lines;  // list box
    int16_t selection = -1;          // list box: selected line, -1 none
};

struct DialogView {
    HWND hwnd = 0;
    std::string name;  // template name, in capitals ("#n" by number)
    std::string caption;
    DWORD style = 0;
    UnitRect rect;
    bool enabled = true;                // false while a dialog it owns runs
    std::vector<ControlView> controls;  // in template order
    int focus = -1;                     // index into controls, -1 for none
    int16_t defaultId = 1;              // what Enter sends
    int depth = 0;                      // 1 for the outermost running dialog, 0 not running
};

struct DialogEvent {
    enum class Kind : uint8_t {
        None,
        Click,
        Type,
        Focus,
        Pick,
        DoubleClick,
        Enter,
        Escape,
        ScrollUp,
        ScrollDown,
        Cancel,
    };
    Kind kind = Kind::None;
    int16_t id = 0;
    std::string text;
    int16_t line = -1;

    static DialogEvent Click(int16_t id) { return {Kind::Click, id, {}, -1}; }
    static DialogEvent Type(int16_t id, std::string text) {
        return {Kind::Type, id, std::move(text), -1};
    }
    static DialogEvent Focus(int16_t id) { return {Kind::Focus, id, {}, -1}; }
    static DialogEvent Pick(int16_t id, int16_t line) { return {Kind::Pick, id, {}, line}; }
    static DialogEvent DoubleClick(int16_t id, int16_t line) {
        return {Kind::DoubleClick, id, {}, line};
    }
    static DialogEvent Enter() { return {Kind::Enter, 0, {}, -1}; }
    static DialogEvent Escape() { return {Kind::Escape, 0, {}, -1}; }
    static DialogEvent ScrollUp(int16_t id) { return {Kind::ScrollUp, id, {}, -1}; }
    static DialogEvent ScrollDown(int16_t id) { return {Kind::ScrollDown, id, {}, -1}; }
    static DialogEvent Cancel() { return {Kind::Cancel, 0, {}, -1}; }
    static DialogEvent None() { return {}; }
};
std::string Describe(const DialogEvent& event);  // "click 117", "pick 101 line 3", ...

class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // The next event for the innermost running dialog, shown as it is now.
    // May block; may call into the driver or open dialogs (they nest).
    virtual DialogEvent NextEvent(const DialogView& dialog) = 0;
    // After WM_INITDIALOG (not for a dialog its procedure ended there), and
    // when a dialog has ended, before DialogBox returns.
    virtual void DialogOpened(const DialogView& /*dialog*/) {}
    virtual void DialogClosed(HWND /*dialog*/, const std::string& /*name*/, int16_t /*result*/) {}
    // An event that changed nothing, and why.
    virtual void EventRejected(const DialogView& /*dialog*/, const DialogEvent& /*event*/,
                               const std::string& /*reason*/) {}
};

// The front ends, a stack: dialogs ask the top one, at every event. Without
// one a dialog is cancelled at once (a note goes to stderr).
void PushFrontEnd(FrontEnd* frontEnd);
void PopFrontEnd(FrontEnd* frontEnd);  // removes it wherever it is
FrontEnd* CurrentFrontEnd();

class FrontEndScope {
public:
    explicit FrontEndScope(FrontEnd& frontEnd) : frontEnd_(&frontEnd) { PushFrontEnd(frontEnd_); }
    ~FrontEndScope() { PopFrontEnd(frontEnd_); }
    FrontEndScope(const FrontEndScope&) = delete;
    FrontEndScope& operator=(const FrontEndScope&) = delete;

private:
    FrontEnd* frontEnd_;
};

// The state of a dialog that exists (false for any other handle), and its
// template name ("" for none).
bool DialogViewOf(HWND dialog, DialogView* out);
std::string DialogName(HWND dialog);

// Helpers for front ends, over a view.
const ControlView* FindControl(const DialogView& dialog, int16_t id);
std::string DisplayText(const std::string& text);  // '&' marks taken out, "&&" as "&"
char AcceleratorOf(const std::string& text);       // upper-case, 0 for none
// The next control, in template order and wrapping, that can take the focus
// and has WS_TABSTOP (backward: the previous one); -1 when there is none.
// from may be -1.
int NextTabStop(const DialogView& dialog, int from, bool backward = false);
// The next focusable control of the group of from (a group runs from a
// control with WS_GROUP to the next one), wrapping within the group; from
// itself when it is alone.
int NextInGroup(const DialogView& dialog, int from, bool backward = false);
// The control whose text marks letter with '&', or -1: the control itself
// for a button, for a text the first focusable control after it.
int FindAccelerator(const DialogView& dialog, char letter);

// A front end that plays a fixed list of events into whichever dialog is
// innermost. A step may carry a check, run with that dialog's handle just
// before its event is played (a step made by Inspect has no event): tests
// look at the controls there, or call the driver as another application
// would; dialogs the check opens take the steps after it, and the step's own
// event is played once the check returns. When the events run out, the
// dialog is cancelled (Cancel) and that is noted among the problems.
class ScriptedFrontEnd : public FrontEnd {
public:
    using Check = std::function<void(HWND dialog)>;

    ScriptedFrontEnd() = default;
    ScriptedFrontEnd(std::initializer_list<DialogEvent> events);
    ScriptedFrontEnd& Add(DialogEvent event, Check check = {});
    ScriptedFrontEnd& Inspect(Check check);

    DialogEvent NextEvent(const DialogView& dialog) override;
    void DialogOpened(const DialogView& dialog) override;
    void DialogClosed(HWND dialog, const std::string& name, int16_t result) override;
    void EventRejected(const DialogView& dialog, const DialogEvent& event,
                       const std::string& reason) override;

    size_t Remaining() const { return steps_.size() - next_; }
    bool RanOut() const { return ranOut_; }
    // "open SELDIR", "close SELDIR 1", in order.
    const std::vector<std::string>& Log() const { return log_; }
    // Rejected events and dialogs cancelled for lack of events.
    const std::vector<std::string>& Problems() const { return problems_; }

private:
    struct Step {
        DialogEvent event;
        Check check;
    };
    std::vector<Step> steps_;
    size_t next_ = 0;
    bool ranOut_ = false;
    std::vector<std::string> log_;
    std::vector<std::string> problems_;
};
