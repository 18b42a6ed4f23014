// The loadlane binary shown over a network link that stalls and breaks: it speaks to its X
// server over TCP, through the delaying proxy (tests/support/delay_proxy.cpp), a round trip
// of 50 ms; the proxy reaches a private Xvfb through its local socket, and so do xdotool and
// the test's own connection. A link stalled for 10 s and resumed: the window catches up,
// the log keeps its rows, the process does not grow. A link that breaks: the program ends
// as it does when its X server dies.
//
// A local TCP connection takes megabytes into the kernel's buffers before a writer waits:
// stalled for 10 s, the program would not notice. The proxy and the program are therefore
// run, where they may be, in a network namespace of their own whose TCP buffers are 16 KiB,
// so that the stall backs up into the program within seconds, as a stall of minutes does
// on an ordinary link.
// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "runtime/styles.h"
#include "support/loadlane_e2e.h"
#include "support/log_checks.h"
#include "support/own_xvfb.h"

namespace {

using namespace testsupport;

// Generous limits that only a hung program reaches: waits end as soon as their condition
// holds.
constexpr double kStartWait = 60;
constexpr int kOneWayMs = 25;
constexpr int kStallSeconds = 10;
constexpr double kLogInterval = 0.2;

// A network namespace with a loopback whose TCP buffers hold 16 KiB, made by the command
// that runs the rest of its arguments (the proxy) in it.
const std::vector<std::string> kSmallBuffersNamespace = {
    "/usr/bin/unshare",
    "-n",
    "/bin/sh",
    "-c",
    "ip link set lo up && sysctl -q -w net.ipv4.tcp_wmem='4096 16384 16384' "
    "net.ipv4.tcp_rmem='4096 16384 16384' && exec \"$@\"",
    "sh"};

bool may_make_network_namespace() {
    static int ok = -1;
    if (ok < 0) {
        std::vector<std::string> probe = kSmallBuffersNamespace;
        probe.push_back("true");
        ok = run_program(probe).status == 0;
    }
    return ok == 1;
}

// What runs a command in the network namespace of process `pid`.
std::vector<std::string> in_network_of(pid_t pid) {
    return {"/usr/bin/nsenter", "-t", std::to_string(pid), "-n"};
}

// The delaying proxy as a child process, listening on a free port; `wrapper` runs it (in
// a network namespace of its own, say) and execs it.
class DelayProxy {
  public:
    DelayProxy(const std::string& target, int delay_ms, const std::vector<std::string>& wrapper) {
        int out[2];
        if (pipe(out)) return;
        std::vector<std::string> args = wrapper;
        args.insert(args.end(), {DELAY_PROXY_BIN, "0", target, std::to_string(delay_ms)});
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(&a[0]);
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        char line[32] = {};
        ssize_t n = read(out[0], line, sizeof line - 1);  // the port, once it listens
        close(out[0]);
        if (n > 0) port_ = std::atoi(line);
    }
    ~DelayProxy() { kill_now(); }
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    // The display that reaches the server through the proxy; empty when it did not start.
    std::string display() const {
        return port_ > 6000 ? "127.0.0.1:" + std::to_string(port_ - 6000) : "";
    }
    pid_t pid() const { return pid_; }
    void pause() { kill(pid_, SIGUSR1); }
    void resume() { kill(pid_, SIGUSR2); }
    void kill_now() {
        if (pid_ > 0) kill(pid_, SIGKILL), waitpid(pid_, nullptr, 0), pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
};

const WindowPlace& place_of(const std::string& name) {
    for (const WindowWidget& w : kWindowWidgets)
        if (name == w.name) return w.place;
    ADD_FAILURE() << "no widget " << name;
    return kWindowWidgets[0].place;
}

long rss_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Text as the pixels of another colour than the area's first, cut to their bounding box:
// the same text in the same core font gives the same ink wherever it was drawn.
struct TextInk {
    int width = 0, height = 0;
    std::vector<bool> on;
    bool operator==(const TextInk& o) const {
        return width == o.width && height == o.height && on == o.on;
    }
};
TextInk text_ink(Display* d, Drawable dr, int x, int y, int w, int h) {
    std::vector<unsigned long> px = read_area(d, dr, x, y, w, h);
    TextInk ink;
    if (px.empty()) return ink;
    int l = w, t = h, r = -1, b = -1;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            if (px[static_cast<std::size_t>(row * w + col)] != px[0])
                l = std::min(l, col), t = std::min(t, row), r = std::max(r, col),
                b = std::max(b, row);
    if (r < 0) return ink;
    ink.width = r - l + 1;
    ink.height = b - t + 1;
    for (int row = t; row <= b; ++row)
        for (int col = l; col <= r; ++col)
            ink.on.push_back(px[static_cast<std::size_t>(row * w + col)] != px[0]);
    return ink;
}
// The ink of `text` drawn in the styles' font, on a pixmap of the test's own.
TextInk reference_ink(Display* d, const std::string& text, int w, int h) {
    XFontStruct* font = XLoadQueryFont(d, fr_standard_style_font());
    if (!font) return TextInk{};
    const int s = DefaultScreen(d);
    Pixmap p = XCreatePixmap(d, RootWindow(d, s), static_cast<unsigned>(w),
                             static_cast<unsigned>(h), static_cast<unsigned>(DefaultDepth(d, s)));
    GC gc = XCreateGC(d, p, 0, nullptr);
    XSetForeground(d, gc, WhitePixel(d, s));
    XFillRectangle(d, p, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XSetForeground(d, gc, BlackPixel(d, s));
    XSetFont(d, gc, font->fid);
    XDrawString(d, p, gc, 2, font->ascent + 2, text.data(), static_cast<int>(text.size()));
    TextInk ink = text_ink(d, p, 0, 0, w, h);
    XFreeGC(d, gc);
    XFreePixmap(d, p);
    XFreeFont(d, font);
    return ink;
}

// The info line after the frames of `out`, worked out from their "all" lines
// ("all   [###---]  12.5%  (4 cores)"): the newest value, the cores, the peak and the
// count.
std::string info_after(const std::string& out) {
    std::string last = "0.0", peak = "0.0", cores = "0";
    int samples = 0;
    for (const std::string& line : lines_of(out)) {
        if (line.compare(0, 7, "all   [") != 0) continue;
        const std::size_t bar_end = line.find(']'), open = line.find('(');
        if (bar_end == std::string::npos || open == std::string::npos) continue;
        const std::size_t from = line.find_first_not_of(' ', bar_end + 1);
        last = line.substr(from, line.find('%', from) - from);
        cores = line.substr(open + 1, line.find(' ', open) - open - 1);
        if (std::stod(last) > std::stod(peak)) peak = last;
        ++samples;
    }
    return "all " + last + "% | cores " + cores + " | peak " + peak + "% | samples " +
           std::to_string(samples);
}

// UTC seconds as the log writes them.
std::string utc_second(std::time_t t) {
    char buf[32];
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// loadlane reaching its own server through the proxy, logging every 0.2 s; xdotool and
// the test's reads go to the server directly.
class RemoteE2ETest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
        ASSERT_TRUE(LoadlaneProcess::wait_for([&] { return x.accepts_clients(); }, kStartWait))
            << "no connection to " << x.display;
        direct = XOpenDisplay(x.display.c_str());
        ASSERT_NE(direct, nullptr);
        // xdotool, run by the input helpers, reaches the same server.
        setenv("DISPLAY", x.display.c_str(), 1);
    }
    void TearDown() override {
        proc.reset();
        link.reset();
        if (direct) XCloseDisplay(direct);
    }
    // Starts the program through a fresh proxy, both in a namespace with small buffers when
    // `small_buffers`; waits for its window and its first frame.
    void start(std::vector<std::string> args, bool small_buffers = false) {
        link = std::make_unique<DelayProxy>(
            x.socket, kOneWayMs,
            small_buffers ? kSmallBuffersNamespace : std::vector<std::string>{});
        ASSERT_FALSE(link->display().empty()) << "the proxy did not start";
        LoadlaneProcess::Options o;
        if (small_buffers) o.command = in_network_of(link->pid());
        o.command.insert(o.command.end(), {LOADLANE_BIN, "--logging", log, "--interval",
                                           std::to_string(kLogInterval)});
        o.command.insert(o.command.end(), args.begin(), args.end());
        o.env = {{"DISPLAY", link->display()}};
        proc = std::make_unique<LoadlaneProcess>(o);
        win = proc->find_window(direct, kStartWait);
        ASSERT_NE(win, 0u) << "no loadlane window through " << link->display()
                           << "; stderr: " << proc->err();
        ASSERT_TRUE(proc->wait_out(" cores)\n", 1, kStartWait)) << proc->err();
    }
    int frames_now() { return frames(proc->out()); }

    OwnXvfb x;
    Display* direct = nullptr;
    ScratchDir scratch;
    std::string log = scratch / "cpu.csv";
    std::unique_ptr<DelayProxy> link;
    std::unique_ptr<LoadlaneProcess> proc;
    Window win = 0;
};

TEST_F(RemoteE2ETest, StalledLinkCatchesUpKeepsTheLogAndDoesNotGrow) {
    const bool small_buffers = may_make_network_namespace();
    if (!small_buffers)
        std::printf(
            "no private network namespace here (unshare -n needs root): the stall "
            "goes into the kernel's buffers and the program does not wait\n");
    ASSERT_NO_FATAL_FAILURE(start({}, small_buffers));
    // Sampling at 0.1 s, typed as a user does, so that the stalled link fills up.
    const WindowPlace entry = place_of("entry");
    click(win, entry.x + entry.width / 2, entry.y + entry.height / 2);
    key("End BackSpace BackSpace BackSpace BackSpace");
    type_text("0.1");
    move_pointer(win, 1000, 0);  // off the window: motion would postpone samples
    const int warm = frames_now() + 20;
    ASSERT_TRUE(proc->wait_out(" cores)\n", warm, kStartWait)) << proc->err();

    const long rss_before = rss_kib(proc->pid());
    const int frames_before = frames_now();
    const std::time_t stalled_at = std::time(nullptr);
    link->pause();
    sleep_s(kStallSeconds);
    const int frames_stalled = frames_now() - frames_before;
    const std::time_t resumed_at = std::time(nullptr);
    link->resume();
    std::printf("while stalled for %d s: %d frames printed (%d before, at 0.1 s)\n", kStallSeconds,
                frames_stalled, frames_before);
    // The stall reached the program: its writes waited, and it sampled no more.
    if (small_buffers) {
        EXPECT_LT(frames_stalled, 10 * kStallSeconds / 2);
    }

    // Sampling goes on, and the window catches up: its info line shows the figures of the
    // newest frame printed (read again while a frame comes between the two reads).
    const int resumed = frames_now();
    ASSERT_TRUE(proc->wait_out(" cores)\n", resumed + 10, kStartWait))
        << "no frames after the link came back";
    const WindowPlace info = place_of("info");
    std::string newest;
    EXPECT_TRUE(LoadlaneProcess::wait_for(
        [&] {
            newest = info_after(proc->out());
            return text_ink(direct, win, info.x, info.y, info.width, info.height) ==
                   reference_ink(direct, newest, info.width, info.height);
        },
        kStartWait))
        << "the info line does not show '" << newest << "'";

    // Xlib's output buffer has a fixed size: a stalled link blocks the program's writes
    // instead of growing it. AddressSanitizer holds freed memory back in its quarantine,
    // so a sanitized binary's resident size grows with all it allocates, kept or not.
    const long rss_after = rss_kib(proc->pid());
    std::printf("resident: %ld KiB before the stall, %ld KiB after\n", rss_before, rss_after);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(rss_after - rss_before, 512) << "KiB grown over the stall";
#endif

    send_wm_delete(direct, win);
    EXPECT_EQ(proc->wait_exit(kStartWait), 0) << proc->err();
    EXPECT_EQ(proc->err(), "");

    // The service thread wrote its rows all through the stall: 5 in every second of it.
    const std::string text = read_file(log);
    EXPECT_EQ(log_shape(text).fault, "") << text;
    std::map<std::string, int> rows_in;
    for (const auto& row : csv_rows(text))
        if (row.size() > 2 && row[2] == "sample") ++rows_in[row[0]];
    std::string short_seconds;
    for (std::time_t t = stalled_at + 1; t < resumed_at; ++t)
        if (rows_in[utc_second(t)] < static_cast<int>(1 / kLogInterval) - 1)
            short_seconds += " " + utc_second(t) + ": " + std::to_string(rows_in[utc_second(t)]);
    EXPECT_EQ(short_seconds, "") << "seconds of the stall with rows missing";
}

// However the link breaks, running or stalled, the program ends as when its X server dies:
// Xlib's line naming the display, status 1, the log closed by its "shutdown" row.
TEST_F(RemoteE2ETest, BrokenLinkEndsAsALostServer) {
    for (bool stalled : {false, true}) {
        SCOPED_TRACE(stalled ? "killed while stalled" : "killed while running");
        ASSERT_NO_FATAL_FAILURE(start({"--theme", "nord"}));
        ASSERT_NE(read_file(log).find(",sample,"), std::string::npos);
        if (stalled) {
            link->pause();
            sleep_s(1);
        }
        const std::string display = link->display();
        link->kill_now();
        EXPECT_EQ(proc->wait_exit(kStartWait), 1) << "the process must end, not hang";
        EXPECT_NE(proc->err().find(display), std::string::npos) << proc->err();
        std::printf("on the broken link: %s", proc->err().c_str());
        EXPECT_EQ(log_shape(read_file(log)).fault, "") << read_file(log);
        std::remove(log.c_str());
    }
}

}  // namespace
