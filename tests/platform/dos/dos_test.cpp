// The DOS directory services over a scratch directory mapped as a drive.
#include <filesystem>
#include <string>

#include "platform/dos/dos.h"
#include "platform/kernel/kernel.h"
#include "tests/support/test_support.h"

namespace {

// Exercises directory creation and directory changes through the DOS calls, against a real host
// directory mapped as a drive. SetUp remembers the kernel's current drive and directory, picks two
// letters from Q to Z that have no mapping, and maps the first onto a scratch tree. The tests name
// places by drive letter, by relative name and by host path, then check the returned code together
// with the host tree or the kernel's current directory. TearDown unmaps the letter and restores
// the remembered state, so later tests start from the same kernel settings.
class DosTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        drive_ = KernelCurrentDrive();
        directory_ = KernelCurrentDirectory(drive_);
        for (char letter = 'Q'; letter <= 'Z'; ++letter) {
            if (!KernelDrive(letter).empty()) continue;
            if (free_ == 0)
                free_ = letter;
            else if (unmapped_ == 0)
                unmapped_ = letter;
        }
        // unmapped_ is filled only once free_ is taken, so this one check covers both letters. If
        // Q is mapped and R and S are not, free_ becomes 'R' and unmapped_ 'S'.
        ASSERT_NE(unmapped_, 0);
        root_ = dir_.File("drive");
        std::filesystem::create_directories(root_ + "/lower/inner");
        WriteHostFile(root_ + "/file.txt", "x");
        KernelSetDrive(free_, root_);
    }
    void TearDown() override {
        KernelSetDrive(free_, "");
        KernelSetCurrentDrive(drive_);
        KernelSetCurrentDirectory(drive_, directory_);
        DriverTest::TearDown();
    }
    std::string On(const char* rest) const { return std::string(1, free_) + ":" + rest; }
    bool IsDir(const std::string& host) const {
        return std::filesystem::is_directory(root_ + "/" + host);
    }

    char drive_ = 0, free_ = 0, unmapped_ = 0;
    std::string directory_, root_;
};

TEST_F(DosTest, MakeDirectory) {
    struct Case {
        std::string path;
        uint16_t result;
        const char* created;  // host directory below the drive, or null
    };
    // Order matters: the second row is refused because the first has just created NEW.
    const Case cases[] = {
        {On("\\NEW"), 0, "NEW"},
        {On("\\new"), DOS_ACCESS_DENIED, nullptr},  // exists, found without regard to case
        {On("\\LOWER\\SUB\\"), 0, "lower/SUB"},
        {On("\\MISSING\\SUB"), DOS_PATH_NOT_FOUND, nullptr},
        {On("\\FILE.TXT"), DOS_ACCESS_DENIED, nullptr},
        {On("\\FILE.TXT\\SUB"), DOS_PATH_NOT_FOUND, nullptr},
        {On("\\"), DOS_ACCESS_DENIED, nullptr},
        {std::string(1, unmapped_) + ":\\X", DOS_PATH_NOT_FOUND, nullptr},
        {"", DOS_PATH_NOT_FOUND, nullptr},
        {root_ + "/host", 0, "host"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DosMakeDirectory(c.path.c_str()), c.result) << c.path;
        if (c.created) {
            EXPECT_TRUE(IsDir(c.created)) << c.path;
        }
    }
    // A relative name is taken from the DOS current directory.
    ASSERT_TRUE(KernelSetCurrentDrive(free_));
    ASSERT_TRUE(KernelSetCurrentDirectory(free_, "\\LOWER"));
    EXPECT_EQ(DosMakeDirectory("REL"), 0);
    EXPECT_TRUE(IsDir("lower/REL"));
    EXPECT_EQ(DosMakeDirectory(nullptr), DOS_PATH_NOT_FOUND);
}

TEST_F(DosTest, ChangeDirectorySetsThatDrivesDirectoryOnly) {
    struct Case {
        std::string path;
        uint16_t result;
        const char* directory;  // the drive's current directory afterwards
    };
    // Rows build on each other, each starting from the directory the row before it left. Thus ".."
    // goes from \LOWER\INNER to \LOWER, and a refused row must repeat the directory above it.
    const Case cases[] = {
        {On("\\lower"), 0, "\\LOWER"},
        {On("inner"), 0, "\\LOWER\\INNER"},
        {On(".."), 0, "\\LOWER"},
        {On("\\NOPE"), DOS_PATH_NOT_FOUND, "\\LOWER"},
        {On("\\FILE.TXT"), DOS_PATH_NOT_FOUND, "\\LOWER"},
        {On(""), DOS_PATH_NOT_FOUND, "\\LOWER"},
        {On("\\"), 0, "\\"},
        {root_ + "/lower/inner", 0, "\\LOWER\\INNER"},  // a host path, through the nearest drive
        {root_ + "/nope", DOS_PATH_NOT_FOUND, "\\LOWER\\INNER"},
        {std::string(1, unmapped_) + ":\\", DOS_PATH_NOT_FOUND, "\\LOWER\\INNER"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DosChangeDirectory(c.path.c_str()), c.result) << c.path;
        EXPECT_EQ(KernelCurrentDirectory(free_), c.directory) << c.path;
        // Naming a drive in the path changes that drive's directory without making it the current
        // drive.
        EXPECT_EQ(KernelCurrentDrive(), drive_) << c.path;
    }
    // Without a drive letter the current drive's directory changes.
    ASSERT_TRUE(KernelSetCurrentDrive(free_));
    EXPECT_EQ(DosChangeDirectory("\\LOWER"), 0);
    EXPECT_EQ(DosChangeDirectory("INNER\\"), 0);
    EXPECT_EQ(KernelCurrentDirectory(free_), "\\LOWER\\INNER");
    EXPECT_EQ(DosChangeDirectory(nullptr), DOS_PATH_NOT_FOUND);
}

}  // namespace
