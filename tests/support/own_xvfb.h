// A private Xvfb of the test's own, which the test may kill: the X tests' shared server
// (with-xvfb) must outlive every test.
#pragma once

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace testsupport {

struct OwnXvfb {
    pid_t pid = -1;
    std::string display;  // ":N", the number chosen by the server
    std::string socket;   // its local socket's path

    OwnXvfb() {
        int fds[2];
        if (pipe(fds)) return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);  // its notes on display numbers already taken
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buf[16] = {};
        ssize_t n = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        if (n <= 0) return;
        const std::string number = std::to_string(std::atoi(buf));
        display = ":" + number;
        socket = "/tmp/.X11-unix/X" + number;
    }
    // Whether a client can connect; the program is started only once one could.
    bool accepts_clients() {
        Display* d = XOpenDisplay(display.c_str());
        if (d) XCloseDisplay(d);
        return d != nullptr;
    }
    void kill_now() {
        if (pid > 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0), pid = -1;
    }
    ~OwnXvfb() { kill_now(); }
    OwnXvfb(const OwnXvfb&) = delete;
    OwnXvfb& operator=(const OwnXvfb&) = delete;
};

}  // namespace testsupport
