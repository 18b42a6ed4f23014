// Standard output written without waiting for its reader.
#include "runtime/console.h"

#include <cerrno>
#include <cstring>

#include "runtime/service.h"

FrConsole& fr_console() {
    static FrConsole c;
    return c;
}

namespace {

// Writes as much of data as the reader takes now: the count written, or -1 (errno set)
// when the stream failed before anything went out.
long write_now(int fd, FrOutputMode mode, const char* data, std::size_t len) {
    std::size_t done = 0;
    while (done < len) {
        long n = fr_write_output(fd, mode, data + done, len - done);
        if (n < 0) return done ? static_cast<long>(done) : -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

void report_drop(FrConsole& c, int error) {
    if (c.drop_reported) return;
    c.drop_reported = true;
    std::string line = c.app + ": ";
    if (error == 0)
        line += "standard output is not being read; output is dropped until it is\n";
    else
        line += std::string("cannot write to standard output: ") + std::strerror(error) +
                "; output is dropped\n";
    (void)write_now(c.err_fd, c.err_mode, line.data(), line.size());
}

// Sends what is left of a text that went out in part; true once nothing is left.
bool finish_pending(FrConsole& c) {
    if (c.pending.empty()) return true;
    long n = write_now(c.fd, c.mode, c.pending.data(), c.pending.size());
    if (n < 0) {
        if (errno == EPIPE) fr_stop_for_closed_output();
        return false;
    }
    c.pending.erase(0, static_cast<std::size_t>(n));
    return c.pending.empty();
}

}  // namespace

void fr_console_init(const char* app) {
    FrConsole& c = fr_console();
    c.app = app;
    c.mode = fr_make_output_nonblocking(c.fd);
    // Errors and the drop report go out the same way: a standard error that shares the
    // unread pipe must not hold the window up either.
    c.err_mode = fr_make_output_nonblocking(c.err_fd);
}

bool fr_console_write(const char* data, std::size_t len) {
    FrConsole& c = fr_console();
    if (!finish_pending(c)) {
        report_drop(c, 0);
        return false;
    }
    long n = write_now(c.fd, c.mode, data, len);
    if (n < 0) {
        const int error = errno;
        if (error == EPIPE) fr_stop_for_closed_output();
        report_drop(c, error);
        return false;
    }
    const std::size_t done = static_cast<std::size_t>(n);
    if (done == len) return true;
    if (done == 0) {
        report_drop(c, 0);
        return false;
    }
    c.pending.assign(data + done, len - done);
    return true;
}

bool fr_console_write(const std::string& text) {
    return fr_console_write(text.data(), text.size());
}
