// Dialog templates as DIALOG resources store them (the 16-bit platform's
// layout, written by the resource compiler), their reader, and the style
// bits of dialogs and controls.
//
//   header   u32 style, u8 item count, i16 x, y, cx, cy, menu name, class
//            name, caption (zero-terminated; a menu or text given by number
//            is 0xFF and a u16), with DS_SETFONT also u16 points and a face
//   item     i16 x, y, cx, cy, u16 id, u32 style, class (one byte 0x80 to
//            0x85, or a name), text, u8 count of extra bytes, the bytes
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/windef.h"

// Window styles.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
// Dialog styles.
constexpr DWORD DS_ABSALIGN = 0x01;
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
// Static controls: the low four bits are the kind.
constexpr DWORD SS_LEFT = 0x00;
constexpr DWORD SS_CENTER = 0x01;
constexpr DWORD SS_RIGHT = 0x02;
constexpr DWORD SS_ICON = 0x03;
constexpr DWORD SS_BLACKRECT = 0x04;
constexpr DWORD SS_GRAYRECT = 0x05;
constexpr DWORD SS_WHITERECT = 0x06;
constexpr DWORD SS_BLACKFRAME = 0x07;
constexpr DWORD SS_GRAYFRAME = 0x08;
constexpr DWORD SS_WHITEFRAME = 0x09;
constexpr DWORD SS_SIMPLE = 0x0B;
constexpr DWORD SS_LEFTNOWORDWRAP = 0x0C;
constexpr DWORD SS_NOPREFIX = 0x80;
// Edit controls.
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_UPPERCASE = 0x0008;
constexpr DWORD ES_LOWERCASE = 0x0010;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
// Buttons: the low four bits are the kind.
constexpr DWORD BS_PUSHBUTTON = 0x00;
constexpr DWORD BS_DEFPUSHBUTTON = 0x01;
constexpr DWORD BS_CHECKBOX = 0x02;
constexpr DWORD BS_AUTOCHECKBOX = 0x03;
constexpr DWORD BS_RADIOBUTTON = 0x04;
constexpr DWORD BS_3STATE = 0x05;
constexpr DWORD BS_AUTO3STATE = 0x06;
constexpr DWORD BS_GROUPBOX = 0x07;
constexpr DWORD BS_USERBUTTON = 0x08;
constexpr DWORD BS_AUTORADIOBUTTON = 0x09;
constexpr DWORD BS_OWNERDRAW = 0x0B;
constexpr DWORD BS_LEFTTEXT = 0x20;
// List boxes.
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_MULTIPLESEL = 0x0008;
constexpr DWORD LBS_STANDARD = LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER;
// Scroll bars.
constexpr DWORD SBS_HORZ = 0x00;
constexpr DWORD SBS_VERT = 0x01;

// The predefined control classes, as a template names them in one byte.
constexpr BYTE DLGC_BUTTON = 0x80;
constexpr BYTE DLGC_EDIT = 0x81;
constexpr BYTE DLGC_STATIC = 0x82;
constexpr BYTE DLGC_LISTBOX = 0x83;
constexpr BYTE DLGC_SCROLLBAR = 0x84;
constexpr BYTE DLGC_COMBOBOX = 0x85;

struct DialogItemTemplate {
    int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    uint16_t id = 0;
    DWORD style = 0;
    BYTE classCode = 0;     // DLGC_..., or 0 with className set
    std::string className;  // a class given by name
    std::string text;       // "#n" when given by number
};

struct DialogTemplate {
    DWORD style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    std::string menu;                      // "" none; "#n" by number
    std::string className;                 // "" the dialog class
    std::string caption;
    uint16_t pointSize = 0;  // with DS_SETFONT
    std::string faceName;
    std::vector<DialogItemTemplate> items;
};

// Reads a template of size bytes; false when it is cut short or malformed
// (then out is left as it was).
bool ReadDialogTemplate(const BYTE* bytes, DWORD size, DialogTemplate* out);
