// Dialog templates made by the tests: the bytes of a DIALOG resource, as the
// resource compiler writes them, for controls and layouts the module's own
// templates lack.
#pragma once
#include <string>

#include "platform/user/dialog_template.h"
#include "platform/windef.h"

// The bytes of t in the layout ReadDialogTemplate reads. A menu or an item
// text "#n" is written by number; each item gets no extra bytes.
std::string DialogTemplateBytes(const DialogTemplate& t);
// The same bytes in a moveable global block, as DialogBoxIndirect takes
// them; the caller frees it.
HGLOBAL DialogTemplateBlock(const DialogTemplate& t);
