// What differs between platforms: the self-pipe, waiting on it, and the main loop's wait
// on the display. One source per platform implements these (platform_posix.cpp,
// platform_win32.cpp), chosen by the build.
#pragma once

#include <X11/Xlib.h>

// Creates an anonymous pipe of runtime descriptors (read end, write end) in byte mode.
bool fr_make_pipe(int fds[2]);

// Waits until fd has input or timeout_ms passed. True when it became readable.
bool fr_wait_readable(int fd, int timeout_ms);

// Writes one byte from a signal handler (async-signal-safe).
void fr_signal_pipe(int fd);

void fr_sleep_ms(int ms);

// Routes the requests to stop the process to handler, called with SIGINT or SIGTERM: the
// signals themselves, and on Windows also the console's Ctrl+C, Ctrl+Break and close.
void fr_install_stop_handler(void (*handler)(int));

enum FrWaitResult { kFrWaitInput = 1, kFrWaitTimeout = 0, kFrWaitFailed = -1 };

// Blocks until the display has input or the interval has passed.
FrWaitResult fr_wait_display(Display* display, long seconds, long microseconds);
