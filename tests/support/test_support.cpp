#include "tests/support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/module.h"
#include "platform/kernel/kernel.h"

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

void DriverTest::SetUp() {
    KernelResetMemoryFaults();
    KernelResetFileFaults();
    winIni_ = dir_.File("win.ini");
    if (const char* old = std::getenv("RX40J_WININI")) {
        hadWinIni_ = true;
        savedWinIni_ = old;
    }
    setenv("RX40J_WININI", winIni_.c_str(), 1);
    // Port settings kept across commands live in the test's own directory.
    if (const char* old = std::getenv("RX40J_STATE_DIR")) {
        hadStateDir_ = true;
        savedStateDir_ = old;
    }
    setenv("RX40J_STATE_DIR", dir_.File("state").c_str(), 1);
    ASSERT_GE(TestModule(), 32) << "the built module " RX40J_MODULE_FILE " did not load";
    // The driver code linked into the test reads its strings from the module.
    SetModuleInstance(TestModule());
}

void DriverTest::TearDown() {
    KernelResetMemoryFaults();
    KernelResetFileFaults();
    if (hadWinIni_) setenv("RX40J_WININI", savedWinIni_.c_str(), 1);
    else unsetenv("RX40J_WININI");
    if (hadStateDir_) setenv("RX40J_STATE_DIR", savedStateDir_.c_str(), 1);
    else unsetenv("RX40J_STATE_DIR");
}
