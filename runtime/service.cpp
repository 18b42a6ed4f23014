// Service thread: CSV rows every interval, the screenshot after the settle time, and the
// clean shutdown on SIGINT and SIGTERM.
#include "runtime/service.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "runtime/cpu_counters.h"
#include "runtime/options.h"
#include "runtime/platform.h"
#include "runtime/proc_stat.h"
#include "runtime/screenshot.h"

// A stop request travels through two pieces of state: this flag says that the process must end,
// and a byte on the pipe cuts the current wait short. The thread looks at the flag again after
// each wait, so the pipe alone ends nothing.
std::atomic<int> g_fr_stop{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag is set from a signal handler");
int g_fr_wait[2] = {-1, -1};
std::mutex& g_log_mu = *new std::mutex;
FrCsvLogger& g_logger = *new FrCsvLogger;

const std::vector<std::string>& fr_log_columns() {
    static const std::vector<std::string> columns = {"cpu_user_jiffies", "cpu_system_jiffies",
                                                     "cpu_idle_jiffies", "cpu_iowait_jiffies"};
    return columns;
}

namespace {

// The order must match fr_log_columns, since values and column names are paired by position only.
std::vector<std::string> values_text(const FrCpuJiffies& j) {
    return {std::to_string(j.user), std::to_string(j.system), std::to_string(j.idle),
            std::to_string(j.iowait)};
}

}  // namespace

std::vector<std::string> fr_log_values_from(const char* path) {
    return values_text(fr_cpu_jiffies_from(path));
}

std::vector<std::string> fr_log_values() { return values_text(fr_cpu_jiffies()); }

namespace {

// The first row the log lost is reported once; the run goes on, and later rows may fit
// again. Called with g_log_mu held.
void report_lost_rows() {
    static bool reported = false;
    if (reported || g_logger.write_error.empty()) return;
    reported = true;
    std::fprintf(stderr, "error: %s\n", g_logger.write_error.c_str());
}

}  // namespace

void fr_close_logger() {
    std::lock_guard<std::mutex> lock(g_log_mu);
    g_logger.close();
    report_lost_rows();
}

int fr_exit_status(int status) {
    fr_close_logger();
    std::lock_guard<std::mutex> lock(g_log_mu);
    return status == 0 && !g_logger.write_error.empty() ? kFrExitLogLostRows : status;
}

void fr_stop_for_closed_output() {
    fr_close_logger();
    fr_end_broken_pipe();
}

double fr_next_row_time(double next, double interval, double t) {
    next += interval;
    if (t >= next) next = t + interval;
    if (next < t + 0.001) next = t + 0.001;
    return next;
}

// The earlier deadline wins: at t 0.2 a row due at 0.5 gives 0.3, while one due at 5 gives way to
// the screenshot and gives 1.8. The result is zero or negative once something is due.
double fr_wait_seconds(const FrServiceClock& c, double t) {
    if (c.log && c.screenshot) return (c.next >= kFrScreenshotAt ? kFrScreenshotAt : c.next) - t;
    if (c.screenshot) return kFrScreenshotAt - t;
    if (c.log) return c.next - t;
    return kFrIdleWait;
}

int fr_wait_timeout_ms(double w) {
    // Written as a negation so that NaN also gives 0.
    if (!(w > 0)) return 0;
    if (w > 2147483.0) return 2147483647;
    // Rounds up, 0.0125 s becoming 13 ms; cutting to 12 would wake the thread before the deadline.
    // The cap above keeps the product within int.
    return int(w * 1000) + 1;
}

namespace {

using Clock = std::chrono::steady_clock;

void on_stop_signal(int) {
    // The flag is stored before the pipe is signalled, so the woken thread finds it set.
    g_fr_stop.store(1);
    if (g_fr_wait[1] >= 0) fr_signal_pipe(g_fr_wait[1]);
}

[[noreturn]] void close_and_exit(int status) {
    // The main thread may be anywhere: no exit handlers, no destructors.
    _exit(fr_exit_status(status));
}

void write_row() {
    std::lock_guard<std::mutex> lock(g_log_mu);
    std::vector<std::string> values = fr_log_values();
    if (g_logger.file && !g_logger.log(values, "sample")) report_lost_rows();
}

// Ends the process either way, so a log running beside a screenshot stops here too, with its
// closing row.
[[noreturn]] void take_screenshot(Display* display, Window window) {
    std::string error;
    XLockDisplay(display);
    bool ok = fr_screenshot_window(display, window, 0, 0, g_opts.screenshot, error);
    XUnlockDisplay(display);
    if (!ok) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        close_and_exit(1);
    }
    if (g_opts.verbosity >= 0) std::fprintf(stderr, "screenshot written to %s\n", g_opts.screenshot.c_str());
    close_and_exit(0);
}

// Waits up to w seconds for the self-pipe; without a pipe, in 5 ms steps that also watch
// the stop flag.
void wait_for(double w) {
    int timeout = fr_wait_timeout_ms(w);
    if (timeout <= 0) return;
    if (g_fr_wait[0] >= 0) {
        fr_wait_readable(g_fr_wait[0], timeout);
        return;
    }
    for (auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(timeout);) {
        if (g_fr_stop.load()) break;
        fr_sleep_ms(5);
    }
    if (g_fr_stop.load()) close_and_exit(0);
}

}  // namespace

void fr_common_thread(Display* display, Window window) {
    const auto t0 = Clock::now();
    auto elapsed = [t0] {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0);
        return double(ms.count()) / 1000.0;
    };
    FrServiceClock c{!g_opts.log_path.empty(), !g_opts.screenshot.empty(), g_opts.interval, 0};
    if (c.log) {
        write_row();
        c.next = c.interval;
    }
    for (;;) {
        // Checked first in each pass, so a stop request wins over a screenshot or row that is due.
        if (g_fr_stop.load()) close_and_exit(0);
        double t = elapsed();
        if (c.screenshot && t >= kFrScreenshotAt) take_screenshot(display, window);
        if (c.log && t >= c.next) {
            write_row();
            c.next = fr_next_row_time(c.next, c.interval, t);
        }
        double w = fr_wait_seconds(c, t);
        if (w <= 0) continue;
        wait_for(w);
    }
}

void fr_start_common(Display* display, Window window) {
    if (g_opts.screenshot.empty() && g_opts.log_path.empty()) return;
    int fds[2];
    // The pipe must be in place before the handler is installed and the thread starts, as both
    // read g_fr_wait without a lock. If it fails, the entries stay -1 and the thread polls.
    if (fr_make_pipe(fds)) {
        g_fr_wait[0] = fds[0];
        g_fr_wait[1] = fds[1];
    }
    if (!g_opts.log_path.empty()) {
        std::string error;
        if (!g_logger.open(g_opts.log_path, kFrLogApp, fr_log_columns(), error)) {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            std::exit(2);
        }
        std::atexit(fr_close_logger);
    }
    fr_install_stop_handler(on_stop_signal);
    std::thread(fr_common_thread, display, window).detach();
}
