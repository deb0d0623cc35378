// The module's dialog templates, read back with the dialog manager's own
// reader, carry the controls, ids, texts, positions, sizes and styles of
// the four dialogs.
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/user/dialog_template.h"
#include "tests/support/dialog_template.h"
#include "tests/support/test_support.h"

namespace {

// One expected control. kind is compared for buttons, statics and scroll bars only; the rows of
// edits and list boxes hold a 0 there that is not checked.
struct Item {
    BYTE classCode;
    DWORD kind;  // low four bits of a button's or static's style
    // Rows give -1 for controls that share the "no id" value. The template holds an unsigned word,
    // so -1 is compared as 65535.
    int16_t id;
    const char* text;
    int16_t x, y, cx, cy;
    // Both masks default to 0, which makes their checks pass whatever the style is, so a row names
    // only the bits that matter to it.
    DWORD on = 0;   // bits that must be set
    DWORD off = 0;  // bits that must be clear
};

// One expected dialog. items must follow the template's own order, because the test pairs controls
// by index: the same controls in another order fail.
struct Dialog {
    const char* asked;  // as the driver asks for it
    const char* caption;
    int16_t x, y, cx, cy;
    std::vector<Item> items;
};

constexpr BYTE B = DLGC_BUTTON, E = DLGC_EDIT, S = DLGC_STATIC, L = DLGC_LISTBOX,
               SB = DLGC_SCROLLBAR;
// The least a list box must have. The check masks the style with these bits, so further bits go
// unnoticed unless a row's off mask names them.
constexpr DWORD kListStyle = LBS_NOTIFY | LBS_SORT | WS_BORDER | WS_VSCROLL | WS_TABSTOP;

// Built on the first call and kept, so the returned reference stays valid. In each pair of radio
// buttons the first row requires WS_GROUP and the second forbids it: a group runs from one
// WS_GROUP control to the next, so 109 and 110 form one choice and 111 begins another. A lost or
// extra flag would change which buttons the arrow keys move between.
const std::vector<Dialog>& Dialogs() {
    // clang-format off
    static const std::vector<Dialog> dialogs = {
        {"UserConfig", "Orvex RX-40j  v 1.22.3  (c) 2026 RX40J", 16, 16, 268, 176, {
            {S, SS_CENTER, 132, "Image will be rotated Cannot use printer's fonts in this mode", 86, 20, 88, 36},
            {B, BS_GROUPBOX, -1, "Paper Format", 2, 0, 262, 72},
            {S, SS_LEFT, -1, "Width :", 12, 16, 30, 8},
            {S, SS_LEFT, -1, "Height:", 12, 34, 30, 8},
            {S, SS_LEFT, -1, "Standard:", 144, 8, 35, 8},
            {S, SS_LEFT, -1, "Print Area:", 12, 56, 46, 8},
            {S, SS_LEFT, -1, "x", 88, 56, 6, 8},
            {B, BS_GROUPBOX, -1, "Units", 2, 72, 64, 48},
            {B, BS_GROUPBOX, -1, "Orientation", 68, 72, 64, 48},
            {B, BS_GROUPBOX, -1, "Density", 134, 72, 64, 48},
            {B, BS_GROUPBOX, -1, "Graphic Mode", 200, 72, 64, 48},
            {S, SS_BLACKFRAME, -1, "", 46, 12, 26, 16},
            {S, SS_BLACKFRAME, -1, "", 46, 30, 26, 16},
            {S, SS_LEFT, 102, "12345", 64, 56, 20, 8},
            {S, SS_LEFT, 103, "12345", 96, 56, 20, 8},
            {E, 0, 104, "", 48, 15, 23, 10, WS_GROUP | WS_TABSTOP},
            {SB, SBS_VERT, 105, "", 72, 12, 8, 16, WS_TABSTOP},
            {E, 0, 106, "", 48, 34, 23, 10, WS_TABSTOP, WS_GROUP},
            {SB, SBS_VERT, 107, "", 72, 30, 8, 16, WS_TABSTOP, WS_GROUP},
            {L, 0, 101, "", 180, 10, 69, 50, kListStyle, WS_GROUP},
            {B, BS_RADIOBUTTON, 109, "1/10 &Inch", 4, 88, 56, 12, WS_GROUP},
            {B, BS_RADIOBUTTON, 110, "&Millimeters", 4, 104, 56, 12, 0, WS_GROUP},
            {B, BS_RADIOBUTTON, 111, "&Portrait", 70, 88, 48, 12, WS_GROUP},
            {B, BS_RADIOBUTTON, 112, "L&andscape", 70, 104, 48, 12, 0, WS_GROUP},
            {B, BS_RADIOBUTTON, 113, "&High", 136, 88, 32, 12, WS_GROUP},
            {B, BS_RADIOBUTTON, 114, "&Low", 136, 104, 32, 12, 0, WS_GROUP},
            {B, BS_RADIOBUTTON, 115, "&Normal", 202, 88, 52, 12, WS_GROUP},
            {B, BS_RADIOBUTTON, 116, "High Sp&eed", 202, 104, 52, 12, 0, WS_GROUP},
            {B, BS_PUSHBUTTON, 118, "A&bout", 16, 128, 64, 16},
            {B, BS_PUSHBUTTON, 117, "&Fonts", 188, 128, 64, 16},
            {B, BS_DEFPUSHBUTTON, 119, "&Ok", 16, 152, 64, 16},
            {B, BS_PUSHBUTTON, 2, "&Cancel", 188, 152, 64, 16},
        }},
        {"About", "About ...", 16, 16, 136, 80, {
            {S, SS_CENTER, -1, "Orvex RX-40j", 0, 8, 136, 8},
            {S, SS_CENTER, -1, "Printer Driver", 0, 16, 136, 8},
            {S, SS_CENTER, -1, "(c) 2026 RX40J", 0, 56, 136, 8},
            {S, SS_CENTER, -1, "version 1.22.3", 0, 64, 136, 8},
            {B, BS_DEFPUSHBUTTON, 1, "&Ok", 48, 32, 40, 14},
        }},
        {"SELDIR", "Font Destination Directory", 16, 16, 176, 64, {
            {S, SS_LEFT, -1, "Select a directory where to store", 4, 4, 132, 8},
            {S, SS_LEFT, -1, "downloadable font:", 4, 16, 73, 8},
            {S, SS_LEFT, -1, "Current directory:", 4, 32, 73, 8},
            {E, 0, 120, "", 78, 14, 96, 12},
            {S, SS_LEFT, 121, "", 78, 32, 96, 8},
            {B, BS_DEFPUSHBUTTON, 1, "&Ok", 16, 48, 56, 14},
            {B, BS_PUSHBUTTON, 2, "&Cancel", 104, 48, 56, 14},
        }},
        {"SelFont", "Downloadable Font Selection", 16, 16, 250, 144, {
            {B, BS_GROUPBOX, -1, "Available Font", 2, 0, 120, 120},
            {B, BS_GROUPBOX, -1, "Font Source", 128, 0, 120, 120},
            {S, SS_LEFT, 122, "", 8, 16, 96, 8},
            {L, 0, 123, "", 4, 32, 116, 64, kListStyle},
            {S, SS_LEFT, 124, "", 134, 16, 96, 8},
            {L, 0, 125, "", 130, 32, 116, 64, kListStyle},
            {B, BS_PUSHBUTTON, 126, "&Use", 8, 102, 48, 14},
            {B, BS_PUSHBUTTON, 127, "&Remove", 68, 102, 48, 14},
            {B, BS_PUSHBUTTON, 128, "&Add Font", 134, 102, 48, 14},
            {B, BS_PUSHBUTTON, 129, "Font &Disk", 194, 102, 48, 14},
            {B, BS_AUTOCHECKBOX, 130, "Re&Load", 200, 128, 48, 14},
            {B, BS_PUSHBUTTON, 131, "&Ok", 85, 128, 80, 14},
        }},
    };
    // clang-format on
    return dialogs;
}

// Checks each template as a whole by writing it back, then field by field so that a failure names
// what differs. A failed ASSERT leaves the test function, so a dialog that can't be found or read
// also ends the checks of those after it.
TEST(DialogResources, TemplatesCarryTheirControls) {
    for (const Dialog& want : Dialogs()) {
        SCOPED_TRACE(want.asked);
        ResourceData data{};
        ASSERT_TRUE(FindModuleResource(TestModule(), RT_DIALOG, want.asked, &data));
        DialogTemplate t;
        ASSERT_TRUE(ReadDialogTemplate(data.bytes, data.size, &t));
        // The reader drops nothing: written again by the tests' template
        // builder, what it read is the resource compiler's bytes.
        EXPECT_EQ(DialogTemplateBytes(t),
                  std::string(reinterpret_cast<const char*>(data.bytes), data.size));
        // Captioned, visible pop-ups; no menu, class or font.
        EXPECT_EQ(t.style, WS_POPUP | WS_CAPTION | WS_VISIBLE);
        EXPECT_EQ(t.caption, want.caption);
        EXPECT_EQ(t.menu, "");
        EXPECT_EQ(t.className, "");
        EXPECT_EQ((std::vector<int16_t>{t.x, t.y, t.cx, t.cy}),
                  (std::vector<int16_t>{want.x, want.y, want.cx, want.cy}));
        // Must be fatal: the loop below runs to the expected count and would index past the end of
        // a shorter t.items.
        ASSERT_EQ(t.items.size(), want.items.size());
        for (size_t i = 0; i < want.items.size(); ++i) {
            const Item& w = want.items[i];
            const DialogItemTemplate& got = t.items[i];
            SCOPED_TRACE("control " + std::to_string(i) + " " + w.text);
            EXPECT_EQ(got.classCode, w.classCode);
            EXPECT_EQ(got.id, static_cast<uint16_t>(w.id));
            EXPECT_EQ(got.text, w.text);
            EXPECT_EQ((std::vector<int16_t>{got.x, got.y, got.cx, got.cy}),
                      (std::vector<int16_t>{w.x, w.y, w.cx, w.cy}));
            // WS_DISABLED is in the mask but not in the expected value, so a control that starts
            // out disabled fails.
            EXPECT_EQ(got.style & (WS_CHILD | WS_VISIBLE | WS_DISABLED), WS_CHILD | WS_VISIBLE);
            // In these classes the low four bits hold one value, the kind. In a list box they are
            // separate flags: LBS_NOTIFY and LBS_SORT alone give 3, which would not match the
            // row's 0. Kinds repeat between classes, too: BS_GROUPBOX and SS_BLACKFRAME are both
            // 7, and only classCode tells them apart.
            if (w.classCode == B || w.classCode == S || w.classCode == SB) {
                EXPECT_EQ(got.style & 0x0F, w.kind);
            }
            EXPECT_EQ(got.style & w.on, w.on);
            EXPECT_EQ(got.style & w.off, 0u);
        }
    }
    // The size edits take their border from the black frames around them.
    ResourceData data{};
    DialogTemplate setup;
    // Asked for in capitals here and as "UserConfig" in the table: both spellings must find the
    // template.
    ASSERT_TRUE(FindModuleResource(TestModule(), RT_DIALOG, "USERCONFIG", &data));
    ASSERT_TRUE(ReadDialogTemplate(data.bytes, data.size, &setup));
    // Items 15 and 17 are the edits 104 and 106. The first covers 48 to 71 across and 15 to 25
    // down, inside the frame from 46 to 72 and 12 to 28; a border of its own would draw a second
    // box within that one. A new control placed before them in the template shifts these indexes.
    EXPECT_EQ(setup.items[15].style & WS_BORDER, 0u);
    EXPECT_EQ(setup.items[17].style & WS_BORDER, 0u);
}

// Tries every length short of the full one, from 0 up. Each must be refused with the output left
// alone, so the reader may fill the caller's template only once the whole of it has been read.
TEST(DialogResources, ReaderRefusesCutTemplatesAndNamesAreExact) {
    ResourceData data{};
    ASSERT_TRUE(FindModuleResource(TestModule(), RT_DIALOG, "selfont", &data));
    DialogTemplate t;
    // A marker that is no dialog's caption, so a partly filled result shows.
    t.caption = "untouched";
    for (DWORD size = 0; size < data.size; ++size) {
        // Fatal, so the first length wrongly accepted is reported alone and not followed by a
        // failure for each later one.
        ASSERT_FALSE(ReadDialogTemplate(data.bytes, size, &t)) << size;
        ASSERT_EQ(t.caption, "untouched");
    }
    // The same bytes at full length are accepted, so the refusals above came from the cut.
    EXPECT_TRUE(ReadDialogTemplate(data.bytes, data.size, &t));
    // A leading part of a name is no match, though letter case is ignored.
    EXPECT_FALSE(FindModuleResource(TestModule(), RT_DIALOG, "SELFON", &data));
    // The integer form of a name finds nothing, as the dialogs are named by strings.
    EXPECT_FALSE(FindModuleResource(TestModule(), RT_DIALOG, MAKEINTRESOURCE(1), &data));
}

}  // namespace
