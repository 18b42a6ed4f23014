// The loadlane binary with its standard output in a real pipe: a reader that stops
// reading must not freeze the window or tear a frame, and a reader that goes away ends
// the program as a filter ends, after the log's last row.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

#include <regex>
#include <string>
#include <vector>

#include "support/loadlane_e2e.h"
#include "support/log_checks.h"

namespace {

using namespace testsupport;

// Lines read from fd until `count` line breaks came, as `head -n count` reads them.
std::string read_lines(int fd, int count, double timeout_s) {
    std::string got;
    LoadlaneProcess::wait_for(
        [&] {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) return false;
            char c;
            if (read(fd, &c, 1) != 1) return true;
            got += c;
            return LoadlaneProcess::occurrences(got, "\n") >= count;
        },
        timeout_s);
    return got;
}

int unread_bytes(int fd) {
    int n = 0;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// Why `out` is not a sequence of whole frames and whole report lines; empty when it is.
// A frame is one line per core and the machine line, which counts those lines.
std::string torn_frame(const std::string& out) {
    static const std::regex core(R"(cpu\d+ +\[[#-]{30}\] +-?\d+\.\d%)");
    static const std::regex all(R"(all   \[[#-]{30}\] +-?\d+\.\d%  \((\d+) cores\))");
    int cores = 0;
    for (const std::string& line : lines_of(out)) {
        std::smatch m;
        if (std::regex_match(line, core)) {
            ++cores;
        } else if (std::regex_match(line, m, all)) {
            if (std::stoi(m[1]) != cores)
                return "a frame of " + std::to_string(cores) + " core lines ends with: " + line;
            cores = 0;
        } else if (line.rfind("loadlane: ", 0) != 0 || cores != 0) {
            return "torn line: " + line;
        }
    }
    return out.empty() || out.back() == '\n' ? "" : "ends inside a line";
}

class PipeE2ETest : public LoadlaneE2ETest {
  protected:
    void start_held(std::vector<std::string> args) {
        LoadlaneProcess::Options o;
        o.args = std::move(args);
        o.hold_stdout = true;
        start(o);
    }
    void set_interval(const char* seconds) {
        click_at(kEntryAt);
        key("End BackSpace BackSpace BackSpace");
        type_text(seconds);
    }
    std::vector<unsigned long> info_line() { return read_area(display, win, 20, 68, 920, 26); }
};

// `loadlane --logging run.csv | head -n 2`: the log gets its "shutdown" row before the
// program ends by SIGPIPE, as a filter does, so that a shell sees status 141.
TEST_F(PipeE2ETest, ClosedOutputEndsTheRunAfterTheLogsLastRow) {
    const std::string log = scratch / "run.csv";
    ASSERT_NO_FATAL_FAILURE(start_held({"--logging", log}));
    const std::string head = read_lines(proc->held_stdout(), 2, 20);
    ASSERT_EQ(LoadlaneProcess::occurrences(head, "\n"), 2) << head;
    EXPECT_EQ(head.rfind("cpu0 ", 0), 0u) << head;
    proc->close_stdout();

    EXPECT_EQ(proc->wait_exit(20), -1);
    EXPECT_EQ(proc->term_signal(), SIGPIPE);
    LogShape shape = log_shape(read_file(log));
    EXPECT_EQ(shape.fault, "");
    EXPECT_EQ(shape.samples.size(), 1u) << "one run, closed by its shutdown row";
    EXPECT_EQ(proc->err(), "");
}

// `loadlane | sleep 600`: the pipe fills and stays full. The window goes on sampling and
// answering; frames that do not fit are dropped whole and reported once; once the reader
// drains the pipe, frames come again, and none of them is torn.
TEST_F(PipeE2ETest, UnreadOutputNeitherFreezesTheWindowNorTearsAFrame) {
    ASSERT_NO_FATAL_FAILURE(start_held({}));
    const int fd = proc->held_stdout();
    const int capacity = fcntl(fd, F_SETPIPE_SZ, 4096);  // full after a few frames
    ASSERT_GT(capacity, 0);
    set_interval("0.1");
    // Full once the next frame cannot fit: the count stops growing.
    int unread = -1;
    ASSERT_TRUE(LoadlaneProcess::wait_for(
        [&] {
            int before = unread_bytes(fd);
            sleep_s(0.6);
            unread = unread_bytes(fd);
            return unread > capacity / 2 && unread == before;
        },
        60))
        << unread << " of " << capacity << " bytes unread";

    std::vector<unsigned long> info = info_line();
    EXPECT_TRUE(LoadlaneProcess::wait_for([&] { return info_line() != info; }, 10))
        << "the info line stopped counting samples while the pipe was full";
    EXPECT_TRUE(proc->wait_err("standard output is not being read", 10)) << proc->err();
    EXPECT_EQ(unread_bytes(fd), unread) << "nothing went into the full pipe";

    proc->release_stdout();
    ASSERT_TRUE(LoadlaneProcess::wait_for(
        [&] { return proc->out().size() >= static_cast<std::size_t>(unread); }, 10));
    const int had = frames(proc->out());
    EXPECT_TRUE(proc->wait_out(" cores)\n", had + 5, 20)) << "frames resume once the pipe drains";
    EXPECT_EQ(torn_frame(proc->out()), "");
    EXPECT_EQ(proc->err(),
              "loadlane: standard output is not being read; output is dropped until it is\n");
    EXPECT_EQ(close_window(), 0);
}

// Started with standard output and error closed (`loadlane >&- 2>&-`): the X connection
// would take descriptor 1 and receive the frames; the program points both at /dev/null
// first, and runs as usual.
TEST_F(PipeE2ETest, ClosedStandardStreamsAreNotTakenByTheXConnection) {
    pid_t pid = fork();
    if (pid == 0) {
        close(1);
        close(2);
        execl(LOADLANE_BIN, LOADLANE_BIN, static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    auto link_of = [pid](int fd) {
        char target[256] = "";
        std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
        ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        return std::string(target, n > 0 ? std::size_t(n) : 0);
    };
    Window w = 0;
    EXPECT_TRUE(LoadlaneProcess::wait_for([&] { return (w = loadlane_window(display)) != 0; }, 20));
    sleep_s(1.5);  // a frame printed
    EXPECT_EQ(link_of(1), "/dev/null");
    EXPECT_EQ(link_of(2), "/dev/null");
    if (w) send_wm_delete(display, w);
    int status = -1;
    EXPECT_TRUE(
        LoadlaneProcess::wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    if (!WIFEXITED(status)) kill(pid, SIGKILL), waitpid(pid, &status, 0);
}

}  // namespace
