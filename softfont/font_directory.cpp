#include "softfont/font_directory.h"

#include <cstring>

#include "platform/dos/dos.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "resources/rx40j.h"
#include "softfont/font_installer.h"
#include "softfont/index.h"
#include "softfont/message.h"

namespace {

constexpr int kFontPathSize = static_cast<int>(ENV_FONTPATH_SIZE);

constexpr const char kProposedName[] = "RX40J";
// Index paths are built in buffers of this size.
constexpr int kPathSize = 256;

// The record the running dialog edits, set by ChooseFontDirectory.
ENVIRONMENT* chosenRecord = nullptr;

// Whether directory holds an index that reads whole: its header, its count
// and every entry it announces.
bool HasValidIndex(LPCSTR directory) {
    WORD count = 0;
    HFILE file = OpenIndexFile(directory, &count);
    if (file <= 0) return false;
    bool valid = true;
    for (WORD k = 0; k < count && valid; ++k) {
        DFIRECORD record;
        valid = ReadIndexEntry(file, &record);
    }
    _lclose(file);
    return valid;
}

// Starts the directory's index. One that reads whole stays; so does one
// that is damaged (its count, say, larger than the entries it holds): the
// installer shows the fonts that can be read from it, and the user is told.
bool PrepareIndex(HWND owner, LPCSTR directory) {
    if (HasValidIndex(directory)) return true;
    char path[kPathSize];
    if (!DirectoryFileName(directory, INDEX_FILE_NAME, path, kPathSize)) return false;
    if (FileExists(path)) {
        ShowMessage(owner, IDS_INDEX_DAMAGED);
        return true;
    }
    return CreateIndexFile(directory) != 0;
}

}  // namespace

void ProposeFontDirectory(LPSTR path) {
    path[kFontPathSize - 1] = '\0';
    int length = lstrlen(path);
    if (length > 0 && path[length - 1] == '\\') path[--length] = '\0';
    const char* last = path;
    for (const char* c = path; *c != '\0'; ++c)
        if (*c == '\\' || *c == ':') last = c + 1;
    if (lstrcmp(last, kProposedName) == 0) return;
    // "\RX40J" and the terminator must fit; a cut name would be another
    // directory, so a path too long for it gets no proposal at all.
    if (length + 1 + lstrlen(kProposedName) >= kFontPathSize) {
        std::memset(path, 0, kFontPathSize);
        return;
    }
    lstrcat(path, "\\");
    lstrcat(path, kProposedName);
}

extern "C" BOOL SELDIRDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    if (chosenRecord == nullptr) {
        // Run without ChooseFontDirectory there is no record to edit: the
        // dialog ends as cancelled.
        if (message != WM_INITDIALOG) return FALSE;
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    ENVIRONMENT& record = *chosenRecord;
    switch (message) {
        case WM_INITDIALOG: {
            // No path: IDC_CURRENTDIR just shows the current drive and directory.
            char listSpec[kFontPathSize] = "";
            DlgDirList(dialog, listSpec, 0, IDC_CURRENTDIR, 0);
            GetDlgItemText(dialog, IDC_CURRENTDIR, record.dxFontPath, kFontPathSize);
            ProposeFontDirectory(record.dxFontPath);
            SetDlgItemText(dialog, IDC_FONTDIR, record.dxFontPath);
            SetFocus(GetDlgItem(dialog, IDC_FONTDIR));
            return TRUE;
        }
        case WM_COMMAND:
            if (wParam == IDOK) {
                GetDlgItemText(dialog, IDC_FONTDIR, record.dxFontPath, kFontPathSize);
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (wParam == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

int16_t ChooseFontDirectory(HINSTANCE instance, HWND owner, ENVIRONMENT* environment) {
    ENVIRONMENT saved;
    std::memcpy(&saved, environment, sizeof saved);
    ENVIRONMENT* outer = chosenRecord;
    chosenRecord = environment;
    int16_t result = DialogBox(instance, "SELDIR", owner, SELDIRDLGPROC);
    chosenRecord = outer;
    if (result == -1 || result == IDCANCEL) {
        // Nothing chosen: the record is as it was.
        std::memcpy(environment, &saved, sizeof saved);
        return result;
    }
    char* path = environment->dxFontPath;
    path[kFontPathSize - 1] = '\0';
    // The directory may exist already; entering it is what counts.
    MakeDirectory(path);
    if (ChangeDirectory(path) < 0 || !PrepareIndex(owner, path)) {
        std::memset(path, 0, kFontPathSize);
        ShowMessage(owner, IDS_CANT_CREATE_DIRECTORY);
    }
    return 1;
}

int16_t MakeDirectory(LPCSTR path) {
    uint16_t error = DosMakeDirectory(path);
    return error != 0 ? static_cast<int16_t>(-error) : 0;
}

int16_t ChangeDirectory(LPCSTR path) {
    uint16_t error = DosChangeDirectory(path);
    return error != 0 ? static_cast<int16_t>(-error) : 0;
}
