// The dialog manager: dialogs built from their templates, their controls'
// state, the window services over them, and the modal loop that turns a
// front end's events into messages.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/user/dialog.h"
#include "platform/user/dialog_template.h"
#include "platform/user/frontend.h"
#include "platform/user/user.h"

namespace {

// One dialog unit is kUnit pixels across and down.
constexpr int kUnit = 2;
constexpr int16_t kBorder = 1;    // SM_CXBORDER, SM_CYBORDER
constexpr int16_t kCaption = 20;  // SM_CYCAPTION: caption and top border
constexpr int16_t kScreenWidth = 640;
constexpr int16_t kScreenHeight = 480;
constexpr HWND kFirstHandle = 0x1000;

// One child window of a dialog. Its class code decides which of the fields below have a meaning:
// check serves check boxes and radio buttons, lines and selection serve list boxes.
struct Control {
    HWND hwnd = 0;
    uint16_t id = 0;
    BYTE classCode = 0;
    std::string className;
    // The low four bits hold the kind within the class, read through Kind, and the bits above them
    // are separate flags such as WS_TABSTOP and WS_GROUP.
    DWORD style = 0;
    std::string text;
    int16_t x = 0, y = 0, w = 0, h = 0;  // pixels, in the client area
    bool enabled = true;
    // 0 is off, 1 is on and 2 is the third state; BM_SETCHECK caps larger values at 2.
    uint16_t check = 0;
    std::vector<std::string> lines;
    // Index into lines, or -1 when no line is selected. Inserting and deleting lines must adjust
    // it so that it stays on the same line.
    int16_t selection = -1;
};

// A dialog from its creation until RunModal destroys it. State owns it through a unique_ptr, so a
// Dialog pointer stays good while handlers open further dialogs and the map grows.
struct Dialog {
    HWND hwnd = 0;
    std::string name;
    HWND owner = 0;
    DLGPROC proc = nullptr;
    DWORD style = 0;
    std::string caption;
    int16_t x = 0, y = 0, w = 0, h = 0;  // window, screen pixels
    bool enabled = true;
    // Filled once by CreateDialog and not resized or reordered afterwards. The focus index, the
    // indexes in State::controls and the references held across handler calls all depend on that.
    std::vector<Control> controls;
    // Index into controls, or -1 when no control has the focus.
    int focus = -1;
    // Set by EndDialog and polled by RunModal. The dialog and its handles stay alive until the
    // loop has seen it, so a handler can go on using them after ending the dialog.
    bool ended = false;
    int16_t result = 0;
};

// What all the functions here share. Dialog and control handles come from one number range but
// live in two maps, so a lookup tells which sort of window a handle names.
struct State {
    std::map<HWND, std::unique_ptr<Dialog>> dialogs;
    // Must change together with Dialog::controls, since each entry leads to its control by index.
    std::map<HWND, std::pair<HWND, size_t>> controls;  // control -> dialog, index
    std::vector<HWND> running;                         // innermost last
    HWND next = kFirstHandle;
    std::vector<BroadcastListener> listeners;
};

// The state is built on first use, so a caller that runs during static initialization still finds
// it constructed.
State& S() {
    static State state;
    return state;
}

// Handles are handed out in rising order, and after 0xFFFE the count starts again at kFirstHandle.
// After such a wrap older windows may still hold numbers, so both maps are searched before a
// handle is given out.
HWND NewHandle() {
    State& s = S();
    for (;;) {
        HWND h = s.next;
        s.next = s.next >= 0xFFFE ? kFirstHandle : static_cast<HWND>(s.next + 1);
        if (h != 0 && h != HWND_BROADCAST && !s.dialogs.count(h) && !s.controls.count(h)) return h;
    }
}

Dialog* FindDialog(HWND h) {
    auto it = S().dialogs.find(h);
    return it == S().dialogs.end() ? nullptr : it->second.get();
}

// Resolves a handle in two steps, to the dialog and then to the index within it. The optional
// outputs are written only on success, so callers must test the result before they use them.
Control* FindControl(HWND h, Dialog** owner = nullptr, int* index = nullptr) {
    auto it = S().controls.find(h);
    if (it == S().controls.end()) return nullptr;
    Dialog* d = FindDialog(it->second.first);
    if (d == nullptr) return nullptr;
    if (owner) *owner = d;
    if (index) *index = static_cast<int>(it->second.second);
    return &d->controls[it->second.second];
}

// The first match wins. Where several controls share an id, as labels often do, only the earliest
// in template order can be reached by id.
int IndexOfId(const Dialog& d, uint16_t id) {
    for (size_t i = 0; i < d.controls.size(); ++i)
        if (d.controls[i].id == id) return static_cast<int>(i);
    return -1;
}

// The same number means different things in different classes, so test the class code before
// comparing the result with a BS_ or SS_ value.
DWORD Kind(const Control& c) { return c.style & 0x0F; }

// Reduces class and style to the kinds a front end knows. Button kinds not listed count as push
// buttons and static kinds not listed count as frames, while an unknown class becomes Other.
ControlKind KindOf(const Control& c) {
    switch (c.classCode) {
        case DLGC_BUTTON:
            switch (Kind(c)) {
                case BS_CHECKBOX:
                case BS_AUTOCHECKBOX:
                case BS_3STATE:
                case BS_AUTO3STATE: return ControlKind::CheckBox;
                case BS_RADIOBUTTON:
                case BS_AUTORADIOBUTTON: return ControlKind::RadioButton;
                case BS_GROUPBOX: return ControlKind::GroupBox;
                default: return ControlKind::PushButton;
            }
        case DLGC_EDIT: return ControlKind::Edit;
        case DLGC_STATIC:
            switch (Kind(c)) {
                case SS_LEFT:
                case SS_CENTER:
                case SS_RIGHT:
                case SS_SIMPLE:
                case SS_LEFTNOWORDWRAP: return ControlKind::Text;
                default: return ControlKind::Frame;
            }
        case DLGC_LISTBOX: return ControlKind::ListBox;
        case DLGC_SCROLLBAR: return ControlKind::ScrollBar;
        case DLGC_COMBOBOX: return ControlKind::ComboBox;
        default: return ControlKind::Other;
    }
}

bool IsPushButton(const Control& c) {
    return c.classCode == DLGC_BUTTON && KindOf(c) == ControlKind::PushButton;
}

bool IsDefaultButton(const Control& c) { return IsPushButton(c) && Kind(c) == BS_DEFPUSHBUTTON; }

int16_t ClientLeft(const Dialog& d) { return static_cast<int16_t>(d.x + kBorder); }
int16_t ClientTop(const Dialog& d) {
    // WS_CAPTION is made of more than one bit, so the masked value is compared with the whole
    // constant; a dialog with just a border sets part of it.
    return static_cast<int16_t>(d.y + ((d.style & WS_CAPTION) == WS_CAPTION ? kCaption : kBorder));
}
int ClientWidth(const Dialog& d) { return d.w - 2 * kBorder; }
// Undoes the frame that CreateDialog adds. A captioned dialog 50 units high is 50 * 2 + 20 + 1 =
// 121 pixels, and 121 - 20 - 1 gives the 100 client pixels back.
int ClientHeight(const Dialog& d) { return d.h - (ClientTop(d) - d.y) - kBorder; }

// A control counts as shown when it has WS_VISIBLE and some part of it overlaps the client area. A
// handler can therefore hide one by moving it outside: with x = -40 and w = 40 the sum is 0, which
// fails the test.
bool Shown(const Dialog& d, const Control& c) {
    return (c.style & WS_VISIBLE) && c.x < ClientWidth(d) && c.x + c.w > 0 &&
           c.y < ClientHeight(d) && c.y + c.h > 0;
}

// Decides what can take the focus by click, event or initial tab stop. Labels, frames and group
// boxes cannot, and a scroll bar can only if its template made it a tab stop.
bool Focusable(const Dialog& d, const Control& c) {
    ControlKind k = KindOf(c);
    if (k == ControlKind::GroupBox || k == ControlKind::Text || k == ControlKind::Frame)
        return false;
    if (k == ControlKind::ScrollBar && !(c.style & WS_TABSTOP)) return false;
    return c.enabled && Shown(d, c);
}

// Pixels to dialog units, rounded down on both sides of zero. Plain division would round -3 / 2 up
// to -1; here -((3 + 1) / 2) gives -2, so positions left of or above the origin keep their order.
int16_t Floor(int value) {
    return static_cast<int16_t>(value >= 0 ? value / kUnit : -((-value + kUnit - 1) / kUnit));
}

// Every message to a dialog procedure passes through here. An unknown handle or a dialog without a
// procedure answers FALSE, which callers read as not handled.
BOOL Call(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    Dialog* d = FindDialog(dialog);
    if (d == nullptr || d->proc == nullptr) return FALSE;
    DLGPROC proc = d->proc;
    return proc(dialog, message, wParam, lParam);
}

// Packs the notice as WM_COMMAND: the id in wParam, the control's handle in the low word of lParam
// and the code in the high word.
void Notify(HWND dialog, uint16_t id, HWND control, uint16_t code) {
    Call(dialog, WM_COMMAND, id, MAKELPARAM(control, code));
}

// Moves the focus within a dialog; an edit losing it tells its dialog, which
// already sees the new focus. Returns the control that had it.
HWND ChangeFocus(HWND dialog, int index) {
    Dialog* d = FindDialog(dialog);
    if (d == nullptr) return 0;
    int old = d->focus;
    HWND oldHandle = old >= 0 ? d->controls[static_cast<size_t>(old)].hwnd : 0;
    // Setting the focus where it already is sends no EN_KILLFOCUS, so a handler that repeats the
    // call does not notify itself again.
    if (old == index) return oldHandle;
    d->focus = index;
    if (old >= 0 && d->controls[static_cast<size_t>(old)].classCode == DLGC_EDIT)
        Notify(dialog, d->controls[static_cast<size_t>(old)].id, oldHandle, EN_KILLFOCUS);
    return oldHandle;
}

// Applies an edit's case style to ASCII letters and leaves the text of other classes alone.
// WM_SETTEXT and typed input pass through here, but text from the template is stored as it stands.
std::string Cased(const Control& c, std::string text) {
    if (c.classCode != DLGC_EDIT) return text;
    for (char& ch : text) {
        if ((c.style & ES_UPPERCASE) && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
        if ((c.style & ES_LOWERCASE) && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    }
    return text;
}

// Orders as strcmp does, but ignoring case; a text that is the start of another sorts before it.
// The casts to unsigned char are needed because tolower is undefined for negative values other
// than EOF.
int CompareNoCase(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int x = std::tolower(static_cast<unsigned char>(a[i]));
        int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The size includes the closing zero. With "Hello" and a size of 4, three characters and the zero
// are written and 3 is returned. A null buffer or a size of 0 writes nothing.
LONG CopyText(const std::string& text, WPARAM size, LPARAM buffer) {
    char* out = reinterpret_cast<char*>(buffer);
    if (out == nullptr || size == 0) return 0;
    size_t n = std::min<size_t>(text.size(), size - 1u);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<LONG>(n);
}

std::string TextOf(LPARAM lParam) {
    const char* text = reinterpret_cast<const char*>(lParam);
    return text ? std::string(text) : std::string();
}

// The list box part of ControlMessage. None of these messages notifies the dialog, so a handler
// can fill the list or move the selection without being called back; the notices come from Apply
// when the user picks a line.
LONG ListBoxMessage(Control& c, UINT message, WPARAM wParam, LPARAM lParam) {
    auto index = static_cast<int16_t>(wParam);
    auto count = static_cast<int16_t>(c.lines.size());
    auto insert = [&c](int16_t at, std::string text) {
        c.lines.insert(c.lines.begin() + at, std::move(text));
        if (c.selection >= at) ++c.selection;
        return static_cast<LONG>(at);
    };
    switch (message) {
        case LB_ADDSTRING: {
            // Indexes travel as int16_t, so the list stops at 32767 lines to keep each position
            // and the count itself in range.
            if (count == 0x7FFF) return LB_ERR;
            std::string text = TextOf(lParam);
            int16_t at = count;
            if (c.style & LBS_SORT) {
                // upper_bound places a new line after those that compare equal, so lines differing
                // only in case keep the order in which they were added.
                auto it = std::upper_bound(c.lines.begin(), c.lines.end(), text,
                                           [](const std::string& a, const std::string& b) {
                                               return CompareNoCase(a, b) < 0;
                                           });
                at = static_cast<int16_t>(it - c.lines.begin());
            }
            return insert(at, text);
        }
        case LB_INSERTSTRING:
            if (count == 0x7FFF) return LB_ERR;
            // -1 asks for the end of the list. Unlike LB_ADDSTRING, this message takes the
            // position as given, even in a sorted list box.
            if (index == -1) index = count;
            if (index < 0 || index > count) return LB_ERR;
            return insert(index, TextOf(lParam));
        case LB_DELETESTRING:
            if (index < 0 || index >= count) return LB_ERR;
            c.lines.erase(c.lines.begin() + index);
            if (c.selection == index)
                c.selection = -1;
            else if (c.selection > index)
                --c.selection;
            return static_cast<LONG>(c.lines.size());
        case LB_RESETCONTENT:
            c.lines.clear();
            c.selection = -1;
            return 0;
        case LB_SETCURSEL:
            // Clearing the selection succeeds and still answers LB_ERR, so that value alone does
            // not tell a caller that the index was bad.
            if (index == -1) {
                c.selection = -1;
                return LB_ERR;
            }
            if (index < 0 || index >= count) return LB_ERR;
            c.selection = index;
            return index;
        case LB_GETCURSEL: return c.selection;
        case LB_GETTEXT:
            // The message carries no buffer size. The caller must provide room for the length that
            // LB_GETTEXTLEN reports plus one for the closing zero.
            if (index < 0 || index >= count || lParam == 0) return LB_ERR;
            std::memcpy(reinterpret_cast<char*>(lParam),
                        c.lines[static_cast<size_t>(index)].c_str(),
                        c.lines[static_cast<size_t>(index)].size() + 1);
            return static_cast<LONG>(c.lines[static_cast<size_t>(index)].size());
        case LB_GETTEXTLEN:
            if (index < 0 || index >= count) return LB_ERR;
            return static_cast<LONG>(c.lines[static_cast<size_t>(index)].size());
        case LB_GETCOUNT: return count;
        default: return 0;
    }
}

// Answers messages for a control without involving its dialog's procedure. Text messages come
// first because they work for every class; what is left goes by class, and anything unknown
// answers 0.
LONG ControlMessage(Control& c, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETTEXT: c.text = Cased(c, TextOf(lParam)); return TRUE;
        case WM_GETTEXT: return CopyText(c.text, wParam, lParam);
        case WM_GETTEXTLENGTH: return static_cast<LONG>(c.text.size());
        default: break;
    }
    if (c.classCode == DLGC_LISTBOX) return ListBoxMessage(c, message, wParam, lParam);
    if (c.classCode == DLGC_BUTTON) {
        ControlKind k = KindOf(c);
        bool checkable = k == ControlKind::CheckBox || k == ControlKind::RadioButton;
        // Buttons without a check mark report 0, so a caller may ask any button.
        if (message == BM_GETCHECK) return checkable ? c.check : 0;
        if (message == BM_SETCHECK) {
            if (checkable) c.check = static_cast<uint16_t>(std::min<WPARAM>(wParam, 2));
            return 0;
        }
    }
    return 0;
}

// Builds a copy that shares nothing with the control. A front end can keep it while handlers
// change the dialog, and changes to it do not come back.
ControlView ViewOf(const Dialog& d, const Control& c) {
    ControlView v;
    v.hwnd = c.hwnd;
    v.id = static_cast<int16_t>(c.id);
    v.kind = KindOf(c);
    v.classCode = c.classCode;
    v.className = c.className;
    v.style = c.style;
    v.text = c.text;
    v.rect = UnitRect{Floor(c.x), Floor(c.y), Floor(c.w), Floor(c.h)};
    v.visible = Shown(d, c);
    v.enabled = c.enabled;
    v.tabStop = (c.style & WS_TABSTOP) != 0;
    v.group = (c.style & WS_GROUP) != 0;
    v.focusable = Focusable(d, c);
    v.isDefault = IsDefaultButton(c);
    DWORD kind = Kind(c);
    // These kinds are tested for buttons alone, because the same low style bits mean something
    // else in an edit or a static.
    if (c.classCode == DLGC_BUTTON) {
        v.autoCheck =
            kind == BS_AUTOCHECKBOX || kind == BS_AUTO3STATE || kind == BS_AUTORADIOBUTTON;
        v.threeState = kind == BS_3STATE || kind == BS_AUTO3STATE;
    }
    v.notify = c.classCode == DLGC_LISTBOX && (c.style & LBS_NOTIFY);
    v.vertical = c.classCode == DLGC_SCROLLBAR && (c.style & SBS_VERT);
    if (v.kind == ControlKind::Text || v.kind == ControlKind::Edit)
        v.align = kind == SS_CENTER ? 1 : kind == SS_RIGHT ? 2 : 0;  // ES_ values are the same
    // With SS_NOPREFIX an ampersand in a label is plain text, so no accelerator is looked for.
    if (!(c.classCode == DLGC_STATIC && (c.style & SS_NOPREFIX)))
        v.accelerator = AcceleratorOf(c.text);
    v.check = c.check;
    v.lines = c.lines;
    v.selection = c.selection;
    return v;
}

// Goes by the template's button style and not by the focus, so the default button stays the same
// while the focus moves.
int DefaultIndex(const Dialog& d) {
    for (size_t i = 0; i < d.controls.size(); ++i)
        if (IsDefaultButton(d.controls[i])) return static_cast<int>(i);
    return -1;
}

DialogView ViewOf(const Dialog& d) {
    DialogView v;
    v.hwnd = d.hwnd;
    v.name = d.name;
    v.caption = d.caption;
    v.style = d.style;
    // The position is the window's, but the size is that of the client area, which is what the
    // controls' rectangles are measured in.
    v.rect = UnitRect{Floor(d.x), Floor(d.y), Floor(ClientWidth(d)), Floor(ClientHeight(d))};
    v.enabled = d.enabled;
    for (const Control& c : d.controls) v.controls.push_back(ViewOf(d, c));
    v.focus = d.focus;
    int def = DefaultIndex(d);
    // Falls back to IDOK just as Enter does in Apply, so the view names the button that Enter will
    // press.
    v.defaultId = def >= 0 ? static_cast<int16_t>(d.controls[static_cast<size_t>(def)].id) : IDOK;
    auto it = std::find(S().running.begin(), S().running.end(), d.hwnd);
    // 1 is the outermost running dialog and larger numbers are nested deeper; 0 marks one that is
    // not in the modal loop.
    v.depth = it == S().running.end() ? 0 : static_cast<int>(it - S().running.begin()) + 1;
    return v;
}

// Turns a template in dialog units into a window in pixels and registers its handles. It sends no
// messages and shows nothing; RunModal does both.
HWND CreateDialog(const DialogTemplate& t, const std::string& name, HWND owner, DLGPROC proc) {
    auto d = std::make_unique<Dialog>();
    d->hwnd = NewHandle();
    d->name = name;
    d->owner = owner;
    d->proc = proc;
    d->style = t.style;
    d->caption = t.caption;
    d->enabled = !(t.style & WS_DISABLED);
    // A dialog is placed from its owner's client area, as on the platform.
    int16_t originX = 0, originY = 0;
    if (const Dialog* o = FindDialog(owner); o != nullptr && !(t.style & DS_ABSALIGN)) {
        // For an owner at x = 10 the client area starts at 11, so a template x of 5 puts the
        // dialog at 11 + 5 * 2 = 21. With DS_ABSALIGN or no owner the origin stays at the screen's
        // corner.
        originX = ClientLeft(*o);
        originY = ClientTop(*o);
    }
    d->x = static_cast<int16_t>(originX + t.x * kUnit);
    d->y = static_cast<int16_t>(originY + t.y * kUnit);
    // Template sizes describe the client area, so the borders are added here, and the caption in
    // the height below.
    d->w = static_cast<int16_t>(t.cx * kUnit + 2 * kBorder);
    bool captioned = (t.style & WS_CAPTION) == WS_CAPTION;
    d->h = static_cast<int16_t>(t.cy * kUnit + (captioned ? kCaption : kBorder) + kBorder);
    HWND handle = d->hwnd;
    // Registered before the controls get their handles, since NewHandle knows a number is taken
    // only by finding it in the maps.
    S().dialogs[handle] = std::move(d);
    Dialog& dialog = *S().dialogs[handle];
    for (const DialogItemTemplate& item : t.items) {
        Control c;
        c.hwnd = NewHandle();
        c.id = item.id;
        c.classCode = item.classCode;
        c.className = item.className;
        c.style = item.style;
        c.text = item.text;
        c.x = static_cast<int16_t>(item.x * kUnit);
        c.y = static_cast<int16_t>(item.y * kUnit);
        c.w = static_cast<int16_t>(item.cx * kUnit);
        c.h = static_cast<int16_t>(item.cy * kUnit);
        c.enabled = !(item.style & WS_DISABLED);
        // The size before push_back is the index the control is about to get, so this line has to
        // come first.
        S().controls[c.hwnd] = {handle, dialog.controls.size()};
        dialog.controls.push_back(std::move(c));
    }
    return handle;
}

// The control handles go first, because they are read from the dialog that the second erase frees.
// Pointers to the dialog or its controls are dead after this.
void DestroyDialog(HWND handle) {
    Dialog* d = FindDialog(handle);
    if (d == nullptr) return;
    for (const Control& c : d->controls) S().controls.erase(c.hwnd);
    S().dialogs.erase(handle);
}

// Plays one event into a dialog; returns why it changed nothing, or "".
std::string Apply(HWND dialog, const DialogEvent& e) {
    using K = DialogEvent::Kind;
    Dialog* d = FindDialog(dialog);
    if (d == nullptr) return "no dialog";
    switch (e.kind) {
        case K::None: return {};
        case K::Enter: {
            // Enter presses the default button wherever the focus is and does not move it. Without
            // one it acts as IDOK, and even with no such control the dialog gets the command, with
            // a handle of 0.
            int def = DefaultIndex(*d);
            if (def < 0) {
                int ok = IndexOfId(*d, IDOK);
                if (ok >= 0 && !d->controls[static_cast<size_t>(ok)].enabled)
                    return "IDOK is disabled";
                Notify(dialog, IDOK, ok >= 0 ? d->controls[static_cast<size_t>(ok)].hwnd : 0,
                       BN_CLICKED);
                return {};
            }
            const Control& c = d->controls[static_cast<size_t>(def)];
            if (!c.enabled) return "the default button is disabled";
            Notify(dialog, c.id, c.hwnd, BN_CLICKED);
            return {};
        }
        case K::Escape:
        case K::Cancel: {
            int cancel = IndexOfId(*d, IDCANCEL);
            // Escape respects a disabled IDCANCEL button, while Cancel goes through regardless.
            if (e.kind == K::Escape && cancel >= 0 &&
                !d->controls[static_cast<size_t>(cancel)].enabled)
                return "IDCANCEL is disabled";
            Notify(dialog, IDCANCEL,
                   cancel >= 0 ? d->controls[static_cast<size_t>(cancel)].hwnd : 0, BN_CLICKED);
            // After Escape the handler may keep the dialog open. Cancel must end it, so it does so
            // here unless the handler already has, in which case the handler's result stands.
            if (e.kind == K::Cancel && !d->ended) EndDialog(dialog, IDCANCEL);
            return {};
        }
        default: break;
    }
    // The remaining events name a control by id. It must exist, be enabled and be shown before its
    // kind is looked at, so the reason returned is the first of these that fails.
    int index = IndexOfId(*d, static_cast<uint16_t>(e.id));
    if (index < 0) return "no control " + std::to_string(e.id);
    Control& c = d->controls[static_cast<size_t>(index)];
    if (!c.enabled) return "control " + std::to_string(e.id) + " is disabled";
    if (!Shown(*d, c)) return "control " + std::to_string(e.id) + " is hidden";
    ControlKind kind = KindOf(c);
    // Moving the focus can run the EN_KILLFOCUS handler of the edit that loses it, and that
    // handler may end the dialog. False tells the caller to drop the rest of the event, which is
    // not reported as rejected.
    auto focus = [&]() -> bool {
        if (Focusable(*d, c)) ChangeFocus(dialog, index);
        return !d->ended;
    };
    switch (e.kind) {
        case K::Focus:
            if (!Focusable(*d, c)) return "control " + std::to_string(e.id) + " takes no focus";
            ChangeFocus(dialog, index);
            return {};
        case K::Click:
            if (kind == ControlKind::GroupBox || kind == ControlKind::Text ||
                kind == ControlKind::Frame)
                return "control " + std::to_string(e.id) + " takes no clicks";
            if (!focus()) return {};
            // Automatic buttons change their own mark before the notice goes out, so the handler
            // already reads the new state. The other kinds just send the notice and leave the mark
            // to the handler.
            if (c.classCode == DLGC_BUTTON) {
                switch (Kind(c)) {
                    case BS_AUTOCHECKBOX: c.check = c.check ? 0 : 1; break;
                    // Steps through off, on and the third state: 0, 1, 2 and back to 0.
                    case BS_AUTO3STATE: c.check = static_cast<uint16_t>((c.check + 1) % 3); break;
                    case BS_AUTORADIOBUTTON: {
                        // The automatic radio buttons of its group go off.
                        size_t first = static_cast<size_t>(index);
                        while (first > 0 && !(d->controls[first].style & WS_GROUP)) --first;
                        // A group runs from a control with WS_GROUP up to the next one that has
                        // it. With the flag on controls 2 and 6, a click on 4 walks back to 2 and
                        // clears the radio buttons from 2 to 5.
                        for (size_t i = first; i < d->controls.size(); ++i) {
                            if (i > first && (d->controls[i].style & WS_GROUP)) break;
                            if (d->controls[i].classCode == DLGC_BUTTON &&
                                Kind(d->controls[i]) == BS_AUTORADIOBUTTON)
                                d->controls[i].check = 0;
                        }
                        // Set after the loop, which clears the clicked button along with the
                        // others.
                        c.check = 1;
                        break;
                    }
                    default: break;
                }
                Notify(dialog, c.id, c.hwnd, BN_CLICKED);
            }
            return {};
        case K::Type:
            if (kind != ControlKind::Edit && kind != ControlKind::ComboBox)
                return "control " + std::to_string(e.id) + " is not an edit";
            if (!focus()) return {};
            // The event's text replaces the whole content instead of being added to it.
            c.text = Cased(c, e.text);
            return {};
        case K::Pick:
        case K::DoubleClick:
            if (kind != ControlKind::ListBox)
                return "control " + std::to_string(e.id) + " is not a list box";
            // Checked before the focus moves, so a rejected pick leaves the dialog as it was.
            if (e.line < 0 || e.line >= static_cast<int16_t>(c.lines.size()))
                return "list box " + std::to_string(e.id) + " has no line " +
                       std::to_string(e.line);
            if (!focus()) return {};
            c.selection = e.line;
            // Without LBS_NOTIFY the selection still changes but the dialog is not told. A double
            // click sends the selection change first, and the second notice follows only if that
            // handler did not end the dialog.
            if (c.style & LBS_NOTIFY) {
                Notify(dialog, c.id, c.hwnd, LBN_SELCHANGE);
                if (e.kind == K::DoubleClick && !d->ended) Notify(dialog, c.id, c.hwnd, LBN_DBLCLK);
            }
            return {};
        case K::ScrollUp:
        case K::ScrollDown: {
            if (kind != ControlKind::ScrollBar)
                return "control " + std::to_string(e.id) + " is not a scroll bar";
            if (!focus()) return {};
            // The bar keeps no position of its own. The dialog gets one line step with the bar's
            // handle in the high word and does the scrolling itself.
            UINT message = (c.style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
            Call(dialog, message, e.kind == K::ScrollUp ? SB_LINEUP : SB_LINEDOWN,
                 MAKELPARAM(0, c.hwnd));
            return {};
        }
        default: return "unknown event";
    }
}

// Runs a dialog from WM_INITDIALOG until it is destroyed, and returns the result given to
// EndDialog. Handlers may open further dialogs, which nest as inner calls of this function. The
// handle must name a dialog that exists.
int16_t RunModal(HWND handle) {
    State& s = S();
    Dialog* d = FindDialog(handle);
    Dialog* owner = FindDialog(d->owner);
    // Remembers whether this call is the one that disables the owner, so an owner that was already
    // disabled stays so when the dialog closes.
    bool reenable = owner != nullptr && owner->enabled;
    if (reenable) owner->enabled = false;
    // Pushed before WM_INITDIALOG, so that GetFocus and SetFocus(0) in that handler already act on
    // this dialog.
    s.running.push_back(handle);

    int first = -1;
    for (size_t i = 0; i < d->controls.size() && first < 0; ++i)
        if ((d->controls[i].style & WS_TABSTOP) && Focusable(*d, d->controls[i]))
            first = static_cast<int>(i);
    HWND firstHandle = first >= 0 ? d->controls[static_cast<size_t>(first)].hwnd : 0;
    // A TRUE answer asks for the focus to go to the first tab stop, which was chosen before the
    // handler ran. FALSE keeps whatever focus the handler set.
    if (Call(handle, WM_INITDIALOG, firstHandle, 0) && !d->ended && first >= 0)
        ChangeFocus(handle, first);

    // A dialog ended during WM_INITDIALOG is never announced, and the null kept here also
    // suppresses the closing call below.
    FrontEnd* opened = d->ended ? nullptr : CurrentFrontEnd();
    if (opened != nullptr) opened->DialogOpened(ViewOf(*d));
    while (!d->ended) {
        // Asked for again on each turn, so a front end replaced or removed in the meantime takes
        // effect at the next event. With none left the dialog is cancelled instead of waiting
        // forever.
        FrontEnd* fe = CurrentFrontEnd();
        if (fe == nullptr) {
            std::fprintf(stderr, "dialog %s: no front end, cancelled\n", d->name.c_str());
            Apply(handle, DialogEvent::Cancel());
            break;
        }
        // Kept for the whole turn, so that a rejection is reported with the state the front end
        // chose its event from.
        DialogView view = ViewOf(*d);
        DialogEvent event = fe->NextEvent(view);
        std::string why =
            d->ended ? (event.kind == DialogEvent::Kind::None ? "" : "the dialog has ended")
                     : Apply(handle, event);
        if (!why.empty())
            if (FrontEnd* now = CurrentFrontEnd()) now->EventRejected(view, event, why);
    }
    // The focus leaves the dialog as it goes.
    ChangeFocus(handle, -1);
    // Read after the focus has left, since an EN_KILLFOCUS handler can still call EndDialog and
    // replace the result.
    int16_t result = d->result;
    if (opened != nullptr)
        if (FrontEnd* fe = CurrentFrontEnd()) fe->DialogClosed(handle, d->name, result);
    s.running.pop_back();
    // Looks the owner up again instead of trusting the pointer taken before the loop, during which
    // handlers have run.
    if (reenable)
        if (Dialog* o = FindDialog(d->owner)) o->enabled = true;
    DestroyDialog(handle);
    return result;
}

// Returns -1 for a missing procedure or an unreadable template, before any handle has been taken
// or the owner disabled.
int16_t Run(const BYTE* bytes, DWORD size, const std::string& name, HWND owner, DLGPROC proc) {
    DialogTemplate t;
    if (proc == nullptr || !ReadDialogTemplate(bytes, size, &t)) return -1;
    return RunModal(CreateDialog(t, name, owner, proc));
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return text;
}

}  // namespace

int16_t DialogBox(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc) {
    ResourceData data{};
    if (name == nullptr || !FindModuleResource(instance, RT_DIALOG, name, &data)) return -1;
    // Gives each dialog a printable name: resource number 100 becomes "#100" and "about" becomes
    // "ABOUT".
    std::string shown = IS_INTRESOURCE(name)
                            ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name))
                            : Upper(name);
    return Run(data.bytes, data.size, shown, owner, proc);
}

int16_t DialogBoxIndirect(HINSTANCE, HGLOBAL dialogTemplate, HWND owner, DLGPROC proc) {
    const void* p = GlobalLock(dialogTemplate);
    if (p == nullptr) return -1;
    // The template is copied so that the block can be unlocked before the modal loop starts,
    // instead of staying locked for as long as the dialog is open.
    std::vector<BYTE> bytes(static_cast<const BYTE*>(p),
                            static_cast<const BYTE*>(p) + GlobalSize(dialogTemplate));
    GlobalUnlock(dialogTemplate);
    return Run(bytes.data(), static_cast<DWORD>(bytes.size()), "", owner, proc);
}

// Only marks the dialog, which closes once the running handler has returned to RunModal. A second
// call before then replaces the result.
BOOL EndDialog(HWND dialog, int16_t result) {
    Dialog* d = FindDialog(dialog);
    if (d == nullptr) return FALSE;
    d->ended = true;
    d->result = result;
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int16_t id) {
    Dialog* d = FindDialog(dialog);
    if (d == nullptr) return 0;
    int i = IndexOfId(*d, static_cast<uint16_t>(id));
    return i < 0 ? 0 : d->controls[static_cast<size_t>(i)].hwnd;
}

LONG SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == HWND_BROADCAST) {
        // Works on a copy, so a listener may add or clear listeners while the message is being
        // delivered.
        std::vector<BroadcastListener> listeners = S().listeners;
        for (const BroadcastListener& l : listeners) l(message, wParam, lParam);
        return TRUE;
    }
    if (Dialog* d = FindDialog(window)) {
        // The dialog procedure goes first, and a nonzero answer from it is final. Otherwise the
        // caption messages get the default handling below.
        LONG handled = Call(window, message, wParam, lParam);
        if (handled) return handled;
        // Looked up again because the procedure has run since the first lookup.
        d = FindDialog(window);
        if (d == nullptr) return 0;
        if (message == WM_SETTEXT)
            d->caption = TextOf(lParam);
        else if (message == WM_GETTEXT)
            return CopyText(d->caption, wParam, lParam);
        else if (message == WM_GETTEXTLENGTH)
            return static_cast<LONG>(d->caption.size());
        return 0;
    }
    Control* c = FindControl(window);
    return c == nullptr ? 0 : ControlMessage(*c, message, wParam, lParam);
}

LONG SendDlgItemMessage(HWND dialog, int16_t id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(dialog, id);
    return item == 0 ? 0 : SendMessage(item, message, wParam, lParam);
}

void SetDlgItemText(HWND dialog, int16_t id, LPCSTR text) {
    SendDlgItemMessage(dialog, id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

int16_t GetDlgItemText(HWND dialog, int16_t id, LPSTR buffer, int16_t size) {
    if (buffer == nullptr || size <= 0) return 0;
    // Emptied first, so the caller has a valid string even if the dialog or control does not
    // exist.
    buffer[0] = '\0';
    return static_cast<int16_t>(SendDlgItemMessage(
        dialog, id, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

void SetDlgItemInt(HWND dialog, int16_t id, UINT value, BOOL isSigned) {
    std::string text =
        isSigned ? std::to_string(static_cast<int16_t>(value)) : std::to_string(value);
    SetDlgItemText(dialog, id, text.c_str());
}

// Accepts spaces, a minus sign if signed, digits and more spaces, and nothing else: " 42 " gives
// 42, while "12a" and "-" give 0. Since 0 is also a valid number, translated is what tells success
// from failure.
UINT GetDlgItemInt(HWND dialog, int16_t id, BOOL* translated, BOOL isSigned) {
    if (translated) *translated = FALSE;
    HWND item = GetDlgItem(dialog, id);
    Control* c = FindControl(item);
    if (c == nullptr) return 0;
    const std::string& t = c->text;
    size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    bool negative = false;
    if (isSigned && i < t.size() && t[i] == '-') {
        negative = true;
        ++i;
    }
    size_t digits = i;
    long value = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        value = value * 10 + (t[i] - '0');
        // Tested after each digit, so a long row of digits stops here before value can overflow.
        if (value > 65535) return 0;
        ++i;
    }
    if (i == digits) return 0;
    while (i < t.size() && t[i] == ' ') ++i;
    if (i != t.size()) return 0;
    if (negative) value = -value;
    // The loop already bounds the size, but signed numbers have a narrower range: 40000 passes
    // unsigned and fails signed, and -32768 is the lowest accepted.
    if (isSigned ? (value < -32768 || value > 32767) : value > 65535) return 0;
    if (translated) *translated = TRUE;
    return static_cast<UINT>(value);
}

// Checks one id and clears the rest of the range from first to last, both included. An id outside
// the range leaves them all cleared.
void CheckRadioButton(HWND dialog, int16_t first, int16_t last, int16_t id) {
    Dialog* d = FindDialog(dialog);
    if (d == nullptr) return;
    auto low = static_cast<uint16_t>(first), high = static_cast<uint16_t>(last);
    for (Control& c : d->controls)
        if (c.id >= low && c.id <= high)
            ControlMessage(c, BM_SETCHECK, c.id == static_cast<uint16_t>(id) ? 1 : 0, 0);
}

void CheckDlgButton(HWND dialog, int16_t id, UINT check) {
    SendDlgItemMessage(dialog, id, BM_SETCHECK, check, 0);
}

UINT IsDlgButtonChecked(HWND dialog, int16_t id) {
    return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

// Returns whether the window was disabled before the call, not whether the call succeeded; an
// unknown handle gives FALSE.
BOOL EnableWindow(HWND window, BOOL enable) {
    if (Dialog* d = FindDialog(window)) {
        BOOL wasDisabled = d->enabled ? FALSE : TRUE;
        d->enabled = enable != FALSE;
        return wasDisabled;
    }
    Dialog* d = nullptr;
    int index = -1;
    Control* c = FindControl(window, &d, &index);
    if (c == nullptr) return FALSE;
    BOOL wasDisabled = c->enabled ? FALSE : TRUE;
    c->enabled = enable != FALSE;
    // A window that is disabled loses the focus.
    if (!enable && d->focus == index) ChangeFocus(d->hwnd, -1);
    return wasDisabled;
}

// Each dialog keeps its own focus, and the one reported is that of the innermost running dialog.
HWND GetFocus() {
    if (S().running.empty()) return 0;
    Dialog* d = FindDialog(S().running.back());
    return d == nullptr || d->focus < 0 ? 0 : d->controls[static_cast<size_t>(d->focus)].hwnd;
}

HWND SetFocus(HWND window) {
    if (window == 0) {
        if (S().running.empty()) return 0;
        return ChangeFocus(S().running.back(), -1);
    }
    // A dialog's own handle takes the focus away from its controls. Whether a control can take the
    // focus is not checked here, as it is for events in Apply.
    if (FindDialog(window) != nullptr) return ChangeFocus(window, -1);
    Dialog* d = nullptr;
    int index = -1;
    if (FindControl(window, &d, &index) == nullptr) return 0;
    return ChangeFocus(d->hwnd, index);
}

void GetWindowRect(HWND window, RECT* rect) {
    if (rect == nullptr) return;
    *rect = RECT{0, 0, 0, 0};
    int16_t x, y, w, h;
    if (const Dialog* d = FindDialog(window)) {
        x = d->x;
        y = d->y;
        w = d->w;
        h = d->h;
    } else {
        Dialog* owner = nullptr;
        const Control* c = FindControl(window, &owner);
        if (c == nullptr) return;
        // Controls are stored relative to the client area, so the owner's client origin is added
        // to give screen coordinates.
        x = static_cast<int16_t>(ClientLeft(*owner) + c->x);
        y = static_cast<int16_t>(ClientTop(*owner) + c->y);
        w = c->w;
        h = c->h;
    }
    *rect = RECT{x, y, static_cast<int16_t>(x + w - 1), static_cast<int16_t>(y + h - 1)};
}

// Dialogs move in screen pixels, with a size that includes the frame, and controls in client
// pixels of their dialog. Negative sizes become 0. No message is sent, and the front end sees the
// change in its next view.
void MoveWindow(HWND window, int16_t x, int16_t y, int16_t width, int16_t height, BOOL) {
    width = std::max<int16_t>(width, 0);
    height = std::max<int16_t>(height, 0);
    if (Dialog* d = FindDialog(window)) {
        d->x = x;
        d->y = y;
        d->w = width;
        d->h = height;
        return;
    }
    if (Control* c = FindControl(window)) {
        c->x = x;
        c->y = y;
        c->w = width;
        c->h = height;
    }
}

// Gives out the same constants that the layout here uses, so sizes a handler works out from them
// match the real frame. Other indexes answer 0.
int16_t GetSystemMetrics(int16_t index) {
    switch (index) {
        case SM_CXSCREEN: return kScreenWidth;
        case SM_CYSCREEN: return kScreenHeight;
        case SM_CYCAPTION: return kCaption;
        case SM_CXBORDER: return kBorder;
        case SM_CYBORDER: return kBorder;
        default: return 0;
    }
}

void AddBroadcastListener(BroadcastListener listener) {
    S().listeners.push_back(std::move(listener));
}

void ClearBroadcastListeners() { S().listeners.clear(); }

// Takes a view outside the modal loop. On failure the output is left untouched.
bool DialogViewOf(HWND dialog, DialogView* out) {
    const Dialog* d = FindDialog(dialog);
    if (d == nullptr || out == nullptr) return false;
    *out = ViewOf(*d);
    return true;
}

// Empty for an unknown handle, and also for a dialog made by DialogBoxIndirect, which has no name.
std::string DialogName(HWND dialog) {
    const Dialog* d = FindDialog(dialog);
    return d == nullptr ? std::string() : d->name;
}
