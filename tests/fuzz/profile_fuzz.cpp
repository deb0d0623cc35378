// Reads arbitrary bytes as WIN.INI: the driver's defaults built from it
// must make a record the driver accepts, and a key written into it must
// read back as written while every other key of the file keeps its value.
#include <cstring>
#include <string>

#include "core/device.h"
#include "core/environment.h"
#include "core/module.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz_support::Check;
constexpr const char* kTarget = "profile_fuzz";

// The sections and keys a fuzzed profile is most likely to hold, read
// before and after a write.
const char* const kSections[] = {"Orvex RX-40j", "windows", "intl", "a"};
const char* const kKeys[] = {"Width", "Height", "FontPath", "device", "iMeasure", "k"};

std::string Value(const char* section, const char* key) {
    char buffer[300];
    GetProfileString(section, key, "\x01missing", buffer, sizeof buffer);
    return buffer;
}

const std::string& Setup() {
    static const std::string path = [] {
        const std::string p = fuzz_support::ScratchDirectory(kTarget) + "/win.ini";
        setenv("RX40J_WININI", p.c_str(), 1);
        unsetenv("RX40J_STATE_DIR");
        SetModuleInstance(LoadLibrary(RX40J_MODULE_FILE));
        return p;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = Setup();
    fuzz_support::WriteFile(path, data, size);

    ENVIRONMENT record;
    BuildDefaultEnvironment(ModuleInstance(), nullptr, &record);
    Check(IsValidEnvironment(&record), kTarget, "defaults are not a valid record");
    Check(std::memchr(record.dxFontPath, '\0', sizeof record.dxFontPath) != nullptr, kTarget,
          "font path not terminated");
    GDIINFO info;
    Check(ENABLE(&info, 1, "RX40J", "LPT1:", &record) == static_cast<int16_t>(sizeof info), kTarget,
          "ENABLE refuses the defaults");
    Check(info.dpHorzRes > 0 && info.dpVertRes > 0, kTarget, "no printable area");

    // One key written: it reads back, the others stay as they were.
    std::string before[4][6];
    for (int s = 0; s < 4; ++s)
        for (int k = 0; k < 6; ++k) before[s][k] = Value(kSections[s], kKeys[k]);
    const int s = size > 0 ? data[0] % 4 : 0;
    const int k = size > 1 ? data[1] % 6 : 0;
    if (WriteProfileString(kSections[s], kKeys[k], "written") != 0) {
        Check(Value(kSections[s], kKeys[k]) == "written", kTarget,
              "a written key reads back other");
        for (int s2 = 0; s2 < 4; ++s2)
            for (int k2 = 0; k2 < 6; ++k2)
                if (s2 != s || k2 != k)
                    Check(Value(kSections[s2], kKeys[k2]) == before[s2][k2], kTarget,
                          "a write changes another key");
    }
    Check(KernelOpenFiles() == 0, kTarget, "file left open");
    return 0;
}
