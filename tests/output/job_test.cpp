// The escape handlers, the spool buffer and the page framing, through CONTROL
// and the spooler stand-in.
#include <cstring>
#include <ostream>

#include "output/commands.h"
#include "tests/output/spool_fixture.h"

namespace {

const std::string kOld = "an older job\n";

bool SameDevice(const PDEVICE& a, const PDEVICE& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ------------------------------------------------------------ simple escapes

TEST_F(SpoolTest, QueryEscSupportAnswersForTheHandledEscapesOnly) {
    const struct {
        int16_t escape;
        int16_t supported;
    } cases[] = {{0, 0}, {1, 1},  {2, 1},  {3, 1},  {4, 0},  {5, 0},  {6, 0},  {7, 0},  {8, 1},
                 {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 0}, {-1, 0}, {257, 0}};
    for (const auto& c : cases) {
        int16_t escape = c.escape;
        EXPECT_EQ(Escape(QUERYESCSUPPORT, &escape), c.supported) << "escape " << c.escape;
    }
    EXPECT_EQ(Escape(QUERYESCSUPPORT, nullptr), 0);
}

TEST_F(SpoolTest, UnknownFunctionsReturnZeroAndChangeNothing) {
    OpenPage();
    const PDEVICE before = pd_;
    char in[16] = "title";
    char out[16] = {};
    for (int16_t function : {0, 4, 5, 6, 7, 14, 15, -1, 100}) {
        EXPECT_EQ(Escape(function, in, out), 0) << "function " << function;
    }
    EXPECT_TRUE(SameDevice(before, pd_));
    EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, '\0'));
    EXPECT_EQ(CONTROL(nullptr, NEWFRAME, nullptr, nullptr), 0);
    EXPECT_EQ(Escape(ENDDOC), 1);
}

TEST_F(SpoolTest, SetAbortProcStoresTheHandle) {
    const HDC dc = 0x1234;
    EXPECT_EQ(Escape(SETABORTPROC, &dc), 1);
    EXPECT_EQ(pd_.pdAbortDC, 0x1234);
    const PDEVICE before = pd_;
    EXPECT_EQ(Escape(SETABORTPROC, nullptr), 0);
    EXPECT_TRUE(SameDevice(before, pd_));
}

TEST_F(SpoolTest, PageSizeAndOffsetAreWrittenAsPoints) {
    pd_.pdPageWidth = 3060;
    pd_.pdPageHeight = 3960;
    pd_.pdLeftMargin = 126;
    pd_.pdTopMargin = 180;
    // An odd address: the POINT is written bytewise, whatever its alignment.
    unsigned char out[1 + sizeof(POINT)] = {};
    EXPECT_EQ(Escape(GETPHYSPAGESIZE, nullptr, out + 1), 1);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(out + 1), 4)),
              Hex(Bytes({0xF4, 0x0B, 0x78, 0x0F})));
    EXPECT_EQ(Escape(GETPRINTINGOFFSET, nullptr, out + 1), 1);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(out + 1), 4)),
              Hex(Bytes({0x7E, 0x00, 0xB4, 0x00})));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(Escape(GETPHYSPAGESIZE, nullptr, nullptr), 0);
    EXPECT_EQ(Escape(GETPRINTINGOFFSET, nullptr, nullptr), 0);
}

// NEXTBAND without an open job reports the page done and opens nothing.
TEST_F(SpoolTest, NextBandWithoutAJobReturnsZeroAndAnEmptyRectangle) {
    RECT rect{1, 2, 3, 4};
    EXPECT_EQ(Escape(NEXTBAND, nullptr, &rect), 0);
    EXPECT_EQ(rect.left | rect.top | rect.right | rect.bottom, 0);
    EXPECT_EQ(Escape(NEXTBAND, nullptr, nullptr), 0);
}

// ------------------------------------------------------------------ the job

TEST_F(SpoolTest, StartDocOpensOneJobEvenWhenCalledTwice) {
    EXPECT_EQ(Escape(NEWFRAME), 0);
    EXPECT_EQ(Escape(STARTDOC, nullptr), 1);  // no title: an empty one
    const HANDLE job = pd_.pdJob;
    EXPECT_GT(job, 0);
    EXPECT_EQ(pd_.pdJobState, 1);
    EXPECT_EQ(Escape(STARTDOC, "second"), 1);
    EXPECT_EQ(pd_.pdJob, job);
    EXPECT_EQ(SpoolerOpenJobs(), 1u);
    EXPECT_EQ(Escape(NEWFRAME), 1);
    EXPECT_EQ(Escape(ENDDOC), 1);
    EXPECT_EQ(pd_.pdJobState, 0);
    EXPECT_EQ(pd_.pdJob, 0);
    EXPECT_TRUE(HostFileExists(out_));
    EXPECT_EQ(Output(), "");  // a job without pages
}

TEST_F(SpoolTest, FailedOpenJobLeavesTheStateAsItWas) {
    SpoolerFail(SpoolCall::OpenJob, 1, SP_OUTOFMEMORY);
    EXPECT_EQ(Escape(STARTDOC, "doc"), -1);
    EXPECT_EQ(pd_.pdJobState, 0);
    EXPECT_EQ(pd_.pdJob, 0);

    // A job that failed stays failed when no new one can be opened.
    pd_.pdJobState = SP_OUTOFDISK;
    SpoolerFail(SpoolCall::OpenJob, 1, SP_ERROR);
    EXPECT_EQ(Escape(STARTDOC, "doc"), -1);
    EXPECT_EQ(Escape(NEWFRAME), SP_OUTOFDISK);
    EXPECT_EQ(SpoolerOpenJobs(), 0u);
    EXPECT_EQ(Escape(ENDDOC), 1);
    EXPECT_EQ(pd_.pdJobState, 0);
    EXPECT_FALSE(HostFileExists(out_));
}

// An information context has no spool buffer; it opens no job.
TEST_F(SpoolTest, StartDocWithoutASpoolBufferFails) {
    pd_.pdSpoolBuf = nullptr;
    EXPECT_EQ(Escape(STARTDOC, "doc"), -1);
    EXPECT_EQ(pd_.pdJobState, 0);
    EXPECT_EQ(SpoolerOpenJobs(), 0u);
}

// A job that failed and was never ended is let go by the next STARTDOC, which
// then prints normally.
TEST_F(SpoolTest, StartDocAfterAFailedJobReleasesIt) {
    OpenPage();
    SpoolerFail(SpoolCall::WriteSpool, 1, SP_OUTOFDISK);
    ClosePage(&pd_);
    ASSERT_EQ(Escape(NEWFRAME), SP_OUTOFDISK);
    ASSERT_NE(pd_.pdJob, 0);

    OpenPage(false);
    EXPECT_EQ(SpoolerOpenJobs(), 1u);
    EXPECT_EQ(pd_.pdJobState, 1);
    Spool("page two");
    EXPECT_EQ(Escape(ENDDOC), 1);
    EXPECT_EQ(Output(), "page two\x0C");
}

// ------------------------------------------------------------- spool buffer

TEST_F(SpoolTest, SpoolBytesWritesFullBuffersOnlyWhenMoreBytesWait) {
    UseFifo();
    OpenPage(false);
    const std::string data = Pattern(5000);
    // Were the 4096 bytes one write, the armed third write would not be next.
    SpoolerFail(SpoolCall::WriteSpool, 3, SP_OUTOFDISK);
    Spool(data);
    EXPECT_EQ(pd_.pdJobState, 1);
    EXPECT_EQ(Drain(), data.substr(0, 4096));
    ASSERT_EQ(pd_.pdSpoolUsed, 904);
    EXPECT_EQ(std::memcmp(buffer_, data.data() + 4096, 904), 0);
    EXPECT_EQ(FlushSpool(&pd_), SP_OUTOFDISK);
    EXPECT_EQ(Escape(ABORTDOC), 1);
}

TEST_F(SpoolTest, AnExactlyFullBufferWaitsForTheNextByte) {
    UseFifo();
    OpenPage(false);
    const std::string data = Pattern(2049);
    Spool(data.substr(0, 2048));
    EXPECT_EQ(pd_.pdSpoolUsed, 2048);
    EXPECT_EQ(Drain(), "");
    Spool(data.substr(2048));
    EXPECT_EQ(Drain(), data.substr(0, 2048));
    EXPECT_EQ(pd_.pdSpoolUsed, 1);
    EXPECT_EQ(FlushSpool(&pd_), 1);
    EXPECT_EQ(Drain(), data.substr(2048));
    EXPECT_EQ(pd_.pdSpoolUsed, 0);
    // Nothing waiting: no spooler call at all.
    SpoolerFail(SpoolCall::WriteSpool, 1, SP_ERROR);
    EXPECT_EQ(FlushSpool(&pd_), 0);
    EXPECT_EQ(pd_.pdJobState, 1);
    SpoolerResetFaults();
    EXPECT_EQ(Escape(ENDDOC), 1);
}

TEST_F(SpoolTest, SpoolBytesIgnoresEmptyCountsAndUnhealthyJobs) {
    const char bytes[] = "abc";
    OpenPage(false);
    SpoolBytes(&pd_, bytes, 0);
    SpoolBytes(&pd_, bytes, -1);
    SpoolBytes(&pd_, bytes, INT16_MIN);
    EXPECT_EQ(pd_.pdSpoolUsed, 0);
    EXPECT_EQ(Escape(ENDDOC), 1);
    // No job.
    SpoolBytes(&pd_, bytes, 3);
    EXPECT_EQ(pd_.pdSpoolUsed, 0);
    EXPECT_EQ(FlushSpool(&pd_), 0);
    // A failed job.
    pd_.pdJobState = SP_ERROR;
    SpoolBytes(&pd_, bytes, 3);
    EXPECT_EQ(pd_.pdSpoolUsed, 0);
    EXPECT_EQ(Output(), "\x0C");
}

// The largest count goes through whole, in buffer-sized writes.
TEST_F(SpoolTest, SpoolBytesTakesTheLargestCount) {
    OpenPage(false);
    const std::string data = Pattern(INT16_MAX);
    Spool(data);
    EXPECT_EQ(pd_.pdSpoolUsed, INT16_MAX % 2048);
    EXPECT_EQ(Escape(ENDDOC), 1);
    EXPECT_EQ(Output(), data + "\x0C");
}

// A write that takes some bytes but not all, or an end of page that returns
// neither success nor an error code, still fails the job: GDI would read a
// positive state as success.
TEST_F(SpoolTest, PartialSpoolerResultsBecomeAnError) {
    OpenPage(false);
    Spool("abcdef");
    SpoolerFail(SpoolCall::WriteSpool, 1, 3);
    EXPECT_EQ(FlushSpool(&pd_), 3);
    EXPECT_EQ(pd_.pdJobState, SP_ERROR);
    EXPECT_EQ(pd_.pdSpoolUsed, 0);
    EXPECT_EQ(Escape(ENDDOC), 1);

    OpenPage(false);
    SpoolerFail(SpoolCall::EndSpoolPage, 1, 0);
    ClosePage(&pd_);
    EXPECT_EQ(Escape(NEWFRAME), SP_ERROR);
    EXPECT_EQ(Escape(ENDDOC), 1);
    EXPECT_FALSE(HostFileExists(out_));
}

// -------------------------------------------------------------- page frame

struct FrameCase {
    const char* name;
    int16_t highSpeed;
};

std::ostream& operator<<(std::ostream& out, const FrameCase& c) { return out << c.name; }

class PageFrameTest : public SpoolTest, public ::testing::WithParamInterface<FrameCase> {};

// 11.7-inch paper, 8.3 inches wide: page length 12 inches, right margin 83.
// ENDDOC in the middle of the page ends it, flushes and closes the job.
TEST_P(PageFrameTest, EndDocMidPageFramesThePage) {
    const bool fast = GetParam().highSpeed == 1;
    pd_.pdHighSpeed = GetParam().highSpeed;
    pd_.pdPaperInches = 12;
    pd_.pdPaperTenths = 83;
    pd_.pdFontCommand = 12;
    OpenPage();
    EXPECT_EQ(pd_.pdFontCommand, -1);
    Spool("text");
    EXPECT_EQ(Escape(ENDDOC), 1);

    const std::string expected =
        kPageStart + (fast ? kHsgOn : "") +
        Bytes({0x1B, 0x49, 0x02, 0x1B, 0x43, 0x00, 0x0C, 0x1B, 0x58, 0x00, 0x53, 0x0D}) + "text" +
        "\x0C" + (fast ? kHsgOff : "");
    EXPECT_EQ(Hex(Output()), Hex(expected));
    EXPECT_EQ(pd_.pdJobState, 0);
    EXPECT_EQ(pd_.pdJob, 0);
    EXPECT_EQ(pd_.pdBandIndex, 0);
    EXPECT_EQ(pd_.pdSpoolUsed, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, PageFrameTest,
                         ::testing::Values(FrameCase{"Normal", 0}, FrameCase{"HighSpeed", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpoolTest, AbortDocDiscardsTheJobAndKeepsTheOlderFile) {
    WriteHostFile(out_, kOld);
    OpenPage();
    Spool(Pattern(3000));
    EXPECT_EQ(Escape(ABORTDOC), 1);
    EXPECT_EQ(pd_.pdJobState, 0);
    EXPECT_EQ(pd_.pdJob, 0);
    EXPECT_EQ(pd_.pdBandIndex, 0);
    EXPECT_EQ(Output(), kOld);
    EXPECT_EQ(Files(), std::vector<std::string>{"out.prn"});
    // Without a job there is nothing to do.
    EXPECT_EQ(Escape(ABORTDOC), 1);
    EXPECT_EQ(Escape(ENDDOC), 1);
}

// The page end goes out on abort, page open or not (seen on a device port).
TEST_F(SpoolTest, AbortDocSendsThePageEnd) {
    UseFifo();
    pd_.pdHighSpeed = 1;
    ASSERT_EQ(Escape(STARTDOC, "doc"), 1);
    ASSERT_EQ(StartSpoolPage(pd_.pdJob), 1);
    EXPECT_EQ(Escape(ABORTDOC), 1);
    EXPECT_EQ(Hex(Drain()), Hex("\x0C" + kHsgOff));
}

// --------------------------------------------------------- spooler failures

enum class Finish { ClosePageThenEndDoc, EndDoc, AbortDoc };

struct FaultCase {
    const char* name;
    bool inject;
    SpoolCall call;
    unsigned n;
    int16_t code;
    bool atPageClose;  // the failing call is made while the page is closed
    Finish finish;
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c) { return out << c.name; }

class SpoolFaultTest : public SpoolTest, public ::testing::WithParamInterface<FaultCase> {};

// A small job: 27 bytes of page set-up and 3000 bytes of data go in two
// writes, one while the data is spooled and one as the page closes; every
// spooler call of the job fails in turn.
TEST_P(SpoolFaultTest, AFailedCallLeavesNoOutputAndNoJob) {
    const FaultCase& c = GetParam();
    WriteHostFile(out_, kOld);
    if (c.inject) SpoolerFail(c.call, c.n, c.code);
    const bool opens = !(c.inject && c.call == SpoolCall::OpenJob);

    EXPECT_EQ(Escape(STARTDOC, "doc"), opens ? 1 : -1);
    if (opens) {
        pd_.pdJobState = StartSpoolPage(pd_.pdJob);
        pd_.pdBandIndex = 1;
        SendPageSetup(&pd_);
        Spool(Pattern(3000));
    }
    const int16_t failed = !opens ? 0 : c.inject ? c.code : 1;

    switch (c.finish) {
        case Finish::ClosePageThenEndDoc:
            // As the band loop ends a page after its last band.
            ClosePage(&pd_);
            pd_.pdBandIndex = 0;
            EXPECT_EQ(Escape(NEWFRAME), failed);
            if (failed != 1) {
                Spool("more");
                EXPECT_EQ(pd_.pdSpoolUsed, 0);
                EXPECT_EQ(FlushSpool(&pd_), 0);
            }
            EXPECT_EQ(Escape(ENDDOC), 1);
            break;
        case Finish::EndDoc:
            EXPECT_EQ(Escape(NEWFRAME), c.atPageClose ? 1 : failed);
            EXPECT_EQ(Escape(ENDDOC), c.atPageClose ? c.code : 1);
            break;
        case Finish::AbortDoc: EXPECT_EQ(Escape(ABORTDOC), 1); break;
    }

    EXPECT_EQ(Escape(NEWFRAME), 0);
    EXPECT_EQ(pd_.pdJob, 0);
    EXPECT_EQ(SpoolerOpenJobs(), 0u);
    EXPECT_EQ(Files(), std::vector<std::string>{"out.prn"});
    if (c.inject || c.finish == Finish::AbortDoc) {
        EXPECT_EQ(Output(), kOld);
    } else {
        const std::string data = Output();
        EXPECT_EQ(data.size(), 27u + 3000u + 1u);
        EXPECT_EQ(data.substr(27, 3000), Pattern(3000));
    }
}

#define FAULTS(finish, suffix)                                                                    \
    FaultCase{"NoFault" suffix, false, SpoolCall::OpenJob, 0, 0, false, finish},                  \
        FaultCase{"OpenJob" suffix, true, SpoolCall::OpenJob, 1, SP_OUTOFMEMORY, false, finish},  \
        FaultCase{"StartSpoolPage" suffix,                                                        \
                  true,                                                                           \
                  SpoolCall::StartSpoolPage,                                                      \
                  1,                                                                              \
                  SP_USERABORT,                                                                   \
                  false,                                                                          \
                  finish},                                                                        \
        FaultCase{                                                                                \
            "FirstWrite" suffix, true, SpoolCall::WriteSpool, 1, SP_OUTOFDISK, false, finish},    \
        FaultCase{"LastWrite" suffix, true, SpoolCall::WriteSpool, 2, SP_APPABORT, true, finish}, \
        FaultCase {                                                                               \
        "EndSpoolPage" suffix, true, SpoolCall::EndSpoolPage, 1, SP_ERROR, true, finish           \
    }

INSTANTIATE_TEST_SUITE_P(Calls, SpoolFaultTest,
                         ::testing::Values(FAULTS(Finish::ClosePageThenEndDoc, "ThenEndDoc"),
                                           FAULTS(Finish::EndDoc, "InEndDoc"),
                                           FAULTS(Finish::AbortDoc, "ThenAbortDoc")),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
