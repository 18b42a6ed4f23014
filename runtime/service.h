// The unattended services of the common options: the CSV log written every interval and
// the screenshot taken after the window settled, run by one background thread; and the
// clean shutdown on SIGINT and SIGTERM while they run.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/csv_logger.h"
#include "runtime/platform.h"

// Set by the SIGINT/SIGTERM handler, polled by the service thread.
extern std::atomic<int> g_fr_stop;
// The self-pipe that wakes the service thread: read end, write end; -1 without a pipe.
extern int g_fr_wait[2];
// The logger and its lock are never destroyed: the detached service thread may still be
// using them while the process runs its exit handlers.
extern std::mutex& g_log_mu;
extern FrCsvLogger& g_logger;

inline constexpr const char* kFrLogApp = "loadlane";
// The CSV value columns, in order.
const std::vector<std::string>& fr_log_columns();

// Starts the services requested in g_opts (nothing when neither a log nor a screenshot
// was asked for). Ends the process with status 2 when the log cannot be opened.
void fr_start_common(Display* display, Window window);

// The service thread's body; it ends the process and never returns.
[[noreturn]] void fr_common_thread(Display* display, Window window);

// The machine-wide user, system, idle and iowait jiffies (fr_cpu_jiffies), as decimal
// texts; "0" for what cannot be read.
std::vector<std::string> fr_log_values();

// Writes the "shutdown" row and closes the log if it is open; safe to call again.
void fr_close_logger();

// The status of a run that would end with 0 but whose log lost rows to failed writes.
inline constexpr int kFrExitLogLostRows = 3;

// Closes the log and gives the status to end the process with: `status`, or
// kFrExitLogLostRows where that is 0 and the log lost a row, its "shutdown" row included.
int fr_exit_status(int status);

// Standard output lost its reader: the program ends as a stop request ends it, the log
// closed with its "shutdown" row, and then by SIGPIPE, as a filter in a pipe would.
[[noreturn]] void fr_stop_for_closed_output();

// --- Scheduling of the service thread, exposed for tests.
struct FrServiceClock {
    bool log;         // a log is being written
    bool screenshot;  // a screenshot is pending
    double interval;  // seconds between rows
    double next;      // when the next row is due, seconds since the thread started
};

// The settle time before the screenshot and the wait when nothing is due.
inline constexpr double kFrScreenshotAt = 2.0;
inline constexpr double kFrIdleWait = 3600.0;

// After a row written at t: when the next one is due. Late rows are not caught up, and
// rows are at least a millisecond apart, so an interval too small to move the clock
// cannot make the thread spin.
double fr_next_row_time(double next, double interval, double t);

// How long to wait at t before something is due.
double fr_wait_seconds(const FrServiceClock& c, double t);

// The poll timeout in milliseconds for a wait of w seconds.
int fr_wait_timeout_ms(double w);

// The log values read from a stat file by path (fr_log_values reads /proc/stat on Linux).
std::vector<std::string> fr_log_values_from(const char* path);
