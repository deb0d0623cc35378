// The preview against printing, each as the rx40j program runs it: a dense
// Letter page (random ink over the whole printable area at 360 dpi) printed
// from a PBM by rx40j print, and its printer bytes previewed by rx40j
// preview into a PNG, a pixel a dot; a 30-page text job, printed by rx40j
// print, previewed into one PDF.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

const std::string& ScratchDir() {
    static const std::string dir = [] {
        char name[] = "/tmp/rx40j-bench-XXXXXX";
        return std::string(mkdtemp(name) ? name : "/tmp");
    }();
    return dir;
}

// Runs rx40j with the arguments, its settings from the defaults.
bool Rx40j(const std::string& arguments) {
    const std::string command = "RX40J_WININI=" + ScratchDir() +
                                "/win.ini RX40J_STATE_DIR=" + ScratchDir() +
                                "/state " RX40J_PROGRAM " " + arguments + " >/dev/null";
    return std::system(command.c_str()) == 0;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

// The printable area of Letter at 360 dpi, 2808 x 3600 dots, every one
// inked at random.
const std::string& DenseImage() {
    static const std::string path = [] {
        std::mt19937 random(1);
        std::string pbm = "P4\n2808 3600\n";
        for (size_t i = 0; i < size_t{351} * 3600; ++i) pbm += static_cast<char>(random());
        const std::string p = ScratchDir() + "/dense.pbm";
        return WriteFile(p, pbm) ? p : std::string();
    }();
    return path;
}

void PrintDense(benchmark::State& state) {
    const std::string& image = DenseImage();
    for (auto _ : state)
        if (image.empty() || !Rx40j("print " + image + " -o " + ScratchDir() + "/dense.prn")) {
            state.SkipWithError("rx40j print failed");
            break;
        }
}

// Prints a job once with rx40j print, then times rx40j preview of it.
void TimePreview(benchmark::State& state, const std::string& print, const std::string& job,
                 const std::string& out) {
    if (!Rx40j("print " + print + " -o " + job)) {
        state.SkipWithError("rx40j print failed");
        return;
    }
    for (auto _ : state)
        if (!Rx40j("preview " + job + " -o " + out)) {
            state.SkipWithError("rx40j preview failed");
            break;
        }
}

void PreviewDense(benchmark::State& state) {
    if (DenseImage().empty()) {
        state.SkipWithError("no image");
        return;
    }
    TimePreview(state, DenseImage(), ScratchDir() + "/dense-preview.prn",
                ScratchDir() + "/dense.png");
}

// 30 pages of 50 lines of 78 characters in Courier 10.
void PreviewTextPdf(benchmark::State& state) {
    std::string text;
    for (int page = 0; page < 30; ++page) {
        for (int line = 0; line < 50; ++line) {
            for (int c = 0; c < 78; ++c)
                text += static_cast<char>('!' + (page * 11 + line * 7 + c * 13) % 94);
            text += '\n';
        }
        if (page < 29) text += '\f';
    }
    const std::string file = ScratchDir() + "/text.txt";
    if (!WriteFile(file, text)) {
        state.SkipWithError("cannot write the text");
        return;
    }
    TimePreview(state, file + " --font \"Courier 10\"", ScratchDir() + "/text.prn",
                ScratchDir() + "/text.pdf");
}

}  // namespace

void RegisterPreviewBenchmarks() {
    benchmark::RegisterBenchmark("Preview/LetterDense360/Print", PrintDense)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Preview/LetterDense360/Png", PreviewDense)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Preview/Text30Pages/Pdf", PreviewTextPdf)
        ->Unit(benchmark::kMicrosecond);
}
