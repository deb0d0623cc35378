// A device enabled through ENABLE from a settings record, printing through
// the spooler stand-in to a FIFO in the test's scratch directory that is
// read without blocking, so the bytes sent so far can be taken at any point.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/device.h"
#include "core/environment.h"
#include "output/control.h"
#include "output/job.h"
#include "platform/gdi/gdi.h"
#include "tests/support/bytes.h"
#include "tests/support/test_support.h"

inline std::string Zeros(size_t n) { return std::string(n, '\0'); }

// Printer commands as the tests expect them.
inline std::string Feed(int mode, int rows) { return Bytes({0x1C, 0x43, 0x4A, mode, rows}); }
inline std::string Move(int units) { return Bytes({0x1B, 0x64, units & 0xFF, units >> 8}); }
inline std::string Graphics(int mode, int columns) {
    return Bytes({0x1C, 0x43, 0x42, mode, mode, columns & 0xFF, columns >> 8});
}
const std::string kCR = "\x0D";
const std::string kFormFeed = "\x0C";
const std::string kPageStart = Bytes(
    {0x18, 0x1B, 0x5B, 0x54, 0x04, 0x00, 0x00, 0x00, 0x03, 0x52, 0x1B, 0x36, 0x1B, 0x49, 0x02});
const std::string kHsgOn = Bytes({0x1C, 0x43, 0x49, 0x01});
const std::string kHsgOff = Bytes({0x1C, 0x43, 0x49, 0x00});
inline std::string PageSetup(int inches, int tenths) {
    return Bytes({0x1B, 0x49, 0x02, 0x1B, 0x43, 0x00, inches, 0x1B, 0x58, 0x00, tenths, 0x0D});
}

// The settings a case changes in a default record (sizes in tenths).
struct Page {
    int16_t width = 85;
    int16_t height = 110;
    int16_t lowDensity = 0;
    int16_t highSpeed = 0;
    int16_t margins = 0;
};

class DeviceOutputTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        out_ = dir_.File("out.prn");
        ASSERT_EQ(mkfifo(out_.c_str(), 0600), 0);
        reader_ = open(out_.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader_, 0);
        SpoolerMapPort("LPT1:", out_);
    }

    void TearDown() override {
        Disable();
        if (reader_ >= 0) close(reader_);
        DriverTest::TearDown();
    }

    // Enables the device from a record with the page's settings, passed as
    // the caller's device mode.
    void Enable(const Page& page = {}) {
        Disable();
        ENVIRONMENT r;
        BuildDefaultEnvironment(TestModule(), nullptr, &r);
        r.dxUnit = 0;
        r.dxWidth = page.width;
        r.dxHeight = page.height;
        r.dxLandscape = page.width > page.height ? 1 : 0;
        r.dxLowDensity = page.lowDensity;
        r.dxHighSpeed = page.highSpeed;
        r.dxMargins = page.margins;
        SyncPublicFields(&r);
        ASSERT_EQ(ENABLE(&pd_, 0, "RX40J", "LPT1:", &r), 1);
        enabled_ = true;
    }

    void Disable() {
        if (!enabled_) return;
        if (pd_.pdJob != 0) DeleteJob(pd_.pdJob, 0);
        pd_.pdJob = 0;
        DISABLE(&pd_);
        enabled_ = false;
    }

    int16_t Escape(int16_t function, const void* in = nullptr, void* out = nullptr) {
        return CONTROL(&pd_, function, in, out);
    }

    int16_t NextBand(RECT* rect) { return Escape(NEXTBAND, nullptr, rect); }

    // A healthy job with an open spool page, for output sent by hand.
    void OpenJobAndPage() {
        ASSERT_EQ(Escape(STARTDOC, "doc"), 1);
        ASSERT_EQ(StartSpoolPage(pd_.pdJob), 1);
    }

    // Everything that reached the spooler so far.
    std::string Drain() {
        std::string got;
        char chunk[4096];
        for (;;) {
            const ssize_t n = read(reader_, chunk, sizeof chunk);
            if (n <= 0) break;
            got.append(chunk, static_cast<size_t>(n));
        }
        return got;
    }
    // The spool buffer written out, then everything that reached the spooler.
    std::string Sent() {
        FlushSpool(&pd_);
        return Drain();
    }

    // Band bitmap helpers: all white, and one black dot at band (x, y).
    void Whiten() { std::memset(pd_.pdBandBits, 0xFF, pd_.pdBandBytes); }
    void Ink(int x, int y) {
        BYTE& b = pd_.pdBandBits[y * pd_.pdBand.bmWidthBytes + x / 8];
        b = static_cast<BYTE>(b & ~(0x80 >> (x % 8)));
    }
    bool BandIsWhite() const {
        for (uint16_t i = 0; i < pd_.pdBandBytes; ++i)
            if (pd_.pdBandBits[i] != 0xFF) return false;
        return true;
    }

    PDEVICE pd_{};
    bool enabled_ = false;
    std::string out_;
    int reader_ = -1;
};

inline bool IsEmpty(const RECT& r) {
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

inline std::string Str(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}
