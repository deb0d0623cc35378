// rx40j print of a blank Letter page against the driver's own job for the
// same page: "Command" runs the print command's code in this process (the
// PBM file read and decoded, the device opened, the page played into every
// band, the job written to /dev/null), "Driver" prints the blank
// page through the band loop alone as the page benchmarks do, and "Reader"
// only reads the file into its page, as the command's reader does: the
// part of the command that grows with the file. The module is loaded once
// for the process, as LoadLibrary keeps it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/device.h"
#include "bench/pages.h"
#include "host/commands.h"
#include "host/documents/documents.h"

namespace {

// A blank Letter page at 360 dpi, the whole sheet, as a raw PBM file in a
// directory of its own; both go when the benchmark ends.
class BlankLetterFile {
public:
    BlankLetterFile() {
        char dir[] = "/tmp/rx40j-bench-XXXXXX";
        if (mkdtemp(dir) == nullptr) return;
        dir_ = dir;
        const std::string file = dir_ + "/blank.pbm";
        const int width = 3060, height = 3960;
        const std::string header =
            "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
        const std::vector<char> bits(static_cast<size_t>((width + 7) / 8) * height, 0);
        FILE* f = std::fopen(file.c_str(), "wb");
        if (f == nullptr) return;
        const bool written = std::fwrite(header.data(), 1, header.size(), f) == header.size() &&
                             std::fwrite(bits.data(), 1, bits.size(), f) == bits.size();
        if (std::fclose(f) == 0 && written) path_ = file;
    }
    ~BlankLetterFile() {
        if (dir_.empty()) return;
        std::remove((dir_ + "/blank.pbm").c_str());
        rmdir(dir_.c_str());
    }
    BlankLetterFile(const BlankLetterFile&) = delete;
    BlankLetterFile& operator=(const BlankLetterFile&) = delete;

    const std::string& path() const { return path_; }  // empty when it could not be written

private:
    std::string dir_, path_;
};

void PrintCommand(benchmark::State& state) {
    const BlankLetterFile file;
    if (file.path().empty()) {
        state.SkipWithError("cannot write the PBM file");
        return;
    }
    // A device of the page benchmarks first: it loads the module and keeps
    // the settings to their defaults, for the command as for the driver.
    BenchDevice device(false, false);
    const std::vector<std::string> args{file.path(), "-o", "/dev/null"};
    for (auto _ : state) {
        if (RunPrintCommand(args) != 0) {
            state.SkipWithError("rx40j print failed");
            break;
        }
    }
}

void ReadPage(benchmark::State& state) {
    const BlankLetterFile file;
    if (file.path().empty()) {
        state.SkipWithError("cannot write the PBM file");
        return;
    }
    const documents::Options options;
    documents::Page page;
    for (auto _ : state) {
        if (!documents::ReadPbmFile(file.path(), options, &page)) {
            state.SkipWithError("the PBM file was not read");
            break;
        }
        benchmark::DoNotOptimize(page);
    }
}

void PrintDriverPage(benchmark::State& state) {
    BenchDevice device(false, false);
    if (!device.ok()) {
        state.SkipWithError("ENABLE failed");
        return;
    }
    const BandSet page = device.MakePage(Ink::Blank);
    for (auto _ : state) {
        if (!device.PrintPage(page, true)) {
            state.SkipWithError("the page did not print");
            break;
        }
    }
}

}  // namespace

void RegisterCommandBenchmarks() {
    benchmark::RegisterBenchmark("Command/PrintBlankLetter/Command", PrintCommand)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Command/PrintBlankLetter/Reader", ReadPage)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Command/PrintBlankLetter/Driver", PrintDriverPage)
        ->Unit(benchmark::kMicrosecond);
}
