// The benchmarks' device: ENABLE from default settings for a Letter page,
// the module loaded for its strings, LPT1: mapped to the null device NUL.
#include "bench/device.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/environment.h"
#include "core/module.h"
#include "output/control.h"
#include "output/job.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

namespace {

// Sets up a print device on default settings and drives whole pages through its band loop. The
// constructor loads the module once per process and enables the device; MakePage then builds bands
// to that device's geometry, and PrintPage feeds them through CONTROL. Check ok() before either,
// since both rely on what ENABLE filled in.
HINSTANCE Module() {
    static const HINSTANCE instance = [] {
        // Settings come from the defaults, never from the user's profile.
        setenv("RX40J_WININI", "/nonexistent/rx40j-bench/win.ini", 1);
        HINSTANCE loaded = LoadLibrary(RX40J_MODULE_FILE);
        if (loaded < 32) {
            std::fprintf(stderr, "cannot load %s\n", RX40J_MODULE_FILE);
            std::exit(1);
        }
        SetModuleInstance(loaded);
        SpoolerMapPort("LPT1:", "NUL");
        return loaded;
    }();
    return instance;
}

bool IsEmpty(const RECT& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

}  // namespace

BenchDevice::BenchDevice(bool landscape, bool lowDensity) {
    ENVIRONMENT r;
    BuildDefaultEnvironment(Module(), nullptr, &r);
    r.dxUnit = 0;
    // Tenths of an inch: 85 by 110 is 8.5 x 11 inches, swapped for landscape.
    r.dxWidth = landscape ? 110 : 85;
    r.dxHeight = landscape ? 85 : 110;
    r.dxLandscape = landscape ? 1 : 0;
    r.dxLowDensity = lowDensity ? 1 : 0;
    SyncPublicFields(&r);
    ok_ = ENABLE(&pd_, 0, "RX40J", "LPT1:", &r) == 1;
}

BenchDevice::~BenchDevice() {
    if (ok_) DISABLE(&pd_);
}

BandSet BenchDevice::MakePage(Ink ink) const {
    const BITMAP& band = pd_.pdBand;
    // Portrait rows can be wider than the printable dots: 352 bytes hold 2816 bits for 2808 dots,
    // and the last 8 stay white.
    const unsigned dots = pd_.pdLandscape != 0 ? static_cast<unsigned>(band.bmWidth)
                                               : static_cast<unsigned>(pd_.pdPrintWidth);
    return MakeBands(static_cast<unsigned>(band.bmWidthBytes), static_cast<unsigned>(band.bmHeight),
                     static_cast<unsigned>(pd_.pdBandCount), dots, ink, pd_.pdLowDensity ? 40 : 80);
}

bool BenchDevice::PrintPage(const BandSet& page, bool graphics) {
    if (CONTROL(&pd_, STARTDOC, "bench", nullptr) != 1) return false;
    RECT rect{};
    if (CONTROL(&pd_, NEXTBAND, nullptr, &rect) != 1) return false;
    unsigned band = 0;
    // Each NEXTBAND finishes the band just filled and returns the next rectangle, so 75 bands take
    // 76 calls.
    while (!IsEmpty(rect)) {
        if (band >= page.bands) return false;
        if (graphics) {
            // The copy length comes from the page, so the page must have this device's band size.
            std::memcpy(pd_.pdBandBits, page.band(band), page.bandBytes());
            pd_.pdFlags = static_cast<int16_t>(pd_.pdFlags | PDF_GRAPHICS);
        }
        ++band;
        if (CONTROL(&pd_, NEXTBAND, nullptr, &rect) != 1) return false;
    }
    // A page that ends with fewer bands than the set holds also counts as failure.
    return CONTROL(&pd_, ENDDOC, nullptr, nullptr) >= 0 && band == page.bands;
}
