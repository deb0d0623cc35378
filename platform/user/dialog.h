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
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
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

// List-box messages.
constexpr UINT LB_ADDSTRING = 0x0401;
constexpr UINT LB_INSERTSTRING = 0x0402;
constexpr UINT LB_DELETESTRING = 0x0403;
constexpr UINT LB_RESETCONTENT = 0x0405;
constexpr UINT LB_SETCURSEL = 0x0407;
constexpr UINT LB_GETCURSEL = 0x0409;
constexpr UINT LB_GETTEXT = 0x040A;
constexpr UINT LB_GETCOUNT = 0x040C;
constexpr int16_t LB_ERR = -1;

constexpr int16_t SM_CXBORDER = 5;
constexpr int16_t SM_CYCAPTION = 4;

// Runs the module's dialog template name (compared without regard to case)
// modally with proc; returns the EndDialog value, or -1 when the template
// is missing or the dialog cannot be created.
int16_t DialogBox(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc);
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
void GetWindowRect(HWND window, RECT* rect);
void MoveWindow(HWND window, int16_t x, int16_t y, int16_t width, int16_t height, BOOL repaint);
int16_t GetSystemMetrics(int16_t index);
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
// Fills list box listId (0: none) with the files matching pathSpec (or the
// current directory's), drives as "[-c-]" and directories as "[name]", and
// static control staticId (0: none) with the current drive and directory;
// a path in pathSpec also becomes the current directory.
int16_t DlgDirList(HWND dialog, LPSTR pathSpec, int16_t listId, int16_t staticId, UINT fileType);
// The selected line of list box listId as a name (a directory or drive
// with its backslash or colon); nonzero when it is a directory or drive.
BOOL DlgDirSelect(HWND dialog, LPSTR out, int16_t listId);

// Host and test control: listeners of broadcast messages (WM_DEVMODECHANGE).
using BroadcastListener = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;
void AddBroadcastListener(BroadcastListener listener);
void ClearBroadcastListeners();
