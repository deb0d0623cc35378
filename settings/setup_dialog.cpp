// The printer setup dialog and its About box.
#include "settings/setup_dialog.h"

#include <cstring>
#include <utility>

#include "core/paper.h"
#include "platform/user/user.h"
#include "resources/rx40j.h"
#include "softfont/font_directory.h"
#include "softfont/font_installer.h"

namespace {

// The handlers change this record at once, not on Ok. Cancel does not restore it; EXTDEVICEMODE
// discards the edits by not storing them.
ENVIRONMENT working;
HINSTANCE dialogInstance = 0;

// The warning text's place in the template (client coordinates), taken
// when the dialog starts; it is shown there and hidden above and left of
// the client area.
struct {
    // Holds zeros until InitDialog measures the control, which therefore has to happen before the
    // first ShowWarning.
    int16_t left, top, width, height;
} warningHome;

// The spin scroll bars, to tell which one sent a scroll message.
HWND widthSpin = 0;
HWND heightSpin = 0;

// The radio button of a pair that shows a setting, read as the rest of the
// driver reads it: the unit and the density by zero or not, the landscape
// and high-speed flags by one or not.
int16_t UnitButton() { return static_cast<int16_t>(IDC_TENTHS + (working.dxUnit != 0 ? 1 : 0)); }
int16_t OrientationButton() {
    return static_cast<int16_t>(IDC_PORTRAIT + (working.dxLandscape == 1 ? 1 : 0));
}
int16_t DensityButton() {
    return static_cast<int16_t>(IDC_HIGHDENSITY + (working.dxLowDensity != 0 ? 1 : 0));
}
int16_t SpeedButton() {
    return static_cast<int16_t>(IDC_NORMALSPEED + (working.dxHighSpeed == 1 ? 1 : 0));
}

// Sizes are stored signed but compared and shown unsigned, so a stored -1 reads as 65535.
uint16_t Width() { return static_cast<uint16_t>(working.dxWidth); }
uint16_t Height() { return static_cast<uint16_t>(working.dxHeight); }

void ShowWarning(HWND dialog, bool visible) {
    const int16_t w = warningHome.width;
    const int16_t h = warningHome.height;
    // Hiding moves the control to (-w, -h), which puts its far corner at the client origin,
    // instead of changing its visibility.
    MoveWindow(GetDlgItem(dialog, IDC_WARNING),
               visible ? warningHome.left : static_cast<int16_t>(-w),
               visible ? warningHome.top : static_cast<int16_t>(-h), w, h, TRUE);
}

// Edits and statics show the page size and the printable area in the unit.
void ShowSizes(HWND dialog, uint16_t printWidth, uint16_t printHeight) {
    // Writing the edits does not set off another adjustment, since Command acts on them only at
    // EN_KILLFOCUS.
    SetDlgItemInt(dialog, IDC_WIDTH, Width(), FALSE);
    SetDlgItemInt(dialog, IDC_HEIGHT, Height(), FALSE);
    SetDlgItemInt(dialog, IDC_PRINTWIDTH, printWidth, FALSE);
    SetDlgItemInt(dialog, IDC_PRINTHEIGHT, printHeight, FALSE);
}

// The order matters: the warning is measured before it is moved, and the paper list is filled
// before ShowPaperSizes selects a row in it.
void InitDialog(HWND dialog) {
    CheckRadioButton(dialog, IDC_TENTHS, IDC_MILLIMETERS, UnitButton());
    CheckRadioButton(dialog, IDC_PORTRAIT, IDC_LANDSCAPE, OrientationButton());
    CheckRadioButton(dialog, IDC_HIGHDENSITY, IDC_LOWDENSITY, DensityButton());
    CheckRadioButton(dialog, IDC_NORMALSPEED, IDC_HIGHSPEED, SpeedButton());

    RECT warning{}, frame{};
    GetWindowRect(GetDlgItem(dialog, IDC_WARNING), &warning);
    GetWindowRect(dialog, &frame);
    // Turns screen into client coordinates: with the warning at 150, the frame at 100 and a border
    // of 1, left becomes 49. The top takes off the caption height in the same way.
    warningHome.left =
        static_cast<int16_t>(warning.left - (frame.left + GetSystemMetrics(SM_CXBORDER)));
    warningHome.top =
        static_cast<int16_t>(warning.top - (frame.top + GetSystemMetrics(SM_CYCAPTION)));
    warningHome.width = static_cast<int16_t>(warning.right - warning.left + 1);
    warningHome.height = static_cast<int16_t>(warning.bottom - warning.top + 1);
    ShowWarning(dialog, false);

    // Appended in table order (the template's sorting does not apply to
    // inserted lines), so a line's index is its PaperTable row.
    for (const PAPERENTRY& paper : PaperTable)
        SendDlgItemMessage(dialog, IDC_PAPERLIST, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(paper.peName));
    ShowPaperSizes(dialog);

    widthSpin = GetDlgItem(dialog, IDC_WIDTHSPIN);
    heightSpin = GetDlgItem(dialog, IDC_HEIGHTSPIN);
}

// The soft-font installer on the working record, after the font-directory
// dialog when the record has no font directory that can be entered. A path
// that fills its field without a terminator counts as none.
void ChooseFonts(HWND dialog) {
    const bool terminated =
        std::memchr(working.dxFontPath, '\0', sizeof working.dxFontPath) != nullptr;
    // The terminator is tested first, so that ChangeDirectory is not handed a path that runs on
    // past its field.
    if (!terminated || working.dxFontPath[0] == '\0' || ChangeDirectory(working.dxFontPath) < 0) {
        std::memset(working.dxFontPath, 0, sizeof working.dxFontPath);
        // Any result but 1 leaves without starting the installer; the old path has already been
        // cleared by then.
        if (ChooseFontDirectory(dialog) != 1) return;
    }
    RunFontInstaller(dialogInstance, dialog, &working);
}

// A standard paper chosen from the list, turned when Landscape is checked.
BOOL ChoosePaper(HWND dialog) {
    const LONG row = SendDlgItemMessage(dialog, IDC_PAPERLIST, LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL answers -1 when nothing is selected, which must not be used as a table index.
    if (row < 0 || row >= PAPER_COUNT) return FALSE;
    const PAPERENTRY& paper = PaperTable[row];
    const int16_t w = working.dxUnit == 0 ? paper.peWidthTenths : paper.peWidthMm;
    const int16_t h = working.dxUnit == 0 ? paper.peHeightTenths : paper.peHeightMm;
    const bool turned = working.dxLandscape == 1;
    // The table sizes are swapped for landscape: a paper of 210 by 297 mm is stored as 297 wide
    // and 210 high.
    working.dxWidth = turned ? h : w;
    working.dxHeight = turned ? w : h;
    ShowPaperSizes(dialog);
    // Runs after ShowPaperSizes because the orientation has to follow the clamped size, not the
    // table's.
    CheckOrientationFromSizes(dialog);
    return TRUE;
}

void ChooseOrientation(HWND dialog, int16_t id) {
    working.dxLandscape = static_cast<int16_t>(id - IDC_PORTRAIT);
    CheckRadioButton(dialog, IDC_PORTRAIT, IDC_LANDSCAPE, id);
    // Swaps only when the size contradicts the button: 110 by 80 with Portrait becomes 80 by 110,
    // while 80 by 110 stays as it is.
    if ((Width() < Height()) != (working.dxLandscape == 0)) {
        std::swap(working.dxWidth, working.dxHeight);
        ShowPaperSizes(dialog);
    }
}

BOOL Command(HWND dialog, WPARAM id, uint16_t code) {
    switch (id) {
        // Ends with 119, the one result after which EXTDEVICEMODE also writes the profile. The
        // plain command 1 below still updates the port's record, but not the profile.
        case IDC_CONFIGOK: EndDialog(dialog, SETUP_OK); return TRUE;
        case IDOK:
        case IDCANCEL: EndDialog(dialog, static_cast<int16_t>(id)); return TRUE;
        case IDC_PAPERLIST: return code == LBN_SELCHANGE ? ChoosePaper(dialog) : FALSE;
        case IDC_WIDTH:
            // Waits until the edit loses focus, so a half-typed number is not clamped and
            // overwritten. Step 0 just takes over what was typed.
            if (code != EN_KILLFOCUS) return FALSE;
            AdjustWidth(dialog, 0);
            return TRUE;
        case IDC_HEIGHT:
            if (code != EN_KILLFOCUS) return FALSE;
            AdjustHeight(dialog, 0);
            return TRUE;
        case IDC_TENTHS:
        case IDC_MILLIMETERS:
            // A click on the unit already in force must do nothing, as toggling would switch to
            // the other one.
            if (id != UnitButton()) ToggleSizeUnit(dialog);
            return TRUE;
        case IDC_PORTRAIT:
        case IDC_LANDSCAPE: ChooseOrientation(dialog, static_cast<int16_t>(id)); return TRUE;
        case IDC_HIGHDENSITY:
        case IDC_LOWDENSITY:
            // The distance from the first id is the setting itself: 114 - 113 = 1 for low density.
            working.dxLowDensity = static_cast<int16_t>(id - IDC_HIGHDENSITY);
            CheckRadioButton(dialog, IDC_HIGHDENSITY, IDC_LOWDENSITY, static_cast<int16_t>(id));
            ShowPaperSizes(dialog);
            return TRUE;
        case IDC_NORMALSPEED:
        case IDC_HIGHSPEED:
            working.dxHighSpeed = static_cast<int16_t>(id - IDC_NORMALSPEED);
            CheckRadioButton(dialog, IDC_NORMALSPEED, IDC_HIGHSPEED, static_cast<int16_t>(id));
            // The geometry is worked out from the whole record, so the sizes are shown again after
            // a speed change and the orientation is then taken from the result.
            ShowPaperSizes(dialog);
            CheckOrientationFromSizes(dialog);
            return TRUE;
        case IDC_FONTS: ChooseFonts(dialog); return TRUE;
        case IDC_ABOUT: ShowAboutBox(dialog); return TRUE;
        default: return FALSE;
    }
}

// The upper arrow raises the number and the lower one reduces it. Other scroll codes, such as
// thumb movements, are left unhandled.
BOOL Scroll(HWND dialog, WPARAM code, HWND bar) {
    int16_t step;
    if (code == SB_LINEUP)
        step = 1;
    else if (code == SB_LINEDOWN)
        step = -1;
    else
        return FALSE;
    // A bar that is neither of the two changes nothing, yet the message still counts as handled.
    if (bar == widthSpin)
        AdjustWidth(dialog, step);
    else if (bar == heightSpin)
        AdjustHeight(dialog, step);
    return TRUE;
}

}  // namespace

ENVIRONMENT& WorkingEnvironment() { return working; }
HINSTANCE DialogInstance() { return dialogInstance; }
void SetDialogInstance(HINSTANCE instance) { dialogInstance = instance; }

// Nearly every change ends up here: the geometry is computed from the record, the page size in the
// current unit is written back, and then the edits, warning and list selection are refreshed.
// Callers must set their fields first.
void ShowPaperSizes(HWND dialog) {
    PAGEGEOM g;
    GetPageGeometry(&working, &g);
    // The record always holds the clamped size that is shown.
    if (working.dxUnit == 0) {
        working.dxWidth = static_cast<int16_t>(g.pgPageWidthTenths);
        working.dxHeight = static_cast<int16_t>(g.pgPageHeightTenths);
        ShowSizes(dialog, g.pgPrintWidthTenths, g.pgPrintHeightTenths);
    } else {
        working.dxWidth = static_cast<int16_t>(g.pgPageWidthMm);
        working.dxHeight = static_cast<int16_t>(g.pgPageHeightMm);
        ShowSizes(dialog, g.pgPrintWidthMm, g.pgPrintHeightMm);
    }
    // Uses the orientation found by the geometry, which is separate from the dxLandscape choice
    // that the radio buttons show.
    ShowWarning(dialog, g.pgLandscape == 1);
    const int16_t row = FindPaperBySize(Width(), Height(), working.dxUnit);
    // LB_SETCURSEL sends no LBN_SELCHANGE, so this does not lead back into ChoosePaper. A row of
    // -1 clears the selection.
    SendDlgItemMessage(dialog, IDC_PAPERLIST, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

void ToggleSizeUnit(HWND dialog) {
    PAGEGEOM g;
    // Must run before dxUnit changes, because the stored width and height are still in the old
    // unit. The geometry gives the page in both units, so the new values are simply picked from
    // it.
    GetPageGeometry(&working, &g);
    if (working.dxUnit == 0) {
        working.dxUnit = 1;
        working.dxWidth = static_cast<int16_t>(g.pgPageWidthMm);
        working.dxHeight = static_cast<int16_t>(g.pgPageHeightMm);
        ShowSizes(dialog, g.pgPrintWidthMm, g.pgPrintHeightMm);
    } else {
        working.dxUnit = 0;
        working.dxWidth = static_cast<int16_t>(g.pgPageWidthTenths);
        working.dxHeight = static_cast<int16_t>(g.pgPageHeightTenths);
        ShowSizes(dialog, g.pgPrintWidthTenths, g.pgPrintHeightTenths);
    }
    CheckRadioButton(dialog, IDC_TENTHS, IDC_MILLIMETERS, UnitButton());
}

void CheckOrientationFromSizes(HWND dialog) {
    // A square page counts as portrait, since only a width greater than the height gives 1.
    working.dxLandscape = Width() > Height() ? 1 : 0;
    CheckRadioButton(dialog, IDC_PORTRAIT, IDC_LANDSCAPE, OrientationButton());
}

void AdjustWidth(HWND dialog, int16_t step) {
    // The edit's text is the source here, not the record: "85" with step 1 stores 86. No success
    // flag is requested, so text that is not a number reads as 0 before the step is added.
    working.dxWidth = static_cast<int16_t>(GetDlgItemInt(dialog, IDC_WIDTH, nullptr, FALSE) + step);
    ShowPaperSizes(dialog);
    CheckOrientationFromSizes(dialog);
}

void AdjustHeight(HWND dialog, int16_t step) {
    working.dxHeight =
        static_cast<int16_t>(GetDlgItemInt(dialog, IDC_HEIGHT, nullptr, FALSE) + step);
    // Clamps first, then derives the orientation, in the same order as AdjustWidth.
    ShowPaperSizes(dialog);
    CheckOrientationFromSizes(dialog);
}

void ShowAboutBox(HWND owner) { DialogBox(dialogInstance, "About", owner, ABOUTDLGPROC); }

int16_t ChooseFontDirectory(HWND owner) {
    // The three arguments select the overload from softfont, so this is not a call to itself.
    return ChooseFontDirectory(dialogInstance, owner, &working);
}

// Both packed messages carry what is needed in the high word of lParam: the scroll bar's handle
// for WM_VSCROLL, the notification code for WM_COMMAND.
extern "C" BOOL USERCONFIG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: InitDialog(dialog); return TRUE;
        case WM_VSCROLL: return Scroll(dialog, wParam, HIWORD(lParam));
        case WM_COMMAND: return Command(dialog, wParam, HIWORD(lParam));
        default: return FALSE;
    }
}

extern "C" BOOL ABOUTDLGPROC(HWND dialog, UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    switch (message) {
        case WM_INITDIALOG: return TRUE;
        // The command id is not looked at, so Cancel closes the box with 1 just as Ok does.
        case WM_COMMAND: EndDialog(dialog, 1); return TRUE;
        default: return FALSE;
    }
}
