// One dense Letter page at 360 dpi, for instruction counts under callgrind
// (bench/callgrind.sh): "transpose" runs the 75 portrait bands through
// TransposeBand360 only; "page" prints the page through the driver.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/pages.h"
#include "output/transpose.h"

bool PrintPageThroughDriver(const BandSet& page);  // page_bench.cpp

// Kept out of line: callgrind counts from its entry to its exit.
__attribute__((noinline)) DWORD TransposeOnePage(const BandSet& page, BYTE* scratch) {
    DWORD sum = 0;
    for (unsigned i = 0; i < page.bands; ++i) {
        std::memset(scratch, 0, page.bandBytes());
        sum += TransposeBand360(page.band(i), scratch, static_cast<uint16_t>(page.rowBytes));
    }
    return sum;
}

__attribute__((noinline)) bool PrintOnePage(const BandSet& page) { return PrintPageThroughDriver(page); }

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "transpose";
    const BandSet page = LetterPortrait(false, Ink::Dense);
    if (mode == "transpose") {
        std::vector<BYTE> scratch(page.bandBytes());
        std::printf("%u\n", TransposeOnePage(page, scratch.data()));
        return 0;
    }
    if (mode == "page") return PrintOnePage(page) ? 0 : 1;
    std::fprintf(stderr, "usage: %s [transpose|page]\n", argv[0]);
    return 2;
}
