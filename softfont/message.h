// Message boxes of the soft-font dialogs.
#pragma once
#include "platform/windef.h"

// Longest message text, and the buffer it is loaded into.
constexpr int MESSAGE_TEXT_CHARS = 80;

// Shows string resource id of the driver's own module in a message box
// owned by owner, captioned with the device name, with the OK button only.
void ShowMessage(HWND owner, UINT id);
