// Shared helpers of the tests: scratch directories, the built module, the
// driver's globals put back, and a private WIN.INI and state directory for
// each test.
#pragma once
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/windef.h"
#include "tests/support/scoped_env.h"

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadHostFile(const std::string& path);
void WriteHostFile(const std::string& path, const std::string& bytes);
bool HostFileExists(const std::string& path);

// Runs body(i) in each of count child processes at once and waits for them;
// true when every child's body returned true.
inline bool RunInChildren(int count, const std::function<bool(int)>& body) {
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        pid_t child = fork();
        if (child == 0) _exit(body(i) ? 0 : 1);
        if (child > 0) children.push_back(child);
    }
    bool ok = static_cast<int>(children.size()) == count;
    for (pid_t child : children) {
        int status = 0;
        ok = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
             ok;
    }
    return ok;
}

// The instance handle of the built driver module, loaded once per process;
// its resources are what LoadString reads.
HINSTANCE TestModule();

// Puts every global of the driver (the mode guard, the font catalogue and
// width slots, the patched command templates, the setup dialog's working
// record and instance, the transposition cap) back as the module loaded it.
void ResetDriverGlobals();

// Base fixture: WIN.INI and the stored port settings are files of the
// test's own scratch directory. Before and after the test the driver's
// globals are reset, and so is what the stand-ins keep between calls:
// memory, file and spooler faults, the stored environments, the spooler's
// ports and the broadcast listeners.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void WriteWinIni(const std::string& text) { WriteHostFile(winIni_, text); }
    std::string WinIni() const { return ReadHostFile(winIni_); }
    const std::string& WinIniPath() const { return winIni_; }
    TempDir dir_;

private:
    std::string winIni_;
    std::optional<ScopedEnv> winIniVariable_;
    std::optional<ScopedEnv> stateDirVariable_;
};
