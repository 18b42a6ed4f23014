// Per-core CPU sampling and statistics.
#include "app/sampler.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

#include "app/number_text.h"
#include "app/views.h"
#include "runtime/console.h"

std::uint64_t g_prev_idle[kFrMaxCpus];
std::uint64_t g_prev_tot[kFrMaxCpus];
int g_prev_id[kFrMaxCpus];
int g_ncpu = 0;
std::vector<double> g_hist_all;
std::vector<Row> g_rows;
double g_last_avg = 0;
double g_run_peak_all = 0;
double g_run_sum_all = 0;
int g_snap_index = 0;
bool g_live = false;
bool g_tracking = false;


bool& told_cores_left_out() {
    static bool told = false;
    return told;
}

int read_stat(FrCpuReading& reading) {
    const int n = fr_read_cpu_times(reading);
    bool& told = told_cores_left_out();
    if (n > 0 && reading.left_out > 0 && !told) {
        told = true;
        const int all = n + reading.left_out;
        std::fprintf(stderr, "loadlane: %d of %d cores not shown: at most %d are shown\n",
                     reading.left_out, all, kFrMaxCpus);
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
void tell_set_changes(const int* gone, int ngone, const FrCpuReading& now) {
    SetNotes& told = set_notes();
    if (ngone > 0 && !told.gone) {
        told.gone = true;
        say("loadlane: " + core_list(gone, ngone) +
            " went away; no longer shown (Refresh shows the cores present)\n");
    }
    if (now.count > g_ncpu && !told.unshown) {
        told.unshown = true;
        int unshown[kFrMaxCpus];
        int n = 0;
        for (int j = 0; j < now.count; ++j)
            if (!is_shown(now.id[j])) unshown[n++] = now.id[j];
        say("loadlane: " + core_list(unshown, n) +
            " appeared after the start; not shown (Refresh shows the cores present)\n");
    }
}

}  // namespace

int find_core(const FrCpuReading& reading, int id, int from) {
    for (int j = from; j < reading.count; ++j)
        if (reading.id[j] == id) return j;
    for (int j = 0; j < from && j < reading.count; ++j)
        if (reading.id[j] == id) return j;
    return -1;
}

int advance_cores(int* ids, std::uint64_t* idle, std::uint64_t* total, int count,
                  const FrCpuReading& now, double* pct, int* gone, int* ngone) {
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

const ReadFailureTexts& read_failure_texts() {
    static const ReadFailureTexts texts = [] {
        const std::string name = fr_cpu_times_name();
        return ReadFailureTexts{"loadlane: " + name + " unreadable; nothing to graph\n",
                                name + " not available",
                                "loadlane: cannot read " + name + "; stopping\n",
                                name + " went away", "loadlane: cannot read " + name + "\n"};
    }();
    return texts;
}

void do_track() {
    reset_stats();
    set_notes() = SetNotes{};
    fr_cpu_times_new_baseline();
    FrCpuReading r;
    int n = read_stat(r);
    if (n <= 0) {
        say(read_failure_texts().unreadable);
        g_tracking = false;
        g_ncpu = 0;
        views().set_status(read_failure_texts().not_available);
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
    FrCpuReading now;
    int got = read_stat(now);
    if (got <= 0) {
        say(read_failure_texts().stopping);
        g_tracking = false;
        views().set_status(read_failure_texts().went_away);
        views().refresh();
        views().draw_all();
        return;
    }
    double pct[kFrMaxCpus];
    int gone[kFrMaxCpus];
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
