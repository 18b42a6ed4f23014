// The real loadlane binary running on the test's X server, for end-to-end tests: started
// with chosen arguments and environment (optionally with a fixture bind-mounted over
// /proc/stat in a private mount namespace), its window found, driven with real input
// (xdotool and client messages), and its output and exit status collected.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/run_program.h"

namespace testsupport {

inline void sleep_s(double s) {
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(s * 1e6)));
}

// Whether this process may make a private mount namespace and bind-mount over /proc/stat.
inline bool can_fake_proc_stat() {
    static int ok = -1;
    if (ok < 0) {
        RunResult r = run_program({"/bin/sh", "-c",
                                   "command -v unshare >/dev/null && unshare -m sh -c "
                                   "'mount --bind /dev/null /proc/stat' 2>/dev/null"});
        ok = r.status == 0;
    }
    return ok == 1;
}

// Runs a shell command line and returns its status.
inline int shell(const std::string& cmd) {
    return run_program({"/bin/sh", "-c", cmd}).status;
}

// The top-level window named "loadlane - toolbench", once it is viewable; 0 while there is
// none.
inline Window loadlane_window(Display* d) {
    Window root = DefaultRootWindow(d), parent = 0, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(d, root, &root, &parent, &kids, &n)) return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(d, kids[i], &name) && name) {
            XWindowAttributes a;
            if (std::strcmp(name, "loadlane - toolbench") == 0 &&
                XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable)
                found = kids[i];
            XFree(name);
        }
    }
    if (kids) XFree(kids);
    return found;
}

class LoadlaneProcess {
  public:
    struct Options {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        std::vector<std::string> unset_env = {"FERRULE_THEME", "FERRULE_RENDER_MODE",
                                              "FERRULE_ROUNDED", "FERRULE_NO_CACHE"};
        std::string fake_stat;  // a file bind-mounted over /proc/stat, when not empty
        // When not empty, this command runs instead of the binary and `args` (a desktop
        // entry's Exec line, say); the first word is looked up on the environment's PATH.
        std::vector<std::string> command;
        // Standard output is a pipe that nothing reads until release_stdout(); the test
        // may read or close it itself through held_stdout().
        bool hold_stdout = false;
    };

    explicit LoadlaneProcess(const Options& o) { start(o); }
    ~LoadlaneProcess() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            wait_exit(5);
        }
        close_stdout();
        for (std::thread& t : readers_)
            if (t.joinable()) t.join();
    }

    pid_t pid() const { return pid_; }

    // The read end of a held standard output; -1 once released or closed.
    int held_stdout() const { return held_out_; }
    // A held standard output is read from now on, as it is without holding.
    void release_stdout() {
        if (held_out_ < 0) return;
        readers_.emplace_back([this, fd = held_out_] { pump(fd, out_); });
        held_out_ = -1;
    }
    // Closes a held standard output: the program's next write finds no reader.
    void close_stdout() {
        if (held_out_ >= 0) close(held_out_);
        held_out_ = -1;
    }

    std::string out() {
        std::lock_guard<std::mutex> l(mu_);
        return out_;
    }
    std::string err() {
        std::lock_guard<std::mutex> l(mu_);
        return err_;
    }

    // Waits until stdout holds `needle` `count` times; false on timeout.
    bool wait_out(const std::string& needle, int count = 1, double timeout_s = 10) {
        return wait_for([&] { return occurrences(out(), needle) >= count; }, timeout_s);
    }
    bool wait_err(const std::string& needle, double timeout_s = 10) {
        return wait_for([&] { return err().find(needle) != std::string::npos; }, timeout_s);
    }

    // The exit status, or -1 for a timeout or a signal.
    int wait_exit(double timeout_s = 10) {
        auto deadline = clock::now() + dur(timeout_s);
        while (!exited_) {
            int st = 0;
            pid_t r = waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                exited_ = true;
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
                signal_ = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
                break;
            }
            if (clock::now() > deadline) return -1;
            sleep_s(0.01);
        }
        for (std::thread& t : readers_)
            if (t.joinable()) t.join();
        return status_;
    }
    // Looks without reaping, so that wait_exit still gets the status. Only waitid takes
    // WNOWAIT; waitpid refuses it (EINVAL), which would read as "not running".
    bool running() {
        if (exited_) return false;
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return false;
        return info.si_pid == 0;
    }
    int term_signal() const { return signal_; }

    // The top-level window named "loadlane - toolbench", once it is viewable; 0 on timeout.
    Window find_window(Display* d, double timeout_s = 10) {
        Window found = 0;
        wait_for([&] { return (found = loadlane_window(d)) != 0; }, timeout_s);
        return found;
    }

    static int occurrences(const std::string& hay, const std::string& needle) {
        int n = 0;
        for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1))
            ++n;
        return n;
    }

    template <class F>
    static bool wait_for(F done, double timeout_s) {
        auto deadline = clock::now() + dur(timeout_s);
        while (!done()) {
            if (clock::now() > deadline) return false;
            sleep_s(0.02);
        }
        return true;
    }

  private:
    using clock = std::chrono::steady_clock;
    static clock::duration dur(double s) {
        return std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(s));
    }

    void start(const Options& o) {
        std::vector<std::string> argv;
        if (!o.fake_stat.empty()) {
            argv = {"/usr/bin/unshare",
                    "-m",
                    "/bin/sh",
                    "-c",
                    "mount --bind \"$0\" /proc/stat && exec \"$@\"",
                    o.fake_stat};
        }
        if (o.command.empty()) {
            argv.push_back(LOADLANE_BIN);
            for (const auto& a : o.args) argv.push_back(a);
        } else {
            argv.insert(argv.end(), o.command.begin(), o.command.end());
        }
        RunOptions ro;
        ro.set_env = o.env;
        ro.unset_env = o.unset_env;
        std::vector<std::string> env = make_env(ro);
        if (!o.command.empty()) argv[argv.size() - o.command.size()] = on_path(o.command[0], env);
        std::vector<char*> cargv, cenv;
        for (auto& a : argv) cargv.push_back(&a[0]);
        cargv.push_back(nullptr);
        for (auto& e : env) cenv.push_back(&e[0]);
        cenv.push_back(nullptr);
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return;
        pid_ = fork();
        if (pid_ == 0) {
            int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            execve(cargv[0], cargv.data(), cenv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        if (o.hold_stdout)
            held_out_ = out[0];
        else
            readers_.emplace_back([this, fd = out[0]] { pump(fd, out_); });
        readers_.emplace_back([this, fd = err[0]] { pump(fd, err_); });
    }

    // A command's program as a shell finds it: as written when it holds a "/", else the
    // first of the environment's PATH directories that holds it.
    static std::string on_path(const std::string& program, const std::vector<std::string>& env) {
        if (program.find('/') != std::string::npos) return program;
        std::string path;
        for (const std::string& e : env)
            if (e.compare(0, 5, "PATH=") == 0) path = e.substr(5);
        for (std::size_t from = 0; from <= path.size();) {
            std::size_t to = path.find(':', from);
            if (to == std::string::npos) to = path.size();
            const std::string candidate = path.substr(from, to - from) + "/" + program;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
            from = to + 1;
        }
        return program;
    }

    void pump(int fd, std::string& sink) {
        char buf[4096];
        for (;;) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            std::lock_guard<std::mutex> l(mu_);
            sink.append(buf, static_cast<std::size_t>(n));
        }
        close(fd);
    }

    pid_t pid_ = -1;
    int held_out_ = -1;
    bool exited_ = false;
    int status_ = -1;
    int signal_ = 0;
    std::mutex mu_;
    std::string out_, err_;
    std::vector<std::thread> readers_;
};

// --- Input as a user and a window manager give it.

// A click (button 1 unless given) at window coordinates, through xdotool.
inline void click(Window w, int x, int y, int button = 1) {
    shell("xdotool mousemove --window " + std::to_string(w) + " " + std::to_string(x) + " " +
          std::to_string(y) + " click " + std::to_string(button));
}

inline void move_pointer(Window w, int x, int y) {
    shell("xdotool mousemove --window " + std::to_string(w) + " " + std::to_string(x) + " " +
          std::to_string(y));
}

// Keys as a keyboard gives them (XTEST), to the window under the pointer: the X server's
// focus follows the pointer while no window manager sets it. Names as xdotool takes them
// ("BackSpace", "End", "Return").
inline void key(const std::string& keys) {
    shell("xdotool key --delay 20 " + keys);
}

inline void type_text(const std::string& text) {
    shell("xdotool type --delay 20 '" + text + "'");
}

// The WM_DELETE_WINDOW request a window manager sends when the user closes a window.
inline void send_wm_delete(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}

}  // namespace testsupport
