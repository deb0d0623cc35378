// The benchmark program: Google Benchmark's console output, then a table
// of ratios: each routine's time over its group's peer (the memcpy of the
// same bits, or the print of the page a preview draws) and over the
// driver's own job for the same page, and the reference's time over the
// fast routine's. With --benchmark_repetitions the ratios are of the medians.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

void RegisterTransposeBenchmarks();
void RegisterPageBenchmarks();
void RegisterTextBenchmarks();
void RegisterCommandBenchmarks();
void RegisterPreviewBenchmarks();
void RegisterDocumentBenchmarks();

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration)
                times_[name] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        // Groups are the names up to the last '/'.
        for (const auto& [name, time] : medians_) times_[name] = time;
        std::map<std::string, std::map<std::string, double>> groups;
        for (const auto& [name, time] : times_) {
            size_t slash = name.rfind('/');
            if (slash == std::string::npos) continue;
            groups[name.substr(0, slash)][name.substr(slash + 1)] = time;
        }
        std::printf("\n%-34s %-14s %10s %12s %12s %12s\n", "group", "routine", "time", "/ peer",
                    "/ driver", "ref / this");
        for (const auto& [group, routines] : groups) {
            auto peer = routines.find("Memcpy");
            if (peer == routines.end()) peer = routines.find("Print");
            auto driverTime = routines.find("Driver");
            auto reference = routines.find("Reference");
            for (const auto& [routine, time] : routines) {
                std::printf("%-34s %-14s %10.1f", group.c_str(), routine.c_str(), time);
                for (auto base : {peer, driverTime}) {
                    if (base != routines.end() && base->second > 0)
                        std::printf(" %12.2f", time / base->second);
                    else
                        std::printf(" %12s", "-");
                }
                if (reference != routines.end() && time > 0 && routine != "Reference" &&
                    routine != "Memcpy")
                    std::printf(" %12.1f", reference->second / time);
                std::printf("\n");
            }
        }
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    RegisterTransposeBenchmarks();
    RegisterPageBenchmarks();
    RegisterTextBenchmarks();
    RegisterCommandBenchmarks();
    RegisterPreviewBenchmarks();
    RegisterDocumentBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
