// The font-directory dialog: the proposal, Cancel, Ok with new and existing
// directories, an index already there, and the failures that empty the
// font path.
#include <cstring>
#include <filesystem>
#include <string>

#include "core/environment.h"
#include "platform/dos/dos.h"
#include "resources/rx40j.h"
#include "settings/setup_dialog.h"
#include "softfont/font_directory.h"
#include "tests/softfont/dialog_test_support.h"

namespace {

using namespace softfont_test;

// Plays scripted user input into the font-directory dialog and checks its return value together
// with the caller's record, the message boxes and the files left on the mapped drives. Each
// fixture test starts on drive C:, a scratch directory with its root current, and with env_ equal
// to before_. Choose and ChooseTyped run the dialog on env_; the tests then compare that record
// with before_, read the index back from the host side and look at shown_. Neither env_ nor shown_
// is reset between runs within a test, so the loops clear shown_ themselves where they count
// messages.
class FontDirectoryTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // Every byte set, so that a restore that misses one shows.
        std::memset(&env_, 0x5A, sizeof env_);
        // The bytes after the terminator keep the fill: "C:\OLD" takes 7 bytes and the field from
        // index 7 on stays 0x5A, so a restore that copies only the string is caught.
        std::strcpy(env_.dxFontPath, "C:\\OLD");
        env_.dxSelectFont = 7;
        // Copied as raw bytes, padding included, because the tests compare the two records with
        // memcmp.
        std::memcpy(&before_, &env_, sizeof env_);
        c_ = MapDrive('C', "c");
        Enter('C', "\\");
    }

    int16_t Choose(ScriptedFrontEnd& script) {
        FrontEndScope scope(script);
        int16_t result = ChooseFontDirectory(TestModule(), 0x99, &env_);
        // The streamed front() is evaluated only when the check fails, so it is not called on an
        // empty list.
        EXPECT_TRUE(script.Problems().empty()) << script.Problems().front();
        return result;
    }
    // Runs the dialog with IDC_FONTDIR set to path, then Ok.
    int16_t ChooseTyped(const std::string& path) {
        ScriptedFrontEnd script{DialogEvent::Type(IDC_FONTDIR, path), DialogEvent::Click(IDOK)};
        return Choose(script);
    }
    // Everything but the font path is as it was.
    void ExpectOnlyThePathChanged() {
        ENVIRONMENT a = env_, b = before_;
        // Both path fields are blanked in full, not just up to the terminator, so old bytes behind
        // a shorter path do not count as a change.
        std::memset(a.dxFontPath, 0, sizeof a.dxFontPath);
        std::memset(b.dxFontPath, 0, sizeof b.dxFontPath);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    }
    // Stricter than a test for an empty string: a path emptied by zeroing its first byte alone
    // would still hold fill or old text behind it and fail here.
    bool PathIsAllZero() const {
        for (char c : env_.dxFontPath)
            if (c != '\0') return false;
        return true;
    }

    ENVIRONMENT env_;
    ENVIRONMENT before_;
    std::string c_;
};

TEST(FontDirectoryProposal, AppendsRX40JUnlessItIsTheLastComponent) {
    struct Case {
        std::string current;
        std::string proposed;
    };
    // "\RX40J" adds 6 characters: 121 + 6 = 127 still leaves room for the terminator, while 122 +
    // 6 = 128 does not and must give an empty path.
    const std::string fits(121, 'x'), tooLong(122, 'x');
    // The results follow from dropping one trailing backslash and then looking at the last
    // component. "C:\A\\" becomes "C:\A\", whose last component is empty, so "\RX40J" is appended
    // and two backslashes remain; "C:\RX40J\" becomes "C:\RX40J" and needs nothing more.
    const Case cases[] = {
        {"C:\\WINDOWS", "C:\\WINDOWS\\RX40J"},
        {"C:\\", "C:\\RX40J"},
        {"C:\\RX40J", "C:\\RX40J"},
        {"C:\\RX40J\\", "C:\\RX40J"},                     // only the backslash goes
        {"D:\\FONTS\\rx40j", "D:\\FONTS\\rx40j\\RX40J"},  // compared with case
        {"C:RX40J", "C:RX40J"},                           // after the colon
        {"C:", "C:\\RX40J"},
        {"RX40J", "RX40J"},
        {"", "\\RX40J"},
        {"C:\\A\\\\", "C:\\A\\\\RX40J"},  // one backslash only
        {fits, fits + "\\RX40J"},
        {tooLong, ""},  // never cut into another name
    };
    for (const Case& c : cases) {
        char path[ENV_FONTPATH_SIZE];
        // Filled with a visible character so that a result written without its own terminator runs
        // on into z's and fails the comparison.
        std::memset(path, 'z', sizeof path);
        std::strcpy(path, c.current.c_str());
        ProposeFontDirectory(path);
        EXPECT_EQ(path, c.proposed) << c.current;
    }
    // A path without its terminator is taken as its first 127 characters.
    char path[ENV_FONTPATH_SIZE];
    std::memset(path, 'x', sizeof path);
    // 127 characters and the 6 of "\RX40J" do not fit, so this ends like the tooLong case.
    ProposeFontDirectory(path);
    EXPECT_STREQ(path, "");
}

// The cases share their drives and run in order: the first leaves an index in C:\RX40J, and the
// second finds it there and must accept it without a message.
TEST_F(FontDirectoryTest, ProposesRX40JBelowTheCurrentDirectory) {
    std::filesystem::create_directories(c_ + "/RX40J");
    const std::string d = MapDrive('D', "d");
    // Lower case on purpose: the last component is compared with case, so this directory gets
    // another RX40J below it.
    std::filesystem::create_directories(d + "/FONTS/rx40j");
    struct Case {
        char drive;
        const char* directory;
        const char* current;
        const char* proposed;
        const char* after;  // the drive's current directory after Ok
    };
    const Case cases[] = {
        {'C', "\\", "C:\\", "C:\\RX40J", "\\RX40J"},
        {'C', "\\RX40J", "C:\\RX40J", "C:\\RX40J", "\\RX40J"},
        // DOS keeps its current directory in capitals.
        {'D', "\\FONTS\\rx40j", "D:\\FONTS\\rx40j", "D:\\FONTS\\rx40j\\RX40J",
         "\\FONTS\\RX40J\\RX40J"},
    };
    for (const Case& c : cases) {
        Enter(c.drive, c.directory);
        ScriptedFrontEnd script;
        // Queued ahead of the Ok click, because the controls and the focus can be read only while
        // the dialog is open.
        script.Inspect([&](HWND dialog) {
            EXPECT_EQ(ItemText(dialog, IDC_CURRENTDIR), c.current);
            EXPECT_EQ(ItemText(dialog, IDC_FONTDIR), c.proposed);
            EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_FONTDIR));
            // The dialog edits the record in place.
            EXPECT_STREQ(env_.dxFontPath, c.proposed);
        });
        script.Add(DialogEvent::Click(IDOK));
        EXPECT_EQ(Choose(script), 1) << c.current;
        EXPECT_STREQ(env_.dxFontPath, c.proposed);
        EXPECT_TRUE(shown_.empty());
        EXPECT_EQ(KernelCurrentDirectory(c.drive), c.after) << c.proposed;
        EXPECT_TRUE(HostFileExists(KernelHostPath(c.proposed) + "/RX40J.DFI")) << c.proposed;
    }
    // The capitals DOS reports do not lead to a second tree: the new directory is made inside the
    // existing lower-case one.
    EXPECT_TRUE(std::filesystem::is_directory(d + "/FONTS/rx40j/RX40J"));
}

// The record already holds the proposal while the dialog is open, so cancelling has to put back
// the whole path field, including the fill behind its terminator.
TEST_F(FontDirectoryTest, CancelRestoresTheRecordExactly) {
    const DialogEvent ends[] = {DialogEvent::Click(IDCANCEL), DialogEvent::Escape(),
                                DialogEvent::Cancel()};
    for (const DialogEvent& end : ends) {
        ScriptedFrontEnd script{DialogEvent::Type(IDC_FONTDIR, "C:\\ELSEWHERE"), end};
        EXPECT_EQ(Choose(script), IDCANCEL) << Describe(end);
        EXPECT_EQ(std::memcmp(&env_, &before_, sizeof env_), 0) << Describe(end);
    }
    EXPECT_FALSE(HostFileExists(c_ + "/ELSEWHERE"));
    // The proposed directory must not be made either, only the typed one being ruled out above.
    EXPECT_FALSE(HostFileExists(c_ + "/RX40J"));
    EXPECT_EQ(KernelCurrentDirectory('C'), "\\");
    EXPECT_TRUE(shown_.empty());
}

TEST_F(FontDirectoryTest, OkMakesEntersAndStartsAnEmptyIndex) {
    EXPECT_EQ(ChooseTyped("C:\\FONTS"), 1);
    EXPECT_STREQ(env_.dxFontPath, "C:\\FONTS");
    ExpectOnlyThePathChanged();
    EXPECT_TRUE(std::filesystem::is_directory(c_ + "/FONTS"));
    // The heading and a count of 00 in two hex digits, which is also what IndexText gives for an
    // empty list.
    EXPECT_EQ(ReadHostFile(c_ + "/FONTS/RX40J.DFI"), "[RX-40j]\r\n00\r\n");
    EXPECT_EQ(KernelCurrentDrive(), 'C');
    EXPECT_EQ(KernelCurrentDirectory('C'), "\\FONTS");
    EXPECT_TRUE(shown_.empty());
}

// An index already there stays byte for byte as it was, readable or not. A damaged one adds a
// message, but the dialog still returns 1, keeps the path and enters the directory.
TEST_F(FontDirectoryTest, AnExistingDirectoryKeepsItsIndex) {
    const std::string valid =
        IndexText({{"Roman", "ROMAN.SFP", 1, ""}, {"Bold", "BOLD.SFP", 2, ""}});
    const std::string damaged =
        "The font index is damaged; the fonts that can be read from it are kept";
    struct Case {
        const char* name;
        std::string index;  // "" for none
        std::string after;
        std::string message;  // "" for none
    };
    // Each entry is eight lines. The second one, Bold, is 48 bytes long with its line ends, so
    // cutting 40 leaves "Bold", its line end and "Fa": the count still says 02 but only Roman is
    // whole.
    const Case cases[] = {
        {"no index", "", "[RX-40j]\r\n00\r\n", ""},
        {"valid index", valid, valid, ""},
        {"empty valid index", "[RX-40j]\r\n00\r\n", "[RX-40j]\r\n00\r\n", ""},
        // Announces two entries and holds one: the one it holds is not lost.
        {"short index", valid.substr(0, valid.size() - 40), valid.substr(0, valid.size() - 40),
         damaged},
        {"count past the entries", "[RX-40j]\r\n05\r\n" + valid.substr(valid.find("Roman")),
         "[RX-40j]\r\n05\r\n" + valid.substr(valid.find("Roman")), damaged},
        // Whatever else has the index's name is not the driver's to destroy.
        {"another file", "[other]\r\n", "[other]\r\n", damaged},
    };
    for (const Case& c : cases) {
        shown_.clear();
        // Made anew for each case, so that an index from the case before cannot stand in for "no
        // index".
        std::filesystem::remove_all(c_ + "/FONTS");
        std::filesystem::create_directories(c_ + "/FONTS");
        if (!c.index.empty()) WriteHostFile(c_ + "/FONTS/RX40J.DFI", c.index);
        // The user's spelling of an existing directory is as good as another.
        EXPECT_EQ(ChooseTyped("c:\\fonts\\"), 1) << c.name;
        EXPECT_STREQ(env_.dxFontPath, "c:\\fonts\\") << c.name;
        EXPECT_EQ(ReadHostFile(c_ + "/FONTS/RX40J.DFI"), c.after) << c.name;
        if (c.message.empty()) {
            EXPECT_TRUE(shown_.empty()) << c.name;
        } else {
            // Stops the test here on a wrong count, since shown_[0] is read next.
            ASSERT_EQ(shown_.size(), 1u) << c.name;
            EXPECT_EQ(shown_[0].text, c.message);
        }
        EXPECT_EQ(KernelCurrentDirectory('C'), "\\FONTS");
    }
}

// A link under the index's temporary name is removed, not written through.
TEST_F(FontDirectoryTest, ANewIndexIsNeverWrittenThroughALink) {
    TempDir elsewhere;
    WriteHostFile(elsewhere.File("victim"), "mine");
    std::filesystem::create_directories(c_ + "/FONTS");
    std::filesystem::create_symlink(elsewhere.File("victim"), c_ + "/FONTS/RX40JDFI.$$$");
    EXPECT_EQ(ChooseTyped("C:\\FONTS"), 1);
    EXPECT_EQ(ReadHostFile(elsewhere.File("victim")), "mine");
    EXPECT_EQ(ReadHostFile(c_ + "/FONTS/RX40J.DFI"), "[RX-40j]\r\n00\r\n");
    // Had the link been renamed into place, the index would now be a link to the file outside the
    // drive.
    EXPECT_FALSE(std::filesystem::is_symlink(c_ + "/FONTS/RX40J.DFI"));
    // symlink_status looks at the name itself rather than at its target, so a link left behind
    // would be found even if it pointed nowhere.
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::symlink_status(c_ + "/FONTS/RX40JDFI.$$$")));
}

// A failure returns 1 just as success does; a caller can tell them apart only by the emptied path.
TEST_F(FontDirectoryTest, FailuresShowMessage130AndEmptyThePath) {
    // The index's name taken by a directory: no index can be created.
    std::filesystem::create_directories(c_ + "/BLOCKED/RX40J.DFI");
    WriteHostFile(c_ + "/AFILE", "x");
    struct Case {
        const char* path;
        const char* why;
    };
    const Case cases[] = {
        {"Q:\\FONTS", "a drive that does not exist"},
        {"C:\\NO\\SUCH\\DIR", "a parent that does not exist"},
        {"C:\\AFILE", "a file, not a directory"},
        {"", "no path at all"},
        {"C:\\BLOCKED", "an index that cannot be created"},
    };
    for (const Case& c : cases) {
        shown_.clear();
        EXPECT_EQ(ChooseTyped(c.path), 1) << c.why;
        EXPECT_TRUE(PathIsAllZero()) << c.why;
        ExpectOnlyThePathChanged();
        ASSERT_EQ(shown_.size(), 1u) << c.why;
        // The box is owned by the window handle that Choose passes to the dialog.
        EXPECT_EQ(shown_[0].owner, 0x99);
        EXPECT_EQ(shown_[0].text, "Can't create directory");
    }
    // Only the last component is ever created, so a missing parent stays missing.
    EXPECT_FALSE(HostFileExists(c_ + "/NO"));
    EXPECT_EQ(ReadHostFile(c_ + "/AFILE"), "x");
}

// Calls ChooseFontDirectory directly because Choose supplies a valid module. The empty log shows
// that no scripted event was played.
TEST_F(FontDirectoryTest, ADialogThatCannotBeCreatedChangesNothing) {
    ScriptedFrontEnd script;
    FrontEndScope scope(script);
    // No module behind the handle: no template.
    EXPECT_EQ(ChooseFontDirectory(0, 0x99, &env_), -1);
    EXPECT_EQ(std::memcmp(&env_, &before_, sizeof env_), 0);
    EXPECT_TRUE(shown_.empty());
    EXPECT_TRUE(script.Log().empty());
}

// With only an owner given, the dialog takes its record from WorkingEnvironment() and its module
// from DialogInstance(), so both are set up first.
TEST_F(FontDirectoryTest, TheSetupDialogsRecordAndInstanceByDefault) {
    std::memcpy(&WorkingEnvironment(), &before_, sizeof before_);
    const HINSTANCE savedInstance = DialogInstance();
    SetDialogInstance(TestModule());
    ScriptedFrontEnd script{DialogEvent::Type(IDC_FONTDIR, "C:\\WORK"), DialogEvent::Click(IDOK)};
    {
        FrontEndScope scope(script);
        EXPECT_EQ(ChooseFontDirectory(0x42), 1);
    }
    // The instance is shared beyond this test and is put back before the checks.
    SetDialogInstance(savedInstance);
    EXPECT_STREQ(WorkingEnvironment().dxFontPath, "C:\\WORK");
    EXPECT_EQ(WorkingEnvironment().dxSelectFont, 7);
    // The fixture's own record is untouched, which shows that the run used the working one.
    EXPECT_EQ(std::memcmp(&env_, &before_, sizeof env_), 0);
    EXPECT_TRUE(std::filesystem::is_directory(c_ + "/WORK"));
}

// DialogBox starts the procedure without ChooseFontDirectory around it. Even though the script
// clicks Ok, the result is IDCANCEL, no directory is made and neither record changes.
TEST_F(FontDirectoryTest, TheProcedureRunOnItsOwnEndsAsCancelled) {
    std::memcpy(&WorkingEnvironment(), &before_, sizeof before_);
    ScriptedFrontEnd script{DialogEvent::Type(IDC_FONTDIR, "C:\\WORK"), DialogEvent::Click(IDOK)};
    FrontEndScope scope(script);
    EXPECT_EQ(DialogBox(TestModule(), "SELDIR", 0x99, SELDIRDLGPROC), IDCANCEL);
    EXPECT_EQ(std::memcmp(&WorkingEnvironment(), &before_, sizeof before_), 0);
    EXPECT_EQ(std::memcmp(&env_, &before_, sizeof env_), 0);
    EXPECT_FALSE(std::filesystem::exists(c_ + "/WORK"));
}

// The calls build on each other: the first makes C:\NEW, so repeating it is denied, and the later
// change of directory has somewhere to go.
TEST_F(FontDirectoryTest, DosServicesGiveNegatedErrorCodes) {
    EXPECT_EQ(MakeDirectory("C:\\NEW"), 0);
    EXPECT_EQ(MakeDirectory("C:\\NEW"), -DOS_ACCESS_DENIED);
    EXPECT_EQ(MakeDirectory("C:\\NO\\NEW"), -DOS_PATH_NOT_FOUND);
    EXPECT_EQ(MakeDirectory("Q:\\NEW"), -DOS_PATH_NOT_FOUND);
    EXPECT_EQ(ChangeDirectory("C:\\NEW"), 0);
    EXPECT_EQ(KernelCurrentDirectory('C'), "\\NEW");
    EXPECT_EQ(ChangeDirectory("C:\\MISSING"), -DOS_PATH_NOT_FOUND);
    // A failed change leaves the current directory where the last successful one put it.
    EXPECT_EQ(KernelCurrentDirectory('C'), "\\NEW");
}

}  // namespace
