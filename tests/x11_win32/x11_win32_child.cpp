// Child process of the Win32 layer's tests.
//   x11_win32_child exit N   ends with exit code N
//   x11_win32_child wait     waits (up to a minute) to be killed
//   x11_win32_child fresh    checks the numbering a fresh process starts with; exit code 0 when
//                            it holds, else the number of the first failed check
//   x11_win32_child close    checks which atoms a first close request interns, in which order
//   x11_win32_child quit     the same for a first WM_QUIT
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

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
    std::fprintf(stderr, "usage: x11_win32_child exit N | wait | fresh | close | quit\n");
    return 2;
}
