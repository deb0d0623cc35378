// USER services: string resources, message boxes and rectangles (dialogs:
// dialog.h).
#pragma once
#include <functional>

#include "platform/gdi/gdi.h"
#include "platform/windef.h"

// Copies string resource id of the module into buffer, cut to size - 1
// characters and terminated; returns the characters copied, 0 when the
// module has no such string.
int16_t LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int16_t size);

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr int16_t IDOK = 1;
constexpr int16_t IDCANCEL = 2;
constexpr int16_t IDYES = 6;
constexpr int16_t IDNO = 7;

int16_t MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style);

// Host and test control: the front end that shows message boxes. Without
// one, the caption and text are printed on stderr and the first button is
// taken. Returns the previous hook.
using MessageBoxHook =
    std::function<int16_t(HWND owner, const char* text, const char* caption, UINT style)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// The part of a and b that both cover, into out; FALSE, with out empty
// (all zero), when they do not meet or a pointer is null. Right and bottom
// lie outside the rectangles. out may be a or b.
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
