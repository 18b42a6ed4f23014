// Child process of the Win32 layer's tests.
//   x11_win32_child exit N   ends with exit code N
//   x11_win32_child wait     waits (up to a minute) to be killed
//   x11_win32_child fresh    checks the numbering a fresh process starts with; exit code 0 when
//                            it holds, else the number of the first failed check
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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "exit") == 0) return std::atoi(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "wait") == 0) {
        Sleep(60000);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "fresh") == 0) {
        int failed = fresh();
        if (failed) std::fprintf(stderr, "x11_win32_child: fresh-process check %d failed\n", failed);
        return failed;
    }
    std::fprintf(stderr, "usage: x11_win32_child exit N | wait | fresh\n");
    return 2;
}
