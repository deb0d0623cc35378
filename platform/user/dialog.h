// USER's dialog boxes and controls, built from DIALOG resources of a
// module and run modally; a front end (scripted for tests, or a terminal)
// turns its events into the messages the dialog procedures take.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/windef.h"

// Message parameters: the 16-bit word, and a long that may carry a pointer
// (a native pointer here, so it is as wide as one).
using WPARAM = uint16_t;
using LPARAM = intptr_t;
using DLGPROC = BOOL (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

constexpr LPARAM MAKELPARAM(uint16_t low, uint16_t high) {
    return static_cast<LPARAM>(static_cast<uint32_t>(low) | (static_cast<uint32_t>(high) << 16));
}
constexpr uint16_t LOWORD(LPARAM value) { return static_cast<uint16_t>(value & 0xFFFF); }
constexpr uint16_t HIWORD(LPARAM value) { return static_cast<uint16_t>((value >> 16) & 0xFFFF); }

// Messages.
constexpr UINT WM_SETTEXT = 0x000C;  // lParam the text
constexpr UINT WM_GETTEXT = 0x000D;  // wParam the buffer size, lParam the buffer
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_INITDIALOG = 0x0110;  // wParam the control to get the focus
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_DEVMODECHANGE = 0x001B;
constexpr HWND HWND_BROADCAST = 0xFFFF;

// WM_COMMAND: wParam the control id, lParam MAKELPARAM(control, code).
constexpr uint16_t BN_CLICKED = 0;
constexpr uint16_t LBN_SELCHANGE = 1;
constexpr uint16_t LBN_DBLCLK = 2;
constexpr uint16_t EN_KILLFOCUS = 0x0200;
// WM_VSCROLL: wParam the scroll code, lParam MAKELPARAM(position, control).
constexpr uint16_t SB_LINEUP = 0;
constexpr uint16_t SB_LINEDOWN = 1;

// Button messages: the check state, 0, 1 or 2 (indeterminate).
constexpr UINT BM_GETCHECK = 0x0400;
constexpr UINT BM_SETCHECK = 0x0401;

// List-box messages.
constexpr UINT LB_ADDSTRING = 0x0401;
constexpr UINT LB_INSERTSTRING = 0x0402;
constexpr UINT LB_DELETESTRING = 0x0403;
constexpr UINT LB_RESETCONTENT = 0x0405;
constexpr UINT LB_SETCURSEL = 0x0407;
constexpr UINT LB_GETCURSEL = 0x0409;
constexpr UINT LB_GETTEXT = 0x040A;
constexpr UINT LB_GETTEXTLEN = 0x040B;
constexpr UINT LB_GETCOUNT = 0x040C;
constexpr int16_t LB_ERR = -1;

// System metrics, in the pixels of window rectangles. A dialog unit is two
// pixels across and two down; a captioned dialog's client area starts
// SM_CXBORDER right of and SM_CYCAPTION below its window's top-left corner.
constexpr int16_t SM_CXSCREEN = 0;
constexpr int16_t SM_CYSCREEN = 1;
constexpr int16_t SM_CYCAPTION = 4;
constexpr int16_t SM_CXBORDER = 5;
constexpr int16_t SM_CYBORDER = 6;

// Runs the module's dialog template name (compared without regard to case)
// modally with proc; returns the EndDialog value, or -1 when the template
// is missing or the dialog cannot be created. WM_INITDIALOG returning TRUE
// gives the focus to the first tab stop. Events come from the current front
// end (platform/user/frontend.h). When the dialog ends while an edit has the
// focus, the edit loses it and sends EN_KILLFOCUS before DialogBox returns.
int16_t DialogBox(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc);
// The same with a template held in a global memory block.
int16_t DialogBoxIndirect(HINSTANCE instance, HGLOBAL dialogTemplate, HWND owner, DLGPROC proc);
BOOL EndDialog(HWND dialog, int16_t result);

HWND GetDlgItem(HWND dialog, int16_t id);
LONG SendDlgItemMessage(HWND dialog, int16_t id, UINT message, WPARAM wParam, LPARAM lParam);
LONG SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void SetDlgItemText(HWND dialog, int16_t id, LPCSTR text);
int16_t GetDlgItemText(HWND dialog, int16_t id, LPSTR buffer, int16_t size);
void SetDlgItemInt(HWND dialog, int16_t id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int16_t id, BOOL* translated, BOOL isSigned);
void CheckRadioButton(HWND dialog, int16_t first, int16_t last, int16_t id);
void CheckDlgButton(HWND dialog, int16_t id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int16_t id);
BOOL EnableWindow(HWND window, BOOL enable);
HWND GetFocus();
HWND SetFocus(HWND window);
// Screen pixels. Unlike other rectangles, right and bottom are the last
// column and row inside the window, so the width is right - left + 1.
void GetWindowRect(HWND window, RECT* rect);
// A control moves within its dialog's client area, a dialog on the screen.
void MoveWindow(HWND window, int16_t x, int16_t y, int16_t width, int16_t height, BOOL repaint);
int16_t GetSystemMetrics(int16_t index);
// File types of DlgDirList. Plain files are listed unless DDL_EXCLUSIVE
// is given without a file attribute.
constexpr UINT DDL_READWRITE = 0x0000;
constexpr UINT DDL_READONLY = 0x0001;
constexpr UINT DDL_HIDDEN = 0x0002;
constexpr UINT DDL_SYSTEM = 0x0004;
constexpr UINT DDL_DIRECTORY = 0x0010;
constexpr UINT DDL_ARCHIVE = 0x0020;
constexpr UINT DDL_DRIVES = 0x4000;
constexpr UINT DDL_EXCLUSIVE = 0x8000;

// Fills list box listId (0: none) with the files matching pathSpec (or the
// current directory's), drives as "[-c-]" and directories as "[name]", and
// static control staticId (0: none) with the current drive and directory;
// a path in pathSpec also becomes the current directory.
// Lines come in this order, each group sorted: files "NAME.EXT" (8.3 names
// only, in capitals, matched against the pattern as DOS matches), "[..]"
// below a root, subdirectories "[NAME]" matching the pattern, then every
// mapped drive "[-a-]". A path that names a directory, a drive ("A:") or
// nothing lists "*.*" there. The pattern is written back into pathSpec
// when it fits. Returns 0, changing nothing, for a path that cannot be
// entered or a listId that is not a list box.
int16_t DlgDirList(HWND dialog, LPSTR pathSpec, int16_t listId, int16_t staticId, UINT fileType);
// The selected line of list box listId as a name (a directory or drive
// with its backslash or colon); nonzero when it is a directory or drive.
// With no selection out becomes empty and the result is 0.
BOOL DlgDirSelect(HWND dialog, LPSTR out, int16_t listId);

// Host and test control: listeners of broadcast messages (WM_DEVMODECHANGE).
using BroadcastListener = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;
void AddBroadcastListener(BroadcastListener listener);
void ClearBroadcastListeners();
