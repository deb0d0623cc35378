// One Letter page, for instruction counts under callgrind
// (bench/callgrind.sh): "page" prints a dense page at 360 dpi through the
// driver (ENABLE, STARTDOC, the band loop, ENDDOC), "blank" a blank one with
// every band marked drawn, as GDI plays a blank image; "page INK LAYOUT"
// any of the page benchmarks' pages (INK dense, text or blank; LAYOUT
// portrait360, portrait180, landscape360 or landscape180); "transpose" runs
// the dense page's 75 bands through TransposeBand360 only, each into a
// zero-filled scratch buffer.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/device.h"
#include "bench/pages.h"
#include "output/transpose.h"

// Kept out of line: callgrind counts from their entry to their exit.
__attribute__((noinline)) DWORD TransposeOnePage(const BandSet& page, BYTE* scratch) {
    DWORD sum = 0;
    for (unsigned i = 0; i < page.bands; ++i) {
        std::memset(scratch, 0, page.bandBytes());
        sum += TransposeBand360(page.band(i), scratch, static_cast<uint16_t>(page.rowBytes));
    }
    return sum;
}

__attribute__((noinline)) bool PrintOnePage(BenchDevice& device, const BandSet& page) {
    return device.PrintPage(page, true);
}

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "page";
    if (mode == "transpose") {
        const BandSet page = LetterPortrait(false, Ink::Dense);
        std::vector<BYTE> scratch(page.bandBytes());
        std::printf("result sum %u\n", TransposeOnePage(page, scratch.data()));
        return 0;
    }
    if (mode == "page" || mode == "blank") {
        const std::string ink = argc > 2 ? argv[2] : mode == "page" ? "dense" : "blank";
        const std::string layout = argc > 3 ? argv[3] : "portrait360";
        if ((ink != "dense" && ink != "text" && ink != "blank") ||
            (layout.rfind("portrait", 0) != 0 && layout.rfind("landscape", 0) != 0) ||
            (layout.size() < 3 || (layout.substr(layout.size() - 3) != "360" &&
                                   layout.substr(layout.size() - 3) != "180"))) {
            std::fprintf(stderr,
                         "usage: %s page [dense|text|blank] [portrait|landscape][360|180]\n",
                         argv[0]);
            return 2;
        }
        BenchDevice device(layout[0] == 'l', layout.substr(layout.size() - 3) == "180");
        if (!device.ok()) {
            std::fprintf(stderr, "ENABLE failed\n");
            return 1;
        }
        const BandSet page = device.MakePage(ink == "dense"  ? Ink::Dense
                                             : ink == "text" ? Ink::Text
                                                             : Ink::Blank);
        if (!PrintOnePage(device, page)) {
            std::fprintf(stderr, "the page did not print\n");
            return 1;
        }
        std::printf("%u bands of %u x %u bytes\n", page.bands, page.rows, page.rowBytes);
        return 0;
    }
    std::fprintf(stderr, "usage: %s [page|blank|transpose]\n", argv[0]);
    return 2;
}
