// Per-core CPU sampling and statistics.
#include "app/sampler.h"

#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

#include "app/cpu_times.h"
#include "app/number_text.h"
#include "app/views.h"
#include "runtime/console.h"

std::uint64_t g_prev_idle[kMaxCpus];
std::uint64_t g_prev_tot[kMaxCpus];
int g_prev_id[kMaxCpus];
int g_ncpu = 0;
std::vector<double> g_hist_all;
std::vector<Row> g_rows;
double g_last_avg = 0;
double g_run_peak_all = 0;
double g_run_sum_all = 0;
int g_snap_index = 0;
bool g_live = false;
bool g_tracking = false;

namespace {

// fgets into a 512-byte buffer hands a long line over in pieces of 511 bytes.
constexpr std::size_t kPieceMax = 511;

// White space as the C locale's isspace sees it: blank, \t, \n, \v, \f, \r.
bool is_c_space(char c) { return c == ' ' || unsigned(c - '\t') <= unsigned('\r' - '\t'); }

bool is_digit(char c) { return unsigned(c - '0') <= 9; }

// Eight bytes of text as one word, the first byte lowest.
std::uint64_t load8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap64(w);
#endif
    return w;
}

// How many of the word's bytes, from the first, are digits (0..8). A byte is flagged when
// it lies below '0' (its difference borrows) or above '9' (adding 0x76 reaches 0x80);
// borrows and carries only run from a flagged byte to the bytes after it.
int leading_digits(std::uint64_t w) {
    const std::uint64_t x = w - 0x3030303030303030ull;
    const std::uint64_t flagged = (x | (x + 0x7676767676767676ull)) & 0x8080808080808080ull;
    return flagged ? __builtin_ctzll(flagged) >> 3 : 8;
}

// The value of the word's first n digits (1..8): shifted up so that zeros lead, then
// pairs, fours and the eight combined in three multiplications.
std::uint64_t digits_value(std::uint64_t w, int n) {
    std::uint64_t x = (w - 0x3030303030303030ull) << (8 * (8 - n));
    x = x * 10 + (x >> 8);
    x = ((x & 0x000000ff000000ffull) * 0x000f424000000064ull +
         ((x >> 16) & 0x000000ff000000ffull) * 0x0000271000000001ull) >>
        32;
    return x & 0xffffffffull;
}

constexpr std::uint64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The digits at s (one at least) as a number, eight at a time, when they end within 16
// bytes and all of those lie before `end`: s then moves past them. False leaves s for the
// byte-wise conversion, which also handles numbers too long for 64 bits.
bool quick_number(const char*& s, const char* end, std::uint64_t& v) {
    if (end - s < 8) return false;
    const std::uint64_t w = load8(s);
    const int n = leading_digits(w);
    if (n < 8) {
        v = digits_value(w, n);
        s += n;
        return true;
    }
    if (end - s < 16) return false;
    const std::uint64_t w2 = load8(s + 8);
    const int n2 = leading_digits(w2);
    if (n2 == 8) return false;
    v = digits_value(w, 8) * kPow10[n2] + (n2 ? digits_value(w2, n2) : 0);
    s += 8 + n2;
    return true;
}

bool is_per_core_line(const char* p, std::size_t len) {
    // "cpu" followed by a blank is the machine-wide line.
    return len >= 3 && p[0] == 'c' && p[1] == 'p' && p[2] == 'u' &&
           (len == 3 || (p[3] != ' ' && p[3] != '\t'));
}

// The file is read whole into a buffer that is kept between calls.
std::vector<char>& read_buffer() {
    static std::vector<char> buf(16384);
    return buf;
}

}  // namespace

const char*& stat_path() {
    static const char* path = "/proc/stat";
    return path;
}

int parse_stat_counters(const char* s, std::size_t len, std::uint64_t counters[10]) {
    // A NUL ends the text the way it ends sscanf's input.
    if (const void* nul = std::memchr(s, '\0', len)) len = static_cast<const char*>(nul) - s;
    const char* end = s + len;
    // %*s: one word, after optional white space.
    while (s < end && is_c_space(*s)) ++s;
    if (s == end) return 0;
    while (s < end && !is_c_space(*s)) ++s;
    int n = 0;
    for (; n < 10; ++n) {
        while (s < end && is_c_space(*s)) ++s;
        bool neg = false;
        if (s < end && (*s == '+' || *s == '-')) neg = (*s++ == '-');
        if (s == end || !is_digit(*s)) break;
        std::uint64_t quick;
        if (quick_number(s, end, quick)) {
            counters[n] = neg ? 0 - quick : quick;
            continue;
        }
        // Nineteen digits always fit; only longer numbers need the overflow check.
        const char* fits = end - s > 19 ? s + 19 : end;
        std::uint64_t v = 0;
        for (; s < fits && is_digit(*s); ++s) v = v * 10 + std::uint64_t(*s - '0');
        bool overflow = false;
        for (; s < end && is_digit(*s); ++s) {
            std::uint64_t d = std::uint64_t(*s - '0');
            if (v > (UINT64_MAX - d) / 10) overflow = true;
            v = v * 10 + d;
        }
        // strtoull semantics: overflow gives the maximum; a minus sign negates modulo 2^64.
        counters[n] = overflow ? UINT64_MAX : (neg ? 0 - v : v);
    }
    return n;
}

namespace {

// The kernel's number of a per-core piece: the digits right after "cpu", ending the word
// ("cpu12 ..." is 12); -1 when the word is not "cpu" and a number in int's range.
int core_number(const char* p, std::size_t len) {
    std::size_t i = 3;
    if (i == len || !is_digit(p[i])) return -1;
    long long v = 0;
    for (; i < len && is_digit(p[i]); ++i) {
        v = v * 10 + (p[i] - '0');
        if (v > INT_MAX) return -1;
    }
    if (i < len && !is_c_space(p[i])) return -1;
    return int(v);
}

// The kernel lists its cores by rising number, so a repeat is only looked for among the
// stored cores when a number is not above every number stored (`highest`).
bool seen_before(const CpuReading& r, int id, int highest) {
    if (id > highest) return false;
    return std::find(r.id, r.id + r.count, id) != r.id + r.count;
}

}  // namespace

int parse_stat(const char* text, std::size_t len, CpuReading& r) {
    r.count = 0;
    r.left_out = 0;
    int highest = -1;
    const char* end = text + len;
    for (const char* p = text; p < end;) {
        std::size_t avail = std::size_t(end - p);
        std::size_t span = avail < kPieceMax ? avail : kPieceMax;
        const void* nl = std::memchr(p, '\n', span);
        std::size_t piece = nl ? std::size_t(static_cast<const char*>(nl) - p) + 1 : span;
        const int id = is_per_core_line(p, piece) ? core_number(p, piece) : -1;
        std::uint64_t c[10] = {};
        if (id >= 0 && parse_stat_counters(p, piece, c) >= 4) {
            if (r.count == kMaxCpus) {
                ++r.left_out;
            } else if (!seen_before(r, id, highest)) {
                highest = std::max(highest, id);
                r.id[r.count] = id;
                r.idle[r.count] = c[3] + c[4];
                r.total[r.count] = c[0] + c[1] + c[2] + c[3] + c[4] + c[5] + c[6] + c[7] + c[8] + c[9];
                ++r.count;
            }
        }
        p += piece;
    }
    return r.count;
}

namespace {

// /proc/stat is read again from the start of one descriptor kept open: procfs makes the
// text afresh for every read from offset 0, and opening and closing the file would cost
// about as much as reading it. Any other file (a copy standing in for it) is opened for
// every read, so that one replaced or removed meanwhile is seen at once.
struct KeptFile {
    int fd = -1;
    std::string path;
    bool one_piece = false;  // a short read ends the file (made_in_one_piece)
    ~KeptFile() { forget(); }
    void forget() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        path.clear();
        one_piece = false;
    }
};

KeptFile& kept_stat() {
    static KeptFile k;
    return k;
}

bool on_procfs(int fd) {
#if defined(__linux__)
    struct statfs s {};
    return ::fstatfs(fd, &s) == 0 && s.f_type == PROC_SUPER_MAGIC;
#else
    (void)fd;
    return false;
#endif
}

// Reads at offset `at` without moving the descriptor's offset where the system can.
ssize_t read_at(int fd, char* to, std::size_t room, std::size_t at) {
#if defined(__linux__)
    return ::pread(fd, to, room, static_cast<off_t>(at));
#else
    const off_t where = static_cast<off_t>(at);
    return ::lseek(fd, where, SEEK_SET) == where ? ::read(fd, to, room) : -1;
#endif
}

// Reads to the end into the read buffer, from the descriptor's offset or, `from_start`,
// from offset 0 without moving the offset (which spares a seek back to the start); the
// length, or -1 when nothing could be read. `short_read_ends`: a read that returns less
// than asked for has reached the end, so the read that would return nothing is spared.
ssize_t read_rest(int fd, bool from_start = false, bool short_read_ends = false) {
    std::vector<char>& buf = read_buffer();
    std::size_t used = 0;
    for (;;) {
        if (used == buf.size()) buf.resize(buf.size() * 2);
        char* to = buf.data() + used;
        const std::size_t room = buf.size() - used;
        ssize_t n = from_start ? read_at(fd, to, room, used) : ::read(fd, to, room);
        if (n < 0) return used ? static_cast<ssize_t>(used) : -1;
        if (n == 0) return static_cast<ssize_t>(used);
        used += std::size_t(n);
        if (short_read_ends && std::size_t(n) < room) return static_cast<ssize_t>(used);
    }
}

// The kernel makes /proc/stat's whole text at the first read from offset 0 and hands it
// out from there, so a read that returns less than asked for has reached its end. Other
// procfs files may stop a read short at a page of records, and are read to a read that
// returns nothing.
bool made_in_one_piece(const std::string& path) {
    return path == "/proc/stat";
}

}  // namespace

int read_stat_file(const char* path, CpuReading& reading) {
    KeptFile& kept = kept_stat();
    if (kept.fd >= 0 && kept.path == path) {
        ssize_t n = read_rest(kept.fd, true, kept.one_piece);
        if (n >= 0) return parse_stat(read_buffer().data(), std::size_t(n), reading);
        kept.forget();  // opened afresh below
    }
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reading.count = reading.left_out = 0;
        return -1;
    }
    ssize_t n = read_rest(fd);
    if (n >= 0 && on_procfs(fd)) {
        kept.forget();
        kept.fd = fd;
        kept.path = path;
        kept.one_piece = made_in_one_piece(kept.path);
    } else {
        ::close(fd);
    }
    return parse_stat(read_buffer().data(), n < 0 ? 0 : std::size_t(n), reading);
}

bool& told_cores_left_out() {
    static bool told = false;
    return told;
}

int read_stat(CpuReading& reading) {
    const int n = read_cpu_times(reading);
    bool& told = told_cores_left_out();
    if (n > 0 && reading.left_out > 0 && !told) {
        told = true;
        const int all = n + reading.left_out;
        std::fprintf(stderr, "loadlane: %d of %d cores not shown: at most %d are shown\n",
                     reading.left_out, all, kMaxCpus);
        std::fflush(stderr);
    }
    return n;
}

double busy_percent(std::uint64_t prev_idle, std::uint64_t prev_total, std::uint64_t idle,
                    std::uint64_t total) {
    std::uint64_t dt = total - prev_total;
    std::uint64_t di = idle - prev_idle;
    if (dt == 0) return 0.0;
    return (1.0 - double(di) / double(dt)) * 100.0;
}

double mean_percent(const double* percentages, int count) {
    if (count <= 0) return 0.0;
    double sum = 0;
    for (int i = 0; i < count; ++i) sum += percentages[i];
    return sum / count;
}

int bar_length(double percent) {
    double v = percent / 100.0 * kBarWidth + 0.5;
    // Clamp before converting: wrapped counters give values far outside int's range.
    if (!(v >= 1.0)) return 0;
    if (v >= kBarWidth) return kBarWidth;
    return int(v);
}

char* put_bar(char* to, double percent) {
    const int n = bar_length(percent);
    *to++ = '[';
    std::memset(to, '#', std::size_t(n));
    std::memset(to + n, '-', std::size_t(kBarWidth - n));
    to += kBarWidth;
    *to++ = ']';
    return to;
}

namespace {

// Room for a line's text up to its number: "cpu", an index, the padding and the bar.
constexpr std::size_t kLineHead = 3 + 24 + 1 + 1 + kBarWidth + 2;

// Appends the line's text so far, then the percentage as "%5.1f".
void append_line(std::string& out, const char* line, char* end, double percent) {
    if (std::size_t n = put_fixed(end, percent, 1, 5)) {
        out.append(line, std::size_t(end - line) + n);
    } else {
        out.append(line, std::size_t(end - line));
        append_fixed(out, percent, 1, 5);
    }
}

}  // namespace

// Each line as "cpu%-3d %s %5.1f%%\n" and the last as "all   %s %5.1f%%  (%d cores)\n",
// written without printf, which would cost more than the rest of the sample's work. Each
// line is put together in a buffer of its own and appended at once.
std::string format_frame(const double* percentages, int count, double overall, const int* ids) {
    std::string out;
    out.reserve(std::size_t(count + 1) * 48);
    char line[kLineHead + kFixedRoom];
    for (int i = 0; i < count; ++i) {
        char* p = line;
        *p++ = 'c', *p++ = 'p', *p++ = 'u';
        char* const digits = p;
        p = std::to_chars(p, line + 27, ids ? ids[i] : i).ptr;
        while (p - digits < 3) *p++ = ' ';
        *p++ = ' ';
        p = put_bar(p, percentages[i]);
        *p++ = ' ';
        append_line(out, line, p, percentages[i]);
        out += "%\n";
    }
    char* p = line;
    std::memcpy(p, "all   ", 6);
    p = put_bar(p + 6, overall);
    *p++ = ' ';
    append_line(out, line, p, overall);
    out += "%  (";
    append_integer(out, count);
    out += " cores)\n";
    return out;
}

void print_frame(const double* percentages, int count, double overall, const int* ids) {
    fr_console_write(format_frame(percentages, count, overall, ids));
}

void reset_stats() {
    g_hist_all.clear();
    g_rows.clear();
    g_last_avg = 0;
    g_run_peak_all = 0;
    g_run_sum_all = 0;
    g_snap_index = 0;
}

namespace {

// Older values are dropped kHistoryShown at a time, once the history holds twice that:
// a sample then moves no more than one value on average.
void append_history(double overall) {
    std::vector<double>& h = g_hist_all;
    if (h.capacity() < 2 * kHistoryShown) h.reserve(2 * kHistoryShown);
    if (h.size() == 2 * kHistoryShown)
        h.erase(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(kHistoryShown));
    h.push_back(overall);
}

}  // namespace

namespace {

// The numbers the rows are named by, kept beside g_rows so that a sample of the same
// cores as the one before keeps its labels.
std::vector<int>& row_ids() {
    static std::vector<int> ids;
    return ids;
}

bool same_cores(const int* ids, int count) {
    const std::vector<int>& kept = row_ids();
    if (g_rows.size() != std::size_t(count) + 1 || kept.size() != std::size_t(count)) return false;
    for (int i = 0; i < count; ++i)
        if (kept[std::size_t(i)] != (ids ? ids[i] : i)) return false;
    return true;
}

}  // namespace

void record_sample(const double* percentages, int count, double overall, const int* ids) {
    g_last_avg = overall;
    append_history(overall);
    if (overall > g_run_peak_all) g_run_peak_all = overall;
    g_run_sum_all += overall;
    g_snap_index += 1;
    if (!same_cores(ids, count)) {
        g_rows.clear();
        row_ids().clear();
        for (int i = 0; i < count; ++i) {
            const int id = ids ? ids[i] : i;
            g_rows.push_back(Row{"cpu" + std::to_string(id), 0, 0});
            row_ids().push_back(id);
        }
        g_rows.push_back(Row{"all", 0, 0});
    }
    for (int i = 0; i < count; ++i) {
        g_rows[std::size_t(i)].percent = percentages[i];
        g_rows[std::size_t(i)].bar = bar_length(percentages[i]);
    }
    g_rows.back().percent = overall;
    g_rows.back().bar = bar_length(overall);
}

// "all %.1f%% | cores %d | peak %.1f%% | samples %ld"
std::string info_line() {
    std::string s = "all ";
    append_fixed(s, g_last_avg, 1);
    s += "% | cores ";
    append_integer(s, g_ncpu);
    s += " | peak ";
    append_fixed(s, g_run_peak_all, 1);
    s += "% | samples ";
    append_integer(s, g_snap_index);
    return s;
}

// "%s: %ld samples; avg all %.1f%%; peak all %.1f%%"
std::string summary_line() {
    if (g_snap_index == 0 && g_rows.empty()) return "(no samples yet)";
    double avg = g_snap_index < 1 ? 0 : g_run_sum_all / g_snap_index;
    std::string s = g_live ? "live: " : "mock: ";
    append_integer(s, g_snap_index);
    s += " samples; avg all ";
    append_fixed(s, avg, 1);
    s += "%; peak all ";
    append_fixed(s, g_run_peak_all, 1);
    s += '%';
    return s;
}

namespace {

void say(const char* line) { fr_console_write(line, std::strlen(line)); }
void say(const std::string& line) { fr_console_write(line); }

// What a run has said about its set of cores: each change is told once, the first time.
struct SetNotes {
    bool gone = false;
    bool unshown = false;
};

SetNotes& set_notes() {
    static SetNotes notes;
    return notes;
}

// A line names this many cores at most and counts the others.
constexpr int kCoresNamed = 8;

std::string core_list(const int* ids, int n) {
    std::string s;
    for (int i = 0; i < n && i < kCoresNamed; ++i) {
        if (i) s += ", ";
        s += "cpu";
        append_integer(s, ids[i]);
    }
    if (n > kCoresNamed) {
        s += " and ";
        append_integer(s, n - kCoresNamed);
        s += " more";
    }
    return s;
}

bool is_shown(int id) { return std::find(g_prev_id, g_prev_id + g_ncpu, id) != g_prev_id + g_ncpu; }

// Once a run: cores of the set that a reading lacked, and cores of the reading that the
// set does not show (new ones, or ones back from offline).
void tell_set_changes(const int* gone, int ngone, const CpuReading& now) {
    SetNotes& told = set_notes();
    if (ngone > 0 && !told.gone) {
        told.gone = true;
        say("loadlane: " + core_list(gone, ngone) +
            " went away; no longer shown (Refresh shows the cores present)\n");
    }
    if (now.count > g_ncpu && !told.unshown) {
        told.unshown = true;
        int unshown[kMaxCpus];
        int n = 0;
        for (int j = 0; j < now.count; ++j)
            if (!is_shown(now.id[j])) unshown[n++] = now.id[j];
        say("loadlane: " + core_list(unshown, n) +
            " appeared after the start; not shown (Refresh shows the cores present)\n");
    }
}

}  // namespace

int find_core(const CpuReading& reading, int id, int from) {
    for (int j = from; j < reading.count; ++j)
        if (reading.id[j] == id) return j;
    for (int j = 0; j < from && j < reading.count; ++j)
        if (reading.id[j] == id) return j;
    return -1;
}

int advance_cores(int* ids, std::uint64_t* idle, std::uint64_t* total, int count,
                  const CpuReading& now, double* pct, int* gone, int* ngone) {
    int n = 0;
    for (int i = 0, at = 0; i < count; ++i) {
        const int j = find_core(now, ids[i], at);
        if (j < 0) {
            if (gone) gone[(*ngone)++] = ids[i];
            continue;
        }
        at = j + 1;
        pct[n] = busy_percent(idle[i], total[i], now.idle[j], now.total[j]);
        ids[n] = now.id[j];
        idle[n] = now.idle[j];
        total[n] = now.total[j];
        ++n;
    }
    return n;
}

void do_track() {
    reset_stats();
    set_notes() = SetNotes{};
    cpu_times_new_baseline();
    CpuReading r;
    int n = read_stat(r);
    if (n <= 0) {
        say("loadlane: /proc/stat unreadable; nothing to graph\n");
        g_tracking = false;
        g_ncpu = 0;
        views().set_status("/proc/stat not available");
        views().set_info();  // the statistics were reset: the last run's figures are gone
        views().refresh();
        views().draw_all();
        return;
    }
    std::copy(r.id, r.id + n, g_prev_id);
    std::copy(r.idle, r.idle + n, g_prev_idle);
    std::copy(r.total, r.total + n, g_prev_tot);
    g_ncpu = n;
    g_live = true;
    g_tracking = true;
    views().set_status("watching live...");
    views().set_info();
    views().refresh();
    views().draw_all();
}

void tick() {
    if (!g_tracking) return;
    CpuReading now;
    int got = read_stat(now);
    if (got <= 0) {
        say("loadlane: cannot read /proc/stat; stopping\n");
        g_tracking = false;
        views().set_status("/proc/stat went away");
        views().refresh();
        views().draw_all();
        return;
    }
    double pct[kMaxCpus];
    int gone[kMaxCpus];
    int ngone = 0;
    g_ncpu = advance_cores(g_prev_id, g_prev_idle, g_prev_tot, g_ncpu, now, pct, gone, &ngone);
    const int n = g_ncpu;
    double overall = mean_percent(pct, n);
    tell_set_changes(gone, ngone, now);
    print_frame(pct, n, overall, g_prev_id);
    record_sample(pct, n, overall, g_prev_id);
    views().set_info();
    views().refresh();
    views().draw_views();
}

void do_stop() {
    if (!g_tracking) return;
    g_tracking = false;
    char line[1024];
    std::snprintf(line, sizeof line, "loadlane: stopped after %ld samples; peak all %.1f%%",
                  long(g_snap_index), g_run_peak_all);
    say(line);
    say("\n");
    views().refresh();
    views().set_info();
    views().set_status("stopped");
    views().set_summary(line);
    views().draw_all();
}
