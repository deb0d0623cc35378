// The environment store: records per port, found without regard to case,
// cut to the caller's size, replaced and deleted; kept as one file per port
// in the state directory, whatever the port's name.
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

namespace {

// The base fixture keeps the store in the test's own state directory and
// clears it before and after the test.
class EnvironmentStoreTest : public DriverTest {
protected:
    std::string Ports() const { return dir_.File("state/ports"); }
    // The names of the files in directory.
    static std::set<std::string> FilesIn(const std::string& directory) {
        std::set<std::string> names;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(directory, ignored))
            names.insert(entry.path().filename().string());
        return names;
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

TEST_F(EnvironmentStoreTest, EachPortIsOneFileOfTheStateDirectoryWhateverItsName) {
    const std::vector<BYTE> r = Record(210, 3);
    struct Case {
        LPCSTR port;
        const char* file;
    };
    const Case cases[] = {
        {"LPT1:", "LPT1%3A.env"},
        {"../x:", "%2E%2E%2FX%3A.env"},
        {"..", "%2E%2E.env"},
        {"/tmp/evil", "%2FTMP%2FEVIL.env"},
        {"C:\\Out.Prn", "C%3A%5COUT%2EPRN.env"},
        {"%41", "%2541.env"},
        {"", ".env"},
        {"\xE9t\xE9", "%E9T%E9.env"},
    };
    std::set<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(Set(c.port, r), 210);
        expected.insert(c.file);
        EXPECT_EQ(FilesIn(Ports()), expected);
        int16_t n;
        Get(c.port, 210, &n);
        EXPECT_EQ(n, 210);
        EXPECT_EQ(ReadHostFile(Ports() + "/" + c.file),
                  std::string(reinterpret_cast<const char*>(r.data()), r.size()));
    }
    // Nothing was written beside the ports directory.
    EXPECT_EQ(FilesIn(dir_.File("state")), std::set<std::string>{"ports"});
    EXPECT_EQ(FilesIn(dir_.path()), std::set<std::string>{"state"});
    // "%41" and "A" are different ports.
    int16_t n;
    Get("A", 210, &n);
    EXPECT_EQ(n, 0);

    // The directory and the records are the user's own.
    struct stat info;
    ASSERT_EQ(stat(Ports().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((Ports() + "/LPT1%3A.env").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);
}

TEST_F(EnvironmentStoreTest, ARecordWrittenElsewhereIsReadBack) {
    // Another program of the session wrote it (the store holds no copy).
    std::filesystem::create_directories(Ports());
    WriteHostFile(Ports() + "/LPT2%3A.env", "0123456789");
    int16_t n;
    std::vector<BYTE> got = Get("lpt2:", 210, &n);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(std::string(got.begin(), got.begin() + 10), "0123456789");

    // Files that cannot be records are none.
    WriteHostFile(Ports() + "/LPT3%3A.env", "");
    WriteHostFile(Ports() + "/LPT4%3A.env", std::string(4097, 'x'));
    std::filesystem::create_directories(Ports() + "/LPT5%3A.env");
    std::filesystem::create_symlink(Ports() + "/LPT2%3A.env", Ports() + "/LPT6%3A.env");
    for (LPCSTR port : {"LPT3:", "LPT4:", "LPT5:", "LPT6:"}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(Get(port, 210, &n)[0], 0xEE);
        EXPECT_EQ(n, 0);
    }
}

TEST_F(EnvironmentStoreTest, ClearingRemovesOnlyTheStoresFiles) {
    ASSERT_EQ(Set("LPT1:", Record(210, 1)), 210);
    ASSERT_EQ(Set("../x:", Record(210, 2)), 210);
    WriteHostFile(Ports() + "/notes.txt", "mine");
    WriteHostFile(Ports() + "/lpt1.env", "not a name the store makes");
    WriteHostFile(Ports() + "/LPT9%3A.env.tmp-ab12CD", "left by a crash");
    GdiClearEnvironments();
    EXPECT_EQ(FilesIn(Ports()), (std::set<std::string>{"notes.txt", "lpt1.env"}));
    int16_t n;
    Get("LPT1:", 210, &n);
    EXPECT_EQ(n, 0);
}

TEST_F(EnvironmentStoreTest, AStateDirectoryThatCannotBeWrittenStoresNothing) {
    ASSERT_EQ(Set("LPT1:", Record(210, 1)), 210);
    // A file where the directory should be.
    ScopedEnv blocked("RX40J_STATE_DIR", dir_.File("blocked").c_str());
    WriteHostFile(dir_.File("blocked"), "a file, not a directory");
    EXPECT_EQ(Set("LPT1:", Record(210, 2)), 0);
    int16_t n;
    Get("LPT1:", 210, &n);
    EXPECT_EQ(n, 0);

    // Port names too long for a file name are refused, not cut.
    const std::string longName(201, 'A');
    ScopedEnv back("RX40J_STATE_DIR", dir_.File("state").c_str());
    EXPECT_EQ(Set(longName.c_str(), Record(210, 3)), 0);
    EXPECT_EQ(Set(std::string(200, 'A').c_str(), Record(210, 3)), 210);
    Get(longName.c_str(), 210, &n);
    EXPECT_EQ(n, 0);
    // The record stored before is still there, and no temporary is left.
    Get("LPT1:", 210, &n);
    EXPECT_EQ(n, 210);
    for (const std::string& name : FilesIn(Ports()))
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
}

TEST_F(EnvironmentStoreTest, TheStateDirectoryFollowsTheEnvironment) {
    struct Case {
        const char* what;
        bool persist;
        const char* stateDir;
        const char* xdg;
        const char* home;
        std::string ports;  // relative to the scratch directory; "" in memory
    };
    const std::string d = dir_.path();
    const Case cases[] = {
        {"the variable of its own", false, "own", "xdg", "home", "own/ports"},
        {"the XDG state directory", true, nullptr, "xdg", "home", "xdg/rx40j/ports"},
        {"a relative XDG directory is ignored", true, nullptr, "relative", "home",
         "home/.local/state/rx40j/ports"},
        {"the home directory", true, nullptr, nullptr, "home", "home/.local/state/rx40j/ports"},
        {"no directory at all", true, nullptr, nullptr, nullptr, ""},
        {"a process that did not ask", false, nullptr, "xdg", "home", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto path = [&](const char* name) -> std::string {
            if (name == nullptr) return {};
            return std::string(name) == "relative" ? name : d + "/" + name;
        };
        const std::string own = path(c.stateDir), xdg = path(c.xdg), home = path(c.home);
        ScopedEnv a("RX40J_STATE_DIR", c.stateDir ? own.c_str() : nullptr);
        ScopedEnv b("XDG_STATE_HOME", c.xdg ? xdg.c_str() : nullptr);
        ScopedEnv h("HOME", c.home ? home.c_str() : nullptr);
        GdiPersistEnvironments(c.persist);
        const std::vector<BYTE> r = Record(210, 9);
        EXPECT_EQ(Set("LPT1:", r), 210);
        int16_t n;
        std::vector<BYTE> got = Get("LPT1:", 210, &n);
        EXPECT_EQ(n, 210);
        EXPECT_EQ(std::vector<BYTE>(got.begin(), got.begin() + 210), r);
        if (!c.ports.empty()) {
            EXPECT_TRUE(HostFileExists(d + "/" + c.ports + "/LPT1%3A.env"));
        } else {
            // Nothing was written anywhere: the scratch directory is as it was.
            EXPECT_EQ(FilesIn(d), std::set<std::string>{}) << "written in memory only";
        }
        GdiClearEnvironments();
        GdiPersistEnvironments(false);
        Get("LPT1:", 210, &n);
        EXPECT_EQ(n, 0);
        if (!c.ports.empty()) {
            EXPECT_FALSE(HostFileExists(d + "/" + c.ports + "/LPT1%3A.env"));
        }
        std::filesystem::remove_all(d + "/own");
        std::filesystem::remove_all(d + "/xdg");
        std::filesystem::remove_all(d + "/home");
    }
}

}  // namespace

namespace {

// Processes that each count their own byte of one port's record up, with
// the store locked around every read-modify-write: no count is lost.
TEST_F(EnvironmentStoreTest, LockedReadModifyWritesLoseNoChange) {
    constexpr int kProcesses = 4;
    constexpr int kRounds = 60;
    ASSERT_EQ(Set("LPT1:", std::vector<BYTE>(kProcesses, 0)), kProcesses);
    EXPECT_TRUE(RunInChildren(kProcesses, [&](int p) {
        bool ok = true;
        for (int round = 0; round < kRounds; ++round) {
            int lock = GdiLockEnvironments();
            ok = lock > 0 && ok;
            BYTE record[kProcesses] = {};
            ok = GetEnvironment("LPT1:", record, kProcesses) == kProcesses && ok;
            ++record[p];
            ok = SetEnvironment("LPT1:", record, kProcesses) == kProcesses && ok;
            GdiUnlockEnvironments(lock);
        }
        return ok;
    }));
    int16_t count = 0;
    std::vector<BYTE> record = Get("LPT1:", kProcesses, &count);
    ASSERT_EQ(count, kProcesses);
    for (int p = 0; p < kProcesses; ++p) EXPECT_EQ(record[p], kRounds) << p;
    EXPECT_EQ(FilesIn(Ports()), std::set<std::string>{"LPT1%3A.env"});
}

}  // namespace
