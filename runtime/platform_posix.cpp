// Platform services on POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime/platform.h"

bool fr_make_pipe(int fds[2]) {
    return ::pipe(fds) == 0;
}

bool fr_wait_readable(int fd, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeout_ms) > 0;
}

void fr_signal_pipe(int fd) {
    const unsigned char one = 1;
    int saved = errno;  // the interrupted code may be looking at errno
    (void)!::write(fd, &one, 1);
    errno = saved;
}

void fr_sleep_ms(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void fr_install_stop_handler(void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

FrWaitResult fr_wait_display(Display* display, long seconds, long microseconds) {
    int fd = ConnectionNumber(display);
    fd_set in;
    FD_ZERO(&in);
    FD_SET(fd, &in);
    timeval tv{seconds, microseconds};
    int r = ::select(fd + 1, &in, nullptr, nullptr, &tv);
    if (r > 0) return kFrWaitInput;
    return r == 0 ? kFrWaitTimeout : kFrWaitFailed;
}

namespace {

// Pipes and terminals hold a write back while their reader is behind (a full pipe, a
// terminal stopped by Ctrl+S); files and other devices take it or fail at once.
bool may_hold_writes_back(const struct stat& s, int fd) {
    return S_ISFIFO(s.st_mode) || (S_ISCHR(s.st_mode) && ::isatty(fd));
}

// A standard stream the program was started without is pointed at /dev/null: otherwise
// the next descriptor opened (the X connection) would take its number and receive what
// is printed.
void fill_if_closed(int fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
        ::dup2(null, fd);
        ::close(null);
    }
}

}  // namespace

FrOutputMode fr_make_output_nonblocking(int fd) {
    ::signal(SIGPIPE, SIG_IGN);
    fill_if_closed(fd);
    struct stat s {};
    if (::fstat(fd, &s) != 0) return kFrOutputAsIs;
    if (S_ISSOCK(s.st_mode)) return kFrOutputSocket;
    if (!may_hold_writes_back(s, fd)) return kFrOutputAsIs;
    // Opening the descriptor's /proc entry opens the pipe or terminal itself again: a new
    // file description, whose O_NONBLOCK no other process sees.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    int own = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own < 0) return kFrOutputAsIs;
    struct stat o {};
    const bool same = ::fstat(own, &o) == 0 && o.st_dev == s.st_dev && o.st_ino == s.st_ino;
    const bool moved = same && ::dup2(own, fd) == fd;
    ::close(own);
    return moved ? kFrOutputNonblocking : kFrOutputAsIs;
}

long fr_write_output(int fd, FrOutputMode mode, const char* data, std::size_t len) {
    for (;;) {
        ssize_t n = mode == kFrOutputSocket ? ::send(fd, data, len, MSG_DONTWAIT | MSG_NOSIGNAL)
                                            : ::write(fd, data, len);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

void fr_end_broken_pipe() {
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    ::pthread_sigmask(SIG_UNBLOCK, &pipe_only, nullptr);
    ::raise(SIGPIPE);
    ::_exit(128 + SIGPIPE);  // not reached while SIGPIPE ends the process
}

// flock rather than fcntl locks: those belong to the process, so two opens of the log in
// one process would not exclude each other, and closing any descriptor of the file would
// drop them.
bool fr_lock_file(int fd) {
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

void fr_unlock_file(int fd) {
    (void)::flock(fd, LOCK_UN);
}
