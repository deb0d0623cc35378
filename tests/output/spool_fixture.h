// A device record built by hand for the output tests, printing through the
// spooler stand-in to a file (or a FIFO) in the test's scratch directory.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/device.h"
#include "output/control.h"
#include "output/job.h"
#include "platform/gdi/gdi.h"
#include "tests/support/bytes.h"
#include "tests/support/test_support.h"

const std::string kPageStart = Bytes(
    {0x18, 0x1B, 0x5B, 0x54, 0x04, 0x00, 0x00, 0x00, 0x03, 0x52, 0x1B, 0x36, 0x1B, 0x49, 0x02});
const std::string kHsgOn = Bytes({0x1C, 0x43, 0x49, 0x01});
const std::string kHsgOff = Bytes({0x1C, 0x43, 0x49, 0x00});

class SpoolTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        std::memset(buffer_, 0, sizeof buffer_);
        pd_ = PDEVICE{};
        pd_.pdType = 1;
        pd_.pdSpoolSize = SPOOL_BUFFER_SIZE;
        pd_.pdSpoolBuf = buffer_;
        pd_.pdPaperInches = 11;
        pd_.pdPaperTenths = 85;
        std::strcpy(pd_.pdPort, "LPT1:");
        out_ = dir_.File("out.prn");
        SpoolerMapPort("LPT1:", out_);
    }

    void TearDown() override {
        EXPECT_EQ(SpoolerOpenJobs(), 0u) << "a job was left open";
        if (pd_.pdJob != 0) DeleteJob(pd_.pdJob, 0);
        if (reader_ >= 0) close(reader_);
        DriverTest::TearDown();
    }

    int16_t Escape(int16_t function, const void* in = nullptr, void* out = nullptr) {
        return CONTROL(&pd_, function, in, out);
    }

    // A page opened by hand as the band loop opens it.
    void OpenPage(bool setup = true) {
        ASSERT_EQ(Escape(STARTDOC, "doc"), 1);
        pd_.pdJobState = StartSpoolPage(pd_.pdJob);
        pd_.pdBandIndex = 1;
        if (setup) SendPageSetup(&pd_);
    }

    void Spool(const std::string& bytes) {
        SpoolBytes(&pd_, bytes.data(), static_cast<int16_t>(bytes.size()));
    }

    std::string Output() const { return ReadHostFile(out_); }

    // Makes the port a FIFO read here without blocking, so that the bytes
    // that reached the spooler so far can be read at any point.
    void UseFifo() {
        ASSERT_EQ(mkfifo(out_.c_str(), 0600), 0);
        reader_ = open(out_.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader_, 0);
    }
    std::string Drain() {
        std::string got;
        char chunk[4096];
        for (;;) {
            ssize_t n = read(reader_, chunk, sizeof chunk);
            if (n <= 0) break;
            got.append(chunk, static_cast<size_t>(n));
        }
        return got;
    }

    // The names in the scratch directory other than the private WIN.INI.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
            std::string name = e.path().filename().string();
            if (name != "win.ini") names.push_back(name);
        }
        return names;
    }

    BYTE buffer_[SPOOL_BUFFER_SIZE];
    PDEVICE pd_{};
    std::string out_;
    int reader_ = -1;
};
