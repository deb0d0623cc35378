// Transposition of whole Letter pages: the driver's routines (at each
// instruction-set level the machine runs), the bit-by-bit reference, and a
// memcpy of the same bits as the yardstick. Each iteration is one page:
// every band into one scratch buffer of the band's size, as the driver does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/pages.h"
#include "output/transpose.h"
#include "output/transpose_level.h"
#include "tests/output/transpose_reference.h"

namespace {

// Selects what RunPage does with each band. The choice is made inside the timed loop, so all three
// kinds carry the same switch overhead.
enum class Routine { Fast, Reference, Memcpy };

struct Case {
    bool landscape;
    bool lowDensity;
};

// Takes no level argument: the level is shared state set through SetTransposeLevel, so the caller
// sets it first. The return value is passed on because Verify compares it too.
DWORD RunFast(const Case& c, const BandSet& set, unsigned i, BYTE* out) {
    const BYTE* bits = set.band(i);
    // The routines take 16-bit sizes, so a band must stay below 65,536 bytes or the cast would
    // drop the high bits.
    const auto size = static_cast<uint16_t>(set.bandBytes());
    const auto rows = static_cast<uint16_t>(set.rows);
    if (c.landscape)
        return c.lowDensity ? PackColumns180(bits, out, rows, size)
                            : PackColumns360(bits, out, rows, size);
    const auto width = static_cast<uint16_t>(set.rowBytes);
    return c.lowDensity ? TransposeBand180(bits, out, width) : TransposeBand360(bits, out, width);
}

DWORD RunReference(const Case& c, const BandSet& set, unsigned i, BYTE* out) {
    const BYTE* bits = set.band(i);
    if (c.landscape)
        return RefPackColumns(bits, out, static_cast<uint16_t>(set.rows),
                              static_cast<uint16_t>(set.bandBytes()), c.lowDensity ? 4 : 6,
                              c.lowDensity ? 3 : 6);
    // The portrait depth is spelled out here, 24 rows at 180 dpi and 48 at 360, where RunFast
    // picks a separate function for each.
    return RefTransposeBand(bits, out, static_cast<uint16_t>(set.rowBytes), c.lowDensity ? 24 : 48);
}

// The routines agree with the reference on every band of the page, or the
// figures mean nothing.
void Verify(const Case& c, const BandSet& set, const std::string& name) {
    std::vector<BYTE> fast(set.bandBytes()), ref(set.bandBytes());
    for (unsigned i = 0; i < set.bands; ++i) {
        // Both buffers are cleared for each band, so bytes that a routine leaves unwritten compare
        // as 0 and not as remains of the band before.
        std::fill(fast.begin(), fast.end(), 0);
        std::fill(ref.begin(), ref.end(), 0);
        if (RunFast(c, set, i, fast.data()) != RunReference(c, set, i, ref.data()) || fast != ref) {
            std::fprintf(stderr, "%s: band %u differs from the reference\n", name.c_str(), i);
            // This runs during registration, so a mismatch ends the program before anything is
            // timed.
            std::exit(1);
        }
    }
}

// The set is held by pointer and must outlive registration, since the benchmark runs later.
void RunPage(benchmark::State& state, Case c, const BandSet* set, Routine routine,
             TransposeLevel level) {
    std::vector<BYTE> scratch(set->bandBytes(), 0);
    // Set before the loop to stay out of the timing, and put back afterwards so that the next
    // benchmark does not inherit it.
    const TransposeLevel saved = SetTransposeLevel(level);
    for (auto _ : state) {
        for (unsigned i = 0; i < set->bands; ++i) {
            switch (routine) {
                case Routine::Fast:
                    benchmark::DoNotOptimize(RunFast(c, *set, i, scratch.data()));
                    break;
                case Routine::Reference:
                    benchmark::DoNotOptimize(RunReference(c, *set, i, scratch.data()));
                    break;
                case Routine::Memcpy:
                    std::memcpy(scratch.data(), set->band(i), set->bandBytes());
                    break;
            }
            // Makes the compiler treat the scratch bytes as read, which matters most for memcpy,
            // as its result is not otherwise used.
            benchmark::ClobberMemory();
        }
    }
    SetTransposeLevel(saved);
    // Counts the page's source bytes once per iteration for every routine, so the rates compare
    // directly with the memcpy figure.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(set->bits.size()));
    state.counters["ink%"] = 100.0 * set->inkShare();
}

const char* LevelName(TransposeLevel level) {
    switch (level) {
        case TransposeLevel::Portable: return "Portable";
        case TransposeLevel::Sse2: return "Sse2";
        case TransposeLevel::Ssse3: return "Ssse3";
        case TransposeLevel::Avx2: return "Avx2";
        case TransposeLevel::Avx512: return "Avx512";
    }
    return "?";
}

}  // namespace

// Names: Transpose/<layout>/<ink>/<routine>; the fast routine at the best
// level is plain "Fast", the lower levels "Fast.<level>".
void RegisterTransposeBenchmarks() {
    static std::vector<BandSet> sets;  // kept for the run
    // Room for 4 cases times 3 inks. Registered benchmarks keep pointers into the vector, so
    // growing past this would move the sets and leave those pointers dangling; raise it when
    // adding a case or an ink.
    sets.reserve(12);
    const Case cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    const char* caseNames[] = {"Portrait360", "Portrait180", "Landscape360", "Landscape180"};
    for (unsigned k = 0; k < 4; ++k) {
        const Case c = cases[k];
        for (Ink ink : {Ink::Dense, Ink::Text, Ink::Blank}) {
            sets.push_back(c.landscape ? LetterLandscape(c.lowDensity, ink)
                                       : LetterPortrait(c.lowDensity, ink));
            const BandSet* set = &sets.back();
            const std::string base =
                std::string("Transpose/") + caseNames[k] + "/" + InkName(ink) + "/";
            // The levels that take paths of their own for this layout.
            std::vector<TransposeLevel> levels;
            // Listed from lowest to highest, so that levels.back() is the best one kept. On a
            // machine whose best is Avx2, landscape keeps Portable, Sse2 and Ssse3, and Ssse3 gets
            // the plain name "Fast".
            for (TransposeLevel level : {TransposeLevel::Portable, TransposeLevel::Sse2,
                                         c.landscape ? TransposeLevel::Ssse3 : TransposeLevel::Avx2,
                                         TransposeLevel::Avx512})
                if (level <= TransposeBestLevel()) levels.push_back(level);
            for (TransposeLevel level : levels) {
                const std::string name =
                    base + (level == levels.back() ? std::string("Fast")
                                                   : std::string("Fast.") + LevelName(level));
                // Verify calls RunFast at the current level, so each level is checked before it is
                // registered.
                SetTransposeLevel(level);
                Verify(c, *set, name);
                benchmark::RegisterBenchmark(name.c_str(), RunPage, c, set, Routine::Fast, level)
                    ->Unit(benchmark::kMicrosecond);
            }
            // The loop leaves its last level set, such as Ssse3 for landscape; this asks for the
            // highest again.
            SetTransposeLevel(TransposeLevel::Avx512);
            benchmark::RegisterBenchmark((base + "Reference").c_str(), RunPage, c, set,
                                         Routine::Reference, TransposeLevel::Avx512)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((base + "Memcpy").c_str(), RunPage, c, set,
                                         Routine::Memcpy, TransposeLevel::Avx512)
                ->Unit(benchmark::kMicrosecond);
        }
    }
}
