// Hands EXTDEVICEMODE arbitrary bytes as the caller's DEVMODE, whatever its
// dmSize, dmDriverExtra and dmFields say: the buffer holds what its header
// claims (and at least the public part), and the merged record must be one
// the driver accepts, ENABLE giving a device description for it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/device.h"
#include "core/environment.h"
#include "core/module.h"
#include "core/paper.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "settings/modes.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz_support::Check;
constexpr const char* kTarget = "devmode_fuzz";

void Setup() {
    static const bool done = [] {
        const std::string dir = fuzz_support::ScratchDirectory(kTarget);
        setenv("RX40J_WININI", (dir + "/win.ini").c_str(), 1);
        unsetenv("RX40J_STATE_DIR");
        SetModuleInstance(LoadLibrary(RX40J_MODULE_FILE));
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    DEVMODE header{};
    std::memcpy(&header, data, std::min(size, sizeof header));
    // A buffer of exactly the bytes the caller's header claims, so that the
    // sanitizer sees any read beyond them.
    const size_t claimed = size_t{header.dmSize} + header.dmDriverExtra;
    std::vector<uint8_t> buffer(std::max({size, sizeof header, claimed}), 0);
    std::memcpy(buffer.data(), data, size);
    const auto* input = reinterpret_cast<const DEVMODE*>(buffer.data());

    ENVIRONMENT record;
    const int16_t result = EXTDEVICEMODE(0, ModuleInstance(), reinterpret_cast<DEVMODE*>(&record),
                                         DeviceName, "LPT1:", input, nullptr, DM_MODIFY | DM_COPY);
    Check(result == EDM_DONE, kTarget, "DM_MODIFY | DM_COPY fails");
    Check(IsValidEnvironment(&record), kTarget, "the merged record is not valid");
    Check(record.dxLandscape == 0 || record.dxLandscape == 1, kTarget, "orientation not 0 or 1");
    GDIINFO info;
    Check(ENABLE(&info, 1, "RX40J", "LPT1:", &record) == static_cast<int16_t>(sizeof info), kTarget,
          "ENABLE refuses the merged record");
    Check(info.dpHorzRes > 0 && info.dpVertRes > 0, kTarget, "no printable area");
    PAGEGEOM geometry;
    GetPageGeometry(&record, &geometry);
    Check(geometry.pgPrintWidthDots > 0 && geometry.pgPrintWidthDots <= geometry.pgPageWidthDots &&
              geometry.pgPrintHeightDots > 0 &&
              geometry.pgPrintHeightDots <= geometry.pgPageHeightDots,
          kTarget, "a printable area outside the page");
    // The capabilities of the caller's record are those of a record of
    // this driver, or of the port's.
    Check(DEVICECAPABILITIES(DeviceName, "LPT1:", DC_SIZE, nullptr, input) == ENV_PUBLIC_SIZE,
          kTarget, "DEVICECAPABILITIES answers another size");
    return 0;
}
