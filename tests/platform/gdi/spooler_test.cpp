// The spooler: jobs assembled beside their file and moved into place only
// when closed, device files written as the job goes, port mapping, call
// order checks and injected faults.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Points drive R: at the scratch directory, so a test can reach one file both as R:\NAME and by
// its host path. TearDown checks every test for leaks, which is why even a failed job must be
// closed or deleted before its test ends.
class SpoolerTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        // Read before the drive is changed, so that TearDown can put the earlier mapping back.
        savedR_ = KernelDrive('R');
        KernelSetDrive('R', dir_.path());
    }
    void TearDown() override {
        // Both checks come before the base class's TearDown because Hidden() still has to read the
        // scratch directory.
        EXPECT_EQ(SpoolerOpenJobs(), 0u) << "a job handle was not released";
        EXPECT_EQ(Hidden(), std::set<std::string>{}) << "a temporary file was left";
        KernelSetDrive('R', savedR_);
        DriverTest::TearDown();
    }
    std::set<std::string> Entries() const {
        // Looks at one level only, so what lies inside a subfolder is not seen here. The iterator
        // leaves out "." and "..", which Hidden() would otherwise count as temporaries.
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.path()))
            names.insert(e.path().filename().string());
        return names;
    }
    // Temporaries are recognised by a leading dot, so a test that makes a dot file of its own
    // would fail in TearDown.
    std::set<std::string> Hidden() const {
        std::set<std::string> names;
        for (const std::string& name : Entries())
            if (name[0] == '.') names.insert(name);
        return names;
    }
    // The content of the one file being assembled in the scratch directory.
    std::string Assembling() const {
        std::set<std::string> hidden = Hidden();
        EXPECT_EQ(hidden.size(), 1u);
        return hidden.empty() ? "<none>" : ReadHostFile(dir_.File(*hidden.begin()));
    }
    // Passes pointer and length, so zero bytes inside the string are written too. The count must
    // fit in 16 signed bits, so the strings have to stay within 32767 bytes.
    static int16_t Write(int16_t job, const std::string& bytes) {
        return WriteSpool(job, bytes.data(), static_cast<int16_t>(bytes.size()));
    }
    std::string Out() const { return dir_.File("out.prn"); }
    std::string savedR_;
};

TEST_F(SpoolerTest, TwoPageJobLandsInItsFileOnlyWhenClosed) {
    int16_t job = OpenJob(Out().c_str(), "Letter", 1);
    ASSERT_GT(job, 0);
    EXPECT_EQ(SpoolerOpenJobs(), 1u);
    EXPECT_EQ(StartSpoolPage(job), 1);
    EXPECT_EQ(Write(job, "page one"), 8);
    // The explicit length matters: the first byte is zero, and without the 3 the string would be
    // built empty. Printer data is binary, so the spooler must go by the count and not stop at a
    // zero.
    EXPECT_EQ(Write(job, std::string("\0\x1b\x0c", 3)), 3);
    EXPECT_EQ(EndSpoolPage(job), 1);
    EXPECT_FALSE(HostFileExists(Out()));
    EXPECT_EQ(StartSpoolPage(job), 1);
    EXPECT_EQ(Write(job, "page two\x0c"), 9);
    // A null pointer is accepted when the count is 0. With a count of 4 it is an error, as the
    // out-of-order test shows.
    EXPECT_EQ(WriteSpool(job, nullptr, 0), 0);
    EXPECT_EQ(EndSpoolPage(job), 1);
    EXPECT_FALSE(HostFileExists(Out())) << "the output appeared before the job was closed";
    // 8 bytes, then 3, then 9 make 20. Nothing is added between the two pages.
    EXPECT_EQ(Assembling(), std::string("page one\0\x1b\x0cpage two\x0c", 20));

    EXPECT_EQ(CloseJob(job), 1);
    EXPECT_EQ(ReadHostFile(Out()), std::string("page one\0\x1b\x0cpage two\x0c", 20));
    EXPECT_EQ(Entries(), std::set<std::string>{"out.prn"});
    // The second close shows that the first one released the handle as well as moving the file.
    EXPECT_EQ(CloseJob(job), SP_ERROR) << "a closed job's handle still works";
}

TEST_F(SpoolerTest, AnOlderFileSurvivesADeletedJobAndIsReplacedByAClosedOne) {
    WriteHostFile(Out(), "older output");
    // A mode unlike the 0644 a new file usually gets, so the check at the end can tell whether the
    // replacement took over the old file's permissions or merely got default ones.
    ASSERT_EQ(chmod(Out().c_str(), 0640), 0);

    int16_t job = OpenJob(Out().c_str(), "", 0);
    ASSERT_GT(job, 0);
    ASSERT_EQ(StartSpoolPage(job), 1);
    ASSERT_EQ(Write(job, "discarded"), 9);
    EXPECT_EQ(DeleteJob(job, 0), 1);
    EXPECT_EQ(ReadHostFile(Out()), "older output");
    // Deleting releases the handle just as closing does, so a second call finds no job.
    EXPECT_EQ(DeleteJob(job, 0), SP_ERROR);

    job = OpenJob(Out().c_str(), "", 0);
    ASSERT_GT(job, 0);
    ASSERT_EQ(StartSpoolPage(job), 1);
    ASSERT_EQ(Write(job, "new"), 3);
    ASSERT_EQ(EndSpoolPage(job), 1);
    // Ending the page is not enough to submit the job; the older file stays until CloseJob.
    EXPECT_EQ(ReadHostFile(Out()), "older output");
    EXPECT_EQ(CloseJob(job), 1);
    EXPECT_EQ(ReadHostFile(Out()), "new");
    struct stat st;
    ASSERT_EQ(stat(Out().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file's permissions were lost";
}

TEST_F(SpoolerTest, PortsReachTheirDestinations) {
    // Mapped in mixed case and opened below as "LPT2:" and "lpt2:", so the lookup of a port must
    // ignore case.
    SpoolerMapPort("Lpt2:", dir_.File("printer.out"));
    // This destination is itself a path on drive R:, so it has to be resolved through the drive
    // mapping to reach SERIAL.OUT in the scratch directory.
    SpoolerMapPort("COM1:", "R:\\SERIAL.OUT");
    WriteHostFile(dir_.File("existing.prn"), "x");
    struct Case {
        const char* port;
        const char* file;  // host file name in the scratch directory
    };
    const Case cases[] = {
        {"LPT2:", "printer.out"},
        {"lpt2:", "printer.out"},
        {"com1:", "SERIAL.OUT"},
        {"R:\\JOB.PRN", "JOB.PRN"},            // unmapped: the port is the file name
        {"R:\\EXISTING.PRN", "existing.prn"},  // found without regard to case
    };
    // Each job writes its own port name, so a file's content tells which job wrote it last. The
    // first two both land in printer.out, where "lpt2:" must have replaced "LPT2:".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        int16_t job = OpenJob(c.port, "", 0);
        ASSERT_GT(job, 0);
        ASSERT_EQ(StartSpoolPage(job), 1);
        ASSERT_EQ(Write(job, c.port), static_cast<int16_t>(std::string(c.port).size()));
        ASSERT_EQ(EndSpoolPage(job), 1);
        ASSERT_EQ(CloseJob(job), 1);
        EXPECT_EQ(ReadHostFile(dir_.File(c.file)), c.port);
    }
    // Five jobs leave four files, since two share printer.out. A separate EXISTING.PRN here would
    // mean that the lookup without regard to case had failed.
    EXPECT_EQ(Entries(),
              (std::set<std::string>{"JOB.PRN", "SERIAL.OUT", "existing.prn", "printer.out"}));
}

TEST_F(SpoolerTest, JobsWithoutAUsableDestinationDoNotOpen) {
    fs::create_directory(dir_.File("adir"));
    // Mapped and then cleared, so LPT2: must be refused below like LPT1:, which was not mapped in
    // this test.
    SpoolerMapPort("LPT2:", dir_.File("mapped.out"));
    SpoolerClearPorts();
    SpoolerMapPort("LPT3:", dir_.File("unmapped.out"));
    SpoolerMapPort("lpt3:", "");  // an empty destination removes the mapping
    const std::string missingDir = dir_.File("no/such/dir/out.prn");
    const std::string aDir = dir_.File("adir");
    // The cast is needed because all elements of the braced list must have one type, and a bare
    // nullptr has a type of its own.
    for (LPCSTR port : {"LPT1:", "LPT2:", "LPT3:", "", static_cast<LPCSTR>(nullptr), "Q:\\OUT.PRN",
                        missingDir.c_str(), aDir.c_str()}) {
        SCOPED_TRACE(port ? port : "(null)");
        int16_t job = OpenJob(port, "", 0);
        EXPECT_LT(job, 0);
        EXPECT_EQ(SpoolerOpenJobs(), 0u);
    }
    // A refused job leaves no trace: no temporary, and none of the missing folders made on the
    // way.
    EXPECT_EQ(Entries(), std::set<std::string>{"adir"});
}

TEST_F(SpoolerTest, CallsOutOfOrderAreRefusedAndTheJobDiscarded) {
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers. Write can be
        // called from them because it is static and needs no fixture object.
        int16_t (*misuse)(int16_t job);
    };
    const Case cases[] = {
        {"write before any page", [](int16_t job) { return Write(job, "x"); }},
        {"end without a page", [](int16_t job) { return EndSpoolPage(job); }},
        {"write after the page ended",
         [](int16_t job) {
             // The results of these preparing calls are dropped. Only the last call, the misuse
             // itself, is returned and compared with SP_ERROR.
             StartSpoolPage(job);
             EndSpoolPage(job);
             return Write(job, "x");
         }},
        {"page started twice",
         [](int16_t job) {
             StartSpoolPage(job);
             return StartSpoolPage(job);
         }},
        {"negative count",
         [](int16_t job) {
             StartSpoolPage(job);
             return WriteSpool(job, "x", -1);
         }},
        {"null bytes",
         [](int16_t job) {
             StartSpoolPage(job);
             return WriteSpool(job, nullptr, 4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int16_t job = OpenJob(Out().c_str(), "", 0);
        ASSERT_GT(job, 0);
        EXPECT_EQ(c.misuse(job), SP_ERROR);
        // A job that went wrong takes nothing more and is not submitted.
        EXPECT_EQ(StartSpoolPage(job), SP_ERROR);
        EXPECT_EQ(Write(job, "more"), SP_ERROR);
        // The job still holds its handle after going wrong. CloseJob reports the failure but
        // releases the handle and the temporary file, which TearDown relies on.
        EXPECT_LT(CloseJob(job), 0);
        EXPECT_FALSE(HostFileExists(Out()));
    }
    // Handles that were never opened.
    for (HANDLE bad : {HANDLE{0}, HANDLE{999}, HANDLE{0xFFFF}}) {
        EXPECT_EQ(StartSpoolPage(bad), SP_ERROR);
        EXPECT_EQ(WriteSpool(bad, "x", 1), SP_ERROR);
        EXPECT_EQ(EndSpoolPage(bad), SP_ERROR);
        EXPECT_EQ(CloseJob(bad), SP_ERROR);
        EXPECT_EQ(DeleteJob(bad, 0), SP_ERROR);
    }
}

TEST_F(SpoolerTest, ClosingWithAPageOpenOrWithoutPagesSubmits) {
    int16_t job = OpenJob(Out().c_str(), "", 0);
    ASSERT_GT(job, 0);
    // The page is deliberately left open: CloseJob accepts that and submits the 7 bytes written so
    // far.
    ASSERT_EQ(StartSpoolPage(job), 1);
    ASSERT_EQ(Write(job, "unended"), 7);
    EXPECT_EQ(CloseJob(job), 1);
    EXPECT_EQ(ReadHostFile(Out()), "unended");

    job = OpenJob(Out().c_str(), "", 0);
    ASSERT_GT(job, 0);
    EXPECT_EQ(CloseJob(job), 1);
    EXPECT_TRUE(HostFileExists(Out()));
    // The file held "unended" from the first job, so reading nothing proves that the job without
    // pages replaced it with an empty file.
    EXPECT_EQ(ReadHostFile(Out()), "");
}

TEST_F(SpoolerTest, JobsOpenAtOnceKeepTheirOwnBytes) {
    int16_t a = OpenJob(dir_.File("a.prn").c_str(), "", 0);
    int16_t b = OpenJob(dir_.File("b.prn").c_str(), "", 0);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(SpoolerOpenJobs(), 2u);
    ASSERT_EQ(StartSpoolPage(a), 1);
    ASSERT_EQ(StartSpoolPage(b), 1);
    ASSERT_EQ(Write(a, "aa"), 2);
    ASSERT_EQ(Write(b, "bb"), 2);
    // A second write to a after one to b, so a buffer or file position shared between jobs would
    // show up as mixed content. The jobs are then closed in the opposite order to their opening.
    ASSERT_EQ(Write(a, "AA"), 2);
    ASSERT_EQ(EndSpoolPage(a), 1);
    ASSERT_EQ(EndSpoolPage(b), 1);
    EXPECT_EQ(CloseJob(b), 1);
    EXPECT_EQ(CloseJob(a), 1);
    EXPECT_EQ(ReadHostFile(dir_.File("a.prn")), "aaAA");
    EXPECT_EQ(ReadHostFile(dir_.File("b.prn")), "bb");
}

// A job to a FIFO: the reader sees the first page before the job closes.
TEST_F(SpoolerTest, AFifoIsWrittenAsTheJobGoes) {
    const std::string fifo = dir_.File("printer");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    SpoolerMapPort("LPT1:", fifo);

    // Hands the first page to the test while the reader is still running. The string all needs no
    // lock, because it is read only after join().
    std::promise<std::string> firstPage;
    std::future<std::string> seen = firstPage.get_future();
    std::string all;
    // The reader needs a thread of its own, since opening a FIFO for writing waits until someone
    // has it open for reading.
    std::thread reader([&] {
        int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // Every way out of the thread must set the promise, or seen.get() in the test would
            // wait for ever.
            firstPage.set_value("<open failed>");
            return;
        }
        std::string got;
        char buffer[256];
        bool announced = false;
        // A pipe may deliver the bytes in pieces of any size, so they are gathered until read
        // returns 0, which happens once the last writer has closed. An interrupted read is simply
        // repeated.
        for (;;) {
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
            // "page one\f" is 9 bytes. The flag keeps the promise from being set twice, which
            // would throw.
            if (!announced && got.size() >= 9) {
                firstPage.set_value(got.substr(0, 9));
                announced = true;
            }
        }
        if (!announced) firstPage.set_value(got);
        close(fd);
        all = got;
    });

    int16_t job = OpenJob("lpt1:", "", 0);  // waits for the reader, as a device would
    // Not an ASSERT: returning from the test here would destroy a thread that has not been joined,
    // and that ends the process.
    EXPECT_GT(job, 0);
    if (job > 0) {
        EXPECT_EQ(StartSpoolPage(job), 1);
        EXPECT_EQ(Write(job, "page one\f"), 9);
        EXPECT_EQ(EndSpoolPage(job), 1);
        // Waits until the reader holds the whole first page, with the job still open. If the
        // spooler kept the bytes back until CloseJob, the test would hang here.
        EXPECT_EQ(seen.get(), "page one\f");
        EXPECT_EQ(StartSpoolPage(job), 1);
        EXPECT_EQ(Write(job, "page two\f"), 9);
        EXPECT_EQ(EndSpoolPage(job), 1);
        EXPECT_EQ(CloseJob(job), 1);
    } else {
        // Let the reader finish.
        int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        // Opening the write end lets a reader still waiting in open() go on, and closing it gives
        // the reader end of file, so that join() returns.
        if (fd >= 0) close(fd);
    }
    reader.join();
    EXPECT_EQ(all, "page one\fpage two\f");
    // The FIFO is still the only entry, so no temporary was left beside it.
    EXPECT_EQ(Entries(), std::set<std::string>{"printer"});
}

// A reader that goes away makes the next write fail; the process lives on.
TEST_F(SpoolerTest, AFifoWhoseReaderLeftFailsTheWrite) {
    const std::string fifo = dir_.File("printer");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    SpoolerMapPort("LPT1:", fifo);

    std::promise<std::string> gone;
    std::future<std::string> readBeforeLeaving = gone.get_future();
    std::thread reader([&] {
        int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        std::string got(3, '\0');
        ssize_t n = fd < 0 ? -1 : read(fd, got.data(), 3);
        // Closed before the promise is set, so once the test has the three bytes no reader is
        // left. Otherwise the next write could still succeed into the pipe's buffer.
        if (fd >= 0) close(fd);
        got.resize(n < 0 ? 0 : static_cast<size_t>(n));
        gone.set_value(got);
    });
    int16_t job = OpenJob("LPT1:", "", 0);
    ASSERT_GT(job, 0);
    ASSERT_EQ(StartSpoolPage(job), 1);
    EXPECT_EQ(Write(job, "abc"), 3);
    EXPECT_EQ(readBeforeLeaving.get(), "abc");
    reader.join();
    // Writing to a pipe without a reader normally raises SIGPIPE, which ends a process by default.
    // Here it must come back as a result code instead.
    EXPECT_EQ(Write(job, "lost"), SP_OUTOFDISK);
    // The job remembers its failure, so closing reports the same code although CloseJob itself has
    // nothing more to write.
    EXPECT_EQ(CloseJob(job), SP_OUTOFDISK);
}

// Each injected fault returns its code, does nothing else, and leaves no
// file that looks complete whether the job is then closed or deleted.
TEST_F(SpoolerTest, InjectedFaultsReturnTheirCodeAndLeaveNoOutput) {
    struct Case {
        SpoolCall call;
        // Which call of that kind fails, counted from 1 after SpoolerFail. The count must start
        // afresh each time, as earlier rows have already made such calls.
        unsigned n;
        int16_t code;
        const char* assembled;  // bytes in the temporary file after the fault
    };
    // The writes in run are "one", "\f", "two" and "\f", so failing the fourth leaves "one\ftwo".
    // A failing EndSpoolPage comes after its page's bytes, so those are already in the file. The
    // -7 shows that a code is handed back as given.
    const Case cases[] = {
        {SpoolCall::OpenJob, 1, SP_OUTOFMEMORY, nullptr},
        {SpoolCall::StartSpoolPage, 1, SP_USERABORT, ""},
        {SpoolCall::StartSpoolPage, 2, SP_APPABORT, "one\f"},
        {SpoolCall::WriteSpool, 1, SP_OUTOFDISK, ""},
        {SpoolCall::WriteSpool, 4, -7, "one\ftwo"},
        {SpoolCall::EndSpoolPage, 1, SP_ERROR, "one\f"},
        {SpoolCall::EndSpoolPage, 2, SP_OUTOFDISK, "one\ftwo\f"},
    };
    // Two pages of two writes each, stopping at the first failure, whose
    // result it returns; 1 when everything went.
    auto run = [](int16_t job) -> int16_t {
        for (const char* page : {"one", "two"}) {
            int16_t r = StartSpoolPage(job);
            if (r != 1) return r;
            if ((r = Write(job, page)) != 3) return r;
            if ((r = Write(job, "\f")) != 1) return r;
            if ((r = EndSpoolPage(job)) != 1) return r;
        }
        return 1;
    };
    for (bool close : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(c.call) << " #" << c.n
                                            << (close ? " then CloseJob" : " then DeleteJob"));
            WriteHostFile(Out(), "older");
            SpoolerFail(c.call, c.n, c.code);
            int16_t job = OpenJob(Out().c_str(), "", 0);
            // A job that failed to open has no handle to run, close or delete, so this row ends
            // here.
            if (c.call == SpoolCall::OpenJob) {
                EXPECT_EQ(job, c.code);
                EXPECT_EQ(SpoolerOpenJobs(), 0u);
                EXPECT_EQ(Hidden(), std::set<std::string>{});
                continue;
            }
            ASSERT_GT(job, 0);
            EXPECT_EQ(run(job), c.code);
            EXPECT_EQ(Assembling(), c.assembled);
            // Closing a failed job must report the failure, while deleting it succeeds, since
            // discarding is what was asked. The older file survives both.
            if (close)
                EXPECT_LT(CloseJob(job), 0);
            else
                EXPECT_EQ(DeleteJob(job, 0), 1);
            EXPECT_EQ(ReadHostFile(Out()), "older");
            EXPECT_EQ(Hidden(), std::set<std::string>{});
        }
    }

    // A fault fires once; the next job goes through untouched.
    SpoolerFail(SpoolCall::WriteSpool, 1, SP_OUTOFDISK);
    int16_t job = OpenJob(Out().c_str(), "", 0);
    ASSERT_GT(job, 0);
    ASSERT_EQ(StartSpoolPage(job), 1);
    EXPECT_EQ(Write(job, "x"), SP_OUTOFDISK);
    EXPECT_EQ(DeleteJob(job, 0), 1);
    job = OpenJob(Out().c_str(), "", 0);
    ASSERT_GT(job, 0);
    // Makes four writes, so a fault that was still armed would surface here.
    EXPECT_EQ(run(job), 1);
    EXPECT_EQ(CloseJob(job), 1);
    EXPECT_EQ(ReadHostFile(Out()), "one\ftwo\f");

    // Reset disarms every fault.
    for (SpoolCall call : {SpoolCall::OpenJob, SpoolCall::StartSpoolPage, SpoolCall::WriteSpool,
                           SpoolCall::EndSpoolPage})
        SpoolerFail(call, 1, SP_ERROR);
    SpoolerResetFaults();
    job = OpenJob(Out().c_str(), "", 0);
    ASSERT_GT(job, 0);
    EXPECT_EQ(run(job), 1);
    EXPECT_EQ(CloseJob(job), 1);
}

TEST_F(SpoolerTest, TheNullDeviceTakesAJobAndDropsIt) {
    // The device name is known with or without its colon and in either case.
    for (const char* destination : {"NUL", "nul:"}) {
        SpoolerMapPort("LPT2:", destination);
        int16_t job = OpenJob("LPT2:", "", 0);
        ASSERT_GT(job, 0) << destination;
        ASSERT_EQ(StartSpoolPage(job), 1);
        // The full count is returned although the bytes go nowhere, so a caller sees an ordinary
        // job.
        EXPECT_EQ(WriteSpool(job, "abc", 3), 3);
        EXPECT_EQ(EndSpoolPage(job), 1);
        EXPECT_EQ(CloseJob(job), 1);
        EXPECT_EQ(SpoolerOpenJobs(), 0u);
    }
    int16_t job = OpenJob("NUL", "", 0);  // the device by its own name
    ASSERT_GT(job, 0);
    EXPECT_EQ(DeleteJob(job, 0), 1);
    // A relative name, looked up in the current directory: "NUL" must not have been taken for a
    // file to create.
    EXPECT_FALSE(HostFileExists("NUL"));
    SpoolerClearPorts();
}

// Where a job goes, decided from what lies at the end of the destination's
// links: a regular file or none is assembled beside that final file and
// renamed over it, the links staying; anything else is written in place or
// refused, and nothing but a regular file is ever renamed over.
TEST_F(SpoolerTest, TheFileAtTheEndOfTheLinksIsReplacedAndAnythingElseWrittenInPlace) {
    fs::create_directory(dir_.File("sub"));
    fs::create_directory(dir_.File("adir"));
    WriteHostFile(dir_.File("sub/real.prn"), "older");
    ASSERT_EQ(chmod(dir_.File("sub/real.prn").c_str(), 0604), 0);
    // Only root may give a file to another user, so the owner is set, and checked at the end, only
    // when the test runs as root.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir_.File("sub/real.prn").c_str(), 65534, 65534), 0);
    }
    WriteHostFile(dir_.File("plain.prn"), "older");
    // A relative target counts from the folder the link lies in, so chain.prn leads to link.prn
    // and on to sub/real.prn, and the temporary belongs in sub, not beside the link.
    fs::create_symlink("sub/real.prn", dir_.File("link.prn"));
    fs::create_symlink("link.prn", dir_.File("chain.prn"));
    // The target does not exist yet. The job must create sub/made.prn through the link instead of
    // replacing the link.
    fs::create_symlink("sub/made.prn", dir_.File("dangling.prn"));
    fs::create_symlink("/dev/null", dir_.File("null.prn"));
    fs::create_symlink("adir", dir_.File("dirlink.prn"));
    fs::create_symlink("loop.b", dir_.File("loop.a"));
    fs::create_symlink("loop.a", dir_.File("loop.b"));
    // A redirection's open file, reached through /proc: appended to.
    WriteHostFile(dir_.File("redirected.prn"), "head ");
    int redirected = open(dir_.File("redirected.prn").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(redirected, 0);
    // The path leads to a regular file, yet it must be written in place: a rename would leave the
    // open descriptor on the old file. "head " and "job" give "head job", whereas truncating would
    // give "job" and writing from the start "jobd ".
    const std::string proc = "/proc/self/fd/" + std::to_string(redirected);

    struct Case {
        std::string destination;
        // An empty string stands for the scratch directory itself, as hiddenIn passes it to
        // dir_.File.
        const char* assembledIn;  // folder of the temporary file; nullptr: none
        std::string landsIn;      // the file holding the job afterwards
        std::string expected;     // its content
        int refused;              // errno of a refused destination, else 0
    };
    const Case cases[] = {
        {dir_.File("plain.prn"), "", dir_.File("plain.prn"), "job", 0},
        {dir_.File("new.prn"), "", dir_.File("new.prn"), "job", 0},
        {dir_.File("link.prn"), "sub", dir_.File("sub/real.prn"), "job", 0},
        {dir_.File("chain.prn"), "sub", dir_.File("sub/real.prn"), "job", 0},
        {dir_.File("dangling.prn"), "sub", dir_.File("sub/made.prn"), "job", 0},
        {dir_.File("null.prn"), nullptr, "", "", 0},
        {proc, nullptr, dir_.File("redirected.prn"), "head job", 0},
        {dir_.File("adir"), nullptr, "", "", EISDIR},
        {dir_.File("dirlink.prn"), nullptr, "", "", EISDIR},
        {dir_.File("loop.a"), nullptr, "", "", ELOOP},
    };
    auto hiddenIn = [&](const char* folder) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.File(folder)))
            if (e.path().filename().string()[0] == '.') names.insert(e.path().filename().string());
        return names;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        SpoolerMapPortToHostFile("LPT1:", c.destination);
        int16_t job = OpenJob("LPT1:", "", 0);
        if (c.refused != 0) {
            EXPECT_LT(job, 0);
            // The record is read right after the refused OpenJob, before another job can change
            // it.
            EXPECT_EQ(SpoolerLastFailure().error, c.refused);
            EXPECT_EQ(SpoolerLastFailure().destination, c.destination);
            continue;
        }
        ASSERT_GT(job, 0);
        ASSERT_EQ(StartSpoolPage(job), 1);
        ASSERT_EQ(Write(job, "job"), 3);
        // Counted while the job is open, as CloseJob renames the temporary away. Adding up both
        // folders also catches one made in the wrong place.
        size_t temporaries = hiddenIn("").size() + hiddenIn("sub").size();
        if (c.assembledIn == nullptr) {
            EXPECT_EQ(temporaries, 0u) << "a device was given a temporary file";
        } else {
            EXPECT_EQ(hiddenIn(c.assembledIn).size(), 1u) << "not assembled beside the final file";
            EXPECT_EQ(temporaries, 1u);
        }
        ASSERT_EQ(EndSpoolPage(job), 1);
        ASSERT_EQ(CloseJob(job), 1);
        if (!c.landsIn.empty()) {
            EXPECT_EQ(ReadHostFile(c.landsIn), c.expected);
        }
    }
    // Kept open until here because the /proc path names this descriptor and stops working once it
    // is closed.
    close(redirected);

    // The links are links still, to where they pointed.
    for (const char* link :
         {"link.prn", "chain.prn", "dangling.prn", "null.prn", "dirlink.prn", "loop.a"})
        EXPECT_TRUE(fs::is_symlink(dir_.File(link))) << link;
    EXPECT_EQ(fs::read_symlink(dir_.File("link.prn")), "sub/real.prn");
    // Run as root, a rename over /dev/null would succeed and put a regular file in its place for
    // the whole system.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    struct stat st;
    ASSERT_EQ(stat(dir_.File("sub/real.prn").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    if (geteuid() == 0) {
        EXPECT_EQ(st.st_uid, 65534u) << "the replaced file's owner was lost";
    }
    // TearDown looks only at the top level of the scratch directory, so sub has to be checked
    // here.
    EXPECT_EQ(hiddenIn("sub"), std::set<std::string>{});
}

// A host file is the path as given, never another file whose name differs
// in case; a stream is written as the job goes and stays open after it.
TEST_F(SpoolerTest, AHostFileIsTakenAsGivenAndAStreamWrittenAsItGoes) {
    // Differs from the destination only in case. A lookup that ignores case, as drive paths get,
    // would overwrite this file.
    WriteHostFile(dir_.File("Notes.TXT"), "keep");
    SpoolerMapPortToHostFile("LPT1:", dir_.File("notes.txt"));
    int16_t job = OpenJob("LPT1:", "", 0);
    ASSERT_GT(job, 0);
    ASSERT_EQ(StartSpoolPage(job), 1);
    ASSERT_EQ(Write(job, "job"), 3);
    ASSERT_EQ(CloseJob(job), 1);
    EXPECT_EQ(ReadHostFile(dir_.File("notes.txt")), "job");
    EXPECT_EQ(ReadHostFile(dir_.File("Notes.TXT")), "keep");

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    SpoolerMapPortToStream("LPT1:", ends[1], "standard output");
    job = OpenJob("LPT1:", "", 0);
    ASSERT_GT(job, 0);
    ASSERT_EQ(StartSpoolPage(job), 1);
    ASSERT_EQ(Write(job, "page"), 4);
    // Eight zeroed bytes for a read of four, so the text ends in a zero and can be compared as a
    // string.
    char got[8] = {};
    // Read before CloseJob, so the bytes must already be in the pipe; if they were held back, this
    // would block.
    EXPECT_EQ(read(ends[0], got, sizeof got), 4);
    EXPECT_STREQ(got, "page");
    ASSERT_EQ(CloseJob(job), 1);
    EXPECT_EQ(write(ends[1], "!", 1), 1) << "the stream was closed with the job";
    close(ends[0]);
    close(ends[1]);
}

// A port mapped to a host routine hands it every byte as the job goes; a
// routine that refuses fails the job with its errno and the bytes it took.
TEST_F(SpoolerTest, ASinkTakesTheBytesAsTheyGoAndCanFailTheJob) {
    std::string taken;
    int calls = 0;
    SpoolerMapPortToSink(
        "PAPPL1:",
        [&](const BYTE* bytes, size_t count) {
            // The first job uses calls 1 and 2 for "ab" and "cd", so call 3 is the second job's
            // "ef". This holds only if each WriteSpool makes one call and ending a page or closing
            // makes none.
            if (++calls == 3) {
                // Set just before returning false, since errno is how the routine's reason reaches
                // the failure record.
                errno = EIO;
                return false;
            }
            taken.append(reinterpret_cast<const char*>(bytes), count);
            return true;
        },
        "device usb://x");
    int16_t job = OpenJob("PAPPL1:", "", 0);
    ASSERT_GT(job, 0);
    ASSERT_EQ(StartSpoolPage(job), 1);
    ASSERT_EQ(Write(job, "ab"), 2);
    EXPECT_EQ(taken, "ab") << "a sink is written as the job goes";
    ASSERT_EQ(Write(job, "cd"), 2);
    ASSERT_EQ(EndSpoolPage(job), 1);
    ASSERT_EQ(CloseJob(job), 1);
    EXPECT_EQ(taken, "abcd");

    job = OpenJob("PAPPL1:", "", 0);
    ASSERT_GT(job, 0);
    ASSERT_EQ(StartSpoolPage(job), 1);
    EXPECT_LT(Write(job, "ef"), 0);
    EXPECT_LT(CloseJob(job), 0);
    SpoolerFailure f = SpoolerLastFailure();
    EXPECT_EQ(f.destination, "device usb://x");
    EXPECT_EQ(f.error, EIO);
    EXPECT_TRUE(f.inPlace);
    // The refused "ef" was not appended, so the sink still holds only the first job's four bytes.
    EXPECT_EQ(taken, "abcd");
}

// A job that does not go through leaves a record of where it went, why it
// failed and how many bytes had reached a device; an assembled file's
// older version survives a failure at the very end.
TEST_F(SpoolerTest, AFailedJobSaysWhereWhyAndHowFarItGot) {
    struct Case {
        const char* name;
        std::string destination;
        const char* before;  // file's content beforehand; nullptr: made anew or a device
        int error;
        bool inPlace;
        unsigned long long written;
    };
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Names the pipe's write end by its descriptor, so ends[1] must stay open until the loop is
    // over.
    const std::string readerGone = "/proc/self/fd/" + std::to_string(ends[1]);
    // Bytes count as written only once a device took them: the pipe accepts "abc" and refuses
    // "more", giving 3, while the failed rename gives 0 because its bytes went to a temporary.
    // That failure is injected, so it carries no errno.
    const Case cases[] = {
        {"a full device", "/dev/full", nullptr, ENOSPC, true, 0},
        {"a pipe whose reader left", readerGone, nullptr, EPIPE, true, 3},
        {"a failed rename", dir_.File("out.prn"), "older", 0, false, 0},
        {"a folder that is not there", dir_.File("none/out.prn"), nullptr, ENOENT, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before != nullptr) WriteHostFile(c.destination, c.before);
        SpoolerMapPortToHostFile("LPT1:", c.destination);
        // Armed for every row but decisive only for the rename. The device rows have failed by
        // then and must keep their own errno, and the missing folder stops the job at OpenJob.
        SpoolerFail(SpoolCall::CloseJob, 1, SP_ERROR);
        int16_t job = OpenJob("LPT1:", "", 0);
        if (job > 0) {
            ASSERT_EQ(StartSpoolPage(job), 1);
            if (Write(job, "abc") == 3 && c.error == EPIPE) {
                char got[3];
                ASSERT_EQ(read(ends[0], got, 3), 3);
                // Closes the only read end, so the next write to the pipe fails with EPIPE.
                close(ends[0]);
                EXPECT_EQ(Write(job, "more"), SP_OUTOFDISK);
            }
            EXPECT_LT(CloseJob(job), 0);
        }
        SpoolerFailure f = SpoolerLastFailure();
        EXPECT_EQ(f.destination, c.destination);
        EXPECT_EQ(f.error, c.error);
        EXPECT_EQ(f.inPlace, c.inPlace);
        // Tells whether an older file was there to be replaced. It is false for /dev/full although
        // the device exists.
        EXPECT_EQ(f.existed, c.before != nullptr);
        EXPECT_EQ(f.written, c.written);
        if (c.before != nullptr) {
            EXPECT_EQ(ReadHostFile(c.destination), c.before);
        }
        // Disarms a CloseJob fault that did not fire, as when the job never opened, so that it
        // cannot hit a later job.
        SpoolerResetFaults();
    }
    close(ends[1]);
    // A job that goes through clears the record.
    SpoolerMapPortToHostFile("LPT1:", Out());
    int16_t job = OpenJob("LPT1:", "", 0);
    ASSERT_GT(job, 0);
    // Read before CloseJob: the record is already empty once the job has opened.
    EXPECT_EQ(SpoolerLastFailure().destination, "");
    EXPECT_EQ(CloseJob(job), 1);
}

// A signal that ends the process takes the temporary file with it; the
// older file survives. The temporaries can also be removed on request.
TEST_F(SpoolerTest, ATerminatingSignalRemovesTheTemporaryFile) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        WriteHostFile(Out(), "older");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The test runner may have been started with the signal ignored, which a child
            // inherits, and raise would then do nothing. It comes before OpenJob so that it cannot
            // undo any handling set up there.
            signal(sig, SIG_DFL);
            int16_t job = OpenJob(Out().c_str(), "", 0);
            // The signal is raised only once the temporary exists and holds 4 bytes, so there is
            // something to clean up.
            if (job > 0 && StartSpoolPage(job) == 1 && Write(job, "half") == 4) raise(sig);
            // Leaves without running the exit handlers or flushing the output buffers copied from
            // the parent, and without going on into TearDown.
            _exit(99);  // the signal did not end the process
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child must really die of the signal. Cleaning up and then exiting normally would
        // hide the cause from whoever waits for the process.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        EXPECT_EQ(ReadHostFile(Out()), "older");
        EXPECT_EQ(Hidden(), std::set<std::string>{});
    }

    int16_t job = OpenJob(Out().c_str(), "", 0);
    ASSERT_GT(job, 0);
    ASSERT_EQ(StartSpoolPage(job), 1);
    ASSERT_EQ(Write(job, "half"), 4);
    EXPECT_EQ(Hidden().size(), 1u);
    // Only the file goes. The job keeps its handle, so CloseJob is still needed to release it, and
    // it must fail instead of replacing the older file.
    SpoolerRemoveTemporaries();
    EXPECT_EQ(Hidden(), std::set<std::string>{});
    EXPECT_LT(CloseJob(job), 0) << "a job whose file was removed went through";
    EXPECT_EQ(ReadHostFile(Out()), "older");
}

}  // namespace
