// The front-end stack, the helpers front ends share, and the scripted front
// end of the tests.
#include "platform/user/frontend.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

// Built on first use, so it exists even for a push made during static initialization. It holds
// plain pointers and owns nothing: a front end must be popped before it is destroyed.
std::vector<FrontEnd*>& Stack() {
    static std::vector<FrontEnd*> stack;
    return stack;
}

// The first control counts as a group start even without WS_GROUP, which is what stops the
// backward search in NextInGroup at index 0.
bool StartsGroup(const DialogView& dialog, int index) {
    return index == 0 || dialog.controls[static_cast<size_t>(index)].group;
}

}  // namespace

void PushFrontEnd(FrontEnd* frontEnd) {
    if (frontEnd != nullptr) Stack().push_back(frontEnd);
}

void PopFrontEnd(FrontEnd* frontEnd) {
    auto& stack = Stack();
    // Searches from the top, so a front end pushed twice loses its most recent entry and keeps the
    // earlier one.
    auto it = std::find(stack.rbegin(), stack.rend(), frontEnd);
    // The base() of a reverse iterator points one past its element; stepping on by one first makes
    // it name the element found.
    if (it != stack.rend()) stack.erase(std::next(it).base());
}

FrontEnd* CurrentFrontEnd() { return Stack().empty() ? nullptr : Stack().back(); }

std::string Describe(const DialogEvent& e) {
    using K = DialogEvent::Kind;
    std::string id = std::to_string(e.id);
    switch (e.kind) {
        case K::None: return "none";
        case K::Click: return "click " + id;
        case K::Type: return "type \"" + e.text + "\" into " + id;
        case K::Focus: return "focus " + id;
        case K::Pick: return "pick " + id + " line " + std::to_string(e.line);
        case K::DoubleClick: return "double-click " + id + " line " + std::to_string(e.line);
        case K::Enter: return "enter";
        case K::Escape: return "escape";
        case K::ScrollUp: return "scroll up " + id;
        case K::ScrollDown: return "scroll down " + id;
        case K::Cancel: return "cancel";
    }
    return "?";
}

// The first match in template order wins when ids repeat. The pointer is into dialog and lasts
// only as long as that view does.
const ControlView* FindControl(const DialogView& dialog, int16_t id) {
    for (const ControlView& c : dialog.controls)
        if (c.id == id) return &c;
    return nullptr;
}

std::string DisplayText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Skipping one '&' and copying what follows turns "&Open" into "Open" and "A&&B" into
        // "A&B"; a lone '&' at the end is dropped.
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        else if (text[i] == '&')
            continue;
        out += text[i];
    }
    return out;
}

char AcceleratorOf(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        // A doubled '&' is a literal one, so both are passed over: "A&&B &Copy" gives 'C', not '&'
        // or 'B'.
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

int NextTabStop(const DialogView& dialog, int from, bool backward) {
    int n = static_cast<int>(dialog.controls.size());
    if (n == 0) return -1;
    int at = from;
    // Starts one step outside the list, so the first step lands on control 0 going forward, or on
    // n - 1 going backward.
    if (at < 0) at = backward ? 0 : n - 1;
    for (int step = 0; step < n; ++step) {
        // Going back adds n - 1 instead of subtracting 1, which keeps the remainder from turning
        // negative. After n steps the search is back at from, which is returned if it is the only
        // tab stop.
        at = (at + (backward ? n - 1 : 1)) % n;
        const ControlView& c = dialog.controls[static_cast<size_t>(at)];
        if (c.tabStop && c.focusable) return at;
    }
    return -1;
}

int NextInGroup(const DialogView& dialog, int from, bool backward) {
    int n = static_cast<int>(dialog.controls.size());
    if (from < 0 || from >= n) return -1;
    int first = from;
    while (!StartsGroup(dialog, first)) --first;
    int end = from + 1;
    while (end < n && !StartsGroup(dialog, end)) ++end;
    int size = end - first;
    int at = from;
    for (int step = 0; step < size; ++step) {
        // Wraps on the offset within the group. For a group at 3 to 5, forward from 5 gives 3 + (2
        // + 1) % 3 = 3, and backward from 3 gives 3 + (0 + 2) % 3 = 5.
        at = first + (at - first + (backward ? size - 1 : 1)) % size;
        if (dialog.controls[static_cast<size_t>(at)].focusable) return at;
    }
    return from;
}

int FindAccelerator(const DialogView& dialog, char letter) {
    char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    int n = static_cast<int>(dialog.controls.size());
    for (int i = 0; i < n; ++i) {
        const ControlView& c = dialog.controls[static_cast<size_t>(i)];
        // Controls without a mark hold 0 as their accelerator, so a letter of 0 must be ruled out
        // or it would match them.
        if (wanted == 0 || c.accelerator != wanted || !c.enabled || !c.visible) continue;
        // A label or group box cannot take the focus itself, so its letter leads to the next
        // focusable control, even one in a later group.
        if (c.kind != ControlKind::Text && c.kind != ControlKind::GroupBox) return i;
        for (int j = i + 1; j < n; ++j)
            if (dialog.controls[static_cast<size_t>(j)].focusable) return j;
        return -1;
    }
    return -1;
}

// ------------------------------------------------------------ scripted front end
ScriptedFrontEnd::ScriptedFrontEnd(std::initializer_list<DialogEvent> events) {
    for (const DialogEvent& e : events) Add(e);
}

ScriptedFrontEnd& ScriptedFrontEnd::Add(DialogEvent event, Check check) {
    steps_.push_back(Step{std::move(event), std::move(check)});
    return *this;
}

ScriptedFrontEnd& ScriptedFrontEnd::Inspect(Check check) {
    return Add(DialogEvent::None(), std::move(check));
}

DialogEvent ScriptedFrontEnd::NextEvent(const DialogView& dialog) {
    // Running out is not final for the script: each further request adds another problem and
    // cancels again, so nested dialogs all unwind.
    if (next_ >= steps_.size()) {
        ranOut_ = true;
        problems_.push_back("out of events in " + dialog.name + ": cancelled");
        return DialogEvent::Cancel();
    }
    // Taken before the check runs, since the check may open dialogs that
    // play the following steps.
    Step step = steps_[next_++];
    // step is a copy, so it stays valid if the check adds steps and the vector reallocates.
    if (step.check) step.check(dialog.hwnd);
    return step.event;
}

void ScriptedFrontEnd::DialogOpened(const DialogView& dialog) {
    log_.push_back("open " + dialog.name);
}

void ScriptedFrontEnd::DialogClosed(HWND, const std::string& name, int16_t result) {
    log_.push_back("close " + name + " " + std::to_string(result));
}

void ScriptedFrontEnd::EventRejected(const DialogView& dialog, const DialogEvent& event,
                                     const std::string& reason) {
    problems_.push_back(Describe(event) + " in " + dialog.name + ": " + reason);
}
