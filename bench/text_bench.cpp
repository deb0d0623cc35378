// Text pages through the driver: a Letter page at 360 dpi of 66 lines of 80
// characters in one device font, played into every band with EXTTEXTOUT as
// GDI plays a page (the driver lays out each line, keeps the runs that fall
// in the band, queues them and sends them after the band), to the null
// device. The lines are 54 rows apart so that 66 fit the printable height;
// 80 characters of the 10 pitch run past the printable width and are cut.
// "Justified" adds one dot of character extra, which makes every character
// a run of its own.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/device.h"
#include "draw/draw.h"
#include "fonts/devfont.h"
#include "fonts/realize.h"
#include "fonts/text.h"
#include "output/control.h"
#include "output/job.h"

namespace {

constexpr int kLines = 66;
constexpr int kColumns = 80;
constexpr int kLinePitch = 54;

struct Found {
    const char* name;
    LOGFONT logfont{};
    bool found = false;
};

int16_t Match(const LOGFONT* lf, const TEXTMETRIC*, int16_t, void* data) {
    auto* f = static_cast<Found*>(data);
    if (std::strncmp(lf->lfFaceName, f->name, sizeof lf->lfFaceName) != 0) return 1;
    f->logfont = *lf;
    f->found = true;
    return 0;
}

bool IsEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

void PrintText(benchmark::State& state, const char* face, int16_t characterExtra) {
    BenchDevice dev(false, false);
    PDEVICE* pd = dev.device();
    Found found{face};
    ENUMDFONTS(pd, nullptr, Match, &found);
    DEVFONT font{};
    TEXTXFORM xform{};
    if (!dev.ok() || !found.found ||
        REALIZEOBJECT(pd, OBJ_FONT, &found.logfont, &font, &xform) == 0) {
        state.SkipWithError("no device or font");
        return;
    }
    std::vector<std::string> lines;
    for (int n = 0; n < kLines; ++n) {
        std::string line;
        for (int c = 0; c < kColumns; ++c) line += static_cast<char>('!' + (n * 7 + c * 13) % 94);
        lines.push_back(line);
    }
    DRAWMODE mode{};
    mode.Rop2 = R2_COPYPEN;
    mode.bkMode = TRANSPARENT;
    mode.CharacterExtra = characterExtra;
    long queued = 0;
    for (auto _ : state) {
        if (CONTROL(pd, STARTDOC, "bench", nullptr) != 1) {
            state.SkipWithError("STARTDOC failed");
            return;
        }
        RECT band{};
        if (CONTROL(pd, NEXTBAND, nullptr, &band) != 1) break;
        while (!IsEmpty(band)) {
            for (int n = 0; n < kLines; ++n) {
                // 0 for a line outside the band, which queues nothing.
                DWORD extent =
                    EXTTEXTOUT(pd, 0, static_cast<int16_t>(n * kLinePitch), &band, lines[n].c_str(),
                               kColumns, &font, &mode, &xform, nullptr, nullptr, 0);
                queued += extent != 0 ? 1 : 0;
                if (extent == 0x80000000) {
                    state.SkipWithError("EXTTEXTOUT failed");
                    return;
                }
            }
            if (CONTROL(pd, NEXTBAND, nullptr, &band) != 1) break;
        }
        CONTROL(pd, ENDDOC, nullptr, nullptr);
    }
    REALIZEOBJECT(pd, -OBJ_FONT, &found.logfont, &font, &xform);
    state.counters["characters"] = kLines * kColumns;
    // Every line is laid out and queued once a page, by the band holding it.
    if (queued != static_cast<long>(state.iterations()) * kLines) state.SkipWithError("lines lost");
}

}  // namespace

void RegisterTextBenchmarks() {
    for (const char* face : {"Courier 10", "Courier PS"}) {
        benchmark::RegisterBenchmark((std::string("Text/") + face + "/Plain").c_str(), PrintText,
                                     face, 0)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("Text/") + face + "/Justified").c_str(),
                                     PrintText, face, 1)
            ->Unit(benchmark::kMicrosecond);
    }
}
