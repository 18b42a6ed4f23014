// The Windows platform unit: the self-pipe and its polled wait, the stop requests and the
// main loop's wait on the thread's message queue.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <winsock2.h>
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "runtime/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(SelfPipe, WakesOnTheByteAndOtherwiseAfterTheTimeout) {
    int fds[2];
    ASSERT_TRUE(fr_make_pipe(fds));
    auto start = Clock::now();
    EXPECT_FALSE(fr_wait_readable(fds[0], 60));
    EXPECT_GE(seconds_since(start), 0.05);
    EXPECT_FALSE(fr_wait_readable(fds[0], 0));

    // The byte is written from another thread while the wait is on, as a console event does.
    std::thread writer([&] {
        Sleep(50);
        fr_signal_pipe(fds[1]);
    });
    start = Clock::now();
    EXPECT_TRUE(fr_wait_readable(fds[0], 20000));
    EXPECT_LT(seconds_since(start), 10.0);
    writer.join();
    // Nothing reads the pipe: every later wait returns at once.
    EXPECT_TRUE(fr_wait_readable(fds[0], 0));

    // Byte mode: a 10 and a 26 pass through untranslated.
    unsigned char bytes[2] = {10, 26}, back[4] = {};
    ASSERT_EQ(_write(fds[1], bytes, 2), 2);
    EXPECT_EQ(_read(fds[0], back, sizeof back), 3);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[1], 10);
    EXPECT_EQ(back[2], 26);
    EXPECT_FALSE(fr_wait_readable(fds[0], 0));
    _close(fds[0]);
    _close(fds[1]);
}

TEST(SelfPipe, DescriptorsThatAreNoPipe) {
    // A file never blocks a read.
    char path[] = "platform-wait-XXXXXX";
    ASSERT_NE(_mktemp(path), nullptr);
    int file = _open(path, _O_CREAT | _O_RDWR | _O_BINARY, 0600);
    ASSERT_GE(file, 0);
    EXPECT_TRUE(fr_wait_readable(file, 0));
    _close(file);
    _unlink(path);

    // A number with no handle behind it is asked of the socket library: a datagram socket
    // is readable once a datagram waits in it.
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(s, INVALID_SOCKET);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    int len = sizeof addr;
    ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    ASSERT_EQ(_get_osfhandle(int(s)), intptr_t(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(fr_wait_readable(int(s), 20));
    ASSERT_EQ(sendto(s, "x", 1, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 1);
    EXPECT_TRUE(fr_wait_readable(int(s), 5000));
    closesocket(s);
    WSACleanup();
}

std::atomic<int> g_stop_signal{0};
void record_stop(int signal) { g_stop_signal.store(signal); }

TEST(StopRequests, SignalsReachTheHandler) {
    for (int signal : {SIGINT, SIGTERM}) {
        g_stop_signal = 0;
        fr_install_stop_handler(record_stop);  // the runtime resets a handler once it ran
        raise(signal);
        EXPECT_EQ(g_stop_signal.load(), signal);
    }
}

// A hidden window of the layer, for messages to land in.
class DisplayWait : public ::testing::Test {
protected:
    void SetUp() override {
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
        win = XCreateSimpleWindow(dpy, RootWindow(dpy, 0), 20, 20, 100, 80, 1, 0, 0xFFFFFF);
        ASSERT_NE(win, 0u);
        XStoreName(dpy, win, "platform-wait");
        hwnd = FindWindowW(L"FerruleXWin32", L"platform-wait");
        ASSERT_NE(hwnd, nullptr);
        XSync(dpy, True);
    }
    void TearDown() override { XCloseDisplay(dpy); }
    Display* dpy = nullptr;
    Window win = 0;
    HWND hwnd = nullptr;
};

TEST_F(DisplayWait, TimesOutWithoutInput) {
    struct Case {
        long seconds, microseconds;
        double at_least;
    } cases[] = {{0, 50000, 0.04}, {0, 0, 0}, {0, 1, 0}};
    for (const Case& c : cases) {
        auto start = Clock::now();
        EXPECT_EQ(fr_wait_display(dpy, c.seconds, c.microseconds), kFrWaitTimeout);
        EXPECT_GE(seconds_since(start), c.at_least) << c.microseconds;
    }
}

TEST_F(DisplayWait, AMessageWithoutAnEventIsNoInput) {
    // Only what turns into an event ends the wait early: a stray message is handled and
    // the wait goes on for the rest of the interval.
    ASSERT_TRUE(PostMessageW(hwnd, WM_NULL, 0, 0));
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 7, 0, 0));
    auto start = Clock::now();
    EXPECT_EQ(fr_wait_display(dpy, 0, 150000), kFrWaitTimeout);
    EXPECT_GE(seconds_since(start), 0.14);
    EXPECT_EQ(XPending(dpy), 0);
}

TEST_F(DisplayWait, InputEndsTheWait) {
    // Already queued in the layer, already waiting in the thread's queue, or arriving
    // while the wait is on.
    XClearArea(dpy, win, 0, 0, 10, 10, True);
    EXPECT_EQ(fr_wait_display(dpy, 30, 0), kFrWaitInput);
    XSync(dpy, True);

    ASSERT_TRUE(PostMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 6)));
    EXPECT_EQ(fr_wait_display(dpy, 30, 0), kFrWaitInput);
    XEvent e;
    XNextEvent(dpy, &e);
    EXPECT_EQ(e.type, MotionNotify);
    EXPECT_EQ(e.xmotion.x, 5);

    std::thread poster([this] {
        Sleep(100);
        PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(7, 8));
    });
    auto start = Clock::now();
    EXPECT_EQ(fr_wait_display(dpy, 30, 0), kFrWaitInput);
    EXPECT_LT(seconds_since(start), 20.0);
    poster.join();
    XNextEvent(dpy, &e);
    EXPECT_EQ(e.type, ButtonPress);
    XSync(dpy, True);
}

// --- File locks
// Two opens of one file, as two instances of the program have: while one holds the lock
// the other cannot take any of the file's bytes, yet writes its rows as usual; after the
// unlock the lock can be had again. Windows locks are mandatory, so a lock on the data
// would fail those writes; wine does not enforce that, and there only the exclusion is
// checked.
TEST(FileLock, ExcludesOtherOpensWithoutHoldingUpTheirWrites) {
    char dir[MAX_PATH], path[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, dir), 0u);
    ASSERT_NE(GetTempFileNameA(dir, "lck", 0, path), 0u);
    const int holder = _open(path, _O_RDWR | _O_APPEND | _O_BINARY);
    const int other = _open(path, _O_RDWR | _O_APPEND | _O_BINARY);
    ASSERT_GE(holder, 0);
    ASSERT_GE(other, 0);
    auto other_may_lock = [&] {
        OVERLAPPED at{};
        HANDLE h = HANDLE(_get_osfhandle(other));
        if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                        MAXDWORD, &at))
            return false;
        UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &at);
        return true;
    };
    ASSERT_TRUE(fr_lock_file(holder));
    EXPECT_FALSE(other_may_lock());
    EXPECT_EQ(_write(other, "row\n", 4), 4);
    fr_unlock_file(holder);
    EXPECT_TRUE(other_may_lock());
    ASSERT_TRUE(fr_lock_file(other));
    EXPECT_EQ(_write(holder, "row\n", 4), 4);
    fr_unlock_file(other);
    _close(holder);
    _close(other);
    DeleteFileA(path);
}

}  // namespace
