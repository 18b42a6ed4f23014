// Sampler costs: reading /proc/stat against the bare file read, the per-line parse
// against the scanf conversion, and printing a 256-core frame.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/sampler.h"
#include "runtime/proc_stat.h"
#include "ratio_reporter.h"

namespace {

void BM_read_stat(benchmark::State& state) {
    // Declared outside the loop, so its construction is not timed and every iteration fills the
    // same object.
    FrCpuReading reading;
    for (auto _ : state) benchmark::DoNotOptimize(read_stat(reading));
}
BENCHMARK(BM_read_stat);

// The floor: what the kernel charges to generate and hand over the file.
void BM_bare_open_read_close(benchmark::State& state) {
    static char buf[1 << 16];
    for (auto _ : state) {
        int fd = ::open("/proc/stat", O_RDONLY | O_CLOEXEC);
        // Reads until end of file, so a pass costs at least one read more than the data needs: the
        // last one, which returns 0.
        while (::read(fd, buf, sizeof buf) > 0) {
        }
        ::close(fd);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_bare_open_read_close);

// 256 per-core lines as the kernel writes them, with large counters.
std::vector<std::string> fixture_lines() {
    std::vector<std::string> lines;
    for (int i = 0; i < 256; ++i) {
        char line[256];
        // Seven counters vary with the core and three are literal zeros, ten in all, as the
        // parsers' arrays expect. Core 2 gives "cpu2 4817500 2203 1022955 98215329 61825 0 23413 0
        // 0 0".
        std::snprintf(line, sizeof line, "cpu%d %llu %llu %llu %llu %llu %llu %llu 0 0 0\n", i,
                      4817238ULL + i * 131, 2201ULL + i, 1022941ULL + i * 7, 98213375ULL + i * 977,
                      61823ULL + i, 0ULL, 23411ULL + i);
        lines.push_back(line);
    }
    return lines;
}

void BM_parse_line(benchmark::State& state) {
    std::vector<std::string> lines = fixture_lines();
    std::uint64_t c[10];
    for (auto _ : state)
        for (const std::string& l : lines)
            benchmark::DoNotOptimize(fr_parse_stat_counters(l.data(), l.size(), c));
    // One iteration parses the whole fixture, so the item rate is in lines; 256 must match the
    // loop in fixture_lines.
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_parse_line);

void BM_parse_line_sscanf(benchmark::State& state) {
    std::vector<std::string> lines = fixture_lines();
    // The format's %*s skips the "cpuN" label without storing it, which leaves ten conversions for
    // ten slots.
    unsigned long long v[10];
    for (auto _ : state)
        for (const std::string& l : lines)
            benchmark::DoNotOptimize(std::sscanf(
                l.c_str(), "%*s %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1],
                &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]));
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_parse_line_sscanf);

void BM_parse_stat_256(benchmark::State& state) {
    std::string text = "cpu  1 2 3 4 5 6 7 8 9 10\n";
    for (const std::string& l : fixture_lines()) text += l;
    text += "intr 1 2 3\nctxt 4\n";
    FrCpuReading reading;
    for (auto _ : state) benchmark::DoNotOptimize(fr_parse_stat(text.data(), text.size(), reading));
}
BENCHMARK(BM_parse_stat_256);

void BM_print_frame_256_to_dev_null(benchmark::State& state) {
    std::vector<double> pct(256);
    // The modulo is taken in integers before the division, giving tenths from 0.0 to 100.0: core
    // 28 gets 1036 % 1001 = 35, so 3.5.
    for (int i = 0; i < 256; ++i) pct[i] = (i * 37) % 1001 / 10.0;
    // Empties stdio's buffer first, or console text still pending would follow descriptor 1 to
    // /dev/null.
    std::fflush(stdout);
    int saved = ::dup(1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    for (auto _ : state) print_frame(pct.data(), 256, 49.5);
    // Must come before descriptor 1 is restored, or the last buffered frames would land in the
    // results table.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(null);
}
BENCHMARK(BM_print_frame_256_to_dev_null);

}  // namespace

int main(int argc, char** argv) {
    // The names must equal the reported ones: print_ratios silently skips a pair when either is
    // absent, as after a rename or under a filter.
    return benchsupport::run_with_ratios(
        argc, argv,
        {{"read_stat / bare open+read+close of /proc/stat", "BM_read_stat",
          "BM_bare_open_read_close", 1.2},
         {"per-line parse / scanf conversion (256-core fixture)", "BM_parse_line",
          "BM_parse_line_sscanf", 0.25}});
}
