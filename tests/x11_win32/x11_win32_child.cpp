// Child process of the Win32 layer's tests.
//   x11_win32_child exit N   ends with exit code N
//   x11_win32_child wait     waits (up to a minute) to be killed
//   x11_win32_child fresh    checks the numbering a fresh process starts with; exit code 0 when
//                            it holds, else the number of the first failed check
//   x11_win32_child close    checks which atoms a first close request interns, in which order
//   x11_win32_child quit     the same for a first WM_QUIT
//   x11_win32_child closed-events
//                            checks that the event calls return at once while no display is open
//   x11_win32_child keysym-threads
//                            ends threads that called XKeysymToString and counts what their ends
//                            freed that was never allocated; run it under wine's heap checks
//                            (WINEDEBUG=warn+heap), which fill freed memory
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include <X11/Xlib.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Every block operator new hands out carries a mark in front of it, so that operator delete can
// tell a pointer it never handed out: such a pointer is counted and not passed on to the heap.
namespace {
constexpr std::uint64_t kNewMark = 0x6E65772D6D61726Bull;
std::atomic<int> g_foreign_deletes{0};
}  // namespace

void* operator new(std::size_t size) {
    auto* block = static_cast<std::uint64_t*>(std::malloc(size + 16));
    if (!block) throw std::bad_alloc();
    block[0] = kNewMark;
    return block + 2;
}

void operator delete(void* p) noexcept {
    if (!p) return;
    // A pointer read out of memory that wine's heap checks filled with 0xFEEEFEEE is not even
    // aligned, so its mark is not looked for.
    auto* block = static_cast<std::uint64_t*>(p) - 2;
    if (reinterpret_cast<std::uintptr_t>(p) % 16 != 0 || block[0] != kNewMark) {
        ++g_foreign_deletes;
        return;
    }
    block[0] = 0;
    std::free(block);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

int fresh() {
    // Nothing is predefined: the first name interned gets 100, whatever it is.
    if (XInternAtom(nullptr, "X", True) != None) return 1;
    if (XInternAtom(nullptr, "WM_DELETE_WINDOW", False) != 100) return 2;
    if (XInternAtom(nullptr, "WM_DELETE_WINDOW", False) != 100) return 3;
    if (XInternAtom(nullptr, "WM_PROTOCOLS", False) != 101) return 4;
    char* name = XGetAtomName(nullptr, 100);
    if (!name || std::strcmp(name, "WM_DELETE_WINDOW") != 0) return 5;
    XFree(name);

    Display* dpy = XOpenDisplay(nullptr);
    XClearArea(dpy, RootWindow(dpy, 0), 0, 0, 1, 1, True);
    XClearArea(dpy, RootWindow(dpy, 0), 0, 0, 1, 1, True);
    XEvent first, second;
    XNextEvent(dpy, &first);
    XNextEvent(dpy, &second);
    if (first.xany.serial != 1 || second.xany.serial != 2) return 6;

    XFontStruct* font = XLoadQueryFont(dpy, "fixed");
    if (!font || font->fid != 1) return 7;
    XCloseDisplay(dpy);
    return 0;
}

// The one event a first message makes, checked against the atoms it must have interned: the
// close box picks the delete atom before it names the protocol, a WM_QUIT names the protocol
// first.
int first_client_message(bool quit) {
    Display* dpy = XOpenDisplay(nullptr);
    Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, 0), 20, 20, 50, 40, 0, 0, 0);
    if (!w) return 1;
    XStoreName(dpy, w, "x11_win32 child window");
    if (quit)
        PostQuitMessage(0);
    else
        PostMessageW(FindWindowW(L"FerruleXWin32", L"x11_win32 child window"), WM_CLOSE, 0, 0);
    if (XPending(dpy) != 1) return 2;
    XEvent e;
    XNextEvent(dpy, &e);
    Atom protocols = quit ? 100 : 101, delete_window = quit ? 101 : 100;
    if (e.type != ClientMessage || e.xclient.window != (quit ? None : w)) return 3;
    if (e.xclient.message_type != protocols) return 4;
    if (static_cast<Atom>(e.xclient.data.l[0]) != delete_window) return 5;
    if (XInternAtom(dpy, "WM_PROTOCOLS", True) != protocols) return 6;
    if (XInternAtom(dpy, "WM_DELETE_WINDOW", True) != delete_window) return 7;
    XCloseDisplay(dpy);
    return 0;
}

// Without a display no event can arrive, so the calls that would wait for one return instead.
int closed_events() {
    Display* dpy = XOpenDisplay(nullptr);
    XCloseDisplay(dpy);
    XEvent e;
    std::memset(&e, 0xAB, sizeof e);
    if (XNextEvent(dpy, &e) != 0 || e.type != 0) return 1;
    std::memset(&e, 0xAB, sizeof e);
    if (XPeekEvent(dpy, &e) != 0 || e.type != 0) return 2;
    if (XPending(dpy) != 0) return 3;
    return 0;
}

// A thread's result buffer must go away with the thread without freeing anything: the check sees
// a fault only when freed memory is overwritten, which wine's heap checks do.
int keysym_threads() {
    char setting[256] = "";
    GetEnvironmentVariableA("WINEDEBUG", setting, sizeof setting);
    if (!std::strstr(setting, "warn+heap")) return 1;
    for (int i = 0; i < 4; ++i) {
        bool named = false;
        std::thread t([&named] {
            named = std::strcmp(XKeysymToString(XK_Escape), "Escape") == 0 &&
                    std::strcmp(XKeysymToString(0xFFC7), "F10") == 0 &&
                    std::strcmp(XKeysymToString(0x41), "A") == 0;
        });
        t.join();
        if (!named) return 2;
    }
    if (g_foreign_deletes != 0) {
        std::fprintf(stderr, "x11_win32_child: %d threads ended by freeing a foreign pointer\n",
                     g_foreign_deletes.load());
        return 3;
    }
    return 0;
}

int report(const char* mode, int failed) {
    if (failed) std::fprintf(stderr, "x11_win32_child: %s check %d failed\n", mode, failed);
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "exit") == 0) return std::atoi(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "wait") == 0) {
        Sleep(60000);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "fresh") == 0) return report("fresh-process", fresh());
    if (argc == 2 && std::strcmp(argv[1], "close") == 0)
        return report("close", first_client_message(false));
    if (argc == 2 && std::strcmp(argv[1], "quit") == 0)
        return report("quit", first_client_message(true));
    if (argc == 2 && std::strcmp(argv[1], "closed-events") == 0)
        return report("closed-events", closed_events());
    if (argc == 2 && std::strcmp(argv[1], "keysym-threads") == 0)
        return report("keysym-threads", keysym_threads());
    std::fprintf(stderr,
                 "usage: x11_win32_child exit N | wait | fresh | close | quit | closed-events |"
                 " keysym-threads\n");
    return 2;
}
