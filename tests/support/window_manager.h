// A real window manager (openbox) on the test's X server, for end-to-end tests of how
// the program's window is managed: started with a home of its own, so that no settings
// of the machine's user take part and nothing is written outside the scratch directory,
// ready once it manages a window of the test's own, and stopped by its pid at the end.
#pragma once

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/loadlane_process.h"
#include "support/run_program.h"
#include "support/scratch_files.h"
#include "support/x_properties.h"
#include "toolkit/base/x_error_trap.h"

namespace testsupport {

// The program's path in PATH; empty when there is none.
inline std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

class Openbox {
  public:
    static std::string program() { return find_program("openbox"); }

    // Starts openbox on DISPLAY; ready() tells when it manages the screen.
    Openbox() {
        const std::string exe = program();
        if (exe.empty() || home_.path.empty()) return;
        RunOptions o;
        o.set_env = {{"HOME", home_.path},
                     {"XDG_CONFIG_HOME", home_ / "config"},
                     {"XDG_CACHE_HOME", home_ / "cache"},
                     {"XDG_DATA_HOME", home_ / "data"}};
        std::vector<std::string> env = make_env(o);
        std::vector<std::string> argv = {exe, "--sm-disable"};
        std::vector<char*> cargv, cenv;
        for (auto& a : argv) cargv.push_back(&a[0]);
        cargv.push_back(nullptr);
        for (auto& e : env) cenv.push_back(&e[0]);
        cenv.push_back(nullptr);
        const std::string log = home_ / "stderr";
        pid_ = fork();
        if (pid_ == 0) {
            int null = open("/dev/null", O_RDWR);
            int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(null, 0);
            dup2(null, 1);
            dup2(err < 0 ? null : err, 2);
            execve(cargv[0], cargv.data(), cenv.data());
            _exit(127);
        }
    }
    ~Openbox() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        if (!LoadlaneProcess::wait_for([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; },
                                       10)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Openbox(const Openbox&) = delete;
    Openbox& operator=(const Openbox&) = delete;

    // Whether it has taken the screen by now: the root window names a check window that
    // names itself, as a window manager that follows the EWMH leaves them.
    bool took_screen(Display* d) const {
        const Property root = read_property(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK");
        if (root.longs.size() != 1) return false;
        const Window check = root.longs[0];
        xf::XErrorTrap trap(d);  // a check window left by a manager that is gone
        const Property own = read_property(d, check, "_NET_SUPPORTING_WM_CHECK");
        return own.longs.size() == 1 && own.longs[0] == check && trap.error_code == 0;
    }

    // Waits until done() holds, waking the manager at every look. openbox names its check
    // window before its event loop runs, and what reaches it in between (a map request)
    // can wait in its queue until something more comes: a property changed on the root
    // window, which it watches, is that something.
    template <class F>
    bool wait_for(Display* d, F done, double timeout_s) const {
        const Atom wake = XInternAtom(d, "_LOADLANE_TEST_WAKE", False);
        unsigned long looks = 0;
        return LoadlaneProcess::wait_for(
            [&] {
                ++looks;
                XChangeProperty(d, DefaultRootWindow(d), wake, XA_CARDINAL, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&looks), 1);
                XFlush(d);
                return done();
            },
            timeout_s);
    }

    // Waits until it manages windows: a probe window of the test's own is mapped, and
    // the manager is ready once it marks the probe with WM_STATE.
    bool wait_ready(Display* d, double timeout_s) const {
        if (!LoadlaneProcess::wait_for([&] { return took_screen(d); }, timeout_s)) return false;
        const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(d, probe);
        const bool managed = wait_for(
            d, [&] { return read_property(d, probe, "WM_STATE").type == "WM_STATE"; }, timeout_s);
        XDestroyWindow(d, probe);
        XSync(d, False);
        return managed;
    }

    // What it said on standard error, for failure messages.
    std::string err() const { return read_file(home_ / "stderr"); }

  private:
    ScratchDir home_;
    pid_t pid_ = -1;
};

}  // namespace testsupport
