// Console reporting for the benchmarks, plus the ratios of chosen pairs of benchmarks
// measured in the same run ("ours / reference"), printed after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace benchsupport {

struct Ratio {
    std::string label;
    std::string ours;       // benchmark name (as reported)
    std::string reference;  // benchmark name
    double goal;            // the ratio aimed at (<= goal), 0 for none
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios(const std::vector<Ratio>& ratios) const {
        std::printf("\n%-58s %10s %8s\n", "ratio (ours / reference)", "value", "goal");
        for (const Ratio& r : ratios) {
            auto a = times_.find(r.ours), b = times_.find(r.reference);
            if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
            double v = a->second / b->second;
            if (r.goal > 0)
                std::printf("%-58s %10.3f %5s%.2f %s\n", r.label.c_str(), v, "<=", r.goal,
                            v <= r.goal ? "met" : "MISSED");
            else
                std::printf("%-58s %10.3f\n", r.label.c_str(), v);
        }
    }

private:
    std::map<std::string, double> times_;
};

// Runs the registered benchmarks and prints the ratios.
inline int run_with_ratios(int argc, char** argv, const std::vector<Ratio>& ratios) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios(ratios);
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchsupport
