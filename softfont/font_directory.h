// The font-directory dialog "SELDIR": proposes a directory for the soft
// fonts (RX40J below the current directory), lets the user edit it, then
// creates it, makes it the current directory and starts an index there.
#pragma once
#include "core/environment.h"
#include "platform/user/dialog.h"

extern "C" {
// The dialog's procedure: edits dxFontPath of the record ChooseFontDirectory
// runs it for (run without one, it ends as cancelled at once). TRUE for
// WM_INITDIALOG and the commands IDOK and IDCANCEL.
BOOL SELDIRDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}

// Runs the dialog, owned by owner, over environment, loading the template
// from instance. Returns -1 when the dialog cannot be created, 2 when it
// was cancelled (the record is then exactly as before), and 1 otherwise.
// After Ok the directory is created if need be and entered; an index
// already there that reads as a valid one is kept (so are the fonts it
// lists), otherwise an empty one is written. When the directory cannot be
// entered or the index cannot be created, IDS_CANT_CREATE_DIRECTORY is
// shown to owner, dxFontPath becomes empty and the result is still 1.
int16_t ChooseFontDirectory(HINSTANCE instance, HWND owner, ENVIRONMENT* environment);

// The proposal made from the current directory (path, ENV_FONTPATH_SIZE
// bytes): one trailing backslash goes, then "\RX40J" is appended unless the
// last component is "RX40J" already (compared with case). A proposal that
// would not fit leaves path empty.
void ProposeFontDirectory(LPSTR path);

// The DOS services create directory and change the current directory on a
// NUL-terminated path: the negated DOS error code when the service fails,
// else 0 or more.
int16_t MakeDirectory(LPCSTR path);
int16_t ChangeDirectory(LPCSTR path);
