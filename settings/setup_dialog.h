// The printer setup dialog "USERCONFIG" and its About box: the dialog
// procedures, their operations on the working ENVIRONMENT and the controls,
// and the state shared with the soft-font dialogs that it opens.
#pragma once
#include "core/environment.h"
#include "platform/user/dialog.h"

// The one record the setup dialog edits, and that the font dialogs it opens
// edit too. EXTDEVICEMODE fills it before the dialog and reads it after;
// between dialogs it holds the last dialog's record.
ENVIRONMENT& WorkingEnvironment();
// The driver instance GDI passed to the prompting EXTDEVICEMODE call; the
// setup dialog and the dialogs it opens load their templates with it.
HINSTANCE DialogInstance();
void SetDialogInstance(HINSTANCE instance);

// Results the setup dialog ends with, besides Cancel (2) and the command 1.
constexpr int16_t SETUP_OK = 119;

extern "C" {
// The setup dialog's procedure: TRUE for the messages it handles.
BOOL USERCONFIG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The About box's procedure: any command ends it with 1.
BOOL ABOUTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}

// Runs the About box owned by owner; its result is ignored.
void ShowAboutBox(HWND owner);
// Runs the font-directory dialog (ChooseFontDirectory of softfont/), owned
// by owner, over the working record with the dialog instance.
int16_t ChooseFontDirectory(HWND owner);

// The dialog's operations on the working ENVIRONMENT and the controls.
// Shows the clamped page size (stored back into the record), the printable
// area, the warning when the page is printed turned, and the matching
// standard paper.
void ShowPaperSizes(HWND dialog);
// Switches the unit between tenths of an inch and millimetres, carrying
// the page size over.
void ToggleSizeUnit(HWND dialog);
// Landscape exactly when the page is wider than tall; checks its button.
void CheckOrientationFromSizes(HWND dialog);
// The number in the width (height) edit plus step becomes the width
// (height), then the sizes and the orientation are shown again.
void AdjustWidth(HWND dialog, int16_t step);
void AdjustHeight(HWND dialog, int16_t step);
