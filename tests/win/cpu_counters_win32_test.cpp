// The processor counters on Windows, in a wine prefix without a drive for the host's root:
// no program there can open /proc/stat, while wine's kernel still reads the host's counters,
// as Windows' kernel would read its own. The per-core counters read in-process against the
// host's file, the reading thread's processors, the whole machine's times in ticks, and
// loadlane.exe live there: its frames under a load on one host core, its self test and its
// CSV log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/sampler.h"
#include "runtime/cpu_counters.h"
#include "runtime/proc_stat.h"
#include "loadlane_exe_process.h"

namespace {

using wintest::lines_of;
using wintest::LoadlaneExe;
using wintest::read_file;

// Wine names a host file that no drive reaches by its Unix path under \\?\unix.
constexpr const char* kHostStat = "\\\\?\\unix\\proc\\stat";
constexpr const char* kHostShell = "\\\\?\\unix\\bin\\sh";

// The host's counters as the Linux build reads them (idle with iowait, total of all ten),
// and each core's iowait.
struct HostReading {
    int count = 0;
    std::uint64_t idle[kFrMaxCpus], total[kFrMaxCpus], iowait[kFrMaxCpus];
    bool same_core(const HostReading& o, int i) const {
        return idle[i] == o.idle[i] && total[i] == o.total[i] && iowait[i] == o.iowait[i];
    }
};

HostReading host_reading() {
    HostReading r;
    const std::string text = read_file(kHostStat);
    FrCpuReading parsed;
    r.count = fr_parse_stat(text.data(), text.size(), parsed);
    std::copy(parsed.idle, parsed.idle + r.count, r.idle);
    std::copy(parsed.total, parsed.total + r.count, r.total);
    int core = 0;
    for (const std::string& line : lines_of(text)) {
        if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 || line[3] == ' ') continue;
        std::uint64_t c[10] = {};
        if (core < kFrMaxCpus && fr_parse_stat_counters(line.data(), line.size(), c) >= 4)
            r.iowait[core++] = c[4];
    }
    return r;
}

::testing::AssertionResult proc_stat_out_of_reach() {
    if (FILE* f = std::fopen("/proc/stat", "rb")) {
        std::fclose(f);
        return ::testing::AssertionFailure()
               << "/proc/stat opens here: this prefix still has a drive for the host's root";
    }
    return ::testing::AssertionSuccess();
}

// The Windows processor that the test's process may run on with the highest number; under
// wine it is the host core of that number.
int last_allowed_core() {
    DWORD_PTR process = 0, system = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
    int core = 0;
    for (int i = 0; i < int(8 * sizeof process); ++i)
        if (process >> i & 1) core = i;
    return core;
}

// The mapping of the kernel's records (idle = IdleTime, total = KernelTime + UserTime) is
// exact here: wine makes each record from the host's per-core line, in 100 ns units, with
// iowait in the kernel time. For every core a moment is taken at which the host's line did
// not change across the kernel's reading, and there the two must agree to the tick.
struct Moment {
    bool taken = false;
    std::uint64_t linux_idle, linux_total, iowait;  // USER_HZ ticks
    std::uint64_t idle, total;                      // the kernel's, 100 ns
};

constexpr std::uint64_t kTick = 100000;  // 100 ns units in a USER_HZ tick

std::vector<Moment> moments(int cores) {
    std::vector<Moment> m(static_cast<std::size_t>(cores));
    for (int round = 0; round < 500; ++round) {
        const HostReading before = host_reading();
        FrCpuReading now;
        const int n = read_stat(now);
        const std::uint64_t* idle = now.idle;
        const std::uint64_t* total = now.total;
        const HostReading after = host_reading();
        const int read = std::min({n, before.count, after.count});
        bool all = true;
        for (int i = 0; i < cores; ++i) {
            Moment& t = m[std::size_t(i)];
            if (!t.taken && i < read && before.same_core(after, i))
                t = {true, before.idle[i], before.total[i], before.iowait[i], idle[i], total[i]};
            all = all && t.taken;
        }
        if (all) break;
    }
    return m;
}

TEST(CpuTimesWin32, ReadsEveryProcessorWithoutProcStat) {
    ASSERT_TRUE(proc_stat_out_of_reach());
    const HostReading host = host_reading();
    ASSERT_GT(host.count, 0) << "the host's " << kHostStat << " cannot be read";

    // Wine answers the group-numbered query with STATUS_NOT_IMPLEMENTED: the reading falls
    // back to the calling thread's group, which here holds every processor.
    using QueryEx = LONG(WINAPI*)(ULONG, PVOID, ULONG, PVOID, ULONG, PULONG);
    auto query_ex = reinterpret_cast<QueryEx>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformationEx")));
    if (query_ex) {
        unsigned char records[48 * kFrMaxCpus];
        USHORT group = 0;
        ULONG bytes = 0;
        EXPECT_LT(query_ex(8, &group, sizeof group, records, sizeof records, &bytes), 0)
            << "this wine reads processor groups by number: the fallback is not tested here";
    }

    ::testing::internal::CaptureStderr();
    FrCpuReading r;
    const int n = read_stat(r);
    const std::uint64_t* idle = r.idle;
    const std::uint64_t* total = r.total;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "no processor is missing";
    EXPECT_EQ(n, int(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)));
    EXPECT_EQ(n, host.count);
    for (int i = 0; i < n; ++i) {
        EXPECT_GT(idle[i], 0u) << "cpu" << i;
        EXPECT_GT(total[i], idle[i]) << "cpu" << i;
    }
}

// The fallback keeps the reading thread in group 0, and in a group where the thread already
// is, on the processors it was given there: here one processor, for a reading that starts a
// new baseline.
TEST(CpuTimesWin32, KeepsTheReadingThreadOnItsProcessors) {
    GROUP_AFFINITY given{};
    ASSERT_TRUE(GetThreadGroupAffinity(GetCurrentThread(), &given));
    GROUP_AFFINITY one = given;
    one.Mask = given.Mask & (~given.Mask + 1);
    ASSERT_TRUE(SetThreadGroupAffinity(GetCurrentThread(), &one, nullptr));

    fr_cpu_times_new_baseline();
    FrCpuReading r;
    const int n = read_stat(r);
    GROUP_AFFINITY kept{};
    const bool known = GetThreadGroupAffinity(GetCurrentThread(), &kept);
    SetThreadGroupAffinity(GetCurrentThread(), &given, nullptr);

    EXPECT_EQ(n, int(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)));
    ASSERT_TRUE(known);
    EXPECT_EQ(kept.Group, 0);
    EXPECT_EQ(kept.Mask, one.Mask);
}

// A stat file where /proc/stat would be on the current drive, while it lives.
class ProcStatOnTheDrive {
  public:
    explicit ProcStatOnTheDrive(int cores) {
        CreateDirectoryA("\\proc", nullptr);
        if (FILE* f = std::fopen(kPath, "wb")) {
            std::fputs("cpu  4 4 4 4\n", f);
            for (int i = 0; i < cores; ++i) std::fprintf(f, "cpu%d 1 1 1 1\n", i);
            std::fclose(f);
        }
    }
    ~ProcStatOnTheDrive() {
        std::remove(kPath);
        RemoveDirectoryA("\\proc");
    }
    ProcStatOnTheDrive(const ProcStatOnTheDrive&) = delete;
    ProcStatOnTheDrive& operator=(const ProcStatOnTheDrive&) = delete;

  private:
    static constexpr const char* kPath = "\\proc\\stat";
};

// Where the current drive has a /proc/stat, as wine's drive for the host's root has the
// host's own, the kernel's counters are still what is read.
TEST(CpuTimesWin32, PrefersTheKernelsCountersToAProcStatOnTheDrive) {
    const int cores = host_reading().count;
    ASSERT_GT(cores, 0);
    const int other = cores == 3 ? 4 : 3;
    FrCpuReading r;
    {
        ProcStatOnTheDrive file(other);
        ASSERT_EQ(fr_read_stat_file("/proc/stat", r), other) << "the file is not in place";
        EXPECT_EQ(read_stat(r), cores);
    }
    EXPECT_TRUE(proc_stat_out_of_reach());
}

// Over the same second the two readings give the same figures but for iowait, which the
// Linux build counts as idle and wine's kernel as busy.
TEST(CpuTimesWin32, AreTheHostsCountersWithIowaitBusy) {
    const int cores = host_reading().count;
    ASSERT_GT(cores, 0);
    const std::vector<Moment> start = moments(cores);
    Sleep(1000);
    const std::vector<Moment> end = moments(cores);
    for (int i = 0; i < cores; ++i) {
        const Moment &a = start[std::size_t(i)], &b = end[std::size_t(i)];
        ASSERT_TRUE(a.taken && b.taken) << "cpu" << i << " never held still across a reading";
        for (const Moment* t : {&a, &b}) {
            EXPECT_EQ(t->total, t->linux_total * kTick) << "cpu" << i;
            EXPECT_EQ(t->idle, (t->linux_idle - t->iowait) * kTick) << "cpu" << i;
        }
        const double linux_busy =
            busy_percent(a.linux_idle, a.linux_total, b.linux_idle, b.linux_total);
        const double windows_busy = busy_percent(a.idle, a.total, b.idle, b.total);
        const double iowait =
            b.linux_total == a.linux_total
                ? 0.0
                : 100.0 * double(b.iowait - a.iowait) / double(b.linux_total - a.linux_total);
        EXPECT_NEAR(windows_busy, linux_busy + iowait, 1e-9) << "cpu" << i;
        std::printf("cpu%-3d linux %5.1f%%  windows %5.1f%%  iowait %4.1f%%  (%llu ticks)\n", i,
                    linux_busy, windows_busy, iowait,
                    static_cast<unsigned long long>(b.linux_total - a.linux_total));
    }
}

// One frame of loadlane.exe's output: each core's percentage.
using Frame = std::vector<double>;

// The whole frames in out from `from` on.
std::vector<Frame> frames_in(const std::string& out, std::size_t from) {
    std::vector<Frame> frames;
    Frame f;
    for (const std::string& line : lines_of(out.substr(from))) {
        const std::size_t bar_end = line.find("] ");
        if (line.compare(0, 3, "cpu") == 0 && bar_end != std::string::npos) {
            f.push_back(std::strtod(line.c_str() + bar_end + 2, nullptr));
        } else if (line.compare(0, 6, "all   ") == 0) {
            const std::size_t open = line.rfind('(');
            if (open != std::string::npos && std::atoi(line.c_str() + open + 1) == int(f.size()))
                frames.push_back(f);
            f.clear();
        } else {
            f.clear();
        }
    }
    return frames;
}

std::string text_of(const Frame& f) {
    std::string s;
    for (std::size_t i = 0; i < f.size(); ++i) {
        char item[32];
        std::snprintf(item, sizeof item, " cpu%zu %.1f", i, f[i]);
        s += item;
    }
    return s;
}

bool file_exists(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// A busy loop on one host core, pinned there by the host's taskset, until it is stopped (or
// a minute has passed). Wine starts a host program by its Unix path like any other, but the
// handle it gives back does not follow the program: the loop's own file says that it runs.
// Its standard streams are not the test's, which CTest would wait for.
class HostBusyLoop {
  public:
    explicit HostBusyLoop(int core) {
        std::remove(kStop);
        std::remove(kRunning);
        std::string cmd = std::string("\"") + kHostShell + "\" -c \"exec taskset -c " +
                          std::to_string(core) + " timeout 60 sh -c 'touch " + kRunning +
                          "; while [ ! -e " + kStop + " ]; do :; done; rm -f " + kRunning + "'\"";
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE null = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, 0, &inherit, OPEN_EXISTING,
                                  0, nullptr);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = si.hStdOutput = si.hStdError = null;
        PROCESS_INFORMATION pi{};
        if (CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                           &pi)) {
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
            started_ = wintest::wait_for([] { return file_exists(kRunning); }, 30);
        }
        CloseHandle(null);
    }
    ~HostBusyLoop() { stop(); }
    HostBusyLoop(const HostBusyLoop&) = delete;
    HostBusyLoop& operator=(const HostBusyLoop&) = delete;

    bool running() const { return file_exists(kRunning); }
    void stop() {
        if (!started_) return;
        started_ = false;
        if (FILE* f = std::fopen(kStop, "wb")) std::fclose(f);
        wintest::wait_for([] { return !file_exists(kRunning); }, 30);
        std::remove(kStop);
    }

  private:
    static constexpr const char* kStop = "cpu-times-win32-busy.stop";
    static constexpr const char* kRunning = "cpu-times-win32-busy.running";
    bool started_ = false;
};

struct LogRow {
    std::string event;
    std::vector<unsigned long long> values;
};

std::vector<LogRow> log_rows(const std::string& path) {
    std::vector<LogRow> rows;
    const std::vector<std::string> lines = lines_of(read_file(path));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> fields;
        for (std::size_t p = 0;;) {
            const std::size_t comma = lines[i].find(',', p);
            fields.push_back(lines[i].substr(p, comma - p));
            if (comma == std::string::npos) break;
            p = comma + 1;
        }
        LogRow row{fields.size() > 2 ? fields[2] : "", {}};
        for (std::size_t f = 3; f < fields.size(); ++f)
            row.values.push_back(std::strtoull(fields[f].c_str(), nullptr, 10));
        rows.push_back(row);
    }
    return rows;
}

constexpr int kRowY = 562, kSelftestX = 657;

// loadlane.exe where /proc/stat cannot be opened: live frames of the host's cores that
// follow a load on one of them, a passing self test, and a log of growing values.
TEST(CpuTimesWin32, LoadlaneExeShowsTheHostsCoresLive) {
    ASSERT_TRUE(proc_stat_out_of_reach());
    const int cores = host_reading().count;
    ASSERT_GT(cores, 0);
    const std::string log = "cpu-times-win32.csv";
    std::remove(log.c_str());
    LoadlaneExe exe({"--logging", log, "--interval", "0.5"});
    ASSERT_TRUE(exe.started());
    HWND w = exe.window(60);
    ASSERT_NE(w, nullptr) << exe.err();
    ASSERT_TRUE(wintest::wait_for(
        [&] {
            return !frames_in(exe.out(), 0).empty() ||
                   exe.out().find("unreadable") != std::string::npos;
        },
        60));
    ASSERT_EQ(exe.out().find("loadlane: /proc/stat unreadable"), std::string::npos) << exe.out();
    EXPECT_EQ(frames_in(exe.out(), 0).front().size(), std::size_t(cores)) << exe.out();

    // The frames that begin after the loop is running show its core busy, the others not.
    const int busy = last_allowed_core();
    ASSERT_LT(busy, cores);
    {
        HostBusyLoop loop(busy);
        ASSERT_TRUE(loop.running()) << "taskset could not pin a loop to host core " << busy;
        const std::size_t from = exe.out().size();
        // Within five frames; the first may have begun before the loop.
        Frame loaded;
        ASSERT_TRUE(wintest::wait_for(
            [&] {
                const std::vector<Frame> frames = frames_in(exe.out(), from);
                for (const Frame& f : frames) {
                    if (f.size() == std::size_t(cores) && f[std::size_t(busy)] >= 90.0) {
                        loaded = f;
                        return true;
                    }
                }
                return frames.size() >= 5;
            },
            60));
        ASSERT_FALSE(loaded.empty()) << "cpu" << busy << " never near 100 %:\n"
                                     << exe.out().substr(from);
        std::printf("with host core %d busy:%s\n", busy, text_of(loaded).c_str());
        double others = 0;
        for (int i = 0; i < cores; ++i)
            if (i != busy) others += loaded[std::size_t(i)];
        if (cores > 1) {
            EXPECT_LT(others / (cores - 1), 50.0) << text_of(loaded);
        }
        EXPECT_TRUE(loop.running()) << "the loop ended before it was stopped";
    }

    const std::size_t before = exe.out().size();
    wintest::post_click(w, kSelftestX, kRowY);
    ASSERT_TRUE(exe.wait_out("selftest: ok (one per-core frame drawn)\n", 1, 60, before))
        << exe.out().substr(before);
    const std::string report = exe.out().substr(before);
    EXPECT_EQ(report.find("cannot read"), std::string::npos) << report;
    const std::size_t ok = report.find("selftest: ok");
    const std::size_t frame_end = report.rfind(" cores)\n", ok);
    ASSERT_NE(frame_end, std::string::npos) << report;
    const std::size_t frame_start = report.rfind('(', frame_end);
    EXPECT_EQ(std::atoi(report.c_str() + frame_start + 1), cores) << report;

    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(exe.wait_exit(60), 0);
    EXPECT_EQ(exe.err(), "");

    // user, system and idle ticks of the whole machine, no iowait; they only grow.
    std::vector<LogRow> rows = log_rows(log);
    ASSERT_GE(rows.size(), 4u) << read_file(log);
    EXPECT_EQ(rows.back().event, "shutdown");
    rows.pop_back();
    unsigned long long last_sum = 0;
    for (const LogRow& r : rows) {
        ASSERT_EQ(r.event, "sample");
        ASSERT_EQ(r.values.size(), 4u);
        EXPECT_GT(r.values[0], 0u);
        EXPECT_GT(r.values[1], 0u);
        EXPECT_GT(r.values[2], 0u);
        EXPECT_EQ(r.values[3], 0u);
        const unsigned long long sum = r.values[0] + r.values[1] + r.values[2];
        EXPECT_GT(sum, last_sum) << "rows do not grow:\n" << read_file(log);
        last_sum = sum;
    }
    EXPECT_GT(rows.back().values[0], rows.front().values[0]) << "the loop's user time";
    std::remove(log.c_str());
}

// What cannot be read is said by what Windows reads, the processor times: no message or
// status line names a /proc/stat that Windows does not have.
TEST(CpuTimesWin32, FailuresNameTheProcessorTimes) {
    const ReadFailureTexts& t = read_failure_texts();
    EXPECT_EQ(t.unreadable, "loadlane: processor times unreadable; nothing to graph\n");
    EXPECT_EQ(t.not_available, "processor times not available");
    EXPECT_EQ(t.stopping, "loadlane: cannot read processor times; stopping\n");
    EXPECT_EQ(t.went_away, "processor times went away");
    EXPECT_EQ(t.cannot_read, "loadlane: cannot read processor times\n");
}

// --- The whole machine

// The host's per-core lines summed up the way wine makes the kernel's times of them: user
// with nice, the kernel time with everything else but idle (iowait included), in ticks.
FrCpuJiffies host_times_as_wine_counts_them() {
    FrCpuJiffies t;
    // Wine names a host file that no drive reaches by its Unix path under \\?\unix.
    FILE* f = std::fopen("\\\\?\\unix\\proc\\stat", "rb");
    if (!f) return t;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "cpu", 3) != 0 || unsigned(line[3] - '0') > 9) continue;
        unsigned long long c[10] = {};
        if (std::sscanf(line, "cpu%*d %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu", &c[0],
                        &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8], &c[9]) < 4)
            continue;
        t.user += c[0] + c[1];
        t.system += c[2] + c[4] + c[5] + c[6] + c[7] + c[8] + c[9];
        t.idle += c[3];
    }
    std::fclose(f);
    return t;
}

bool within(unsigned long long v, unsigned long long low, unsigned long long high) {
    return low <= v && v <= high;
}

// GetSystemTimes in USER_HZ ticks, system = kernel - idle: under wine they are the host's
// counters, read between two readings of the host's file. (Counters that step back, as
// idle may, are given a few more tries.)
TEST(CpuJiffies, TheKernelsTimesInTicks) {
    FrCpuJiffies before, got, after;
    bool held = false;
    for (int attempt = 0; attempt < 20 && !held; ++attempt) {
        before = host_times_as_wine_counts_them();
        got = fr_cpu_jiffies();
        after = host_times_as_wine_counts_them();
        held = within(got.user, before.user, after.user) &&
               within(got.system, before.system, after.system) &&
               within(got.idle, before.idle, after.idle);
    }
    ASSERT_GT(before.idle, 0u) << "the host's /proc/stat cannot be read";
    EXPECT_TRUE(held) << "user " << got.user << " in " << before.user << ".." << after.user
                      << ", system " << got.system << " in " << before.system << ".."
                      << after.system << ", idle " << got.idle << " in " << before.idle << ".."
                      << after.idle;
    EXPECT_EQ(got.iowait, 0u);
}

}  // namespace
