// Whole pages through the driver: ENABLE a Letter device, STARTDOC on a port
// mapped to the null device NUL (the spooler takes the bytes and drops
// them), NEXTBAND in a loop with each band's bits filled from the page
// and the graphics flag set, until the empty rectangle; then ENDDOC.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/device.h"
#include "bench/pages.h"

namespace {

struct PageCase {
    const char* name;
    bool landscape;
    bool lowDensity;
};

void PrintPages(benchmark::State& state, PageCase c, Ink ink, bool graphics) {
    BenchDevice device(c.landscape, c.lowDensity);
    if (!device.ok()) {
        state.SkipWithError("ENABLE failed");
        return;
    }
    const BandSet page = device.MakePage(ink);
    for (auto _ : state) {
        if (!device.PrintPage(page, graphics)) {
            state.SkipWithError("the page did not print");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(page.bits.size()));
    state.counters["bands"] = page.bands;
}

// The yardstick: a memcpy of the page's bits, band by band into one buffer.
void CopyPage(benchmark::State& state, PageCase c, Ink ink) {
    BenchDevice device(c.landscape, c.lowDensity);
    if (!device.ok()) {
        state.SkipWithError("ENABLE failed");
        return;
    }
    const BandSet page = device.MakePage(ink);
    std::vector<BYTE> buffer(page.bandBytes());
    for (auto _ : state) {
        for (unsigned i = 0; i < page.bands; ++i) {
            std::memcpy(buffer.data(), page.band(i), page.bandBytes());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(page.bits.size()));
}

}  // namespace

void RegisterPageBenchmarks() {
    const PageCase cases[] = {{"Portrait360", false, false},
                              {"Portrait180", false, true},
                              {"Landscape360", true, false},
                              {"Landscape180", true, true}};
    for (const PageCase& c : cases) {
        for (Ink ink : {Ink::Dense, Ink::Text, Ink::Blank}) {
            const std::string base = std::string("Page/") + c.name + "/" + InkName(ink) + "/";
            benchmark::RegisterBenchmark((base + "Driver").c_str(), PrintPages, c, ink, true)
                ->Unit(benchmark::kMicrosecond);
            if (ink == Ink::Blank)
                benchmark::RegisterBenchmark((base + "Driver.Untouched").c_str(), PrintPages, c,
                                             ink, false)
                    ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((base + "Memcpy").c_str(), CopyPage, c, ink)
                ->Unit(benchmark::kMicrosecond);
        }
    }
}
