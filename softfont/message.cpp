#include "softfont/message.h"

#include "core/environment.h"
#include "core/module.h"
#include "platform/user/user.h"

void ShowMessage(HWND owner, UINT id) {
    // A string that cannot be loaded leaves the text empty; the box still
    // tells the user something failed.
    char text[MESSAGE_TEXT_CHARS + 1] = "";
    LoadString(ModuleInstance(), id, text, sizeof text);
    MessageBox(owner, text, DeviceName, MB_OK);
}
