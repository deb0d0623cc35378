// The printer setup dialog through the scripted front end: what each
// control does to the working record and to the other controls.
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/kernel/kernel.h"
#include "tests/settings/settings_fixture.h"

namespace {

using namespace settings_test;

// Drives the real setup dialog with scripted events. It keeps no state of its own: a test passes a
// starting record and a list of events, and gets back snapshots of the controls and, if it asks,
// the working record left after Ok. Tests that end with Cancel or need the log build their own
// script and call RunSetup directly.
class SetupDialogTest : public SettingsTest {
protected:
    // Plays events into the dialog over start, looking at it after each
    // one; ends with Ok. Returns the views, the first one before any event.
    std::vector<SetupView> Play(const ENVIRONMENT& start, const std::vector<DialogEvent>& events,
                                ENVIRONMENT* result = nullptr) {
        // The callbacks below hold this vector by reference, so it has to outlive RunSetup, which
        // plays the script.
        std::vector<SetupView> views;
        ScriptedFrontEnd script;
        // An entry's callback looks at the dialog before its event is played. That is why views[0]
        // is the untouched dialog and views[i] is the state after i events.
        for (const DialogEvent& e : events)
            script.Add(e, [&views](HWND dialog) { views.push_back(ViewSetup(dialog)); });
        // The look attached to Ok supplies the view after the last event, so n events give n + 1
        // views. With no events there is still one view, which keeps front() and back() valid.
        script.Add(DialogEvent::Click(IDC_CONFIGOK),
                   [&views](HWND dialog) { views.push_back(ViewSetup(dialog)); });
        EXPECT_EQ(RunSetup(start, script, result), SETUP_OK);
        // Problems the script noted become ordinary failures here, so a dialog that did not follow
        // the script is reported beside the wrong values it caused. ADD_FAILURE does not stop the
        // test, and the views are still returned.
        for (const std::string& p : script.Problems()) ADD_FAILURE() << p;
        return views;
    }
    // The view after the last event.
    SetupView After(const ENVIRONMENT& start, const std::vector<DialogEvent>& events,
                    ENVIRONMENT* result = nullptr) {
        return Play(start, events, result).back();
    }
};

// Opens the dialog on each record and presses Ok at once, so the view shows what initialisation
// alone does, and the result shows what it wrote back to the working record. The papers member of
// the expected views stays empty because the list is compared with PaperTable instead.
TEST_F(SetupDialogTest, StartShowsTheRecord) {
    struct Case {
        const char* what;
        ENVIRONMENT record;
        SetupView expected;
    };
    // clang-format off
    const Case cases[] = {
        {"Letter in tenths", Record(0, 85, 110),
         {"85", "110", "78", "100", false, 0, IDC_TENTHS, IDC_PORTRAIT, IDC_HIGHDENSITY, IDC_NORMALSPEED, {}}},
        {"A4 in mm, low density, high speed", Record(1, 210, 297, 0, 1, 1),
         {"210", "279", "193", "254", false, -1, IDC_MILLIMETERS, IDC_PORTRAIT, IDC_LOWDENSITY, IDC_HIGHSPEED, {}}},
        {"a turned page", Record(0, 110, 85, 1),
         {"110", "85", "100", "78", true, 0, IDC_TENTHS, IDC_LANDSCAPE, IDC_HIGHDENSITY, IDC_NORMALSPEED, {}}},
        {"a custom size clamped", Record(0, 10, 500),
         {"40", "170", "34", "160", false, -1, IDC_TENTHS, IDC_PORTRAIT, IDC_HIGHDENSITY, IDC_NORMALSPEED, {}}},
        // Values other than 0 and 1 show as the rest of the driver reads them.
        {"odd flag values", Record(5, 216, 279, 7, 3, 2),
         {"216", "279", "193", "254", false, 0, IDC_MILLIMETERS, IDC_PORTRAIT, IDC_LOWDENSITY, IDC_NORMALSPEED, {}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Names the row in the message of a failure inside this pass of the loop.
        SCOPED_TRACE(c.what);
        ENVIRONMENT result;
        // Without events the one view is taken just before Ok. A size of 10 by 500 tenths already
        // shows as 40 by 170 there, and A4 at high speed shows a height of 279 instead of 297,
        // which matches no paper row and gives selection -1.
        SetupView v = Play(c.record, {}, &result).front();
        EXPECT_EQ(v.width, c.expected.width);
        EXPECT_EQ(v.height, c.expected.height);
        EXPECT_EQ(v.printWidth, c.expected.printWidth);
        EXPECT_EQ(v.printHeight, c.expected.printHeight);
        EXPECT_EQ(v.warning, c.expected.warning);
        EXPECT_EQ(v.selection, c.expected.selection);
        EXPECT_EQ(v.unit, c.expected.unit);
        EXPECT_EQ(v.orientation, c.expected.orientation);
        // In the row of odd flags, unit 5 and density 3 show the same button as 1 would, while
        // landscape 7 and speed 2 show the same button as 0. The four flags are therefore not read
        // by one common rule.
        EXPECT_EQ(v.density, c.expected.density);
        EXPECT_EQ(v.speed, c.expected.speed);
        // The record holds the clamped size that is shown.
        EXPECT_EQ(std::to_string(static_cast<uint16_t>(result.dxWidth)), v.width);
        EXPECT_EQ(std::to_string(static_cast<uint16_t>(result.dxHeight)), v.height);
        // The papers in table order, although the list box sorts.
        std::vector<std::string> names;
        // Built from the driver's own table, so a paper added there needs no change here. The
        // order matters because other tests pick and compare papers by row index.
        for (const PAPERENTRY& p : PaperTable) names.push_back(p.peName);
        EXPECT_EQ(v.papers, names);
    }
}

// Picks one row from the list and checks that size, printable area, warning and orientation follow
// it, in both units and with the page upright or turned.
TEST_F(SetupDialogTest, ChoosingAStandardPaper) {
    struct Case {
        const char* what;
        ENVIRONMENT start;
        int16_t row;
        const char *width, *height, *printWidth, *printHeight;
        bool warning;
        int16_t orientation;
    };
    // The sizes expected are the paper's own, swapped when Landscape is on. A4 turns from 210 by
    // 297 into 297 by 210 and its printable area from 193 by 264 into 264 by 193, with the
    // warning. Statement becomes 85 by 55, and 85 still fits the widest page, so there is no
    // warning although Landscape stays checked.
    const Case cases[] = {
        {"A4 in mm", Record(1, 216, 279), PAPER_ROW_A4, "210", "297", "193", "264", false,
         IDC_PORTRAIT},
        {"A4 while Landscape", Record(1, 279, 216, 1), PAPER_ROW_A4, "297", "210", "264", "193",
         true, IDC_LANDSCAPE},
        // Not wider than the widest page: printed unrotated, still landscape.
        {"Statement while Landscape, tenths", Record(0, 110, 85, 1), 2, "85", "55", "78", "44",
         false, IDC_LANDSCAPE},
        {"Statement while Landscape, mm", Record(1, 279, 216, 1), 2, "216", "140", "198", "112",
         false, IDC_LANDSCAPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ENVIRONMENT result;
        SetupView v = After(c.start, {DialogEvent::Pick(IDC_PAPERLIST, c.row)}, &result);
        EXPECT_EQ(v.width, c.width);
        EXPECT_EQ(v.height, c.height);
        EXPECT_EQ(v.printWidth, c.printWidth);
        EXPECT_EQ(v.printHeight, c.printHeight);
        EXPECT_EQ(v.warning, c.warning);
        EXPECT_EQ(v.selection, c.row);
        EXPECT_EQ(v.orientation, c.orientation);
        // The button and the record's flag have to agree, since the driver works from the record
        // and not from the dialog.
        EXPECT_EQ(result.dxLandscape, c.orientation == IDC_LANDSCAPE ? 1 : 0);
    }
}

// Typing alone must not clamp, because a half-typed number such as the 3 of 300 would be replaced
// under the user's hands. Moving the focus to another field is what makes the dialog take the text
// over.
TEST_F(SetupDialogTest, TypedSizesTakeEffectWhenTheFieldIsLeft) {
    ENVIRONMENT result;
    std::vector<SetupView> views =
        Play(Record(0, 85, 110),
             {DialogEvent::Type(IDC_WIDTH, "300"), DialogEvent::Focus(IDC_HEIGHT)}, &result);
    // While typing nothing else changes.
    EXPECT_EQ(views[1].width, "300");
    EXPECT_EQ(views[1].height, "110");
    EXPECT_EQ(views[1].selection, 0);
    const SetupView& v = views[2];
    // Leaving the field clamps 300 to 170, the longest side in tenths. The page is now wider than
    // it is tall, so it becomes landscape, and its height drops from 110 to 85, the widest page
    // that can be fed. No standard paper is 170 by 85, hence selection -1.
    EXPECT_EQ(v.width, "170");
    EXPECT_EQ(v.height, "85");
    EXPECT_EQ(v.orientation, IDC_LANDSCAPE);
    EXPECT_TRUE(v.warning);
    EXPECT_EQ(v.selection, -1);
    EXPECT_EQ(result.dxWidth, 170);
    EXPECT_EQ(result.dxHeight, 85);
    EXPECT_EQ(result.dxLandscape, 1);

    // Text that is not a number counts as 0 and is raised to the smallest page.
    struct Case {
        const char* text;
        const char* shown;
    };
    // 70000 does not fit in 16 bits and -5 has a sign; both end at the least size like plain text,
    // not at the largest or at a wrapped value. Blanks around a number are accepted.
    for (Case c : {Case{"abc", "40"}, Case{"", "40"}, Case{"70000", "40"}, Case{"-5", "40"},
                   Case{" 60 ", "60"}}) {
        SCOPED_TRACE(c.text);
        SetupView t = After(Record(0, 85, 110),
                            {DialogEvent::Type(IDC_HEIGHT, c.text), DialogEvent::Focus(IDC_WIDTH)});
        EXPECT_EQ(t.height, c.shown);
    }
}

// One click on a spin arrow changes its field by one unit, tenths or millimetres, and the result
// is clamped like a typed size.
TEST_F(SetupDialogTest, SpinArrowsStepWithinTheLimits) {
    struct Case {
        const char* what;
        ENVIRONMENT start;
        DialogEvent event;
        const char *width, *height;
    };
    // Letter is already at the width limit of an upright page, 85 tenths or 216 mm, so a step up
    // leaves it alone and does not turn the page. The height has room above 110, and its lower
    // limit is 40.
    const Case cases[] = {
        {"width up on Letter, tenths", Record(0, 85, 110), DialogEvent::ScrollUp(IDC_WIDTHSPIN),
         "85", "110"},
        {"width up on Letter, mm", Record(1, 216, 279), DialogEvent::ScrollUp(IDC_WIDTHSPIN), "216",
         "279"},
        {"width down", Record(0, 85, 110), DialogEvent::ScrollDown(IDC_WIDTHSPIN), "84", "110"},
        {"height up", Record(0, 85, 110), DialogEvent::ScrollUp(IDC_HEIGHTSPIN), "85", "111"},
        {"height down at the least", Record(0, 85, 40), DialogEvent::ScrollDown(IDC_HEIGHTSPIN),
         "85", "40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetupView v = After(c.start, {c.event});
        EXPECT_EQ(v.width, c.width);
        EXPECT_EQ(v.height, c.height);
    }

    // The step is 16-bit: 65535 and one more is 0, raised to the least width.
    ScriptedFrontEnd script;
    std::string shown;
    // AdjustWidth is called directly with the live dialog's handle, because the clamped field
    // would not reach 65535 through clicks. The inspection is added before Ok, so the dialog is
    // still open when it runs.
    script.Inspect([&](HWND dialog) {
        SetDlgItemText(dialog, IDC_WIDTH, "65535");
        AdjustWidth(dialog, 1);
        shown = ViewSetup(dialog).width;
    });
    script.Add(DialogEvent::Click(IDC_CONFIGOK));
    RunSetup(Record(0, 85, 110), script);
    // If the inspection did not run, the string would still be empty and this check would fail.
    EXPECT_EQ(shown, "40");
}

// High speed sets the height to 110 tenths, so Legal at 140 becomes Letter. Going back to normal
// speed does not restore the 140: the old height is not remembered.
TEST_F(SetupDialogTest, HighSpeedFixesThePageLength) {
    std::vector<SetupView> views = Play(Record(0, 85, 140), {DialogEvent::Click(IDC_HIGHSPEED),
                                                             DialogEvent::Click(IDC_NORMALSPEED)});
    EXPECT_EQ(views[0].selection, 1);  // Legal
    EXPECT_EQ(views[1].height, "110");
    EXPECT_EQ(views[1].selection, PAPER_ROW_LETTER);
    EXPECT_EQ(views[1].speed, IDC_HIGHSPEED);
    EXPECT_EQ(views[2].width, "85");
    EXPECT_EQ(views[2].height, "110");
    EXPECT_EQ(views[2].speed, IDC_NORMALSPEED);
}

// The conversion rounds to whole units, so a round trip can drift. 210 mm is 82.7 tenths of an
// inch and becomes 83, and 83 tenths are 210.8 mm and become 211. The height survives: 297 becomes
// 117, which is 297.2 mm.
TEST_F(SetupDialogTest, SwitchingTheUnitCarriesTheSizeOver) {
    ENVIRONMENT result;
    std::vector<SetupView> views =
        Play(Record(1, 210, 297),
             {DialogEvent::Click(IDC_TENTHS), DialogEvent::Click(IDC_MILLIMETERS)}, &result);
    EXPECT_EQ(views[1].width, "83");
    EXPECT_EQ(views[1].height, "117");
    EXPECT_EQ(views[1].printWidth, "76");
    EXPECT_EQ(views[1].printHeight, "104");
    EXPECT_EQ(views[1].unit, IDC_TENTHS);
    EXPECT_EQ(views[1].selection, PAPER_ROW_A4);
    EXPECT_EQ(views[2].width, "211");
    EXPECT_EQ(views[2].height, "297");
    EXPECT_EQ(views[2].unit, IDC_MILLIMETERS);
    // The selection is left as it was, though 211 is not A4's width.
    EXPECT_EQ(views[2].selection, PAPER_ROW_A4);
    EXPECT_EQ(result.dxUnit, 1);
    EXPECT_EQ(result.dxWidth, 211);
}

// A click on the button already checked must not convert the size again; 83 tenths taken for
// millimetres would shrink to about 33.
TEST_F(SetupDialogTest, TheUnitAlreadyChosenChangesNothing) {
    for (int16_t unit : {0, 1}) {
        SCOPED_TRACE(unit);
        const ENVIRONMENT start = unit == 0 ? Record(0, 83, 117) : Record(1, 211, 297);
        ENVIRONMENT result;
        // Adding the unit to IDC_TENTHS relies on the millimetres button having the next id, as
        // ViewSetup does for its pairs of buttons.
        std::vector<SetupView> views =
            Play(start, {DialogEvent::Click(static_cast<int16_t>(IDC_TENTHS + unit))}, &result);
        EXPECT_EQ(views[1].width, views[0].width);
        EXPECT_EQ(views[1].height, views[0].height);
        EXPECT_EQ(views[1].unit, views[0].unit);
        EXPECT_EQ(result.dxUnit, unit);
        EXPECT_EQ(result.dxWidth, start.dxWidth);
    }
}

// Turning swaps width and height, and turning back restores them exactly, because no rounding is
// involved.
TEST_F(SetupDialogTest, OrientationTurnsThePage) {
    std::vector<SetupView> views = Play(
        Record(0, 85, 110), {DialogEvent::Click(IDC_LANDSCAPE), DialogEvent::Click(IDC_PORTRAIT)});
    EXPECT_EQ(views[1].width, "110");
    EXPECT_EQ(views[1].height, "85");
    EXPECT_TRUE(views[1].warning);
    EXPECT_EQ(views[1].orientation, IDC_LANDSCAPE);
    EXPECT_EQ(views[2].width, "85");
    EXPECT_EQ(views[2].height, "110");
    EXPECT_FALSE(views[2].warning);
    EXPECT_EQ(views[2].orientation, IDC_PORTRAIT);

    // Landscape on a page already wider than tall keeps its size.
    SetupView wide = After(Record(0, 85, 55), {DialogEvent::Click(IDC_LANDSCAPE)});
    EXPECT_EQ(wide.width, "85");
    EXPECT_EQ(wide.height, "55");
    EXPECT_EQ(wide.orientation, IDC_LANDSCAPE);
}

// The paper size is the same in the three views; low density narrows the printable width from 78
// to 76 tenths, and high density brings it back.
TEST_F(SetupDialogTest, DensityChangesThePrintableWidth) {
    std::vector<SetupView> views = Play(Record(0, 85, 110), {DialogEvent::Click(IDC_LOWDENSITY),
                                                             DialogEvent::Click(IDC_HIGHDENSITY)});
    EXPECT_EQ(views[0].printWidth, "78");
    EXPECT_EQ(views[1].printWidth, "76");
    EXPECT_EQ(views[1].density, IDC_LOWDENSITY);
    EXPECT_EQ(views[2].printWidth, "78");
    EXPECT_EQ(views[2].density, IDC_HIGHDENSITY);
}

// Events go to the dialog that is open on top: Enter closes the About box with 1, and the next
// click reaches the setup dialog again, which Cancel ends with 2.
TEST_F(SetupDialogTest, AboutOpensItsBoxAndComesBack) {
    ScriptedFrontEnd script{DialogEvent::Click(IDC_ABOUT), DialogEvent::Enter(),
                            DialogEvent::Click(IDCANCEL)};
    EXPECT_EQ(RunSetup(Record(0, 85, 110), script), IDCANCEL);
    EXPECT_EQ(script.Log(), (std::vector<std::string>{"open USERCONFIG", "open ABOUT",
                                                      "close ABOUT 1", "close USERCONFIG 2"}));
}

TEST_F(SetupDialogTest, FontsWithoutAFontPathAsksForADirectoryFirst) {
    // Cancelling the directory dialog opens nothing else.
    ScriptedFrontEnd script{DialogEvent::Click(IDC_FONTS), DialogEvent::Cancel(),
                            DialogEvent::Click(IDCANCEL)};
    ENVIRONMENT start = Record(0, 85, 110);
    // Clears the whole path, so the case does not depend on what the default record holds.
    std::memset(start.dxFontPath, 0, sizeof start.dxFontPath);
    EXPECT_EQ(RunSetup(start, script), IDCANCEL);
    EXPECT_EQ(script.Log(), (std::vector<std::string>{"open USERCONFIG", "open SELDIR",
                                                      "close SELDIR 2", "close USERCONFIG 2"}));

    // A font path that cannot be entered counts as none and is emptied.
    ScriptedFrontEnd missing{DialogEvent::Click(IDC_FONTS), DialogEvent::Cancel(),
                             DialogEvent::Click(IDC_CONFIGOK)};
    std::strcpy(start.dxFontPath, dir_.File("no-such-fonts").c_str());
    ENVIRONMENT result;
    EXPECT_EQ(RunSetup(start, missing, &result), SETUP_OK);
    // Entry 0 is the setup dialog itself, so entry 1 is the first dialog that Fonts opened.
    EXPECT_EQ(missing.Log()[1], "open SELDIR");
    EXPECT_EQ(result.dxFontPath[0], '\0');
}

// The font dialogs work in a DOS drive of the scratch directory; the drive
// table and the current directory are put back afterwards.
class SetupFontsTest : public SetupDialogTest {
protected:
    // The base class goes first because dir_ is used here. The drive and its directory are saved
    // before D: is mapped, so TearDown gets the state from before the test.
    void SetUp() override {
        SetupDialogTest::SetUp();
        savedDrive_ = KernelCurrentDrive();
        savedDirectory_ = KernelCurrentDirectory(savedDrive_);
        std::filesystem::create_directories(dir_.File("d"));
        KernelSetDrive('D', dir_.File("d"));
    }
    // The drive is restored before its directory, and the base class comes last because its part
    // was set up first.
    void TearDown() override {
        KernelSetDrive('D', "");
        KernelSetCurrentDrive(savedDrive_);
        KernelSetCurrentDirectory(savedDrive_, savedDirectory_);
        SetupDialogTest::TearDown();
    }

private:
    char savedDrive_ = 'C';
    std::string savedDirectory_;
};

// With a path that can be entered, SELDIR does not appear in the log. Cancelling the installer
// returns to the setup dialog and leaves the font path as it was.
TEST_F(SetupFontsTest, AFontDirectoryThatCanBeEnteredOpensTheInstallerAtOnce) {
    std::filesystem::create_directories(dir_.File("d/FONTS"));
    WriteHostFile(dir_.File("d/FONTS/RX40J.DFI"), "[RX-40j]\r\n00\r\n");
    ENVIRONMENT start = Record(0, 85, 110);
    std::strcpy(start.dxFontPath, "D:\\FONTS");
    ScriptedFrontEnd script{DialogEvent::Click(IDC_FONTS), DialogEvent::Cancel(),
                            DialogEvent::Click(IDC_CONFIGOK)};
    ENVIRONMENT result;
    EXPECT_EQ(RunSetup(start, script, &result), SETUP_OK);
    EXPECT_EQ(script.Log(), (std::vector<std::string>{"open USERCONFIG", "open SELFONT",
                                                      "close SELFONT 2", "close USERCONFIG 119"}));
    EXPECT_STREQ(result.dxFontPath, "D:\\FONTS");
}

TEST_F(SetupFontsTest, AChosenFontDirectoryIsMadeAndTheInstallerFollows) {
    ENVIRONMENT start = Record(0, 85, 110);
    // The text and Enter go to SELDIR, Cancel to the installer that opens after it, and the last
    // click to the setup dialog.
    ScriptedFrontEnd script{DialogEvent::Click(IDC_FONTS),
                            DialogEvent::Type(IDC_FONTDIR, "D:\\NEW"), DialogEvent::Enter(),
                            DialogEvent::Cancel(), DialogEvent::Click(IDC_CONFIGOK)};
    ENVIRONMENT result;
    EXPECT_EQ(RunSetup(start, script, &result), SETUP_OK);
    EXPECT_EQ(script.Log(), (std::vector<std::string>{"open USERCONFIG", "open SELDIR",
                                                      "close SELDIR 1", "open SELFONT",
                                                      "close SELFONT 2", "close USERCONFIG 119"}));
    // The directory chosen is the working record's font path.
    EXPECT_STREQ(result.dxFontPath, "D:\\NEW");
    // D:\NEW lies under the scratch directory's d folder. Nothing in the test creates it or the
    // file in it, so both come from the dialogs.
    EXPECT_TRUE(HostFileExists(dir_.File("d/NEW/RX40J.DFI")));
}

// Goes through EXTDEVICEMODE, not RunSetup, because the decision whether to store is made by that
// caller. DM_UPDATE asks for the record to be saved, and Cancel has to win over it.
TEST_F(SetupDialogTest, CancelLeavesTheStoredRecord) {
    const ENVIRONMENT before = Record(0, 85, 110);
    Store(before);
    ScriptedFrontEnd script{DialogEvent::Type(IDC_WIDTH, "70"), DialogEvent::Type(IDC_HEIGHT, "90"),
                            DialogEvent::Click(IDC_LOWDENSITY), DialogEvent::Click(IDCANCEL)};
    FrontEndScope scope(script);
    EXPECT_EQ(ExtDeviceMode(DM_PROMPT | DM_UPDATE), IDCANCEL);
    ENVIRONMENT stored;
    // Fatal on failure, since the comparison below would otherwise read a record that was not
    // filled in.
    ASSERT_TRUE(Stored(&stored));
    EXPECT_TRUE(SameBytes(stored, before));
    // The working record does hold the edits; only the caller drops them.
    EXPECT_EQ(WorkingEnvironment().dxWidth, 70);
}

}  // namespace
