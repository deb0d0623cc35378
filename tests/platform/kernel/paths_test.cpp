// The drive table, DOS path resolution, the current directory and the
// lookup of names without regard to case, on scratch directories.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "tests/support/test_support.h"

namespace {

// A child copy of this program started with RX40J_PATHS_PROBE set prints
// the drive table as it finds it at its first use, then ends before any
// test runs: the table is read once per process, so its start-up can only
// be seen in a fresh one.
[[maybe_unused]] const bool probed = [] {
    if (std::getenv("RX40J_PATHS_PROBE") == nullptr) return false;
    std::printf("current %c %s\n", KernelCurrentDrive(),
                KernelCurrentDirectory(KernelCurrentDrive()).c_str());
    for (char d = 'A'; d <= 'Z'; ++d)
        if (!KernelDrive(d).empty()) std::printf("drive %c %s\n", d, KernelDrive(d).c_str());
    std::fflush(stdout);
    _exit(0);
    return true;
}();

std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? buffer : path;
}

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the probe in directory with RX40J_DRIVES set to drives.
std::string Probe(const std::string& directory, const std::string& drives) {
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "no program";
    self[length] = '\0';
    std::string command = "cd " + Quoted(directory) +
                          " && RX40J_PATHS_PROBE=1 RX40J_DRIVES=" + Quoted(drives) + " " +
                          Quoted(self);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "no pipe";
    std::string out;
    char chunk[256];
    while (size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, got);
    pclose(pipe);
    return out;
}

// Maps R: and S: to scratch directories for a test and puts the drive
// table and the current drive and directories back afterwards.
class PathsTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        savedCurrent_ = KernelCurrentDrive();
        for (char d : kLetters) {
            savedDrive_.push_back(KernelDrive(d));
            savedDirectory_.push_back(KernelCurrentDirectory(d));
        }
        root_ = dir_.path();
        WriteHostFile(root_ + "/fonts/sub/a.dat", "a");
        WriteHostFile(root_ + "/fonts/b.dat", "b");
        WriteHostFile(root_ + "/Mixed.Txt", "m");
        mkdir((root_ + "/other").c_str(), 0777);
        KernelSetDrive('R', root_);
        KernelSetDrive('S', root_ + "/other");
        KernelSetDrive('Q', "");
    }
    void TearDown() override {
        for (size_t i = 0; i < kLetters.size(); ++i) {
            KernelSetDrive(kLetters[i], savedDrive_[i]);
            KernelSetCurrentDirectory(kLetters[i], savedDirectory_[i]);
        }
        KernelSetCurrentDrive(savedCurrent_);
        DriverTest::TearDown();
    }
    std::string Host(const std::string& below) const { return root_ + below; }

    const std::vector<char> kLetters = {'C', 'Q', 'R', 'S'};
    std::string root_;
    char savedCurrent_ = 'C';
    std::vector<std::string> savedDrive_;
    std::vector<std::string> savedDirectory_;
};

struct NameCase {
    const char* name;
    const char* host;  // below the directory of R:
};

TEST_F(PathsTest, DosNamesResolveBelowTheirDrive) {
    const NameCase cases[] = {
        {"R:\\FONTS\\SUB\\A.DAT", "/fonts/sub/a.dat"},
        {"r:/fonts/sub/a.dat", "/fonts/sub/a.dat"},
        {"R:/Fonts\\Sub/A.dat", "/fonts/sub/a.dat"},
        {"R:\\FONTS\\.\\SUB\\..\\B.DAT", "/fonts/b.dat"},
        {"R:\\\\FONTS\\\\B.DAT", "/fonts/b.dat"},
        {"R:\\MIXED.TXT", "/Mixed.Txt"},
        {"R:\\", ""},
        {"R:\\FONTS\\", "/fonts"},
        // ".." stops at the drive's root, however many there are.
        {"R:\\..", ""},
        {"R:\\..\\..\\..\\FONTS\\B.DAT", "/fonts/b.dat"},
        {"R:\\FONTS\\..\\..\\..\\etc\\passwd", "/etc/passwd"},
        {"R:/../../tmp", "/tmp"},
        // A name that matches nothing keeps its spelling, and so does the
        // rest of the path behind it.
        {"R:\\FONTS\\New.Dat", "/fonts/New.Dat"},
        {"R:\\NoDir\\FONTS\\B.DAT", "/NoDir/FONTS/B.DAT"},
        {"R:\\fonts\\b.dat\\X", "/fonts/b.dat/X"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KernelHostPath(c.name), Host(c.host));
    }
}

TEST_F(PathsTest, SeveralCaseMatchesTakeTheFirstInSortedOrder) {
    WriteHostFile(Host("/ab.txt"), "1");
    WriteHostFile(Host("/Ab.TXT"), "2");
    WriteHostFile(Host("/AB.txt"), "3");
    EXPECT_EQ(KernelHostPath("R:\\aB.TxT"), Host("/AB.txt"));
    // An exact match wins over the order.
    EXPECT_EQ(KernelHostPath("R:\\ab.txt"), Host("/ab.txt"));
    EXPECT_EQ(KernelHostPath("R:\\Ab.TXT"), Host("/Ab.TXT"));
}

TEST_F(PathsTest, HostNamesAreLookedUpWithoutRegardToCase) {
    EXPECT_EQ(KernelHostPath((root_ + "/FONTS/SUB/A.DAT").c_str()), Host("/fonts/sub/a.dat"));
    EXPECT_EQ(KernelHostPath((root_ + "/fonts/new.dat").c_str()), Host("/fonts/new.dat"));
    // ".." in a host name is the host's own.
    EXPECT_EQ(KernelHostPath((root_ + "/other/../FONTS").c_str()), Host("/other/../fonts"));
    // A relative host name stays relative to the host's working directory.
    EXPECT_EQ(KernelHostPath("no-such-file.dat"), "no-such-file.dat");
}

TEST_F(PathsTest, UnmappedDrivesAndMissingNamesResolveToNothing) {
    EXPECT_EQ(KernelHostPath("Q:\\A.DAT"), "");
    EXPECT_EQ(KernelHostPath("q:a.dat"), "");
    EXPECT_EQ(KernelHostPath(nullptr), "");
    EXPECT_EQ(KernelHostPath(""), "");
    KernelSetDrive('R', "");
    EXPECT_EQ(KernelDrive('R'), "");
    EXPECT_EQ(KernelHostPath("R:\\FONTS\\B.DAT"), "");
}

TEST_F(PathsTest, DriveTableKeepsNormalDirectoriesAndIgnoresNonLetters) {
    KernelSetDrive('r', root_ + "/fonts/./sub/../");
    EXPECT_EQ(KernelDrive('R'), Host("/fonts"));
    EXPECT_EQ(KernelDrive('r'), Host("/fonts"));
    EXPECT_EQ(KernelHostPath("R:\\B.DAT"), Host("/fonts/b.dat"));
    KernelSetDrive('1', root_);
    EXPECT_EQ(KernelDrive('1'), "");
    EXPECT_EQ(KernelHostPath("1:B.DAT"), "1:B.DAT");  // no drive: a host name
}

TEST_F(PathsTest, RelativeDosNamesUseTheCurrentDriveAndDirectory) {
    ASSERT_TRUE(KernelSetCurrentDrive('r'));
    EXPECT_EQ(KernelCurrentDrive(), 'R');
    EXPECT_EQ(KernelCurrentDirectory('R'), "\\");
    EXPECT_EQ(KernelHostPath("FONTS\\B.DAT"), Host("/fonts/b.dat"));

    ASSERT_TRUE(KernelSetCurrentDirectory('R', "fonts"));
    EXPECT_EQ(KernelCurrentDirectory('R'), "\\fonts");  // as spelled
    EXPECT_EQ(KernelHostPath("SUB\\A.DAT"), Host("/fonts/sub/a.dat"));
    EXPECT_EQ(KernelHostPath(".\\B.DAT"), Host("/fonts/b.dat"));
    EXPECT_EQ(KernelHostPath("..\\MIXED.TXT"), Host("/Mixed.Txt"));
    EXPECT_EQ(KernelHostPath("R:B.DAT"), Host("/fonts/b.dat"));
    EXPECT_EQ(KernelHostPath("\\MIXED.TXT"), Host("/Mixed.Txt"));

    // Relative to the current directory, "." and ".." resolved.
    ASSERT_TRUE(KernelSetCurrentDirectory('R', "SUB\\..\\Sub\\."));
    EXPECT_EQ(KernelCurrentDirectory('R'), "\\fonts\\Sub");
    EXPECT_EQ(KernelHostPath("A.DAT\\"), Host("/fonts/sub/a.dat"));
    ASSERT_TRUE(KernelSetCurrentDirectory('R', "R:..\\..\\..\\.."));
    EXPECT_EQ(KernelCurrentDirectory('R'), "\\");
    ASSERT_TRUE(KernelSetCurrentDirectory('R', "/FONTS/SUB"));
    EXPECT_EQ(KernelCurrentDirectory('R'), "\\FONTS\\SUB");
}

TEST_F(PathsTest, EveryDriveKeepsItsOwnCurrentDirectory) {
    WriteHostFile(Host("/other/deep/o.dat"), "o");
    ASSERT_TRUE(KernelSetCurrentDrive('R'));
    ASSERT_TRUE(KernelSetCurrentDirectory('R', "\\FONTS"));
    ASSERT_TRUE(KernelSetCurrentDirectory('S', "\\DEEP"));
    EXPECT_EQ(KernelCurrentDrive(), 'R');  // setting S's directory leaves the drive
    EXPECT_EQ(KernelHostPath("S:O.DAT"), Host("/other/deep/o.dat"));
    EXPECT_EQ(KernelHostPath("B.DAT\\"), Host("/fonts/b.dat"));
    ASSERT_TRUE(KernelSetCurrentDrive('S'));
    EXPECT_EQ(KernelHostPath("O.DAT\\"), Host("/other/deep/o.dat"));
    EXPECT_EQ(KernelCurrentDirectory('R'), "\\FONTS");
    EXPECT_EQ(KernelCurrentDirectory('S'), "\\DEEP");
    // A new mapping starts at its root.
    KernelSetDrive('S', root_);
    EXPECT_EQ(KernelCurrentDirectory('S'), "\\");
}

TEST_F(PathsTest, CurrentDirectoryChangesOnlyToExistingDirectoriesOfMappedDrives) {
    ASSERT_TRUE(KernelSetCurrentDrive('R'));
    ASSERT_TRUE(KernelSetCurrentDirectory('R', "\\FONTS"));
    struct Refused {
        char drive;
        const char* directory;
    };
    const Refused refused[] = {
        {'R', "\\NODIR"}, {'R', "\\FONTS\\B.DAT"}, {'R', ""}, {'R', "S:\\"}, {'Q', "\\"},
        {'1', "\\"},      {'R', "SUB\\MISSING"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(std::string(1, r.drive) + " " + r.directory);
        EXPECT_FALSE(KernelSetCurrentDirectory(r.drive, r.directory));
        EXPECT_EQ(KernelCurrentDirectory('R'), "\\FONTS");
    }
    EXPECT_FALSE(KernelSetCurrentDrive('Q'));
    EXPECT_FALSE(KernelSetCurrentDrive('@'));
    KernelSetDrive('Q', root_ + "/no-such-dir");
    EXPECT_FALSE(KernelSetCurrentDrive('Q'));
    EXPECT_EQ(KernelCurrentDrive(), 'R');
}

struct StartCase {
    const char* label;
    const char* drives;                 // "@" stands for the scratch directory
    const char* directory;              // working directory below the scratch directory
    std::vector<std::string> expected;  // lines of the probe, "@" likewise
};

std::string Expand(std::string text, const std::string& root) {
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, root);
    return text;
}

// The drive table starts from RX40J_DRIVES and the current directory from
// the host working directory, seen through the longest mapped prefix.
TEST_F(PathsTest, StartsFromTheEnvironmentAndTheWorkingDirectory) {
    std::string root = RealPath(root_);
    std::string dosRoot = root;
    for (char& c : dosRoot)
        if (c == '/') c = '\\';
    const StartCase cases[] = {
        {"below a mapped drive",
         "R=@",
         "/fonts/sub",
         {"current R \\fonts\\sub", "drive C /", "drive R @"}},
        {"longest prefix wins",
         "R=@;s=@/fonts/",
         "/fonts/sub",
         {"current S \\sub", "drive C /", "drive R @", "drive S @/fonts"}},
        {"at a drive's root", " R=@/ ", "", {"current R \\", "drive C /", "drive R @"}},
        {"prefix by whole components",
         "T=@/fon",
         "/fonts",
         {"current C " + dosRoot + "\\fonts", "drive C /", "drive T @/fon"}},
        {"C unmapped, nothing fits", "C=;T=@/other", "/fonts", {"current C \\", "drive T @/other"}},
        {"malformed entries ignored",
         "junk;1=/x;;=;R=@",
         "",
         {"current R \\", "drive C /", "drive R @"}},
        {"no variable set", "", "/fonts", {"current C " + dosRoot + "\\fonts", "drive C /"}},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::string expected;
        for (const std::string& line : c.expected) expected += Expand(line, root) + "\n";
        EXPECT_EQ(Probe(root + c.directory, Expand(c.drives, root)), expected);
    }
}

}  // namespace

// A host directory names one folder: joined with a DOS file name it is not
// looked for on the current drive.
TEST_F(PathsTest, HostDirectoryWithDosFileNameIgnoresTheCurrentDrive) {
    const std::string name = root_ + "/fonts\\B.DAT";
    const std::string nested = root_ + "/fonts\\SUB\\A.DAT";
    for (char drive : {'C', 'R', 'S'}) {
        SCOPED_TRACE(drive);
        ASSERT_TRUE(KernelSetCurrentDrive(drive));
        EXPECT_EQ(KernelHostPath(name.c_str()), Host("/fonts/b.dat"));
        EXPECT_EQ(KernelHostPath(nested.c_str()), Host("/fonts/sub/a.dat"));
    }
    // A DOS root path stays on the current drive.
    ASSERT_TRUE(KernelSetCurrentDrive('R'));
    EXPECT_EQ(KernelHostPath("\\FONTS\\B.DAT"), Host("/fonts/b.dat"));
}

// A symbolic link inside a drive's directory leads nowhere outside it; one
// that stays inside works as before.
TEST_F(PathsTest, LinksInsideADriveStayBeneathItsDirectory) {
    TempDir outside;
    WriteHostFile(outside.File("secret.dat"), "s");
    ASSERT_EQ(symlink(outside.path().c_str(), Host("/out").c_str()), 0);
    ASSERT_EQ(symlink(outside.File("secret.dat").c_str(), Host("/fonts/leak.dat").c_str()), 0);
    ASSERT_EQ(symlink("../../../../../../../../tmp", Host("/fonts/up").c_str()), 0);
    ASSERT_EQ(symlink(outside.File("none.dat").c_str(), Host("/fonts/dangling.dat").c_str()), 0);
    ASSERT_EQ(symlink("sub/a.dat", Host("/fonts/inside.dat").c_str()), 0);
    // Absolute, but leading to a file inside the drive.
    ASSERT_EQ(symlink(Host("/fonts/b.dat").c_str(), Host("/fonts/absolute.dat").c_str()), 0);
    ASSERT_EQ(symlink(Host("/fonts").c_str(), Host("/other/fonts").c_str()), 0);
    for (const char* name :
         {"R:\\OUT\\SECRET.DAT", "R:\\OUT", "R:\\OUT\\NEW.DAT", "R:\\FONTS\\LEAK.DAT",
          "R:\\FONTS\\UP\\X", "R:\\FONTS\\DANGLING.DAT", "S:\\FONTS\\B.DAT"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(KernelHostPath(name), "");
        EXPECT_EQ(_lopen(name, OF_READ), HFILE_ERROR);
    }
    EXPECT_EQ(_lcreat("R:\\FONTS\\DANGLING.DAT", 0), HFILE_ERROR);
    EXPECT_FALSE(HostFileExists(outside.File("none.dat")));
    EXPECT_EQ(KernelHostPath("R:\\FONTS\\INSIDE.DAT"), Host("/fonts/inside.dat"));
    for (const char* name : {"R:\\FONTS\\INSIDE.DAT", "R:\\FONTS\\ABSOLUTE.DAT"}) {
        HFILE file = _lopen(name, OF_READ);
        ASSERT_GT(file, 0) << name;
        char byte = 0;
        EXPECT_EQ(_lread(file, &byte, 1), 1u);
        EXPECT_EQ(byte, std::string(name).find("INSIDE") != std::string::npos ? 'a' : 'b');
        _lclose(file);
        EXPECT_EQ(KernelOpenNoLink(name, OF_READ), HFILE_ERROR) << name;
    }
    // Split for an open beneath the drive: every link resolved, or all but
    // the last component.
    std::string root, below, last;
    ASSERT_TRUE(KernelSplitAtDrive("R:\\FONTS\\INSIDE.DAT", &root, &below, &last));
    EXPECT_EQ(root, RealPath(root_));
    EXPECT_EQ(below, "fonts/sub/a.dat");
    EXPECT_EQ(last, "fonts/inside.dat");
}
