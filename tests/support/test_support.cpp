#include "tests/support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/module.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/dialog.h"

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rx40j-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool HostFileExists(const std::string& path) { return std::filesystem::exists(path); }

HINSTANCE TestModule() {
    static HINSTANCE instance = LoadLibrary(RX40J_MODULE_FILE);
    return instance;
}

namespace {

void ResetAll() {
    KernelResetMemoryFaults();
    KernelResetFileFaults();
    SpoolerResetFaults();
    SpoolerClearPorts();
    GdiClearEnvironments();
    ClearBroadcastListeners();
    ResetDriverGlobals();
}

}  // namespace

void DriverTest::SetUp() {
    winIni_ = dir_.File("win.ini");
    winIniVariable_.emplace("RX40J_WININI", winIni_);
    // Port settings kept across commands live in the test's own directory.
    stateDirVariable_.emplace("RX40J_STATE_DIR", dir_.File("state"));
    ResetAll();
    ASSERT_GE(TestModule(), 32) << "the built module " RX40J_MODULE_FILE " did not load";
    // The driver code linked into the test reads its strings from the module.
    SetModuleInstance(TestModule());
}

void DriverTest::TearDown() {
    // The stored environments are cleared while the state directory is
    // still the test's own.
    ResetAll();
    stateDirVariable_.reset();
    winIniVariable_.reset();
}
