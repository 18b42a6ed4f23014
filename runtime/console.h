// Standard output for frames and reports that never holds up the window: what a reader
// cannot take at once is dropped whole, and a reader that went away ends the program as
// a stop request does.
#pragma once

#include <cstddef>
#include <string>

#include "runtime/platform.h"

// Makes standard output and standard error write without waiting where they are pipes or
// terminals (see fr_make_output_nonblocking). Called once by main before anything is
// printed; `app` begins the one line that reports dropped output. Without it the streams
// are written as they are, waiting for their reader.
void fr_console_init(const char* app);

// Writes text to standard output whole or not at all. A text the reader cannot take now
// is dropped, and the first drop is reported once on standard error; a text that went
// out in part (larger than the pipe's atomic size) is finished before anything else is
// written, so the stream never holds a part of one. Returns whether the text went out.
// When standard output has no reader any more, the log is closed with its "shutdown" row
// and the process ends by SIGPIPE, as a filter in a pipe would.
bool fr_console_write(const char* data, std::size_t len);
bool fr_console_write(const std::string& text);

// What the console holds: its streams and how each is written, the rest of a text that
// went out in part, whether a drop was reported. Tests point it at streams of their own.
struct FrConsole {
    int fd = 1;
    int err_fd = 2;
    FrOutputMode mode = kFrOutputAsIs;
    FrOutputMode err_mode = kFrOutputAsIs;
    std::string pending;
    bool drop_reported = false;
    std::string app = "loadlane";
};
FrConsole& fr_console();
