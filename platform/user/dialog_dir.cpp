// Directory list boxes: DlgDirList and DlgDirSelect over the host file
// system, seen through the drive table and the DOS current directories.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/user/dialog.h"
#include "platform/user/frontend.h"

namespace {

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool IsDriveLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// Looks only at the first two characters, so "C:", "C:SUB" and "C:\SUB" all count as having a
// drive.
bool HasDrive(const std::string& path) {
    return path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':';
}

// A DOS name with its drive, so that a relative one is taken from the DOS
// current directory rather than the host's.
std::string WithDrive(const std::string& path) {
    // No backslash is put after the colon, so the path stays relative: with C current, "SUB\*.TXT"
    // becomes "C:SUB\*.TXT", not "C:\SUB\*.TXT".
    return HasDrive(path) ? path : std::string(1, KernelCurrentDrive()) + ":" + path;
}

bool IsHostDirectory(const std::string& host) {
    std::error_code error;
    // The error_code overload reports a failed lookup as false instead of throwing, so an
    // unreadable path simply counts as no directory.
    return !host.empty() && std::filesystem::is_directory(host, error);
}

// An 8.3 name as DOS would see it: one to eight characters, optionally a
// dot and up to three more, of the characters DOS allows.
bool IsDosName(const std::string& name) {
    static const char* const allowed = "!#$%&'()-@^_`{}~";
    // The split is at the first dot. A second dot lands in ext and fails the character test, so
    // "A.B.C" is refused, and "." and ".." fail on their empty base.
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string::npos && ext.empty()) return false;
    for (char c : base + ext)
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::strchr(allowed, c) == nullptr)
            return false;
    return true;
}

// Eleven characters, name and extension blank-padded; a pattern's '*'
// fills its part with '?', as DOS expands a search name.
std::string Expand(const std::string& name) {
    size_t dot = name.find('.');
    std::string parts[2] = {name.substr(0, dot),
                            dot == std::string::npos ? "" : name.substr(dot + 1)};
    std::string out;
    for (int p = 0; p < 2; ++p) {
        size_t width = p == 0 ? 8 : 3;
        std::string field;
        for (char c : parts[p]) {
            if (field.size() == width) break;
            if (c == '*') {
                field.append(width - field.size(), '?');
                break;
            }
            field += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        field.append(width - field.size(), ' ');
        out += field;
    }
    return out;
}

// Compares position by position, which works because both expansions are eleven characters long. A
// '?' also accepts a padding blank, so "*.*" matches names without an extension, while "*" alone
// leaves the extension blank and matches only those.
bool Matches(const std::string& pattern, const std::string& name) {
    std::string p = Expand(pattern), n = Expand(name);
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i] != '?' && p[i] != n[i]) return false;
    return true;
}

// Works on a snapshot of the dialog; the control pointer points into view and must not outlive it.
bool IsListBox(HWND dialog, int16_t id) {
    DialogView view;
    if (!DialogViewOf(dialog, &view)) return false;
    const ControlView* c = FindControl(view, id);
    return c != nullptr && c->kind == ControlKind::ListBox;
}

}  // namespace

int16_t DlgDirList(HWND dialog, LPSTR pathSpec, int16_t listId, int16_t staticId, UINT fileType) {
    // Checked before anything else, so a wrong list id leaves the current drive and directory
    // alone.
    if (listId != 0 && !IsListBox(dialog, listId)) return 0;
    std::string listSpec = pathSpec != nullptr ? pathSpec : "";

    // The directory part ends at the last backslash or drive colon; a last
    // part without wildcards that names a directory is listed itself.
    size_t cut = listSpec.find_last_of("\\:");
    std::string directory = cut == std::string::npos ? "" : listSpec.substr(0, cut + 1);
    std::string pattern = cut == std::string::npos ? listSpec : listSpec.substr(cut + 1);
    if (!pattern.empty() && pattern.find_first_of("*?") == std::string::npos &&
        IsHostDirectory(KernelHostPath(WithDrive(listSpec).c_str()))) {
        // With "C:\SUB" naming a directory, the split gave "C:\" and "SUB"; here the whole text
        // becomes the directory and the pattern falls back to "*.*".
        directory = listSpec;
        pattern.clear();
    }
    if (pattern.empty()) pattern = "*.*";

    char drive = KernelCurrentDrive();
    // From here on directory holds the path without its drive. "A:" leaves it empty, which skips
    // the directory change below and lists whatever directory is already current on A.
    if (HasDrive(directory)) {
        drive = static_cast<char>(std::toupper(static_cast<unsigned char>(directory[0])));
        directory = directory.substr(2);
    }
    // The drive's root must exist on the host before any current directory or drive is changed.
    if (!IsHostDirectory(KernelHostPath((std::string(1, drive) + ":\\").c_str()))) return 0;
    // "\SUB\" loses its final backslash, but the size test keeps a lone "\", which means the root.
    if (directory.size() > 1 && directory.back() == '\\') directory.pop_back();
    // The directory is set before the drive, so a path that cannot be entered returns with the
    // current drive unchanged.
    if (!directory.empty() && !KernelSetCurrentDirectory(drive, Upper(directory))) return 0;
    if (!KernelSetCurrentDrive(drive)) return 0;

    // Read back after the change, so the listing and the static control both show the directory
    // actually entered, even when pathSpec was relative.
    std::string current = KernelCurrentDirectory(drive);
    std::string host = KernelHostPath((std::string(1, drive) + ":" + current).c_str());
    // The sets give each group its sorted order and merge host names that differ only in case,
    // since names are put in capitals on insertion.
    std::set<std::string> files, directories;
    std::error_code error;
    // Both the constructor and increment report through error, so a directory that fails part-way
    // ends the loop with the names gathered so far.
    for (std::filesystem::directory_iterator it(host, error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!IsDosName(name) || !Matches(pattern, name)) continue;
        std::error_code ignored;
        if (it->is_directory(ignored))
            directories.insert(Upper(name));
        else if (it->is_regular_file(ignored))
            files.insert(Upper(name));
    }

    if (listId != 0) {
        std::vector<std::string> lines;
        // The attribute bits only decide whether files are listed at all; files are not filtered
        // by attribute. DDL_EXCLUSIVE | DDL_DRIVES lists no files, while adding DDL_ARCHIVE brings
        // them back.
        bool plainFiles = !(fileType & DDL_EXCLUSIVE) ||
                          (fileType & (DDL_READONLY | DDL_HIDDEN | DDL_SYSTEM | DDL_ARCHIVE));
        if (plainFiles) lines.insert(lines.end(), files.begin(), files.end());
        if (fileType & DDL_DIRECTORY) {
            if (current != "\\") lines.push_back("[..]");
            for (const std::string& d : directories) lines.push_back("[" + d + "]");
        }
        if (fileType & DDL_DRIVES)
            for (char letter = 'A'; letter <= 'Z'; ++letter)
                if (!KernelDrive(letter).empty())
                    lines.push_back(std::string("[-") + static_cast<char>(std::tolower(letter)) +
                                    "-]");
        SendDlgItemMessage(dialog, listId, LB_RESETCONTENT, 0, 0);
        // Index -1 inserts at the end without sorting, which keeps the group order even in a list
        // box with LBS_SORT.
        for (const std::string& line : lines)
            SendDlgItemMessage(dialog, listId, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                               reinterpret_cast<LPARAM>(line.c_str()));
    }
    if (staticId != 0)
        SetDlgItemText(dialog, staticId, (std::string(1, drive) + ":" + current).c_str());
    // What is left of the path is its pattern, as on the platform.
    if (pathSpec != nullptr && pattern.size() <= std::strlen(pathSpec))
        std::memcpy(pathSpec, pattern.c_str(), pattern.size() + 1);
    return TRUE;
}

BOOL DlgDirSelect(HWND dialog, LPSTR out, int16_t listId) {
    if (out == nullptr) return FALSE;
    out[0] = '\0';
    LONG line = SendDlgItemMessage(dialog, listId, LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL answers LB_ERR, a negative value, when no line is selected; out is already
    // empty by then.
    if (!IsListBox(dialog, listId) || line < 0) return FALSE;
    LONG length = SendDlgItemMessage(dialog, listId, LB_GETTEXTLEN, static_cast<WPARAM>(line), 0);
    if (length < 0) return FALSE;
    // One character more than the length leaves room for the terminator that LB_GETTEXT writes;
    // the resize below takes it off again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendDlgItemMessage(dialog, listId, LB_GETTEXT, static_cast<WPARAM>(line),
                       reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    std::string name = text;
    BOOL isDirectory = FALSE;
    // Tested before the directory form, which a drive line would also fit: "[-c-]" must give "C:",
    // not "-c-\".
    if (text.size() == 5 && text[0] == '[' && text[1] == '-' && text[3] == '-' && text[4] == ']') {
        name =
            std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(text[2])))) +
            ":";
        isDirectory = TRUE;
    } else if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        // "[SUB]" becomes "SUB\" and "[..]" becomes "..\", so a caller can append a pattern and
        // pass the result back to DlgDirList.
        name = text.substr(1, text.size() - 2) + "\\";
        isDirectory = TRUE;
    }
    // No size is passed in, so the caller's buffer must hold up to 128 bytes: 127 characters and
    // the terminator.
    name = name.substr(0, 127);
    std::memcpy(out, name.c_str(), name.size() + 1);
    return isDirectory;
}
