// The font installer: start, browsing to a font disk, Add Font, Remove,
// Use, the Enter key, Ok and Cancel, and the data-file helpers with their
// failures.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/environment.h"
#include "resources/rx40j.h"
#include "softfont/font_installer.h"
#include "tests/softfont/dialog_test_support.h"

namespace {

using namespace softfont_test;
namespace fs = std::filesystem;

// The four fonts differ in name, id, pattern and length (300, 700, 512 and 1 bytes), so copying
// the wrong font, or cutting one short, shows up in a comparison with its data member.
const Font kOld{"Old Gothic", "OLD.SFP", 0x10, Pattern(300, 1)};
const Font kRoman{"Roman 10 cpi", "ROMAN.SFP", 0x21, Pattern(700, 2)};
const Font kBold{"Bold PS", "BOLD.SFP", 0x22, Pattern(512, 3)};
const Font kScript{"Script", "SCRIPT.SFP", 0x23, Pattern(1, 4)};

// Lines of the source list at C:\ (scratch c/ holding DISK and FONTS).
constexpr int16_t kDiskLine = 0;
constexpr int16_t kFontsLine = 1;
constexpr int16_t kDriveALine = 2;

// Gives each test a drive C: with an installed-fonts directory and a font disk, an empty drive A:,
// and an ENVIRONMENT that points at them. A test scripts the dialog's events, calls Run, then
// checks the host files, env_ and shown_. The message list shown_ and the block count blocks_ come
// from the base class.
class FontInstallerTest : public DialogTest {
protected:
    // The order matters: the drives are mapped first because fonts_ and disk_ are built from the
    // path MapDrive returns, and the snapshot in before_ is taken last, when env_ is complete.
    void SetUp() override {
        DialogTest::SetUp();
        c_ = MapDrive('C', "c");
        a_ = MapDrive('A', "a");
        fonts_ = c_ + "/FONTS";
        disk_ = c_ + "/DISK";
        MakeFontDisk(fonts_, {kOld});
        MakeFontDisk(disk_, {kRoman, kBold, kScript});
        Enter('C', "\\");
        // The whole structure is cleared because tests compare env_ with before_ by memcmp, which
        // also covers the fields that are not set here.
        std::memset(&env_, 0, sizeof env_);
        std::strcpy(env_.dxFontPath, "C:\\FONTS");
        // Both ids are that of kOld, the one font installed by default, so the dialog starts with
        // a font in use and with the reload box enabled.
        env_.dxSelectFont = 0x10;
        env_.dxLoadedFont = 0x10;
        // A test that changes env_ and later compares it with before_ has to take this copy again
        // after its change.
        before_ = env_;
    }

    // Plays the script against the real installer and returns its result: IDOK, IDCANCEL, or -1
    // when the dialog could not start. The owner window 0x55 is an arbitrary handle that the
    // failed-start test looks for again in the message box.
    int16_t Run(ScriptedFrontEnd& script, bool expectClean = true) {
        FrontEndScope scope(script);
        int16_t result = RunFontInstaller(TestModule(), 0x55, &env_);
        if (expectClean) {
            // The streamed part of a gtest expectation is evaluated only when it fails, so front()
            // is not called on an empty list.
            EXPECT_TRUE(script.Problems().empty()) << script.Problems().front();
        }
        return result;
    }

    static std::vector<std::string> LinesOf(HWND dialog, int16_t id) {
        return Control(dialog, id).lines;
    }
    // Builds the expected contents of a list box. The result is compared as a vector, so the fonts
    // must be given in the order in which the dialog lists them.
    static std::vector<std::string> Descriptions(const std::vector<Font>& fonts) {
        std::vector<std::string> out;
        for (const Font& f : fonts) out.push_back(f.description);
        return out;
    }
    // Checks that the source list shows C:\ as the fixture made it.
    static void ExpectRootListing(HWND dialog) {
        // The size is checked with ASSERT before indexing, which leaves this function but not the
        // calling test. It asks for at least three lines, so further lines after [-a-] are
        // accepted.
        std::vector<std::string> lines = LinesOf(dialog, IDC_SOURCE);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[kDiskLine], "[DISK]");
        EXPECT_EQ(lines[kFontsLine], "[FONTS]");
        EXPECT_EQ(lines[kDriveALine], "[-a-]");
    }
    std::string Index() const { return ReadHostFile(fonts_ + "/RX40J.DFI"); }
    // Looks for both temporary names, that of the font copy and that of the index, in the font
    // directory and on the font disk, since neither place may keep one.
    bool NoTemporaryFiles() const {
        for (const std::string& dir : {fonts_, disk_})
            for (const char* name : {"RX40JSFP.$$$", "RX40JDFI.$$$"})
                if (HostFileExists(dir + "/" + name)) return false;
        return true;
    }

    // Passed by pointer to the installer, which reads its start values here and writes the user's
    // choices back on Ok.
    ENVIRONMENT env_;
    ENVIRONMENT before_;
    // These are host paths, for checking files behind the installer's back. The installer itself
    // is given the DOS form, such as C:\FONTS for fonts_.
    std::string c_, a_, fonts_, disk_;
};

// A font in use is shown by its description, found through its id, but it is not selected in the
// installed list: the selection starts at -1. Escape must then leave env_ exactly as it was.
TEST_F(FontInstallerTest, StartShowsTheInstalledFontsAndTheOneInUse) {
    MakeFontDisk(fonts_, {kOld, kRoman});
    env_.dxSelectFont = static_cast<int16_t>(kRoman.id);
    before_ = env_;
    ScriptedFrontEnd script;
    script.Inspect([&](HWND dialog) {
        EXPECT_EQ(LinesOf(dialog, IDC_INSTALLED), Descriptions({kOld, kRoman}));
        EXPECT_EQ(Control(dialog, IDC_INSTALLED).selection, -1);
        EXPECT_EQ(ItemText(dialog, IDC_FONTINUSE), kRoman.description);
        EXPECT_EQ(ItemText(dialog, IDC_SOURCEDIR), "C:\\");
        ExpectRootListing(dialog);
        EXPECT_FALSE(Control(dialog, IDC_ADDFONT).enabled);
        EXPECT_TRUE(Control(dialog, IDC_RELOAD).enabled);
        EXPECT_EQ(Control(dialog, IDC_RELOAD).check, 0);
    });
    script.Add(DialogEvent::Escape());
    EXPECT_EQ(Run(script), IDCANCEL);
    EXPECT_EQ(std::memcmp(&env_, &before_, sizeof env_), 0);
    EXPECT_TRUE(shown_.empty());
}

TEST_F(FontInstallerTest, ReloadBoxFollowsTheLoadedFont) {
    struct Case {
        int16_t loaded;
        bool check;
        bool enabled;
        int16_t after;
    };
    // With no loaded font the box is disabled and the id stays 0. With 0x10 loaded, an unchecked
    // box keeps 0x10, and a checked one sets the id to 0 on Ok.
    const Case cases[] = {{0, false, false, 0}, {0x10, false, true, 0x10}, {0x10, true, true, 0}};
    for (const Case& c : cases) {
        // Set on each pass because the installer writes this field back: without it a case would
        // start from the result of the one before.
        env_.dxLoadedFont = c.loaded;
        ScriptedFrontEnd script;
        script.Inspect(
            [&](HWND dialog) { EXPECT_EQ(Control(dialog, IDC_RELOAD).enabled, c.enabled); });
        if (c.check) script.Add(DialogEvent::Click(IDC_RELOAD));
        script.Add(DialogEvent::Click(IDC_SELFONTOK));
        EXPECT_EQ(Run(script), IDOK);
        EXPECT_EQ(env_.dxLoadedFont, c.after) << c.loaded << c.check;
    }
}

// Follows one whole session. Fonts are copied and deleted while the dialog is open, but the index
// and env_ are checked after Ok, when they must match the final state of the installed list.
TEST_F(FontInstallerTest, AddRemoveUseAndOk) {
    ScriptedFrontEnd script;
    script.Inspect(ExpectRootListing);
    // Into C:\DISK, which holds an index: its fonts are listed.
    script.Add(DialogEvent::DoubleClick(IDC_SOURCE, kDiskLine));
    script.Inspect([&](HWND dialog) {
        EXPECT_EQ(ItemText(dialog, IDC_SOURCEDIR), "C:\\DISK");
        EXPECT_EQ(LinesOf(dialog, IDC_SOURCE), Descriptions({kRoman, kBold, kScript}));
        EXPECT_TRUE(Control(dialog, IDC_ADDFONT).enabled);
    });
    script.Add(DialogEvent::Pick(IDC_SOURCE, 1));
    // The attached function runs just before the click takes effect, so the file must still be
    // missing here, while the next inspection already finds it.
    script.Add(DialogEvent::Click(IDC_ADDFONT),
               [&](HWND) { EXPECT_FALSE(HostFileExists(fonts_ + "/BOLD.SFP")); });
    // Bold leaves the source list once it is added, and the selection stays at position 1, which
    // is now Script. The installed list takes the new font at its end.
    script.Inspect([&](HWND dialog) {
        EXPECT_EQ(LinesOf(dialog, IDC_SOURCE), Descriptions({kRoman, kScript}));
        EXPECT_EQ(Control(dialog, IDC_SOURCE).selection, 1);
        EXPECT_EQ(LinesOf(dialog, IDC_INSTALLED), Descriptions({kOld, kBold}));
        // Copied at once.
        EXPECT_EQ(ReadHostFile(fonts_ + "/BOLD.SFP"), kBold.data);
    });
    // On a font disk a double click adds the font, like Add Font. Only Script is left afterwards,
    // so the selection is at 0.
    script.Add(DialogEvent::DoubleClick(IDC_SOURCE, 0));  // Roman
    script.Inspect([&](HWND dialog) {
        EXPECT_EQ(LinesOf(dialog, IDC_SOURCE), Descriptions({kScript}));
        EXPECT_EQ(Control(dialog, IDC_SOURCE).selection, 0);
        EXPECT_EQ(LinesOf(dialog, IDC_INSTALLED), Descriptions({kOld, kBold, kRoman}));
    });
    // Removing the font in use clears it.
    script.Add(DialogEvent::Pick(IDC_INSTALLED, 0));
    script.Add(DialogEvent::Click(IDC_REMOVE));
    // The selection stays at position 0 after the removal and so passes to Bold. The data file of
    // Old is deleted at once, without waiting for Ok.
    script.Inspect([&](HWND dialog) {
        EXPECT_EQ(LinesOf(dialog, IDC_INSTALLED), Descriptions({kBold, kRoman}));
        EXPECT_EQ(Control(dialog, IDC_INSTALLED).selection, 0);
        EXPECT_EQ(ItemText(dialog, IDC_FONTINUSE), "");
        EXPECT_FALSE(HostFileExists(fonts_ + "/OLD.SFP"));
    });
    // With Old removed, position 1 is Roman, the font added last.
    script.Add(DialogEvent::Pick(IDC_INSTALLED, 1));
    script.Add(DialogEvent::Click(IDC_USE));
    script.Inspect(
        [&](HWND dialog) { EXPECT_EQ(ItemText(dialog, IDC_FONTINUSE), kRoman.description); });
    script.Add(DialogEvent::Click(IDC_RELOAD));
    script.Add(DialogEvent::Click(IDC_SELFONTOK));

    EXPECT_EQ(Run(script), IDOK);
    EXPECT_EQ(env_.dxSelectFont, kRoman.id);
    // The checked reload box has turned the loaded id from 0x10 into 0.
    EXPECT_EQ(env_.dxLoadedFont, 0);
    EXPECT_STREQ(env_.dxFontPath, "C:\\FONTS");
    // The index follows the order of the installed list, which is the order of adding: Bold comes
    // before Roman although the disk lists them the other way round.
    EXPECT_EQ(Index(), IndexText({kBold, kRoman}));
    EXPECT_EQ(ReadHostFile(fonts_ + "/ROMAN.SFP"), kRoman.data);
    EXPECT_EQ(ReadHostFile(fonts_ + "/BOLD.SFP"), kBold.data);
    EXPECT_FALSE(HostFileExists(fonts_ + "/SCRIPT.SFP"));
    EXPECT_FALSE(HostFileExists(fonts_ + "/OLD.SFP"));
    // The font disk is only read.
    EXPECT_EQ(ReadHostFile(disk_ + "/RX40J.DFI"), IndexText({kRoman, kBold, kScript}));
    EXPECT_TRUE(NoTemporaryFiles());
    EXPECT_TRUE(shown_.empty());
}

// File copies and deletions take effect during the dialog and are not undone by cancelling. The
// index and env_ are written on Ok only, so both must be unchanged here.
TEST_F(FontInstallerTest, CancelKeepsCopiesAndDeletionsButNotTheIndex) {
    const std::string index = Index();
    ScriptedFrontEnd script{
        DialogEvent::DoubleClick(IDC_SOURCE, kDiskLine),
        DialogEvent::DoubleClick(IDC_SOURCE, 2),
        DialogEvent::Pick(IDC_INSTALLED, 0),
        DialogEvent::Click(IDC_REMOVE),
        DialogEvent::Pick(IDC_INSTALLED, 0),
        DialogEvent::Click(IDC_USE),
    };
    const DialogEvent ends[] = {DialogEvent::Escape(), DialogEvent::Cancel()};
    for (const DialogEvent& end : ends) {
        // The pass before deleted Old's data file and left Script's copy behind, so both are put
        // back to the starting state before the dialog runs again.
        MakeFontDisk(fonts_, {kOld});
        fs::remove(fonts_ + "/SCRIPT.SFP");
        // Browsing made C:\DISK current.
        Enter('C', "\\");
        // Each pass works on its own copy, so that the shared script never gets the ending of the
        // other pass.
        ScriptedFrontEnd run = script;
        run.Add(end);
        EXPECT_EQ(Run(run), IDCANCEL) << Describe(end);
        EXPECT_EQ(std::memcmp(&env_, &before_, sizeof env_), 0);
        EXPECT_EQ(Index(), index);
        // Script was copied, Old's data file is gone although it is listed.
        EXPECT_EQ(ReadHostFile(fonts_ + "/SCRIPT.SFP"), kScript.data);
        EXPECT_FALSE(HostFileExists(fonts_ + "/OLD.SFP"));
    }
    EXPECT_TRUE(shown_.empty());
}

TEST_F(FontInstallerTest, UseWithoutASelectionMeansNoFont) {
    MakeFontDisk(fonts_, {kOld, kRoman});
    ScriptedFrontEnd script;
    script.Inspect(
        [&](HWND dialog) { EXPECT_EQ(ItemText(dialog, IDC_FONTINUSE), kOld.description); });
    // Nothing has been picked in the installed list, so this click clears the font in use instead
    // of leaving it alone. On Ok the cleared choice is stored as id 0.
    script.Add(DialogEvent::Click(IDC_USE));
    script.Inspect([&](HWND dialog) { EXPECT_EQ(ItemText(dialog, IDC_FONTINUSE), ""); });
    script.Add(DialogEvent::Click(IDC_SELFONTOK));
    EXPECT_EQ(Run(script), IDOK);
    EXPECT_EQ(env_.dxSelectFont, 0);
    // Removing nothing, or the font not in use, keeps the choice.
    env_.dxSelectFont = static_cast<int16_t>(kRoman.id);
    // The first Remove has no selection and does nothing. The second one removes Old at position
    // 0, which is not the font in use, so Roman stays chosen and is the only font left in the
    // index.
    ScriptedFrontEnd again{DialogEvent::Click(IDC_REMOVE), DialogEvent::Pick(IDC_INSTALLED, 0),
                           DialogEvent::Click(IDC_REMOVE), DialogEvent::Click(IDC_SELFONTOK)};
    EXPECT_EQ(Run(again), IDOK);
    EXPECT_EQ(env_.dxSelectFont, kRoman.id);
    EXPECT_EQ(Index(), IndexText({kRoman}));
}

// Enter has no fixed meaning in this dialog. It does what a double click or the matching button
// would do for the focused list, and it acts as Ok when the focus is on another control.
TEST_F(FontInstallerTest, EnterActsOnTheListBoxWithTheFocus) {
    MakeFontDisk(fonts_, {kOld, kRoman});
    ScriptedFrontEnd script;
    // In the installed list: Use.
    script.Add(DialogEvent::Pick(IDC_INSTALLED, 1));
    // The pick just before has put the focus in the installed list and selected Roman, so this
    // Enter chooses it.
    script.Add(DialogEvent::Enter());
    script.Inspect(
        [&](HWND dialog) { EXPECT_EQ(ItemText(dialog, IDC_FONTINUSE), kRoman.description); });
    // In the source list while browsing: into the directory.
    script.Add(DialogEvent::Pick(IDC_SOURCE, kDiskLine));
    script.Add(DialogEvent::Enter());
    script.Inspect([&](HWND dialog) {
        EXPECT_EQ(LinesOf(dialog, IDC_SOURCE), Descriptions({kRoman, kBold, kScript}));
    });
    // On a font disk: Add Font.
    script.Add(DialogEvent::Pick(IDC_SOURCE, 2));
    script.Add(DialogEvent::Enter());
    script.Inspect([&](HWND dialog) {
        EXPECT_EQ(LinesOf(dialog, IDC_INSTALLED), Descriptions({kOld, kRoman, kScript}));
    });
    // Elsewhere: Ok.
    script.Add(DialogEvent::Focus(IDC_RELOAD));
    // The focus is on the reload box but the key does not check it: Enter closes the dialog with
    // IDOK, which is why the script needs no click on Ok.
    script.Add(DialogEvent::Enter());
    EXPECT_EQ(Run(script), IDOK);
    EXPECT_EQ(env_.dxSelectFont, kRoman.id);
    EXPECT_EQ(Index(), IndexText({kOld, kRoman, kScript}));
}

TEST_F(FontInstallerTest, BrowsingFindsFontDisksOnlyWhereAnIndexIs) {
    fs::create_directories(c_ + "/PLAIN/SUB");
    MakeFontDisk(a_, {kBold});
    ScriptedFrontEnd script;
    // C:\PLAIN has no index: its directories are listed, Add Font stays off.
    script.Add(DialogEvent::DoubleClick(IDC_SOURCE, 2));  // [PLAIN]
    script.Inspect([&](HWND dialog) {
        EXPECT_EQ(ItemText(dialog, IDC_SOURCEDIR), "C:\\PLAIN");
        std::vector<std::string> lines = LinesOf(dialog, IDC_SOURCE);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "[..]");
        EXPECT_EQ(lines[1], "[SUB]");
        EXPECT_FALSE(Control(dialog, IDC_ADDFONT).enabled);
    });
    // Font Disk with nothing selected looks at the directory shown.
    script.Add(DialogEvent::Click(IDC_FONTDISK));
    script.Inspect([&](HWND dialog) { EXPECT_EQ(ItemText(dialog, IDC_SOURCEDIR), "C:\\PLAIN"); });
    // Back up, then to drive A:, whose root is a font disk.
    script.Add(DialogEvent::Pick(IDC_SOURCE, 0));
    // With a line selected, Font Disk opens that line. Here it is [..], which leads from C:\PLAIN
    // back to C:\, where the lines are counted from the root listing again.
    script.Add(DialogEvent::Click(IDC_FONTDISK));
    script.Add(DialogEvent::DoubleClick(IDC_SOURCE, 3));  // [-a-] after [DISK], [FONTS], [PLAIN]
    script.Inspect([&](HWND dialog) {
        EXPECT_EQ(ItemText(dialog, IDC_SOURCEDIR), "A:\\");
        EXPECT_EQ(LinesOf(dialog, IDC_SOURCE), Descriptions({kBold}));
        EXPECT_TRUE(Control(dialog, IDC_ADDFONT).enabled);
    });
    // Adding the last font leaves the list empty, with no selection.
    script.Add(DialogEvent::DoubleClick(IDC_SOURCE, 0));
    // Bold was the only font on A:, so there is no next line to select and the selection becomes
    // -1.
    script.Inspect([&](HWND dialog) {
        EXPECT_TRUE(LinesOf(dialog, IDC_SOURCE).empty());
        EXPECT_EQ(Control(dialog, IDC_SOURCE).selection, -1);
    });
    // Font Disk on a font disk: back to its drives and directories.
    script.Add(DialogEvent::Click(IDC_FONTDISK));
    script.Inspect([&](HWND dialog) {
        EXPECT_EQ(ItemText(dialog, IDC_SOURCEDIR), "A:\\");
        EXPECT_FALSE(Control(dialog, IDC_ADDFONT).enabled);
        std::vector<std::string> lines = LinesOf(dialog, IDC_SOURCE);
        ASSERT_FALSE(lines.empty());
        // A root has no [..] line and this one has no directories, so the drives come first. The
        // font list has been left, which is why Add Font is off again.
        EXPECT_EQ(lines[0], "[-a-]");
    });
    script.Add(DialogEvent::Click(IDC_SELFONTOK));
    EXPECT_EQ(Run(script), IDOK);
    // Copied from A:'s root ("A:" joined with the name).
    EXPECT_EQ(ReadHostFile(fonts_ + "/BOLD.SFP"), kBold.data);
    EXPECT_EQ(Index(), IndexText({kOld, kBold}));
}

// A name in an index comes from a disk and may contain a path. The test checks this at two levels:
// the reader stops at such an entry, and the file helpers refuse the name when called directly.
TEST_F(FontInstallerTest, NamesWithPathPartsInADiskIndexAreNeverUsed) {
    // The disk's second entry names a file outside the disk: reading stops
    // there, so only the first entry is offered.
    WriteHostFile(c_ + "/TARGET.SFP", "precious");
    const Font evil{"Evil", "..\\TARGET.SFP", 0x66, ""};
    // Bold comes after the refused entry and is a valid font, yet it is not offered either,
    // because reading does not resume behind a bad entry.
    WriteHostFile(disk_ + "/RX40J.DFI", IndexText({kRoman, evil, kBold}));
    ScriptedFrontEnd script{DialogEvent::DoubleClick(IDC_SOURCE, kDiskLine)};
    script.Inspect(
        [&](HWND dialog) { EXPECT_EQ(LinesOf(dialog, IDC_SOURCE), Descriptions({kRoman})); });
    script.Add(DialogEvent::Click(IDC_SELFONTOK));
    EXPECT_EQ(Run(script), IDOK);
    EXPECT_EQ(ReadHostFile(c_ + "/TARGET.SFP"), "precious");

    // The helpers refuse such names themselves, and the font directory's
    // own files.
    WriteHostFile(fonts_ + "/RX40JSFP.$$$", "t");
    // Besides parent, drive, root and slash forms and the empty name, the list has the index and
    // both temporary files. The index is given in two spellings, since the check must ignore case.
    for (const char* name : {"..\\TARGET.SFP", "..", "C:TARGET.SFP", "\\TARGET.SFP", "a/b", "",
                             "RX40J.DFI", "rx40j.dfi", "RX40JDFI.$$$", "RX40JSFP.$$$"}) {
        EXPECT_FALSE(IsFontDataName(name)) << name;
        // Seen from C:\FONTS, the first name leads to the real file C:\TARGET.SFP. If the helper
        // accepted it, the file would be gone and the content check after the loop would fail.
        EXPECT_EQ(DeleteFontFile("C:\\FONTS", name), 0) << name;
        EXPECT_EQ(CopyFontFile("C:\\FONTS", "C:\\DISK", name), 0) << name;
    }
    EXPECT_EQ(ReadHostFile(c_ + "/TARGET.SFP"), "precious");
    EXPECT_EQ(Index(), IndexText({kOld}));
    EXPECT_EQ(ReadHostFile(fonts_ + "/RX40JSFP.$$$"), "t");
    EXPECT_TRUE(IsFontDataName("ROMAN.SFP"));
    // No directory is not the root of the current drive.
    WriteHostFile(c_ + "/ROOT.SFP", "r");
    EXPECT_EQ(DeleteFontFile("", "ROOT.SFP"), 0);
    // CopyFontFile takes the destination directory first, then the source directory, then the
    // name. An empty one on either side makes it return 0 without creating or changing a file.
    EXPECT_EQ(CopyFontFile("", "C:\\FONTS", "OLD.SFP"), 0);
    EXPECT_EQ(CopyFontFile("C:\\FONTS", "", "ROOT.SFP"), 0);
    EXPECT_EQ(ReadHostFile(c_ + "/ROOT.SFP"), "r");
    EXPECT_FALSE(HostFileExists(c_ + "/OLD.SFP"));
}

TEST_F(FontInstallerTest, InstallingFromTheFontDirectoryKeepsTheDataFile) {
    // The font directory browsed as a font disk: adding its font again
    // must not create the file over itself.
    ScriptedFrontEnd script{DialogEvent::DoubleClick(IDC_SOURCE, kFontsLine),
                            DialogEvent::DoubleClick(IDC_SOURCE, 0)};
    // Adding does not look for duplicates, so Old is listed twice, and both entries share one data
    // file. That file must still have all of its 300 bytes.
    script.Inspect([&](HWND dialog) {
        EXPECT_EQ(LinesOf(dialog, IDC_INSTALLED), Descriptions({kOld, kOld}));
        EXPECT_EQ(ReadHostFile(fonts_ + "/OLD.SFP"), kOld.data);
    });
    // Removing one of the two entries keeps the file the other one needs.
    script.Add(DialogEvent::Pick(IDC_INSTALLED, 0));
    // The data file stays because the remaining entry has the same file name. Deleting it here
    // would leave an index entry without its font.
    script.Add(DialogEvent::Click(IDC_REMOVE));
    script.Add(DialogEvent::Click(IDC_SELFONTOK));
    EXPECT_EQ(Run(script), IDOK);
    EXPECT_EQ(ReadHostFile(fonts_ + "/OLD.SFP"), kOld.data);
    EXPECT_EQ(Index(), IndexText({kOld}));
    EXPECT_TRUE(NoTemporaryFiles());

    // Directly, whatever the spelling of the directories.
    Enter('C', "\\");
    for (const char* source : {"C:\\FONTS", "c:\\fonts\\", "C:\\DISK\\..\\FONTS", "C:FONTS"}) {
        EXPECT_EQ(CopyFontFile("C:\\FONTS", source, "old.sfp"), 1) << source;
        EXPECT_EQ(ReadHostFile(fonts_ + "/OLD.SFP"), kOld.data) << source;
    }
    // That source and destination are the same directory is not enough for success: the file has
    // to exist, and a failed call must not create it.
    EXPECT_EQ(CopyFontFile("C:\\FONTS", "c:\\fonts", "MISSING.SFP"), 0);
    EXPECT_FALSE(HostFileExists(fonts_ + "/MISSING.SFP"));
    // Through another name for the same directory (a link), the copy goes
    // through its temporary file and still leaves the data whole.
    fs::create_directory_symlink(fonts_, c_ + "/LINK");
    EXPECT_EQ(CopyFontFile("C:\\FONTS", "C:\\LINK", "OLD.SFP"), 1);
    EXPECT_EQ(ReadHostFile(fonts_ + "/OLD.SFP"), kOld.data);
    EXPECT_TRUE(NoTemporaryFiles());
}

TEST_F(FontInstallerTest, CopyFontFileCopiesEveryLength) {
    // The lengths lie around the 256-byte block: empty, one short block, exactly one, one byte
    // more, two full blocks, and 4097 = 16 * 256 + 1.
    for (size_t length : {0u, 1u, 255u, 256u, 257u, 512u, 4097u}) {
        // The length also serves as the seed, so the contents change from pass to pass and a file
        // left from the pass before cannot be taken for the new one.
        const std::string bytes = Pattern(length, static_cast<unsigned>(length));
        WriteHostFile(disk_ + "/F.SFP", bytes);
        EXPECT_EQ(CopyFontFile("C:\\FONTS", "C:\\DISK", "F.SFP"), 1) << length;
        EXPECT_EQ(ReadHostFile(fonts_ + "/F.SFP"), bytes) << length;
    }
    // The destination's existing spelling is the one replaced.
    WriteHostFile(fonts_ + "/g.sfp", "old");
    WriteHostFile(disk_ + "/G.SFP", "new");
    EXPECT_EQ(CopyFontFile("C:\\FONTS", "C:\\DISK", "G.SFP"), 1);
    EXPECT_EQ(ReadHostFile(fonts_ + "/g.sfp"), "new");
    // On a host that distinguishes case, g.sfp and G.SFP could exist side by side. Counting both
    // spellings shows that the copy replaced the old file instead of adding a second one.
    int spellings = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(fonts_))
        if (e.path().filename() == "g.sfp" || e.path().filename() == "G.SFP") ++spellings;
    EXPECT_EQ(spellings, 1);
    EXPECT_TRUE(NoTemporaryFiles());
}

TEST_F(FontInstallerTest, AFailedCopyLeavesTheDestinationAsItWas) {
    // In blocks of 256 bytes this is 3 * 256 + 232, so the calls 1 to 4 in the table fall in the
    // first block, the middle ones and the shorter last one.
    const std::string bytes = Pattern(1000, 9);  // four blocks
    WriteHostFile(disk_ + "/F.SFP", bytes);
    struct Case {
        FileOp op;
        unsigned call;
        FileFault fault;
    };
    const Case cases[] = {
        {FileOp::Read, 1, FileFault::Fail},
        {FileOp::Read, 3, FileFault::Fail},
        // A short read ends the copy early: what was read is not the file.
        {FileOp::Read, 2, FileFault::Short},
        {FileOp::Write, 1, FileFault::Fail},
        {FileOp::Write, 4, FileFault::Short},
        {FileOp::Write, 2, FileFault::Short},
    };
    // All cases run twice, because failure must leave the same state as before in both situations:
    // no file where there was none, and the earlier content where there was one.
    for (bool existing : {false, true}) {
        for (const Case& c : cases) {
            if (existing)
                WriteHostFile(fonts_ + "/F.SFP", "installed before");
            else
                fs::remove(fonts_ + "/F.SFP");
            KernelFailFile(c.op, c.call, c.fault);
            EXPECT_EQ(CopyFontFile("C:\\FONTS", "C:\\DISK", "F.SFP"), 0) << c.call;
            // Cleared before the checks, so that a fault that was not used up cannot hit a later
            // case.
            KernelResetFileFaults();
            if (existing) {
                EXPECT_EQ(ReadHostFile(fonts_ + "/F.SFP"), "installed before") << c.call;
            } else {
                EXPECT_FALSE(HostFileExists(fonts_ + "/F.SFP")) << c.call;
            }
            EXPECT_TRUE(NoTemporaryFiles()) << c.call;
        }
    }
    // A missing source, a missing destination directory, a destination
    // that cannot be replaced.
    EXPECT_EQ(CopyFontFile("C:\\FONTS", "C:\\DISK", "NONE.SFP"), 0);
    EXPECT_EQ(CopyFontFile("C:\\NODIR", "C:\\DISK", "F.SFP"), 0);
    fs::remove(fonts_ + "/F.SFP");
    // A directory that is not empty now has the name of the font file, so the finished copy cannot
    // take its place. The call fails and the directory keeps its contents.
    fs::create_directories(fonts_ + "/F.SFP/inside");
    EXPECT_EQ(CopyFontFile("C:\\FONTS", "C:\\DISK", "F.SFP"), 0);
    EXPECT_TRUE(fs::is_directory(fonts_ + "/F.SFP/inside"));
    EXPECT_FALSE(HostFileExists(fonts_ + "/NONE.SFP"));
    EXPECT_FALSE(HostFileExists(c_ + "/NODIR"));
    EXPECT_TRUE(NoTemporaryFiles());
}

TEST_F(FontInstallerTest, AFailedCopyInTheDialogAddsNothing) {
    fs::remove(disk_ + "/BOLD.SFP");  // listed, but missing
    ScriptedFrontEnd script{DialogEvent::DoubleClick(IDC_SOURCE, kDiskLine),
                            DialogEvent::DoubleClick(IDC_SOURCE, 1)};
    // Bold stays in the source list and does not reach the installed one: a font changes lists
    // only after its data file has been copied.
    script.Inspect([&](HWND dialog) {
        EXPECT_EQ(LinesOf(dialog, IDC_SOURCE), Descriptions({kRoman, kBold, kScript}));
        EXPECT_EQ(LinesOf(dialog, IDC_INSTALLED), Descriptions({kOld}));
    });
    script.Add(DialogEvent::Click(IDC_SELFONTOK));
    EXPECT_EQ(Run(script), IDOK);
    EXPECT_EQ(Index(), IndexText({kOld}));
    EXPECT_FALSE(HostFileExists(fonts_ + "/BOLD.SFP"));
    EXPECT_TRUE(shown_.empty());
}

TEST_F(FontInstallerTest, ALostIndexWriteKeepsTheOldIndex) {
    const std::string index = Index();
    ScriptedFrontEnd script{DialogEvent::DoubleClick(IDC_SOURCE, kDiskLine),
                            DialogEvent::DoubleClick(IDC_SOURCE, 0)};
    // The index write fails half-way through, after the copy.
    script.Add(DialogEvent::Click(IDC_SELFONTOK),
               [](HWND) { KernelFailFile(FileOp::Write, 9, FileFault::Short); });
    // The fault is armed just before the click on Ok, so the writes of the font copy are not
    // counted. The index has 2 + 2 * 8 = 18 lines of one or two writes each, which puts write 9
    // inside Old's entry. The dialog still returns IDOK and reports the failure in a message.
    EXPECT_EQ(Run(script), IDOK);
    KernelResetFileFaults();
    EXPECT_EQ(Index(), index);
    EXPECT_TRUE(NoTemporaryFiles());
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, "Can't save configuration");
    // The font copy is not taken back when the index cannot be saved, so the file is there
    // although the old index does not list it.
    EXPECT_EQ(ReadHostFile(fonts_ + "/ROMAN.SFP"), kRoman.data);
}

TEST_F(FontInstallerTest, AnEmptyFontPathNeverTouchesTheDrivesRoot) {
    // If an empty path were taken as the root of C:, this index would be read into the installed
    // list and later overwritten. It makes both mistakes visible.
    MakeFontDisk(c_, {kScript});  // an index at C:\ itself
    env_.dxFontPath[0] = '\0';
    ScriptedFrontEnd script;
    script.Inspect([&](HWND dialog) { EXPECT_TRUE(LinesOf(dialog, IDC_INSTALLED).empty()); });
    script.Add(DialogEvent::DoubleClick(IDC_SOURCE, kDiskLine));
    script.Add(DialogEvent::DoubleClick(IDC_SOURCE, 0));
    // Without a font directory there is nowhere to copy to, so adding Roman fails. Ok then ends
    // normally, writes no index and shows no message.
    script.Inspect([&](HWND dialog) { EXPECT_TRUE(LinesOf(dialog, IDC_INSTALLED).empty()); });
    script.Add(DialogEvent::Click(IDC_SELFONTOK));
    EXPECT_EQ(Run(script), IDOK);
    EXPECT_EQ(ReadHostFile(c_ + "/RX40J.DFI"), IndexText({kScript}));
    EXPECT_FALSE(HostFileExists(c_ + "/ROMAN.SFP"));
    EXPECT_TRUE(shown_.empty());
}

TEST_F(FontInstallerTest, AStartThatFailsShowsMessage131) {
    // The first list, then the second one, cannot be had.
    for (unsigned n : {1u, 2u}) {
        shown_.clear();
        ScriptedFrontEnd script;
        // Fails the n-th allocation of the start. With n = 2 the first list already exists and has
        // to be freed again, which the count of live blocks checks below.
        KernelFailAllocation(n);
        EXPECT_EQ(Run(script), -1) << n;
        KernelResetMemoryFaults();
        EXPECT_EQ(std::memcmp(&env_, &before_, sizeof env_), 0);
        ASSERT_EQ(shown_.size(), 1u);
        EXPECT_EQ(shown_[0].owner, 0x55);
        EXPECT_EQ(shown_[0].text, "Unable to start dialog");
        EXPECT_EQ(KernelLiveBlocks(), blocks_);
    }
    // No template behind the instance.
    shown_.clear();
    ScriptedFrontEnd script;
    FrontEndScope scope(script);
    // Calls the installer directly because Run passes the test module, and this case needs an
    // instance without a dialog template.
    EXPECT_EQ(RunFontInstaller(0, 0x55, &env_), -1);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, "Unable to start dialog");
}

TEST_F(FontInstallerTest, AListThatCannotGrowKeepsTheFontOut) {
    // The installed list holds four records; the fifth needs a larger block.
    MakeFontDisk(fonts_, {kOld, kOld, kOld, kOld});
    ScriptedFrontEnd script{DialogEvent::DoubleClick(IDC_SOURCE, kDiskLine)};
    // Armed just before the double click, so the allocation that fails is the one for growing the
    // installed list beyond its four records.
    script.Add(DialogEvent::DoubleClick(IDC_SOURCE, 0), [](HWND) { KernelFailAllocation(1); });
    script.Inspect([&](HWND dialog) {
        // The fault is lifted first, so that the checks and the rest of the dialog have memory
        // again.
        KernelResetMemoryFaults();
        EXPECT_EQ(LinesOf(dialog, IDC_SOURCE), Descriptions({kRoman, kBold, kScript}));
        EXPECT_EQ(LinesOf(dialog, IDC_INSTALLED).size(), 4u);
        // The copy is taken back.
        EXPECT_FALSE(HostFileExists(fonts_ + "/ROMAN.SFP"));
    });
    script.Add(DialogEvent::Click(IDC_SELFONTOK));
    EXPECT_EQ(Run(script), IDOK);
    EXPECT_EQ(Index(), IndexText({kOld, kOld, kOld, kOld}));
    EXPECT_EQ(ReadHostFile(fonts_ + "/OLD.SFP"), kOld.data);
}

}  // namespace

namespace {

// Asks for the status of the entry itself. The plain status call would follow the link and
// describe its target instead.
bool IsLink(const std::string& path) { return fs::is_symlink(fs::symlink_status(path)); }

}  // namespace

// Links planted under the fixed temporary names are never written through,
// and a data file that is a link on a font disk is not copied in.
TEST_F(FontInstallerTest, PlantedLinksAreNeverFollowed) {
    TempDir elsewhere;
    const std::string victim = elsewhere.File("victim");
    WriteHostFile(victim, "mine");
    WriteHostFile(elsewhere.File("secret"), "secret bytes");
    // Both temporary names already exist as links to the victim file. A writer that simply opened
    // such a name would overwrite the victim through the link.
    fs::create_symlink(victim, fonts_ + "/RX40JDFI.$$$");
    fs::create_symlink(victim, fonts_ + "/RX40JSFP.$$$");
    fs::remove(disk_ + "/BOLD.SFP");
    fs::create_symlink(elsewhere.File("secret"), disk_ + "/BOLD.SFP");
    ScriptedFrontEnd script{DialogEvent::DoubleClick(IDC_SOURCE, kDiskLine),
                            DialogEvent::DoubleClick(IDC_SOURCE, 0),   // Roman
                            DialogEvent::DoubleClick(IDC_SOURCE, 0)};  // Bold, a link
    script.Inspect([&](HWND dialog) {
        EXPECT_EQ(LinesOf(dialog, IDC_INSTALLED), Descriptions({kOld, kRoman}));
    });
    script.Add(DialogEvent::Click(IDC_SELFONTOK));
    EXPECT_EQ(Run(script), IDOK);
    EXPECT_EQ(ReadHostFile(victim), "mine");
    EXPECT_EQ(Index(), IndexText({kOld, kRoman}));
    // The index and the font must be files of their own. If a planted link had been renamed into
    // place, the content check alone would not notice it.
    EXPECT_FALSE(IsLink(fonts_ + "/RX40J.DFI"));
    EXPECT_FALSE(IsLink(fonts_ + "/ROMAN.SFP"));
    EXPECT_EQ(ReadHostFile(fonts_ + "/ROMAN.SFP"), kRoman.data);
    // The link's own status is queried here too, so that a link whose target is gone would still
    // count as present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(fonts_ + "/BOLD.SFP")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(fonts_ + "/RX40JDFI.$$$")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(fonts_ + "/RX40JSFP.$$$")));
    EXPECT_TRUE(shown_.empty());
}

// An index that is itself a link is not replaced: the save is refused.
TEST_F(FontInstallerTest, AnIndexThatIsALinkIsNotReplaced) {
    TempDir elsewhere;
    const std::string shared = elsewhere.File("RX40J.DFI");
    WriteHostFile(shared, Index());
    fs::remove(fonts_ + "/RX40J.DFI");
    fs::create_symlink(shared, fonts_ + "/RX40J.DFI");
    ScriptedFrontEnd script{DialogEvent::DoubleClick(IDC_SOURCE, kDiskLine),
                            DialogEvent::DoubleClick(IDC_SOURCE, 0),
                            DialogEvent::Click(IDC_SELFONTOK)};
    // Adding Roman works, and the refusal comes only when Ok saves the index. The dialog closes
    // with IDOK all the same, and the shared file behind the link still lists just Old.
    EXPECT_EQ(Run(script), IDOK);
    EXPECT_TRUE(IsLink(fonts_ + "/RX40J.DFI"));
    EXPECT_EQ(ReadHostFile(shared), IndexText({kOld}));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, "Can't save configuration");
    EXPECT_TRUE(NoTemporaryFiles());
}

// A font directory given as a host path is the same folder whatever drive
// is current: the installer reads the fonts there and writes them back
// there after browsing to another drive.
TEST_F(FontInstallerTest, AHostFontDirectoryDoesNotFollowTheCurrentDrive) {
    std::strcpy(env_.dxFontPath, fonts_.c_str());
    Enter('A', "\\");
    ScriptedFrontEnd script;
    script.Inspect(
        [&](HWND dialog) { EXPECT_EQ(LinesOf(dialog, IDC_INSTALLED), Descriptions({kOld})); });
    script.Add(DialogEvent::Click(IDC_SELFONTOK));
    EXPECT_EQ(Run(script), IDOK);
    EXPECT_EQ(Index(), IndexText({kOld}));
    // This is where the index would land if the host path were taken as relative to the root of
    // the current drive A:.
    EXPECT_FALSE(HostFileExists(a_ + fonts_ + "/RX40J.DFI"));
}
