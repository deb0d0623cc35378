// The environment store: records per port, found without regard to case,
// cut to the caller's size, replaced and deleted.
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "tests/support/test_support.h"

namespace {

class EnvironmentStoreTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        GdiClearEnvironments();
    }
    void TearDown() override {
        GdiClearEnvironments();
        DriverTest::TearDown();
    }
    static std::vector<BYTE> Record(size_t size, BYTE seed) {
        std::vector<BYTE> r(size);
        for (size_t i = 0; i < size; ++i) r[i] = static_cast<BYTE>(seed + i * 7);
        return r;
    }
    static int16_t Set(LPCSTR port, const std::vector<BYTE>& r) {
        return SetEnvironment(port, r.data(), static_cast<UINT>(r.size()));
    }
    // The bytes Get returns into a buffer of size bytes filled with 0xEE.
    static std::vector<BYTE> Get(LPCSTR port, UINT size, int16_t* count) {
        std::vector<BYTE> buffer(size + 8, 0xEE);
        *count = GetEnvironment(port, buffer.data(), size);
        return buffer;
    }
};

TEST_F(EnvironmentStoreTest, RecordsRoundTripPerPortWithoutRegardToCase) {
    std::vector<BYTE> lpt = Record(210, 1);
    std::vector<BYTE> file = Record(210, 99);
    EXPECT_EQ(Set("lpt1:", lpt), 210);
    EXPECT_EQ(Set("C:\\Out.Prn", file), 210);

    for (LPCSTR name : {"LPT1:", "lpt1:", "Lpt1:"}) {
        SCOPED_TRACE(name);
        int16_t n;
        std::vector<BYTE> got = Get(name, 210, &n);
        EXPECT_EQ(n, 210);
        EXPECT_EQ(std::vector<BYTE>(got.begin(), got.begin() + 210), lpt);
        EXPECT_EQ(got[210], 0xEE);  // nothing beyond the record
    }
    int16_t n;
    std::vector<BYTE> got = Get("c:\\OUT.PRN", 210, &n);
    EXPECT_EQ(n, 210);
    EXPECT_EQ(std::vector<BYTE>(got.begin(), got.begin() + 210), file);

    // Names that only look alike are other ports.
    EXPECT_EQ(Get("LPT1", 210, &n)[0], 0xEE);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(Get("LPT2:", 210, &n)[0], 0xEE);
    EXPECT_EQ(n, 0);
}

TEST_F(EnvironmentStoreTest, CopiesTheSmallerOfBufferAndRecord) {
    std::vector<BYTE> r = Record(210, 5);
    ASSERT_EQ(Set("LPT1:", r), 210);
    struct Case {
        UINT size;
        int16_t expected;
    };
    for (Case c : {Case{1, 1}, Case{64, 64}, Case{209, 209}, Case{210, 210}, Case{300, 210}}) {
        SCOPED_TRACE(c.size);
        int16_t n;
        std::vector<BYTE> got = Get("LPT1:", c.size, &n);
        EXPECT_EQ(n, c.expected);
        EXPECT_EQ(std::vector<BYTE>(got.begin(), got.begin() + n),
                  std::vector<BYTE>(r.begin(), r.begin() + n));
        EXPECT_EQ(got[n], 0xEE) << "bytes written past the record or the buffer";
    }
}

TEST_F(EnvironmentStoreTest, ReplacingDeletingAndClearing) {
    ASSERT_EQ(Set("LPT1:", Record(210, 1)), 210);
    ASSERT_EQ(Set("LPT2:", Record(210, 2)), 210);

    // A shorter record replaces the whole longer one.
    std::vector<BYTE> shorter = Record(64, 3);
    EXPECT_EQ(Set("LPT1:", shorter), 64);
    int16_t n;
    std::vector<BYTE> got = Get("LPT1:", 210, &n);
    EXPECT_EQ(n, 64);
    EXPECT_EQ(std::vector<BYTE>(got.begin(), got.begin() + 64), shorter);

    // Count 0 deletes that port's record only.
    EXPECT_EQ(SetEnvironment("lpt1:", shorter.data(), 0), 0);
    Get("LPT1:", 210, &n);
    EXPECT_EQ(n, 0);
    Get("LPT2:", 210, &n);
    EXPECT_EQ(n, 210);
    EXPECT_EQ(SetEnvironment("LPT9:", nullptr, 0), 0);  // deleting nothing is harmless

    GdiClearEnvironments();
    Get("LPT2:", 210, &n);
    EXPECT_EQ(n, 0);
}

TEST_F(EnvironmentStoreTest, RefusedCallsChangeNothing) {
    std::vector<BYTE> r = Record(210, 7);
    ASSERT_EQ(Set("LPT1:", r), 210);

    // Oversized records and missing arguments store nothing.
    std::vector<BYTE> huge = Record(5000, 1);
    EXPECT_EQ(Set("LPT1:", huge), 0);
    EXPECT_EQ(SetEnvironment("LPT1:", nullptr, 210), 0);
    EXPECT_EQ(SetEnvironment(nullptr, r.data(), 210), 0);
    std::vector<BYTE> largest = Record(4096, 2);
    EXPECT_EQ(Set("LPT3:", largest), 4096);

    int16_t n;
    std::vector<BYTE> got = Get("LPT1:", 210, &n);
    EXPECT_EQ(n, 210);
    EXPECT_EQ(std::vector<BYTE>(got.begin(), got.begin() + 210), r);

    BYTE buffer[8];
    EXPECT_EQ(GetEnvironment(nullptr, buffer, sizeof buffer), 0);
    EXPECT_EQ(GetEnvironment("LPT1:", nullptr, 210), 0);
    EXPECT_EQ(GetEnvironment("LPT1:", buffer, 0), 0);
}

}  // namespace
