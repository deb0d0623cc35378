// Reads arbitrary bytes as a port's stored record: what the driver makes of
// it through EXTDEVICEMODE must be a record it accepts (ENABLE gives a
// device description, DEVICECAPABILITIES answers for it), whatever the
// file held.
#include <cstring>
#include <string>

#include "core/device.h"
#include "core/environment.h"
#include "core/module.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "settings/modes.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz_support::Check;
constexpr const char* kTarget = "environment_store_fuzz";

const std::string& RecordFile() {
    static const std::string path = [] {
        const std::string dir = fuzz_support::ScratchDirectory(kTarget);
        setenv("RX40J_WININI", (dir + "/win.ini").c_str(), 1);
        setenv("RX40J_STATE_DIR", dir.c_str(), 1);
        std::filesystem::create_directories(dir + "/ports");
        SetModuleInstance(LoadLibrary(RX40J_MODULE_FILE));
        return dir + "/ports/LPT1%3A.env";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::WriteFile(RecordFile(), data, size);

    // The reader itself: at most the size asked, and the bytes of the file.
    BYTE raw[512];
    const int16_t got = GetEnvironment("LPT1:", raw, sizeof raw);
    Check(got >= 0 && static_cast<size_t>(got) <= sizeof raw, kTarget, "more than asked");
    if (got > 0)
        Check(static_cast<size_t>(got) <= size && std::memcmp(raw, data, got) == 0, kTarget,
              "bytes the file does not hold");

    ENVIRONMENT record;
    const int16_t result = EXTDEVICEMODE(0, ModuleInstance(), reinterpret_cast<DEVMODE*>(&record),
                                         DeviceName, "LPT1:", nullptr, nullptr, DM_COPY);
    Check(result == EDM_DONE, kTarget, "DM_COPY fails");
    Check(IsValidEnvironment(&record), kTarget, "the record handed out is not valid");
    GDIINFO info;
    Check(ENABLE(&info, 1, "RX40J", "LPT1:", &record) == static_cast<int16_t>(sizeof info), kTarget,
          "ENABLE refuses the record");
    Check(info.dpHorzRes > 0 && info.dpVertRes > 0, kTarget, "no printable area");
    Check(DEVICECAPABILITIES(DeviceName, "LPT1:", DC_SIZE, nullptr, nullptr) == ENV_PUBLIC_SIZE,
          kTarget, "DEVICECAPABILITIES answers another size");
    Check(KernelOpenFiles() == 0, kTarget, "file left open");
    return 0;
}
