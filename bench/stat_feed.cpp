// A moving stand-in for /proc/stat: N cores busy at random around a mean share, rewritten
// in place every step, for the overhead benchmark to bind-mount over the real file.
//
// usage: stat_feed PATH CORES MEAN STEP_MS SEED
//   e.g. stat_feed /dev/shm/stat 16 0.30 20 1 runs until it is killed.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kUserHz = 100;  // the unit of every counter, as the kernel prints them
constexpr double kNoise = 0.25;  // a core's share is the mean plus uniform noise of ±this
constexpr int kFields = 10;      // user nice system idle iowait irq softirq steal guest gn
constexpr int kSoftirqs = 10;    // HI TIMER NET_TX NET_RX BLOCK IRQ_POLL TASKLET SCHED ...

// How a busy jiffy and an idle one are split over the fields: user, nice, system, irq and
// softirq share the busy time, idle and iowait the rest; steal and the guest times stay.
struct Split {
    int field;
    double busy, idle;
};
constexpr Split kSplit[] = {
    // field  busy   idle
    {0, 0.74, 0.0},  // user
    {1, 0.01, 0.0},  // nice
    {2, 0.21, 0.0},  // system
    {5, 0.01, 0.0},  // irq
    {6, 0.03, 0.0},  // softirq
    {3, 0.0, 0.99},  // idle
    {4, 0.0, 0.01},  // iowait
};

// A core's counts start in [base, base + base / 100) and grow by at most 100 a second, so no
// number, and no sum of up to 990 of them, gains a digit in a run (the other counters start
// as far from a power of ten): the text keeps its length, and a reader that races a rewrite
// sees the old or the new digit at each position, never a line shifted.
constexpr double kBase = 1e9;

struct Machine {
    int cores = 0;
    std::vector<double> counts;  // cores × kFields, fractions carried between steps
    double intr = 0, ctxt = 0, processes = 0;
    std::vector<double> irqs;     // per interrupt line, most of them never move
    std::vector<double> softirq;  // kSoftirqs
    double running = 1;
};

// Like the kernel's interrupt table, which grows with the number of CPUs.
int irq_lines(int cores) {
    return 408 + 8 * cores;
}

Machine make_machine(int cores, std::mt19937_64& rng) {
    Machine m;
    m.cores = cores;
    m.counts.assign(std::size_t(cores) * kFields, 0.0);
    std::uniform_real_distribution<double> start(kBase, kBase * 1.01);
    for (int c = 0; c < cores; ++c)
        for (const Split& s : kSplit) m.counts[std::size_t(c) * kFields + s.field] = start(rng);
    m.intr = start(rng) * 10;
    m.ctxt = start(rng) * 10;
    m.processes = 1e7;
    m.irqs.assign(std::size_t(irq_lines(cores)), 0.0);
    // One line in seven counts, the way a real table is mostly zeros.
    for (std::size_t i = 0; i < m.irqs.size(); i += 7) m.irqs[i] = start(rng) / 100;
    m.softirq.assign(kSoftirqs, 0.0);
    for (double& s : m.softirq) s = start(rng);
    return m;
}

// Advances every core by `jiffies` of its own share, drawn afresh, so that each reading
// sees the figures move.
void step_machine(Machine& m, double jiffies, double mean, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> noise(-kNoise, kNoise);
    double busy_sum = 0;
    for (int c = 0; c < m.cores; ++c) {
        double share = mean + noise(rng);
        share = share < 0 ? 0 : (share > 1 ? 1 : share);
        busy_sum += share;
        double* f = &m.counts[std::size_t(c) * kFields];
        for (const Split& s : kSplit)
            f[s.field] += jiffies * (share * s.busy + (1 - share) * s.idle);
    }
    // The rest of the file moves with the load: ticks, switches and forks per busy jiffy.
    const double busy = busy_sum * jiffies;
    m.intr += busy * 40 + m.cores * jiffies * 2;
    m.ctxt += busy * 60;
    m.processes += busy * 0.05;
    for (std::size_t i = 0; i < m.irqs.size(); i += 7)
        m.irqs[i] += busy * 40 / double(m.irqs.size() / 7 + 1);
    for (std::size_t i = 0; i < m.softirq.size(); ++i) m.softirq[i] += busy * (i == 1 ? 8 : 1);
    m.running = 1 + std::floor(busy_sum);
}

void put(std::string& out, double v) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, std::uint64_t(v)).ptr);
}

// The kernel's layout: the machine-wide line holds the sums of the per-core counts.
std::string render(const Machine& m, double btime, int running_width) {
    std::string out;
    out.reserve(std::size_t(m.cores + 2) * 128 + m.irqs.size() * 2 + 256);
    double sums[kFields] = {};
    for (int c = 0; c < m.cores; ++c)
        for (int k = 0; k < kFields; ++k)
            sums[k] += std::floor(m.counts[std::size_t(c) * kFields + k]);
    out += "cpu ";
    for (double s : sums) out += ' ', put(out, s);
    out += '\n';
    for (int c = 0; c < m.cores; ++c) {
        out += "cpu";
        put(out, c);
        for (int k = 0; k < kFields; ++k)
            out += ' ', put(out, m.counts[std::size_t(c) * kFields + k]);
        out += '\n';
    }
    out += "intr ";
    put(out, m.intr);
    for (double v : m.irqs) out += ' ', put(out, v);
    out += "\nctxt ";
    put(out, m.ctxt);
    out += "\nbtime ";
    put(out, btime);
    out += "\nprocesses ";
    put(out, m.processes);
    // Padded with leading spaces instead of growing a digit: still one number to a reader.
    std::string running = std::to_string(std::uint64_t(m.running));
    out += "\nprocs_running ";
    if (int(running.size()) < running_width)
        out.append(std::size_t(running_width) - running.size(), ' ');
    out += running;
    out += "\nprocs_blocked 0\nsoftirq ";
    double soft = 0;
    for (double s : m.softirq) soft += std::floor(s);
    put(out, soft);
    for (double s : m.softirq) out += ' ', put(out, s);
    out += '\n';
    return out;
}

double now_seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One pwrite of the whole text at offset 0: the bind mount holds this inode, so the file is
// never replaced, only rewritten; the length is cut only when it changed.
bool write_whole(int fd, const std::string& text, std::size_t& length) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    if (text.size() != length && ::ftruncate(fd, off_t(text.size())) != 0) return false;
    length = text.size();
    return true;
}

bool parse_number(const char* s, double& v) {
    char* end = nullptr;
    v = std::strtod(s, &end);
    return end != s && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    double cores = 0, mean = 0, step_ms = 0, seed = 0;
    if (argc != 6 || !parse_number(argv[2], cores) || !parse_number(argv[3], mean) ||
        !parse_number(argv[4], step_ms) || !parse_number(argv[5], seed) || cores < 1 ||
        cores > 4096 || mean < 0 || mean > 1 || step_ms <= 0) {
        std::fprintf(stderr, "usage: stat_feed PATH CORES MEAN STEP_MS SEED\n");
        return 2;
    }
    int fd = ::open(argv[1], O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "stat_feed: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    std::mt19937_64 rng{std::uint64_t(seed)};
    Machine m = make_machine(int(cores), rng);
    const double btime = double(::time(nullptr)) - 86400;
    const int running_width = int(std::to_string(int(cores) + 1).size());
    std::size_t length = std::size_t(-1);

    const long step_ns = long(step_ms * 1e6);
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    double last = now_seconds();
    for (;;) {
        if (!write_whole(fd, render(m, btime, running_width), length)) {
            std::fprintf(stderr, "stat_feed: %s: %s\n", argv[1], std::strerror(errno));
            return 1;
        }
        // Absolute deadlines keep the steps from drifting; the counters move by the time that
        // really passed, so a late step still gives USER_HZ jiffies a second to every core.
        next.tv_nsec += step_ns;
        while (next.tv_nsec >= 1000000000L) next.tv_nsec -= 1000000000L, ++next.tv_sec;
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
        const double t = now_seconds();
        step_machine(m, (t - last) * kUserHz, mean, rng);
        last = t;
    }
}
