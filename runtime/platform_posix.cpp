// Platform services on POSIX systems.
#include "runtime/platform.h"

#include <poll.h>
#include <signal.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

bool fr_make_pipe(int fds[2]) { return ::pipe(fds) == 0; }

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
