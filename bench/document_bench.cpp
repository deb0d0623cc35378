// The whole rx40j program against Ghostscript's driver for a printer of
// the same kind (gs -sDEVICE=lq850 -r360), each run as a process on the
// same page, side by side in one benchmark so that the ratio is measured
// under the same load: a dense Letter PBM, and a PDF of three text pages
// and a photograph. A third benchmark prints a 100-page PDF and reports
// the job's peak resident size. Both programs write to /dev/null. The
// documents are written into a directory of their own, removed at the end.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Run {
    bool ok = false;
    double seconds = 0;
    double peakMb = 0;
};

// Runs a program with its output thrown away; how long it took and its
// peak resident size.
Run Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid) {
            run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            run.peakMb = usage.ru_maxrss / 1024.0;
        }
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

// A directory of its own for the documents, removed with what it holds.
class Scratch {
public:
    Scratch() {
        char dir[] = "/tmp/rx40j-bench-XXXXXX";
        if (mkdtemp(dir) != nullptr) dir_ = dir;
    }
    ~Scratch() {
        for (const std::string& f : files_) std::remove(f.c_str());
        if (!dir_.empty()) rmdir(dir_.c_str());
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    // The path of a file in it, removed at the end.
    std::string File(const std::string& name) {
        files_.push_back(dir_ + "/" + name);
        return files_.back();
    }
    bool ok() const { return !dir_.empty(); }

private:
    std::string dir_;
    std::vector<std::string> files_;
};

// A whole Letter sheet at 360 dpi, half its dots black at random, as a
// raw PBM and as PostScript drawing the same bits.
bool WriteDensePage(const std::string& pbm, const std::string& ps) {
    const int width = 3060, height = 3960, rowBytes = (width + 7) / 8;
    std::mt19937 random(1);
    std::string bits(static_cast<size_t>(rowBytes) * height, '\0');
    for (char& b : bits) b = static_cast<char>(random() & 0xFF);
    const std::string size = std::to_string(width) + " " + std::to_string(height);
    return WriteFile(pbm, "P4\n" + size + "\n" + bits) &&
           WriteFile(ps, "%!PS\n<< /PageSize [612 792] >> setpagedevice\n612 792 scale\n" + size +
                             " true [" + std::to_string(width) + " 0 0 -" + std::to_string(height) +
                             " 0 " + std::to_string(height) + "] currentfile imagemask\n" + bits +
                             "\nshowpage\n");
}

// PostScript of three pages of text and a page with a photograph-like grey
// picture, repeated copies times.
std::string DocumentPostScript(int copies) {
    const std::string pages =
        "/Times-Roman findfont 11 scalefont setfont\n"
        "1 1 3 { /p exch def /y 740 def 1 1 60 { /n exch def 72 y moveto\n"
        "(The quick brown fox jumps over the lazy dog; page ) show p 3 string cvs show\n"
        "( line ) show n 3 string cvs show (, pack my box with five dozen liquor jugs.) show\n"
        "/y y 11.5 sub def } for showpage } for\n"
        "/w 1200 def /h 1600 def /str w string def /row 0 def\n"
        "gsave 54 54 translate 504 684 scale w h 8 [w 0 0 h neg 0 h]\n"
        "{ 0 1 w 1 sub { /x exch def str x x row add 7 mul 3 idiv x 13 mul row 7 mul add 255 mod\n"
        "5 idiv add 255 mod put } for /row row 1 add def str } image grestore showpage\n";
    std::string ps = "%!PS\n<< /PageSize [612 792] >> setpagedevice\n";
    for (int i = 0; i < copies; ++i) ps += pages;
    return ps;
}

bool MakePdf(Scratch& scratch, int copies, const std::string& pdf) {
    const std::string ps = scratch.File("document.ps");
    return WriteFile(ps, DocumentPostScript(copies)) &&
           Spawn({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                  "-sOutputFile=" + pdf, ps})
               .ok;
}

std::vector<std::string> Rx40j(const std::string& input) {
    return {RX40J_PROGRAM, "print", input, "-o", "/dev/null", "--paper", "Letter", "--quiet"};
}

std::vector<std::string> Gs(const std::string& input) {
    return {"gs",        "-q",
            "-dNOPAUSE", "-dBATCH",
            "-dSAFER",   "-sDEVICE=lq850",
            "-r360",     "-sOutputFile=/dev/null",
            input};
}

// Both commands in turn each iteration; the counters give their mean times
// and the ratio of ours to Ghostscript's.
void SideBySide(benchmark::State& state, const std::string& ours, const std::string& theirs) {
    double rx = 0, gs = 0;
    for (auto _ : state) {
        const Run a = Spawn(Rx40j(ours));
        const Run b = Spawn(Gs(theirs));
        if (!a.ok || !b.ok) {
            state.SkipWithError(!a.ok ? "rx40j print failed"
                                      : "gs failed (is Ghostscript installed?)");
            return;
        }
        rx += a.seconds;
        gs += b.seconds;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["rx40j_ms"] = 1000 * rx / n;
    state.counters["gs_ms"] = 1000 * gs / n;
    state.counters["ratio"] = rx / gs;
}

void DenseLetterPbm(benchmark::State& state) {
    Scratch scratch;
    const std::string pbm = scratch.File("dense.pbm"), ps = scratch.File("dense.ps");
    if (!scratch.ok() || !WriteDensePage(pbm, ps)) {
        state.SkipWithError("cannot write the page");
        return;
    }
    SideBySide(state, pbm, ps);
}

void FourPagePdf(benchmark::State& state) {
    Scratch scratch;
    const std::string pdf = scratch.File("document.pdf");
    if (!scratch.ok() || !MakePdf(scratch, 1, pdf)) {
        state.SkipWithError("cannot make the PDF (is Ghostscript installed?)");
        return;
    }
    SideBySide(state, pdf, pdf);
}

void HundredPagePdfMemory(benchmark::State& state) {
    Scratch scratch;
    const std::string pdf = scratch.File("hundred.pdf");
    if (!scratch.ok() || !MakePdf(scratch, 25, pdf)) {
        state.SkipWithError("cannot make the PDF (is Ghostscript installed?)");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        const Run run = Spawn(Rx40j(pdf));
        if (!run.ok) {
            state.SkipWithError("rx40j print failed");
            return;
        }
        peak = std::max(peak, run.peakMb);
    }
    state.counters["peak_rss_MB"] = peak;
}

}  // namespace

void RegisterDocumentBenchmarks() {
    benchmark::RegisterBenchmark("Document/DenseLetterPbm/rx40j_vs_gs", DenseLetterPbm)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark("Document/FourPagePdf/rx40j_vs_gs", FourPagePdf)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("Document/HundredPagePdf/peak_rss", HundredPagePdfMemory)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}
