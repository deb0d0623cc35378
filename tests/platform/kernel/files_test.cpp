// Files by handle and by name on a scratch directory mapped as drive R:,
// with the injected read and write faults.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "tests/support/test_support.h"

namespace {

// What _lread and _lwrite return when they fail. It is not the -1 that _llseek gives or the
// HFILE_ERROR of the opening and closing calls, so the tests compare each result with its own
// value.
constexpr UINT kError = 0xFFFF;

// Points R: at the scratch directory for the length of one test and puts the old mappings of R:
// and Q: back afterwards. Drive mappings and the open file count belong to the kernel module, not
// to the fixture, so whatever a test leaves changed would reach the next one.
class FilesTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        savedR_ = KernelDrive('R');
        savedQ_ = KernelDrive('Q');
        KernelSetDrive('R', dir_.path());
        KernelSetDrive('Q', "");
        // Taken as a baseline, so files that were open before the test do not count against it.
        openBefore_ = KernelOpenFiles();
    }
    void TearDown() override {
        // Also reports a test that stopped at a failed ASSERT between opening and closing a file.
        EXPECT_EQ(KernelOpenFiles(), openBefore_) << "a test left a file open";
        KernelSetDrive('R', savedR_);
        KernelSetDrive('Q', savedQ_);
        DriverTest::TearDown();
    }
    // Returns just the bytes that arrived, so a short read gives a shorter string and the end of
    // the file gives "". A failure gives "<error>", which keeps it apart from the end of the file.
    // Keep count below 0xFFFF, because a full read of that size would look like kError.
    std::string Read(HFILE file, UINT count) {
        std::string bytes(count, '\0');
        UINT got = _lread(file, bytes.data(), count);
        if (got == kError) return "<error>";
        bytes.resize(got);
        return bytes;
    }
    // An empty string becomes a count of zero, which sets the end of the file at the current
    // position instead of leaving the file alone.
    UINT Write(HFILE file, const std::string& bytes) {
        return _lwrite(file, bytes.data(), static_cast<UINT>(bytes.size()));
    }
    std::string savedR_, savedQ_;
    unsigned openBefore_ = 0;
};

TEST_F(FilesTest, WrittenBytesReadBackAfterSeeks) {
    HFILE file = _lcreat("R:\\OUT.DAT", 0);
    ASSERT_GT(file, 0);
    EXPECT_EQ(KernelOpenFiles(), openBefore_ + 1);
    EXPECT_EQ(Write(file, "hello world"), 11u);
    EXPECT_EQ(_llseek(file, 0, 1), 11);
    EXPECT_EQ(_llseek(file, 0, 0), 0);
    EXPECT_EQ(Read(file, 5), "hello");
    // Origin 2 counts from the end: 11 - 5 = 6, the start of "world".
    EXPECT_EQ(_llseek(file, -5, 2), 6);
    EXPECT_EQ(Read(file, 100), "world");  // stops at the end
    EXPECT_EQ(Read(file, 100), "");
    EXPECT_EQ(_llseek(file, 2, 0), 2);
    EXPECT_EQ(Write(file, "LL"), 2u);
    // Origin 1 counts from the position: the write at 2 left it at 4, and 4 + 1 = 5.
    EXPECT_EQ(_llseek(file, 1, 1), 5);
    EXPECT_EQ(_lclose(file), 0);
    // The new file has the name as spelled.
    EXPECT_EQ(ReadHostFile(dir_.File("OUT.DAT")), "heLLo world");

    // _lcreat truncates a file that exists, found without regard to case.
    file = _lcreat("R:\\out.dat", 0);
    ASSERT_GT(file, 0);
    // Seeking to the end returns the size, so 0 shows that the old content went at creation,
    // before anything was written.
    EXPECT_EQ(_llseek(file, 0, 2), 0);
    EXPECT_EQ(_lclose(file), 0);
    EXPECT_EQ(ReadHostFile(dir_.File("OUT.DAT")), "");
    // The existing file keeps its spelling and no second one appears beside it. The check needs a
    // host file system that tells upper from lower case.
    EXPECT_FALSE(HostFileExists(dir_.File("out.dat")));
}

TEST_F(FilesTest, LowercaseFilesOpenThroughUppercaseNames) {
    WriteHostFile(dir_.File("fonts/disk1/rx40j.dfi"), "index");
    const char* names[] = {"R:\\FONTS\\DISK1\\RX40J.DFI", "r:/Fonts/Disk1/Rx40j.Dfi"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        HFILE file = _lopen(name, OF_READ);
        ASSERT_GT(file, 0);
        EXPECT_EQ(Read(file, 64), "index");
        EXPECT_EQ(_lclose(file), 0);
    }
    // Host names work the same way.
    HFILE file = _lopen((dir_.path() + "/FONTS/disk1/RX40J.DFI").c_str(), OF_READ);
    ASSERT_GT(file, 0);
    EXPECT_EQ(Read(file, 64), "index");
    EXPECT_EQ(_lclose(file), 0);
}

TEST_F(FilesTest, OpenModesDecideWhatAHandleMayDo) {
    struct ModeCase {
        int mode;
        bool canRead;
        bool canWrite;
    };
    const ModeCase cases[] = {
        {OF_READ, true, false},
        {OF_WRITE, false, true},
        {OF_READWRITE, true, true},
        {OF_READ | 0x40, true, false},  // share bits are ignored
        {OF_READWRITE | 0x10, true, true},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        // Written afresh for each case, since the writable modes change it.
        WriteHostFile(dir_.File("m.dat"), "abcd");
        HFILE file = _lopen("R:\\M.DAT", c.mode);
        ASSERT_GT(file, 0);
        EXPECT_EQ(Read(file, 2), c.canRead ? "ab" : "<error>");
        EXPECT_EQ(Write(file, "XY"), c.canWrite ? 2u : kError);
        EXPECT_EQ(_lwrite(file, "", 0), c.canWrite ? 0u : kError);
        EXPECT_EQ(_lclose(file), 0);
        // With OF_READWRITE the read moves the position to 2, "XY" lands on "cd", and the empty
        // write at 4 keeps the size: "abXY". With OF_WRITE the refused read moves nothing, "XY"
        // lands on "ab", and the empty write at 2 cuts off "cd", leaving "XY".
        std::string expected = c.canWrite ? (c.canRead ? "abXY" : "XY") : "abcd";
        EXPECT_EQ(ReadHostFile(dir_.File("m.dat")), expected);
    }
    // Mode 3 is no access mode at all.
    EXPECT_EQ(_lopen("R:\\M.DAT", 3), HFILE_ERROR);
}

TEST_F(FilesTest, WritingNothingSetsTheEndOfTheFile) {
    HFILE file = _lcreat("R:\\T.DAT", 0);
    ASSERT_GT(file, 0);
    EXPECT_EQ(Write(file, "abcdef"), 6u);
    EXPECT_EQ(_llseek(file, 3, 0), 3);
    EXPECT_EQ(_lwrite(file, "ignored", 0), 0u);
    // Read while the handle is still open: the new size must show on the host without waiting for
    // _lclose.
    EXPECT_EQ(ReadHostFile(dir_.File("T.DAT")), "abc");
    EXPECT_EQ(_llseek(file, 0, 1), 3);  // the position stays
    // Past the end it extends the file with zeros.
    EXPECT_EQ(_llseek(file, 5, 0), 5);
    // A null buffer is accepted here because the count is zero; with a count of 4 it is an error,
    // as BadHandlesFailEveryCall checks.
    EXPECT_EQ(_lwrite(file, nullptr, 0), 0u);
    // The length is given because a plain C string would end at the first zero byte.
    EXPECT_EQ(ReadHostFile(dir_.File("T.DAT")), std::string("abc\0\0", 5));
    EXPECT_EQ(_lclose(file), 0);
}

TEST_F(FilesTest, SeeksOutsideTheFileOrWithABadOriginFail) {
    WriteHostFile(dir_.File("s.dat"), "0123456789");
    HFILE file = _lopen("R:\\S.DAT", OF_READ);
    ASSERT_GT(file, 0);
    EXPECT_EQ(_llseek(file, 4, 0), 4);
    // 4 - 5 would be -1, before the start of the file. The next seek fails likewise with 10 - 11,
    // and the two after it fail for origins other than 0, 1 and 2.
    EXPECT_EQ(_llseek(file, -5, 1), -1);
    EXPECT_EQ(_llseek(file, -11, 2), -1);
    EXPECT_EQ(_llseek(file, 0, 3), -1);
    EXPECT_EQ(_llseek(file, 0, -1), -1);
    EXPECT_EQ(_llseek(file, 0, 1), 4);    // none of them moved it
    EXPECT_EQ(_llseek(file, 20, 0), 20);  // past the end is allowed
    EXPECT_EQ(Read(file, 4), "");
    EXPECT_EQ(_lclose(file), 0);
}

TEST_F(FilesTest, BadHandlesFailEveryCall) {
    HFILE closed = _lcreat("R:\\C.DAT", 0);
    ASSERT_GT(closed, 0);
    ASSERT_EQ(_lclose(closed), 0);
    // Covers zero, negative numbers, a handle just closed, numbers within the table's 1 to 255
    // that are not open, and numbers above it. Nothing may be opened before the loop ends, as the
    // number in closed could then be handed out again.
    const HFILE handles[] = {0, -1, -32768, closed, 200, 255, 256, 32767};
    for (HFILE h : handles) {
        SCOPED_TRACE(h);
        char buffer[4] = {};
        EXPECT_EQ(_lread(h, buffer, 4), kError);
        EXPECT_EQ(_lwrite(h, buffer, 4), kError);
        // The handle is checked even when there is nothing to write.
        EXPECT_EQ(_lwrite(h, buffer, 0), kError);
        EXPECT_EQ(_llseek(h, 0, 0), -1);
        EXPECT_EQ(_lclose(h), HFILE_ERROR);
    }
    // A null buffer is refused, not followed.
    HFILE file = _lopen("R:\\C.DAT", OF_READWRITE);
    ASSERT_GT(file, 0);
    EXPECT_EQ(_lread(file, nullptr, 4), kError);
    EXPECT_EQ(_lwrite(file, nullptr, 4), kError);
    EXPECT_EQ(_lclose(file), 0);
}

TEST_F(FilesTest, NamesThatReachNoRegularFileDoNotOpen) {
    WriteHostFile(dir_.File("fonts/a.dat"), "a");
    const char* names[] = {
        "R:\\MISSING.DAT", "R:\\NODIR\\A.DAT",    "Q:\\FONTS\\A.DAT",
        "R:\\FONTS",       "R:\\FONTS\\A.DAT\\X", "",
        nullptr,
    };
    for (const char* name : names) {
        SCOPED_TRACE(name ? name : "(null)");
        EXPECT_EQ(_lopen(name, OF_READ), HFILE_ERROR);
        EXPECT_EQ(_lopen(name, OF_READWRITE), HFILE_ERROR);
        // The missing name is left out because _lcreat would rightly create it: its directory
        // exists.
        if (name == nullptr || std::strcmp(name, "R:\\MISSING.DAT") != 0) {
            EXPECT_EQ(_lcreat(name, 0), HFILE_ERROR);
        }
    }
    // A failed _lcreat must not make the missing directory on its way.
    EXPECT_FALSE(HostFileExists(dir_.File("NODIR")));
    // Neither the attempts on the directory nor the name that treats a.dat as a directory may
    // truncate the file.
    EXPECT_EQ(ReadHostFile(dir_.File("fonts/a.dat")), "a");
    // A FIFO is no regular file either, and must not hang the call.
    ASSERT_EQ(mkfifo(dir_.File("pipe").c_str(), 0600), 0);
    EXPECT_EQ(_lopen("R:\\PIPE", OF_READ), HFILE_ERROR);
    EXPECT_EQ(_lopen("R:\\PIPE", OF_WRITE), HFILE_ERROR);
}

TEST_F(FilesTest, OpenFileTestsOpensCreatesAndDeletes) {
    WriteHostFile(dir_.File("fonts/a.dat"), "abc");
    mkdir(dir_.File("fonts/sub").c_str(), 0777);
    std::string hostA = dir_.File("fonts/a.dat");
    OFSTRUCT info;

    // OF_EXIST returns a positive handle number although the file is closed again by then. The
    // number is kept to compare with a later call.
    HFILE exist = OpenFile("R:\\FONTS\\A.DAT", &info, OF_EXIST);
    EXPECT_GT(exist, 0);
    EXPECT_EQ(KernelOpenFiles(), openBefore_);  // tested, not kept open
    EXPECT_EQ(info.cBytes, sizeof(OFSTRUCT));
    EXPECT_EQ(info.fFixedDisk, 1);
    EXPECT_EQ(info.nErrCode, 0);
    EXPECT_STREQ(info.szPathName, hostA.c_str());

    HFILE file = OpenFile("R:\\FONTS\\A.DAT", &info, OF_READ);
    ASSERT_GT(file, 0);
    EXPECT_EQ(Read(file, 8), "abc");
    EXPECT_EQ(Write(file, "x"), kError);
    EXPECT_EQ(_lclose(file), 0);

    file = OpenFile("R:\\FONTS\\NEW.DAT", &info, OF_CREATE | OF_WRITE);
    ASSERT_GT(file, 0);
    EXPECT_EQ(Write(file, "new"), 3u);
    EXPECT_EQ(_llseek(file, 0, 0), 0);
    // Reading works although the style says OF_WRITE: a file made with OF_CREATE can be both read
    // and written.
    EXPECT_EQ(Read(file, 8), "new");
    EXPECT_EQ(_lclose(file), 0);
    // With every file of this test closed, the same number comes up as in the first OF_EXIST call.
    // The null pointer shows that the OFSTRUCT is optional.
    EXPECT_EQ(OpenFile("R:\\FONTS\\NEW.DAT", nullptr, OF_EXIST), exist);  // a free handle again

    EXPECT_EQ(OpenFile("R:\\FONTS\\a.DAT", &info, OF_DELETE), 1);
    EXPECT_EQ(info.nErrCode, 0);
    EXPECT_FALSE(HostFileExists(hostA));
    EXPECT_EQ(OpenFile("R:\\FONTS\\NEW.DAT", nullptr, OF_DELETE), 1);
    EXPECT_FALSE(HostFileExists(dir_.File("fonts/NEW.DAT")));

    // A call that must fail and the nErrCode it must leave. In the table, 2 goes with a missing
    // file or a null name, 3 with a directory or drive that cannot be reached, and 5 with a name
    // that is a directory. The A.DAT rows rely on the deletion above.
    struct Failure {
        const char* name;
        UINT style;
        UINT error;
    };
    const Failure failures[] = {
        {"R:\\FONTS\\A.DAT", OF_EXIST, 2},  {"R:\\FONTS\\A.DAT", OF_DELETE, 2},
        {"R:\\FONTS\\A.DAT", OF_READ, 2},   {"R:\\NODIR\\A.DAT", OF_EXIST, 3},
        {"R:\\NODIR\\A.DAT", OF_DELETE, 3}, {"R:\\NODIR\\A.DAT", OF_CREATE, 3},
        {"Q:\\A.DAT", OF_EXIST, 3},         {"Q:\\A.DAT", OF_DELETE, 3},
        {"R:\\FONTS\\SUB", OF_EXIST, 5},    {"R:\\FONTS\\SUB", OF_DELETE, 5},
        {"R:\\FONTS\\SUB", OF_CREATE, 5},   {nullptr, OF_EXIST, 2},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(std::string(f.name ? f.name : "(null)") + " " + std::to_string(f.style));
        // Filled with junk so that the checks below pass only if the failing call itself sets the
        // fields.
        std::memset(&info, 0x55, sizeof info);
        EXPECT_EQ(OpenFile(f.name, &info, f.style), HFILE_ERROR);
        EXPECT_EQ(info.cBytes, sizeof(OFSTRUCT));
        EXPECT_EQ(info.nErrCode, f.error);
        // The host path is reported on failure too, even for a file that does not exist.
        EXPECT_EQ(std::string(info.szPathName), KernelHostPath(f.name));
    }
    EXPECT_TRUE(HostFileExists(dir_.File("fonts/sub")));
}

TEST_F(FilesTest, OpenFileCutsALongPathName) {
    std::string deep = dir_.path();
    while (deep.size() < 200) deep += "/directory";
    // At least 209 characters, well over the 127 that fit in szPathName with the closing zero.
    std::string name = deep + "/font.dat";
    WriteHostFile(name, "f");
    OFSTRUCT info;
    std::memset(&info, 0x55, sizeof info);
    // Only the reported path is cut; the file is still looked up by its full name.
    EXPECT_GT(OpenFile(name.c_str(), &info, OF_EXIST), 0);
    EXPECT_EQ(info.szPathName[127], '\0');
    EXPECT_EQ(std::string(info.szPathName), name.substr(0, 127));
}

// One fault armed before four equal calls. The fault hits call number n of the kind op, counted
// from the arming; calls of the other kind neither count nor suffer.
struct FaultCase {
    const char* label;
    FileOp op;
    unsigned n;
    FileFault fault;
    std::vector<UINT> results;  // of four calls of 8 bytes each
    // Null makes the case a reading one. Otherwise the case writes, and this is the number of '*'
    // expected in the file, as decimal text.
    const char* file;           // what the file holds afterwards
};

// The file holds "abcdefghijklmnopqrstuvwxyz0123456789"; reads go through
// it 8 bytes at a time, writes put 8 bytes of '*' each into a new file.
TEST_F(FilesTest, InjectedFaultsTakeExactlyTheCallAsked) {
    // 36 bytes, more than the 32 that four full reads take, so a count below 8 can only come from
    // the fault.
    const std::string text = "abcdefghijklmnopqrstuvwxyz0123456789";
    const std::string stars(8, '*');
    // A short call moves half of what was asked, 4 of 8 bytes, and the calls after it are whole
    // again. The disk full case therefore ends with 8 + 8 + 4 + 8 = 28 stars, and the failed
    // second write with 8 + 0 + 8 + 8 = 24.
    const FaultCase cases[] = {
        {"first read fails", FileOp::Read, 1, FileFault::Fail, {kError, 8, 8, 8}, nullptr},
        {"third read fails", FileOp::Read, 3, FileFault::Fail, {8, 8, kError, 8}, nullptr},
        {"second read is short", FileOp::Read, 2, FileFault::Short, {8, 4, 8, 8}, nullptr},
        {"second write fails", FileOp::Write, 2, FileFault::Fail, {8, kError, 8, 8}, "24"},
        {"disk full at the third write", FileOp::Write, 3, FileFault::Short, {8, 8, 4, 8}, "28"},
        {"a write fault leaves reads", FileOp::Write, 1, FileFault::Fail, {8, 8, 8, 8}, nullptr},
        {"a read fault leaves writes", FileOp::Read, 1, FileFault::Short, {8, 8, 8, 8}, "32"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.label);
        bool writing = c.file != nullptr;
        WriteHostFile(dir_.File("in.dat"), text);
        // _lcreat also empties the OUT.DAT left by an earlier writing case.
        HFILE file = writing ? _lcreat("R:\\OUT.DAT", 0) : _lopen("R:\\IN.DAT", OF_READ);
        ASSERT_GT(file, 0);
        KernelFailFile(c.op, c.n, c.fault);
        std::string read;
        for (size_t i = 0; i < c.results.size(); ++i) {
            SCOPED_TRACE(i);
            char buffer[8];
            UINT got = writing ? _lwrite(file, stars.data(), 8) : _lread(file, buffer, 8);
            EXPECT_EQ(got, c.results[i]);
            if (!writing && got != kError) read.append(buffer, got);
        }
        EXPECT_EQ(_lclose(file), 0);
        if (writing) {
            // Only the bytes reported as written reach the file.
            EXPECT_EQ(ReadHostFile(dir_.File("OUT.DAT")), std::string(std::stoul(c.file), '*'));
        } else {
            // A failed read moves nothing; a short one moves by what it read.
            size_t total = 0;
            // For the failed third read the total is 8 + 8 + 0 + 8 = 24, and the fourth call must
            // deliver the bytes the third one missed.
            for (UINT r : c.results) total += r == kError ? 0 : r;
            EXPECT_EQ(read, text.substr(0, total));
        }
        // Needed where the fault was never used up: the write fault armed in a reading case would
        // otherwise strike the writes of the next case.
        KernelResetFileFaults();
    }
}

TEST_F(FilesTest, FaultsOfReadsAndWritesAreIndependentAndReset) {
    WriteHostFile(dir_.File("rw.dat"), "0123456789abcdef");
    HFILE file = _lopen("R:\\RW.DAT", OF_READWRITE);
    ASSERT_GT(file, 0);
    char buffer[4];
    KernelFailFile(FileOp::Read, 2, FileFault::Fail);
    KernelFailFile(FileOp::Write, 1, FileFault::Short);
    EXPECT_EQ(_lwrite(file, "ABCD", 4), 2u);     // write 1: short
    EXPECT_EQ(_lread(file, buffer, 4), 4u);      // read 1
    EXPECT_EQ(_lwrite(file, "EFGH", 4), 4u);     // write 2
    EXPECT_EQ(_lread(file, buffer, 4), kError);  // read 2: fails
    EXPECT_EQ(_lread(file, buffer, 1), 1u);      // one-shot
    // Arming again counts from then on; a reset disarms both.
    KernelFailFile(FileOp::Read, 1, FileFault::Fail);
    KernelFailFile(FileOp::Write, 1, FileFault::Fail);
    KernelResetFileFaults();
    EXPECT_EQ(_llseek(file, 0, 0), 0);
    EXPECT_EQ(_lread(file, buffer, 4), 4u);
    EXPECT_EQ(_lwrite(file, "!", 1), 1u);
    EXPECT_EQ(_lclose(file), 0);
    // The short write puts "AB" at 0, the read moves from 2 to 6, and "EFGH" fills 6 to 9. The
    // failed read leaves the position at 10. After the seek to 0, a read of 4 puts "!" at 4.
    EXPECT_EQ(ReadHostFile(dir_.File("rw.dat")), "AB23!5EFGHabcdef");
}

TEST_F(FilesTest, HandleTableHasRoomFor255Files) {
    WriteHostFile(dir_.File("many.dat"), "m");
    std::vector<HFILE> open;
    for (;;) {
        HFILE file = _lopen("R:\\MANY.DAT", OF_READ);
        if (file == HFILE_ERROR) break;
        ASSERT_GT(file, 0);
        ASSERT_LE(file, 255);
        open.push_back(file);
        // Ends the loop if opening never fails.
        ASSERT_LE(open.size(), 255u);
    }
    // Files open before the test take up room in the same table.
    EXPECT_EQ(open.size() + openBefore_, 255u);
    OFSTRUCT info;
    // Even a mere test for existence needs a free handle for a moment.
    EXPECT_EQ(OpenFile("R:\\MANY.DAT", &info, OF_EXIST), HFILE_ERROR);
    EXPECT_EQ(info.nErrCode, 4);  // too many open files
    // A closed handle is handed out again.
    HFILE reused = open[open.size() / 2];
    EXPECT_EQ(_lclose(reused), 0);
    // The table was full, so the number just freed is the only one left to give.
    EXPECT_EQ(_lopen("R:\\MANY.DAT", OF_READ), reused);
    // The reopened file has its old number, which is still in the list, so this closes it as well.
    for (HFILE file : open) EXPECT_EQ(_lclose(file), 0);
}

}  // namespace
