#include "softfont/font_installer.h"

#include <cstring>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "resources/rx40j.h"
#include "softfont/index.h"
#include "softfont/message.h"

namespace {

constexpr int kFontPathSize = static_cast<int>(ENV_FONTPATH_SIZE);

// Paths of data files are built in buffers of this size.
constexpr int kPathSize = 256;
constexpr int kCopyBlock = 256;
constexpr int16_t kListRecords = 4;
// DlgDirList: drives and subdirectories only, no files.
constexpr UINT kDirectoriesOnly = DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY;
constexpr UINT kReadFailed = 0xFFFF;

// The source list box shows drives and directories (browsing) or the fonts
// of the font disk found in the source path.
enum class SourceMode { Browse = 0, FontDisk = 1 };

// The state of the running dialog.
struct Installer {
    ENVIRONMENT record;  // the working copy
    FONTLIST installed;  // line i of IDC_INSTALLED is record i
    FONTLIST source;     // line i of IDC_SOURCE is record i, on a font disk
    char sourcePath[kFontPathSize];
    SourceMode mode;
    BOOL indexCut;  // the index was not read to its end: Ok leaves it as it is
};
Installer state;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameNameNoCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (Upper(*a) != Upper(*b)) return false;
    return *a == *b;
}

void FreeLists() {
    // Either may be invalid already: FontListFree then does nothing.
    FontListFree(&state.installed);
    FontListFree(&state.source);
}

// An empty font path means no font directory: it is never read from or
// written to as the root of the current drive.
bool HasFontDirectory() { return state.record.dxFontPath[0] != '\0'; }

int16_t Selection(HWND dialog, int16_t list) {
    return static_cast<int16_t>(SendDlgItemMessage(dialog, list, LB_GETCURSEL, 0, 0));
}

// Selects line i of a list box, or none for a negative i.
void Select(HWND dialog, int16_t list, int16_t i) {
    SendDlgItemMessage(dialog, list, LB_SETCURSEL, static_cast<WPARAM>(i < 0 ? -1 : i), 0);
}

// Appends a font line without sorting, so that its position is the
// record's position in its list.
void AppendLine(HWND dialog, int16_t list, const DFIRECORD& record) {
    SendDlgItemMessage(dialog, list, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                       reinterpret_cast<LPARAM>(record.dfiDescription));
}

// Whether an installed record still names the data file.
bool InstalledFileInUse(const char* name) {
    for (WORD k = 0; k < state.installed.count; ++k)
        if (SameNameNoCase(state.installed.records[k].dfiFileName, name)) return true;
    return false;
}

// Whether the source and the font directory name the same host file.
bool SameHostFile(LPCSTR firstDirectory, LPCSTR secondDirectory, LPCSTR name) {
    char first[kPathSize], second[kPathSize];
    if (!DirectoryFileName(firstDirectory, name, first, kPathSize) ||
        !DirectoryFileName(secondDirectory, name, second, kPathSize))
        return false;
    std::string a = KernelHostPath(first);
    return !a.empty() && a == KernelHostPath(second);
}

// Use: the font on line i of the installed list (none for a negative i)
// becomes the one applications may use.
void UseFont(HWND dialog, int16_t i) {
    DFIRECORD record;
    if (i >= 0 && FontListGet(&state.installed, &record, i)) {
        state.record.dxSelectFont = static_cast<int16_t>(record.dfiFontId);
        SetDlgItemText(dialog, IDC_FONTINUSE, record.dfiDescription);
    } else {
        state.record.dxSelectFont = 0;
        SetDlgItemText(dialog, IDC_FONTINUSE, "");
    }
}

void SetSourceMode(HWND dialog, SourceMode mode) {
    state.mode = mode;
    if (mode == SourceMode::Browse) {
        while (state.source.count > 0)
            FontListRemove(&state.source, static_cast<int16_t>(state.source.count - 1));
        // DlgDirList writes its pattern back: the source path stays as it is.
        char listSpec[kFontPathSize];
        std::memcpy(listSpec, state.sourcePath, sizeof listSpec);
        if (!DlgDirList(dialog, listSpec, IDC_SOURCE, IDC_SOURCEDIR, kDirectoriesOnly)) {
            // The font disk's directory has gone: the current one then, so
            // that no font line stays in a list of directories.
            listSpec[0] = '\0';
            SendDlgItemMessage(dialog, IDC_SOURCE, LB_RESETCONTENT, 0, 0);
            DlgDirList(dialog, listSpec, IDC_SOURCE, IDC_SOURCEDIR, kDirectoriesOnly);
        }
    } else {
        ReadIndexFile(&state.source, state.sourcePath);
        SendDlgItemMessage(dialog, IDC_SOURCE, LB_RESETCONTENT, 0, 0);
        for (WORD k = 0; k < state.source.count; ++k)
            AppendLine(dialog, IDC_SOURCE, state.source.records[k]);
    }
    EnableWindow(GetDlgItem(dialog, IDC_ADDFONT), mode == SourceMode::FontDisk);
}

// Browse: enters the drive or directory selected in the source list and
// looks there for a font disk.
void Browse(HWND dialog) {
    char selected[kPathSize] = "";
    // No selection gives an empty name: the current directory is looked at.
    DlgDirSelect(dialog, selected, IDC_SOURCE);
    if (lstrlen(selected) + 3 >= kFontPathSize) return;
    char listSpec[kFontPathSize];
    lstrcpy(listSpec, selected);
    lstrcat(listSpec, "*.*");
    DlgDirList(dialog, listSpec, IDC_SOURCE, IDC_SOURCEDIR, kDirectoriesOnly);
    GetDlgItemText(dialog, IDC_SOURCEDIR, state.sourcePath, kFontPathSize);
    int16_t keep = static_cast<int16_t>(lstrlen(state.sourcePath));
    // The index name is tried in a buffer of its own: a long path plus the
    // name would not fit in the source path.
    char index[kPathSize];
    lstrcpy(index, state.sourcePath);
    if (keep > 0 && state.sourcePath[keep - 1] == '\\') {
        lstrcat(index, INDEX_FILE_NAME);
        --keep;
    } else {
        lstrcat(index, "\\");
        lstrcat(index, INDEX_FILE_NAME);
    }
    BOOL found = FileExists(index);
    state.sourcePath[keep] = '\0';
    if (found) SetSourceMode(dialog, SourceMode::FontDisk);
}

void RemoveFont(HWND dialog) {
    int16_t i = Selection(dialog, IDC_INSTALLED);
    DFIRECORD record;
    if (i < 0 || !FontListGet(&state.installed, &record, i)) return;
    if (static_cast<WORD>(state.record.dxSelectFont) == record.dfiFontId) UseFont(dialog, -1);
    SendDlgItemMessage(dialog, IDC_INSTALLED, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
    FontListRemove(&state.installed, i);
    int16_t last = static_cast<int16_t>(state.installed.count - 1);
    Select(dialog, IDC_INSTALLED, i < last ? i : last);
    // The data file goes at once, unless another entry (the same font
    // added twice) still needs it.
    if (!InstalledFileInUse(record.dfiFileName))
        DeleteFontFile(state.record.dxFontPath, record.dfiFileName);
}

void AddFont(HWND dialog) {
    int16_t i = Selection(dialog, IDC_SOURCE);
    DFIRECORD record;
    if (i < 0 || !FontListGet(&state.source, &record, i) || !HasFontDirectory()) return;
    if (!CopyFontFile(state.record.dxFontPath, state.sourcePath, record.dfiFileName)) return;
    if (!FontListAppend(&state.installed, &record)) {
        // The copy goes again, unless it is the source itself or an entry
        // already installed uses the file.
        if (!SameHostFile(state.record.dxFontPath, state.sourcePath, record.dfiFileName) &&
            !InstalledFileInUse(record.dfiFileName))
            DeleteFontFile(state.record.dxFontPath, record.dfiFileName);
        return;
    }
    FontListRemove(&state.source, i);
    SendDlgItemMessage(dialog, IDC_SOURCE, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
    int16_t last = static_cast<int16_t>(state.source.count - 1);
    Select(dialog, IDC_SOURCE, i < last ? i : last);
    AppendLine(dialog, IDC_INSTALLED, state.installed.records[state.installed.count - 1]);
}

// A double click or Enter on the source list.
void SourceAction(HWND dialog) {
    if (state.mode == SourceMode::FontDisk)
        AddFont(dialog);
    else
        Browse(dialog);
}

void Finish(HWND dialog) {
    // Checked: the next print job downloads the font in use again.
    if (IsDlgButtonChecked(dialog, IDC_RELOAD)) state.record.dxLoadedFont = 0;
    // A failure is reported there; the dialog closes all the same.
    // An index that could not be read whole is never rewritten from the
    // part of it that was: the fonts it lists beyond stay listed.
    if (HasFontDirectory()) {
        if (state.indexCut)
            ShowMessage(dialog, IDS_CANT_SAVE_CONFIGURATION);
        else
            WriteIndexFile(&state.installed, state.record.dxFontPath, dialog);
    }
    FreeLists();
    EndDialog(dialog, IDOK);
}

BOOL Start(HWND dialog) {
    if (!FontListInit(&state.installed, kListRecords)) return FALSE;
    if (!FontListInit(&state.source, kListRecords)) {
        FontListFree(&state.installed);
        return FALSE;
    }
    // A missing or broken index gives the fonts read before the fault.
    state.indexCut = 0;
    if (HasFontDirectory())
        ReadIndexFile(&state.installed, state.record.dxFontPath, &state.indexCut);
    for (WORD k = 0; k < state.installed.count; ++k) {
        const DFIRECORD& record = state.installed.records[k];
        AppendLine(dialog, IDC_INSTALLED, record);
        if (record.dfiFontId == static_cast<WORD>(state.record.dxSelectFont))
            SetDlgItemText(dialog, IDC_FONTINUSE, record.dfiDescription);
    }
    std::memset(state.sourcePath, 0, sizeof state.sourcePath);
    SetSourceMode(dialog, SourceMode::Browse);
    if (state.record.dxLoadedFont != 0)
        CheckDlgButton(dialog, IDC_RELOAD, 0);
    else
        EnableWindow(GetDlgItem(dialog, IDC_RELOAD), FALSE);
    return TRUE;
}

}  // namespace

BOOL IsFontDataName(LPCSTR name) {
    return IsPlainFileName(name) && !SameNameNoCase(name, INDEX_FILE_NAME) &&
           !SameNameNoCase(name, INDEX_TEMP_NAME) && !SameNameNoCase(name, COPY_TEMP_NAME);
}

BOOL FileExists(LPCSTR path) {
    OFSTRUCT info;
    return OpenFile(path, &info, OF_EXIST) > 0;
}

BOOL DeleteFontFile(LPCSTR directory, LPCSTR name) {
    char path[kPathSize];
    if (directory == nullptr || directory[0] == '\0' || !IsFontDataName(name) ||
        !DirectoryFileName(directory, name, path, kPathSize))
        return 0;
    OFSTRUCT info;
    return OpenFile(path, &info, OF_DELETE) != HFILE_ERROR;
}

BOOL CopyFontFile(LPCSTR destinationDirectory, LPCSTR sourceDirectory, LPCSTR name) {
    if (destinationDirectory == nullptr || destinationDirectory[0] == '\0' ||
        sourceDirectory == nullptr || sourceDirectory[0] == '\0' || !IsFontDataName(name))
        return 0;
    char to[kPathSize], from[kPathSize], temp[kPathSize];
    if (!DirectoryFileName(destinationDirectory, name, to, kPathSize) ||
        !DirectoryFileName(sourceDirectory, name, from, kPathSize) ||
        !DirectoryFileName(destinationDirectory, COPY_TEMP_NAME, temp, kPathSize))
        return 0;
    // Installing from the font directory itself: the file is in place.
    std::string hostFrom = KernelHostPath(from);
    if (!hostFrom.empty() && hostFrom == KernelHostPath(to)) return FileExists(from);

    // A data file that is a link on the font disk is not copied from
    // wherever it points; the copy is made under a name created afresh.
    HFILE in = KernelOpenNoLink(from, OF_READ);
    if (in <= 0) return 0;
    HFILE out = KernelCreateTemporary(temp);
    if (out <= 0) {
        _lclose(in);
        return 0;
    }
    // The copy must come to the source's length: a read that comes up
    // short before the end would otherwise pass for the end of the file.
    LONG length = _llseek(in, 0, 2);
    BOOL result = length >= 0 && _llseek(in, 0, 0) == 0;
    LONG copied = 0;
    BYTE block[kCopyBlock];
    while (result) {
        UINT got = _lread(in, block, kCopyBlock);
        if (got == kReadFailed) {
            result = 0;
            break;
        }
        if (got > 0 && _lwrite(out, block, got) != got) {
            result = 0;
            break;
        }
        copied += got;
        if (got != kCopyBlock) break;
    }
    if (copied != length) result = 0;
    _lclose(in);
    if (_lclose(out) != 0) result = 0;
    // Only a whole copy replaces the destination; a partial one is dropped.
    if (result && !KernelRenameFile(temp, to)) result = 0;
    if (!result) {
        OFSTRUCT info;
        OpenFile(temp, &info, OF_DELETE);
    }
    return result;
}

extern "C" BOOL SELFONTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        if (!Start(dialog)) EndDialog(dialog, -1);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (wParam) {
        case IDOK: {
            // Enter: the list box with the focus acts on its line; elsewhere
            // it finishes the dialog.
            HWND focus = GetFocus();
            if (focus != 0 && focus == GetDlgItem(dialog, IDC_INSTALLED))
                UseFont(dialog, Selection(dialog, IDC_INSTALLED));
            else if (focus != 0 && focus == GetDlgItem(dialog, IDC_SOURCE))
                SourceAction(dialog);
            else
                Finish(dialog);
            return TRUE;
        }
        case IDCANCEL:
            // The index is not rewritten; copies and deletions stay.
            FreeLists();
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_SELFONTOK: Finish(dialog); return TRUE;
        case IDC_USE: UseFont(dialog, Selection(dialog, IDC_INSTALLED)); return FALSE;
        case IDC_REMOVE: RemoveFont(dialog); return FALSE;
        case IDC_ADDFONT:
            if (state.mode == SourceMode::FontDisk) AddFont(dialog);
            return FALSE;
        case IDC_FONTDISK:
            if (state.mode == SourceMode::Browse)
                Browse(dialog);
            else
                SetSourceMode(dialog, SourceMode::Browse);
            return FALSE;
        case IDC_INSTALLED:
            if (HIWORD(lParam) == LBN_DBLCLK) UseFont(dialog, Selection(dialog, IDC_INSTALLED));
            return FALSE;
        case IDC_SOURCE:
            if (HIWORD(lParam) == LBN_DBLCLK) SourceAction(dialog);
            return FALSE;
        default: return FALSE;
    }
}

int16_t RunFontInstaller(HINSTANCE instance, HWND owner, ENVIRONMENT* environment) {
    std::memcpy(&state.record, environment, sizeof state.record);
    // A path without its terminator is taken as its first 127 characters.
    state.record.dxFontPath[kFontPathSize - 1] = '\0';
    int16_t result = DialogBox(instance, "SelFont", owner, SELFONTDLGPROC);
    // A dialog ended from outside its procedure still gives its lists back.
    FreeLists();
    if (result == -1)
        ShowMessage(owner, IDS_CANT_START_DIALOG);
    else if (result == IDOK)
        std::memcpy(environment, &state.record, sizeof *environment);
    return result;
}
