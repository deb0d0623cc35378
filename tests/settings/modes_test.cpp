// EXTDEVICEMODE, DEVICEMODE and DEVICECAPABILITIES: what each mode stores,
// writes to the profile, announces and copies; the guard against a second
// prompting call while a dialog is open; the capability answers.
#include <cstring>
#include <vector>

#include "tests/settings/settings_fixture.h"

namespace {

using namespace settings_test;

// Adds record builders to the settings fixture, so that a test can tell a buffer that was written
// from one left alone and can pose as an application asking for a change.
class ModesTest : public SettingsTest {
protected:
    // A caller's output buffer, filled with a pattern so that a copy shows.
    static ENVIRONMENT Untouched() {
        ENVIRONMENT e;
        // Fills the raw bytes, padding included, because IsUntouched compares whole records byte
        // by byte.
        std::memset(&e, 0xEE, sizeof e);
        return e;
    }
    static bool IsUntouched(const ENVIRONMENT& e) { return SameBytes(e, Untouched()); }

    // An application's DEVMODE asking for a paper and orientation.
    static DEVMODE Change(int16_t paper, int16_t orientation, int16_t quality = 0) {
        // Zeroed, and dmFields stays 0. The merge test below still expects the paper, orientation
        // and quality to be taken, so they must count by their values and not by the bits in
        // dmFields.
        DEVMODE d{};
        std::strcpy(d.dmDeviceName, DeviceName);
        d.dmSize = sizeof d;
        d.dmPaperSize = paper;
        d.dmOrientation = orientation;
        d.dmPrintQuality = quality;
        return d;
    }
    static ENVIRONMENT Defaults() {
        ENVIRONMENT e;
        BuildDefaultEnvironment(TestModule(), nullptr, &e);
        return e;
    }
};

// Mode 0 only answers how large a buffer to provide: 210 bytes, the 64 of DC_SIZE plus the 146 of
// DC_EXTRA. It must work while a dialog is open, and must neither take nor clear the guard, which
// belongs to the call that set it.
TEST_F(ModesTest, ModeZeroGivesTheRecordSizeAndLeavesTheGuard) {
    EXPECT_EQ(ExtDeviceMode(0), 210);
    EXPECT_EQ(ModeGuard, 0);
    ModeGuard = DM_PROMPT;  // as while another caller's dialog is open
    EXPECT_EQ(ExtDeviceMode(0), 210);
    EXPECT_EQ(ModeGuard, DM_PROMPT);
    ENVIRONMENT none;
    EXPECT_FALSE(Stored(&none));
    EXPECT_TRUE(broadcasts_.empty());
}

// The private dx fields are the truth and the public dm fields are worked out from them for the
// copy. Here 297 by 210 mm with the landscape flag has to come out as A4 landscape, whatever the
// public fields said.
TEST_F(ModesTest, CopyGivesTheStoredRecordWithItsPublicFieldsUpToDate) {
    // A stored A4 landscape record whose public fields are stale.
    ENVIRONMENT stored = Record(1, 297, 210, 1);
    // Three public fields that contradict the private ones. Each is checked in the copy, so a
    // field passed through unrefreshed is noticed.
    stored.dmPaperSize = DMPAPER_LETTER;
    stored.dmOrientation = DMORIENT_PORTRAIT;
    stored.dmPrintQuality = 360;
    Store(stored);

    ENVIRONMENT out = Untouched();
    EXPECT_EQ(ExtDeviceMode(DM_COPY, &out), 1);
    EXPECT_EQ(out.dxWidth, 297);
    EXPECT_EQ(out.dxHeight, 210);
    EXPECT_EQ(out.dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(out.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(out.dmPrintQuality, DMRES_HIGH);
    EXPECT_EQ(ModeGuard, 0);
    EXPECT_TRUE(broadcasts_.empty());

    // The store keeps what it had: a copy does not write it.
    ENVIRONMENT after;
    ASSERT_TRUE(Stored(&after));
    // Compared with the stale fields still in place: the refresh is done on the copy alone.
    EXPECT_TRUE(SameBytes(after, stored));
}

// A stored record is used only if it is complete and carries this driver's device name. Otherwise
// the defaults are built from the profile named in the call, whose Unit and Density differ from
// the usual ones and so show that it was read.
TEST_F(ModesTest, AStoredRecordThatIsNotOursGivesDefaultsFromTheCallersProfile) {
    WriteHostFile(dir_.File("private.ini"), "[Orvex RX-40j]\nUnit=1\nDensity=1\n");
    const std::string profile = dir_.File("private.ini");

    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    };
    // A record built like the valid one, with another device name, so the name is what rules it
    // out.
    ENVIRONMENT other = Record(0, 85, 110);
    std::strcpy(other.dmDeviceName, "Another Printer");
    ENVIRONMENT full = Record(0, 85, 110);
    std::vector<BYTE> fullBytes(reinterpret_cast<BYTE*>(&full),
                                reinterpret_cast<BYTE*>(&full) + 210);
    const Case cases[] = {
        {"none", {}},
        {"another driver's",
         std::vector<BYTE>(reinterpret_cast<BYTE*>(&other), reinterpret_cast<BYTE*>(&other) + 210)},
        {"a short one", std::vector<BYTE>(fullBytes.begin(), fullBytes.begin() + 209)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous case's record, which the "none" case must not find.
        GdiClearEnvironments();
        if (!c.bytes.empty()) {
            // SetEnvironment returns the number of bytes it stored. The check is fatal because
            // without the bad record in place the case would only repeat "none".
            ASSERT_EQ(SetEnvironment(kPort, c.bytes.data(), static_cast<UINT>(c.bytes.size())),
                      static_cast<int16_t>(c.bytes.size()));
        }
        ENVIRONMENT out = Untouched();
        EXPECT_EQ(ExtDeviceMode(DM_COPY, &out, nullptr, profile.c_str()), 1);
        EXPECT_TRUE(IsValidEnvironment(&out));
        EXPECT_EQ(out.dxUnit, 1);
        // The profile has no Width, so the size follows from Unit=1.
        EXPECT_EQ(out.dxWidth, 210);  // A4, the metric default
        EXPECT_EQ(out.dxLowDensity, 1);
        EXPECT_EQ(out.dmPrintQuality, DMRES_LOW);
    }
}

// With DM_UPDATE but no DM_PROMPT, the application's DEVMODE is merged into the stored record, and
// the result is stored, announced and copied out. The profile stays as it was, since no dialog was
// ended with Ok.
TEST_F(ModesTest, UpdateWithoutPromptStoresTheMergedRecordAndAnnouncesItButWritesNoProfile) {
    Store(Record(0, 85, 110));
    const DEVMODE change = Change(DMPAPER_A4, DMORIENT_LANDSCAPE, 180);
    ENVIRONMENT out = Untouched();
    EXPECT_EQ(ExtDeviceMode(DM_MODIFY | DM_UPDATE | DM_COPY, &out, &change), 1);

    ENVIRONMENT stored;
    ASSERT_TRUE(Stored(&stored));
    // A4 is 210 by 297 mm, or 8.27 by 11.69 inches: 83 by 117 in tenths. Landscape swaps the two.
    // The quality of 180 becomes low density.
    EXPECT_EQ(stored.dxWidth, 117);  // A4 in tenths, turned
    EXPECT_EQ(stored.dxHeight, 83);
    EXPECT_EQ(stored.dxLandscape, 1);
    EXPECT_EQ(stored.dxLowDensity, 1);
    EXPECT_TRUE(SameBytes(out, stored));

    // Fatal, because the lines below index the first entry.
    ASSERT_EQ(broadcasts_.size(), 1u);
    EXPECT_EQ(broadcasts_[0].message, WM_DEVMODECHANGE);
    EXPECT_EQ(broadcasts_[0].wParam, 0);
    // Compares pointers, not text: the message must carry the driver's own DeviceName.
    EXPECT_EQ(broadcasts_[0].lParam, reinterpret_cast<LPARAM>(DeviceName));
    EXPECT_EQ(DeviceSection(), "");
    EXPECT_EQ(ModeGuard, 0);
}

// A null pointer switches off the bit that needs it and leaves the others in force: DM_UPDATE with
// no input still stores and announces the record it found.
TEST_F(ModesTest, NullInputAndOutputActAsIfTheirBitsWereAbsent) {
    Store(Record(0, 85, 140));
    // Gives 1 and not 210, although no bit is left to act on: the size is the answer only to a
    // mode that was passed as 0.
    EXPECT_EQ(ExtDeviceMode(DM_MODIFY | DM_COPY), 1);
    EXPECT_EQ(ExtDeviceMode(DM_MODIFY | DM_UPDATE, nullptr, nullptr), 1);
    ENVIRONMENT stored;
    ASSERT_TRUE(Stored(&stored));
    // The height of 140 survives, so the update stored the existing record and not the defaults.
    EXPECT_EQ(stored.dxHeight, 140);
    // One announcement for two calls: the copy made none.
    EXPECT_EQ(broadcasts_.size(), 1u);
    // Neither a prompt nor an update: nothing at all happens, and that is done.
    EXPECT_EQ(ExtDeviceMode(DM_MODIFY), 1);
}

// Ending the dialog with its Ok button is what writes the profile; the store and the announcement
// then follow as in an update without a prompt.
TEST_F(ModesTest, PromptUpdateEndedWithOkWritesTheProfileStoresAndAnnounces) {
    Store(Record(0, 85, 110));
    ScriptedFrontEnd script;
    script.Add(DialogEvent::Pick(IDC_PAPERLIST, PAPER_ROW_A4))
        .Add(DialogEvent::Click(IDC_LOWDENSITY))
        .Add(DialogEvent::Click(IDC_CONFIGOK));
    FrontEndScope scope(script);
    EXPECT_EQ(ExtDeviceMode(DM_PROMPT | DM_UPDATE), 1);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(script.Problems().empty()) << script.Problems().front();

    ENVIRONMENT stored;
    ASSERT_TRUE(Stored(&stored));
    EXPECT_EQ(stored.dxWidth, 83);
    EXPECT_EQ(stored.dxHeight, 117);
    EXPECT_EQ(stored.dxLowDensity, 1);
    EXPECT_EQ(broadcasts_.size(), 1u);

    // The eight keys, from the record that was stored.
    const std::string section = DeviceSection();
    // Each key is looked for by itself, so the test does not fix their order. "FontPath=" shows
    // only that the key is there.
    for (const char* key : {"Width=83", "Height=117", "Unit=0", "Density=1", "Graphic=0",
                            "Margins=0", "FontPath=", "Select=0"})
        EXPECT_NE(section.find(key), std::string::npos) << key << " in\n" << section;
    EXPECT_EQ(ModeGuard, 0);
}

// With a profile named in the call, the eight keys go there and the device's usual section stays
// empty.
TEST_F(ModesTest, PromptUpdateWritesAPrivateProfileWhenNamed) {
    const std::string profile = dir_.File("private.ini");
    ScriptedFrontEnd script{DialogEvent::Click(IDC_LANDSCAPE), DialogEvent::Click(IDC_CONFIGOK)};
    FrontEndScope scope(script);
    EXPECT_EQ(ExtDeviceMode(DM_PROMPT | DM_UPDATE, nullptr, nullptr, profile.c_str()), 1);
    // Nothing is stored beforehand, so the dialog starts from the default of 85 by 110 tenths, and
    // landscape turns the width into 110.
    EXPECT_NE(ReadHostFile(profile).find("Width=110"), std::string::npos) << ReadHostFile(profile);
    EXPECT_EQ(DeviceSection(), "");
}

// Without DM_UPDATE the edited record goes to the caller's buffer and nowhere else: nothing is
// stored, announced or written to the profile, even though the dialog ended with Ok.
TEST_F(ModesTest, PromptCopyEndedWithOkCopiesTheEditedRecordOnly) {
    ScriptedFrontEnd script{DialogEvent::Click(IDC_LANDSCAPE), DialogEvent::Click(IDC_CONFIGOK)};
    FrontEndScope scope(script);
    ENVIRONMENT out = Untouched();
    EXPECT_EQ(ExtDeviceMode(DM_PROMPT | DM_COPY, &out), 1);
    EXPECT_EQ(out.dxWidth, 110);
    EXPECT_EQ(out.dxHeight, 85);
    EXPECT_EQ(out.dmOrientation, DMORIENT_LANDSCAPE);

    ENVIRONMENT stored;
    EXPECT_FALSE(Stored(&stored));
    EXPECT_TRUE(broadcasts_.empty());
    EXPECT_EQ(DeviceSection(), "");
}

// The dialog edits a record of its own until it is ended with Ok. Three changes are made first, so
// that one leaking into the store, the buffer or the profile would show.
TEST_F(ModesTest, CancelKeepsEverythingAsItWas) {
    const ENVIRONMENT before = Record(0, 85, 110);
    Store(before);
    ScriptedFrontEnd script{DialogEvent::Type(IDC_WIDTH, "60"), DialogEvent::Click(IDC_LANDSCAPE),
                            DialogEvent::Pick(IDC_PAPERLIST, 1), DialogEvent::Click(IDCANCEL)};
    FrontEndScope scope(script);
    ENVIRONMENT out = Untouched();
    // 2 is IDCANCEL, handed back as the result.
    EXPECT_EQ(ExtDeviceMode(DM_PROMPT | DM_UPDATE | DM_COPY, &out), 2);
    EXPECT_TRUE(script.Problems().empty()) << script.Problems().front();

    ENVIRONMENT stored;
    ASSERT_TRUE(Stored(&stored));
    EXPECT_TRUE(SameBytes(stored, before));
    EXPECT_TRUE(IsUntouched(out));
    EXPECT_TRUE(broadcasts_.empty());
    EXPECT_EQ(DeviceSection(), "");
    EXPECT_EQ(ModeGuard, 0);
}

// Two ways of ending the dialog count as success, but only the Ok button writes the profile. The
// command IDOK gives the same result of 1, the store and the announcement, and leaves the profile
// alone.
TEST_F(ModesTest, TheCommandOneStoresWithoutWritingTheProfile) {
    ScriptedFrontEnd script;
    script.Add(DialogEvent::Click(IDC_LANDSCAPE));
    // Sent by hand, since the UserConfig template has no control with id 1: its Ok button is 119.
    script.Inspect([](HWND dialog) { SendMessage(dialog, WM_COMMAND, IDOK, 0); });
    FrontEndScope scope(script);
    EXPECT_EQ(ExtDeviceMode(DM_PROMPT | DM_UPDATE), 1);
    ENVIRONMENT stored;
    ASSERT_TRUE(Stored(&stored));
    EXPECT_EQ(stored.dxLandscape, 1);
    EXPECT_EQ(broadcasts_.size(), 1u);
    EXPECT_EQ(DeviceSection(), "");
}

// A dialog that can't be created must change nothing, and must still release the guard, or later
// prompts would be refused with -1.
TEST_F(ModesTest, AMissingDialogTemplateGivesMinusFiveAndKeepsEverything) {
    const ENVIRONMENT before = Record(0, 85, 110);
    Store(before);
    ScriptedFrontEnd script{DialogEvent::Click(IDC_CONFIGOK)};
    FrontEndScope scope(script);
    ENVIRONMENT out = Untouched();
    // An instance without the template: a module that is not loaded.
    const HINSTANCE noModule = 0;
    // Called directly to pass an instance of its own. The cast works because a record starts with
    // the public DEVMODE part.
    EXPECT_EQ(EXTDEVICEMODE(0, noModule, reinterpret_cast<DEVMODE*>(&out), DeviceName, kPort,
                            nullptr, nullptr, DM_PROMPT | DM_UPDATE | DM_COPY),
              -5);
    // The click is still waiting, so no dialog opened to take it.
    EXPECT_EQ(script.Remaining(), 1u);
    ENVIRONMENT stored;
    ASSERT_TRUE(Stored(&stored));
    EXPECT_TRUE(SameBytes(stored, before));
    EXPECT_TRUE(IsUntouched(out));
    EXPECT_TRUE(broadcasts_.empty());
    EXPECT_EQ(ModeGuard, 0);
}

// While one application's dialog is open, other applications call the
// driver from inside it.
TEST_F(ModesTest, WhileADialogIsOpenOnlyCallsThatNeitherPromptNorUpdateRun) {
    // A4 portrait in millimetres, unlike the landscape draft made below, so that the nested copy
    // shows which of the two it was taken from.
    const ENVIRONMENT stored = Record(1, 210, 297);
    Store(stored);
    std::vector<int16_t> nested;
    ENVIRONMENT copied = Untouched();
    int16_t guardInside = 0;
    ScriptedFrontEnd script;
    // Must come before the inspection: the draft has to differ from the stored record by the time
    // the nested calls run.
    script.Add(DialogEvent::Click(IDC_LANDSCAPE));
    // Runs while the outer ExtDeviceMode call is still waiting for its dialog. Results are
    // gathered here and checked after that call has returned.
    script.Inspect([&](HWND) {
        guardInside = ModeGuard;
        nested.push_back(ExtDeviceMode(DM_PROMPT));
        nested.push_back(ExtDeviceMode(DM_PROMPT | DM_COPY));
        // Refused though it shows no dialog: it would change the stored record while another
        // caller is editing.
        nested.push_back(ExtDeviceMode(DM_UPDATE));
        nested.push_back(DEVICEMODE(0, TestModule(), DeviceName, kPort));
        nested.push_back(ExtDeviceMode(0));
        nested.push_back(ExtDeviceMode(DM_COPY, &copied));
    });
    script.Add(DialogEvent::Click(IDC_CONFIGOK));
    FrontEndScope scope(script);
    EXPECT_EQ(ExtDeviceMode(DM_PROMPT | DM_UPDATE), 1);

    // The guard holds the mode of the call that owns it, not just a flag.
    EXPECT_EQ(guardInside, static_cast<int16_t>(DM_PROMPT | DM_UPDATE));
    // Four refusals, then the two calls that may run: the record size and a plain copy.
    EXPECT_EQ(nested, (std::vector<int16_t>{-1, -1, -1, -1, 210, 1}));
    // The copy is the stored record, not the one being edited.
    EXPECT_EQ(copied.dxWidth, 210);
    EXPECT_EQ(copied.dxLandscape, 0);
    EXPECT_EQ(copied.dmPaperSize, DMPAPER_A4);
    EXPECT_TRUE(script.Problems().empty()) << script.Problems().front();
    EXPECT_EQ(ModeGuard, 0);
    EXPECT_EQ(broadcasts_.size(), 1u);  // the first call's own

    // Once the first call has returned, the next one runs.
    ScriptedFrontEnd again{DialogEvent::Click(IDC_CONFIGOK)};
    FrontEndScope scope2(again);
    EXPECT_EQ(ExtDeviceMode(DM_PROMPT), 1);
    // The click was used, so a dialog did open and the result of 1 did not come from a call that
    // skipped it.
    EXPECT_EQ(again.Remaining(), 0u);
}

// DEVICEMODE takes no mode and acts as a prompt with update. Storing, announcing and writing the
// profile happen together or not at all, so one flag per case covers the three.
TEST_F(ModesTest, DeviceModeShowsTheDialogAndStoresItsOutcome) {
    struct Case {
        const char* what;
        DialogEvent end;
        bool otherDialogOpen;
        HINSTANCE instance;
        int16_t result;
        bool stored;
    };
    const Case cases[] = {
        {"Ok", DialogEvent::Click(IDC_CONFIGOK), false, TestModule(), 1, true},
        {"Cancel", DialogEvent::Click(IDCANCEL), false, TestModule(), 2, false},
        {"no template", DialogEvent::Click(IDC_CONFIGOK), false, 0, -5, false},
        {"another dialog open", DialogEvent::Click(IDC_CONFIGOK), true, TestModule(), -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is set up once for the whole test, so each case clears the store, the
        // profile and the announcements that the one before may have left.
        GdiClearEnvironments();
        WriteWinIni("");
        broadcasts_.clear();
        // Stands in for another caller's open dialog.
        ModeGuard = c.otherDialogOpen ? DM_PROMPT : 0;
        ScriptedFrontEnd script{c.end};
        FrontEndScope scope(script);
        EXPECT_EQ(DEVICEMODE(0, c.instance, DeviceName, kPort), c.result);
        ENVIRONMENT stored;
        EXPECT_EQ(Stored(&stored), c.stored);
        EXPECT_EQ(broadcasts_.size(), c.stored ? 1u : 0u);
        EXPECT_EQ(DeviceSection().empty(), !c.stored);
        // A refused call must leave the other caller's guard in place; the rest must end with it
        // released.
        EXPECT_EQ(ModeGuard, c.otherDialogOpen ? DM_PROMPT : 0);
    }
}

// With a null output the two paper indexes still return their count of 11, which lets a caller
// size its buffer. Extents pack the width in the low word and the height in the high word: the
// largest is 216.0 by 432.0 mm. Indexes the driver does not know give 0.
TEST_F(ModesTest, CapabilitiesOfTheDevice) {
    struct Case {
        UINT index;
        DWORD result;
    };
    const Case cases[] = {
        {0, 0},
        {DC_FIELDS, DM_ORIENTATION | DM_PAPERSIZE | 0x80},
        {DC_PAPERS, 11},
        {DC_PAPERSIZE, 11},
        {DC_MINEXTENT, 1010u | (1010u << 16)},  // tenths of a millimetre
        {DC_MAXEXTENT, 2160u | (4320u << 16)},
        {DC_BINS, 0},
        {DC_DUPLEX, 0},
        {DC_SIZE, 64},
        {DC_EXTRA, 146},
        {DC_VERSION, 0x300},
        {DC_DRIVER, 122},
        {12, 0},
        {0xFFFF, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DEVICECAPABILITIES(DeviceName, kPort, c.index, nullptr, nullptr), c.result)
            << "index " << c.index;
    // Asking never stores anything or writes the profile.
    ENVIRONMENT none;
    EXPECT_FALSE(Stored(&none));
    EXPECT_EQ(DeviceSection(), "");
}

TEST_F(ModesTest, PapersAndTheirSizesInTableOrder) {
    // One element more than the 11 papers; the last must keep its pattern, which shows that the
    // driver does not write past its count.
    std::vector<uint16_t> papers(12, 0xEEEE);
    EXPECT_EQ(DEVICECAPABILITIES(DeviceName, kPort, DC_PAPERS, papers.data(), nullptr), 11u);
    EXPECT_EQ(papers, (std::vector<uint16_t>{1, 5, 6, 7, 9, 11, 13, 14, 15, 18, 20, 0xEEEE}));

    // Eleven pairs of width and height, 22 words, and one more as a stop mark.
    std::vector<uint16_t> sizes(23, 0xEEEE);
    EXPECT_EQ(DEVICECAPABILITIES(DeviceName, kPort, DC_PAPERSIZE, sizes.data(), nullptr), 11u);
    // Row n fills words 2n and 2n + 1, in tenths of a millimetre; the last row, 10, ends at word
    // 21.
    for (int16_t row = 0; row < PAPER_COUNT; ++row) {
        EXPECT_EQ(sizes[2 * row], PaperTable[row].peWidthMm * 10) << PaperTable[row].peName;
        EXPECT_EQ(sizes[2 * row + 1], PaperTable[row].peHeightMm * 10) << PaperTable[row].peName;
    }
    EXPECT_EQ(sizes[1], 2790);  // Letter is 279 mm tall
    EXPECT_EQ(sizes[22], 0xEEEE);

    // Other indexes write nothing, whatever buffer they are given.
    std::vector<uint16_t> buffer(8, 0xEEEE);
    for (UINT index : std::vector<UINT>{DC_FIELDS, DC_MINEXTENT, DC_SIZE, DC_DRIVER, 12})
        DEVICECAPABILITIES(DeviceName, kPort, index, buffer.data(), nullptr);
    EXPECT_EQ(buffer, std::vector<uint16_t>(8, 0xEEEE));
}

// The caller's record answers first, then the stored one; the test of all indexes above covers the
// case with neither. Each source holds a different dmFields, so the value returned tells which was
// read.
TEST_F(ModesTest, CapabilitiesReadTheCallersRecordOrTheStoredOne) {
    ENVIRONMENT stored = Record(0, 85, 110);
    stored.dmFields = 0x0003;
    Store(stored);
    EXPECT_EQ(DEVICECAPABILITIES(DeviceName, kPort, DC_FIELDS, nullptr, nullptr), 0x0003u);

    ENVIRONMENT input = Record(0, 85, 110);
    // Uses both halves of the 32 bits, so a result cut to 16 would fail.
    input.dmFields = 0x12345678;
    input.dmSpecVersion = 0x30A;
    EXPECT_EQ(DEVICECAPABILITIES(DeviceName, kPort, DC_FIELDS, nullptr,
                                 reinterpret_cast<DEVMODE*>(&input)),
              0x12345678u);
    EXPECT_EQ(DEVICECAPABILITIES(DeviceName, kPort, DC_VERSION, nullptr,
                                 reinterpret_cast<DEVMODE*>(&input)),
              0x30Au);

    // A record of another driver is not read: the stored one answers.
    DEVMODE foreign{};
    std::strcpy(foreign.dmDeviceName, "Another Printer");
    foreign.dmSize = 64;
    // Differs from the stored 0x0003, so an answer taken from this record would show.
    foreign.dmFields = 0x7FFF;
    EXPECT_EQ(DEVICECAPABILITIES(DeviceName, kPort, DC_FIELDS, nullptr, &foreign), 0x0003u);

    // The stored record was only read.
    ENVIRONMENT after;
    ASSERT_TRUE(Stored(&after));
    EXPECT_TRUE(SameBytes(after, stored));
}

}  // namespace
