// What differs between platforms: the self-pipe, waiting on it, the main loop's wait on
// the display, signals, writing to the standard streams without waiting for their
// reader, and the lock that instances sharing one log take. One source per platform
// implements these (platform_posix.cpp, platform_win32.cpp), chosen from the build's
// table of platforms.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>

// Creates an anonymous pipe of runtime descriptors (read end, write end) in byte mode.
bool fr_make_pipe(int fds[2]);

// Waits until fd has input or timeout_ms passed. True when it became readable.
bool fr_wait_readable(int fd, int timeout_ms);

// Writes one byte from a signal handler (async-signal-safe).
void fr_signal_pipe(int fd);

void fr_sleep_ms(int ms);

// Routes the requests to stop the process to handler, called with SIGINT or SIGTERM: the
// signals themselves, and on Windows also the console's Ctrl+C, Ctrl+Break, close, log-off
// and shutdown, and the end of the session (WM_ENDSESSION), which wait for the stop.
void fr_install_stop_handler(void (*handler)(int));

enum FrWaitResult { kFrWaitInput = 1, kFrWaitTimeout = 0, kFrWaitFailed = -1 };

// Blocks until the display has input or the interval has passed.
FrWaitResult fr_wait_display(Display* display, long seconds, long microseconds);

// --- The standard streams
// How writes reach a standard stream: as the stream is (a regular file, a device that
// never holds a write back), through a descriptor of the program's own that does not
// block, or, for a socket, by sends that do not wait.
enum FrOutputMode { kFrOutputAsIs, kFrOutputNonblocking, kFrOutputSocket };

// Makes writes to fd return at once while its reader is behind, where fd is a pipe or a
// terminal: fd then refers to a file description of this process's own, opened afresh
// with O_NONBLOCK, so the flags of the description it shares with the shell and other
// processes stay as they were. Also makes a write to a pipe without a reader fail with
// EPIPE instead of ending the process.
FrOutputMode fr_make_output_nonblocking(int fd);

// Writes up to len bytes without waiting in the modes that do not block: the count
// written (0 when the reader is behind), or -1 with errno set (EPIPE: no reader).
long fr_write_output(int fd, FrOutputMode mode, const char* data, std::size_t len);

// Ends the process as a write into a pipe without a reader ends a filter (by SIGPIPE).
[[noreturn]] void fr_end_broken_pipe();

// --- Files shared between processes
// Waits for the exclusive lock on the file open as fd, which every other open of the
// same file (in this process or another) taking it excludes; the lock guards no bytes,
// so writers that do not take it are not held up. False when the file system offers no
// locks, and then nothing is held.
bool fr_lock_file(int fd);
void fr_unlock_file(int fd);
