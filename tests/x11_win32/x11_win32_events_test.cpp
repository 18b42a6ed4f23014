// Windows and the event queue, driven by real Win32 messages (PostMessageW, SendMessageW,
// SetWindowPos, InvalidateRect, PostQuitMessage) through the layer's window procedure.
#include <atomic>
#include <iterator>
#include <thread>

#include "x11_win32_child_process.h"
#include "x11_win32_test_util.h"

namespace {

// Drives real windows with Win32 messages and checks the X events and window state that come out
// of the layer. WindowTest gives its tests a mapped window and an emptied queue; Windows, Pointer,
// Keys and Queue are aliases of it that only group the tests. A posted message waits in the
// thread's Win32 queue until a call such as drain or XPending fetches and translates it.
// SetWindowPos, UpdateWindow and a SendMessageW on the test's own thread run the window procedure
// at once, so the tests hold XLockDisplay around them. Tests that close the display open it again
// before they end.
constexpr long kAllInput = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                           PointerMotionMask | ExposureMask | StructureNotifyMask;
// Not zero, so a background pixel can be told from the 0 that pixel_at gives outside the back
// store.
constexpr unsigned long kBackground = 0x336699;
constexpr int kBeside = 400;  // x of a second window, clear of the first

// A mapped 200 x 150 window with every input selected and an empty queue.
class WindowTest : public DisplayTest {
protected:
    // The base class runs first because make_window already needs dpy. A fatal failure in here
    // keeps the test body from running, so tests can use win without checking it again.
    void SetUp() override {
        DisplayTest::SetUp();
        win = make_window(dpy, 200, 150, kBackground, kAllInput);
        ASSERT_NE(win.hwnd, nullptr);
        XMapWindow(dpy, win.id);
        // Mapping queues an Expose. Discarding it here lets each test count its events from zero.
        XSync(dpy, True);
    }
    // Leaves the message in the thread's queue, where it stays in posting order until the next
    // drain. A failed assertion returns from this helper only, not from the test that called it.
    void post(UINT message, WPARAM wparam, LPARAM lparam) {
        ASSERT_TRUE(PostMessageW(win.hwnd, message, wparam, lparam));
    }
    TestWindow win;
};

// Gives the root coordinates expected for a client point, computed by Windows itself and not by
// the layer under test.
POINT client_to_screen(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    return p;
}

}  // namespace

using Windows = WindowTest;

TEST_F(Windows, CreatedHiddenAsTopLevelFramesOfTheClass) {
    TestWindow w = make_window(dpy, 120, 90, 0x00FF00, 0, kBeside);
    ASSERT_NE(w.hwnd, nullptr);
    EXPECT_FALSE(IsWindowVisible(w.hwnd));
    EXPECT_EQ(GetParent(w.hwnd), nullptr);
    // The X id is kept in the window's user data, which ties the handle back to its id.
    EXPECT_EQ(static_cast<Window>(GetWindowLongPtrW(w.hwnd, GWLP_USERDATA)), w.id);
    EXPECT_TRUE(GetWindowLongW(w.hwnd, GWL_STYLE) & WS_OVERLAPPEDWINDOW);
    // Double clicks arrive as their own messages only because the class asks for them.
    EXPECT_EQ(GetClassLongW(w.hwnd, GCL_STYLE), DWORD(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS));
    EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrW(w.hwnd, GCLP_HCURSOR)),
              LoadCursor(nullptr, IDC_ARROW));
    // Without a class brush the default erase paints nothing, so Windows puts no colour of its own
    // over the back store's pixels.
    EXPECT_EQ(GetClassLongPtrW(w.hwnd, GCLP_HBRBACKGROUND), 0);
    RECT client;
    GetClientRect(w.hwnd, &client);
    // The requested size is that of the client area; the frame is added around it.
    EXPECT_EQ(client.right, 120);
    EXPECT_EQ(client.bottom, 90);
    EXPECT_EQ(picture(dpy, w.id, 0, 0, 120, 90, 0x00FF00),
              std::vector<std::string>(90, std::string(120, '#')));

    XWindowAttributes a;
    ASSERT_EQ(XGetWindowAttributes(dpy, w.id, &a), 1);
    RECT frame;
    GetWindowRect(w.hwnd, &frame);
    // Position and size are measured differently: x and y are the corner of the outer frame, width
    // and height are those of the client area.
    EXPECT_EQ(a.x, frame.left);
    EXPECT_EQ(a.y, frame.top);
    EXPECT_EQ(a.width, 120);
    EXPECT_EQ(a.height, 90);
    EXPECT_EQ(a.depth, 32);
    EXPECT_EQ(a.visual, DefaultVisual(dpy, 0));
    EXPECT_EQ(a.root, 1u);
    EXPECT_EQ(a.c_class, 4);
    EXPECT_EQ(a.colormap, 1u);
    EXPECT_EQ(a.map_state, IsUnmapped);
    // The window was made with mask 0. The new mask replaces it, and both mask fields below have
    // to read it back.
    XSelectInput(dpy, w.id, ExposureMask | KeyPressMask);
    XMapWindow(dpy, w.id);
    EXPECT_TRUE(IsWindowVisible(w.hwnd));
    ASSERT_EQ(XGetWindowAttributes(dpy, w.id, &a), 1);
    EXPECT_EQ(a.map_state, IsViewable);
    EXPECT_EQ(a.your_event_mask, ExposureMask | KeyPressMask);
    EXPECT_EQ(a.all_event_masks, ExposureMask | KeyPressMask);
    XUnmapWindow(dpy, w.id);
    EXPECT_FALSE(IsWindowVisible(w.hwnd));
    ASSERT_EQ(XGetWindowAttributes(dpy, w.id, &a), 1);
    EXPECT_EQ(a.map_state, IsUnmapped);

    // Pixmaps and the root answer geometry too; null results are allowed.
    EXPECT_EQ(XGetWindowAttributes(dpy, w.id, nullptr), 0);
    EXPECT_EQ(XGetWindowAttributes(dpy, 99, &a), 0);
    Window root = 0;
    // The start values differ from the expected results (border 9 against 0, x and y -1 against
    // 0), so an output that the call leaves unwritten fails its check.
    int x = -1, y = -1;
    unsigned int width = 0, height = 0, border = 9, depth = 0;
    Pixmap p = XCreatePixmap(dpy, 1, 7, 5, 1);
    ASSERT_EQ(XGetGeometry(dpy, p, &root, &x, &y, &width, &height, &border, &depth), 1);
    EXPECT_EQ(root, 1u);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(width, 7u);
    EXPECT_EQ(height, 5u);
    EXPECT_EQ(border, 0u);
    EXPECT_EQ(depth, 1u);
}

TEST_F(Windows, MapQueuesTheFirstExposeAndShowsTheBackStore) {
    // Wide enough for the system's minimum frame, which would make the client area larger than
    // the back store.
    TestWindow w = make_window(dpy, 160, 60, 0x00FF00, ExposureMask, kBeside);
    XMapWindow(dpy, w.id);
    std::vector<XEvent> exposes = events_of_type(drain(dpy), Expose);
    ASSERT_EQ(exposes.size(), 1u);
    EXPECT_EQ(exposes[0].xexpose.window, w.id);
    EXPECT_EQ(exposes[0].xexpose.width, 160);
    EXPECT_EQ(exposes[0].xexpose.height, 60);
    HDC dc = GetDC(w.hwnd);
    // The last pixel of a 160 x 60 window. It is green only if the copy to the screen reached the
    // far corner.
    EXPECT_EQ(GetPixel(dc, 159, 59), RGB(0, 255, 0));
    ReleaseDC(w.hwnd, dc);
}

TEST_F(Windows, TitleMoveAndResize) {
    // The bytes C3 A9 are one character in UTF-8. A title taken byte by byte would come out one
    // character longer and with the wrong letters.
    XStoreName(dpy, win.id, "caf\xC3\xA9 title");
    wchar_t title[32] = {};
    GetWindowTextW(win.hwnd, title, 32);
    EXPECT_STREQ(title, L"caf\u00e9 title");

    // The position is that of the frame's outer corner, not of the client area.
    XMoveWindow(dpy, win.id, 50, 60);
    RECT frame;
    GetWindowRect(win.hwnd, &frame);
    EXPECT_EQ(frame.left, 50);
    EXPECT_EQ(frame.top, 60);

    EXPECT_EQ(XResizeWindow(dpy, win.id, 300, 200), 1);
    RECT client;
    GetClientRect(win.hwnd, &client);
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);
    // The queue now covers both the move and the resize, yet holds one event: a move alone queues
    // no ConfigureNotify.
    std::vector<XEvent> configures = events_of_type(drain(dpy), ConfigureNotify);
    ASSERT_EQ(configures.size(), 1u);
    const XConfigureEvent& c = configures[0].xconfigure;
    EXPECT_EQ(c.window, win.id);
    EXPECT_EQ(c.event, win.id);
    // The position is reported as 0, 0 although the frame stands at 50, 60, so a program cannot
    // learn the window's place from this event.
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 0);
    EXPECT_EQ(c.width, 300);
    EXPECT_EQ(c.height, 200);

    EXPECT_EQ(XMoveResizeWindow(dpy, win.id, 30, 40, 220, 160), 1);
    GetWindowRect(win.hwnd, &frame);
    EXPECT_EQ(frame.left, 30);
    EXPECT_EQ(frame.top, 40);
    XWindowAttributes a;
    XGetWindowAttributes(dpy, win.id, &a);
    EXPECT_EQ(a.width, 220);
    EXPECT_EQ(a.height, 160);

    // Calls on ids without a Win32 window.
    Pixmap p = XCreatePixmap(dpy, 1, 4, 4, 24);
    // Resizing or mapping an id that has no window reports 0, while moving or raising one still
    // reports 1.
    EXPECT_EQ(XResizeWindow(dpy, p, 10, 10), 0);
    EXPECT_EQ(XMapWindow(dpy, p), 0);
    EXPECT_EQ(XUnmapWindow(dpy, 99), 0);
    EXPECT_EQ(XMoveWindow(dpy, 99, 0, 0), 1);
    EXPECT_EQ(XRaiseWindow(dpy, 99), 1);
}

// A back store whose byte count wraps 32 or 64 bits is never made short: creation fails and takes
// no id, and a resize to such a size keeps a back store that matches the client area.
TEST_F(Windows, SizesBeyondTheLargestBackStoreAreRefused) {
    struct Case {
        unsigned int width, height;
    };
    // At four bytes a pixel, 0x10000 x 0x10000 needs 2^34 bytes, whose low 32 bits are 0.
    // 0x80000000 x 2 gives the same total from a width that is negative as an int. The last case
    // needs nearly 2^66 bytes and so wraps 64 bits as well.
    const Case huge[] = {{0x10000u, 0x10000u}, {0x80000000u, 2}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (Case c : huge) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(XCreateSimpleWindow(dpy, 1, 0, 0, c.width, c.height, 0, 0, 0), 0u);
    }
    // Ids are handed out in sequence and win had the latest one, so the next id shows that the
    // three failed creations used none.
    EXPECT_EQ(make_window(dpy, 10, 10, 0, 0, kBeside).id, win.id + 1);

    for (Case c : huge) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // The call reports success even though such a size cannot be reached. What counts is that
        // the attributes and the client area agree afterwards, whatever size Windows settled on.
        EXPECT_EQ(XResizeWindow(dpy, win.id, c.width, c.height), 1);
        XWindowAttributes a;
        XGetWindowAttributes(dpy, win.id, &a);
        RECT client;
        GetClientRect(win.hwnd, &client);
        EXPECT_EQ(a.width, client.right);
        EXPECT_EQ(a.height, client.bottom);
        EXPECT_GT(a.width, 0);
        EXPECT_GT(a.height, 0);
        // Reads the very last pixel. Background there means that the back store reaches the corner
        // of the reported size and that any new area was filled.
        EXPECT_EQ(pixel_at(dpy, win.id, a.width - 1, a.height - 1), kBackground);
    }
}

// A resize made by someone else (the user dragging the frame) arrives as a real WM_SIZE.
TEST_F(Windows, ForeignResizeKeepsContentAndQueuesOneConfigure) {
    GC gc = XCreateGC(dpy, win.id, 0, nullptr);
    XSetForeground(dpy, gc, 0xFF0000);
    // Fills the whole old area with red, so that kept pixels differ from the background used for
    // new ones.
    XFillRectangle(dpy, win.id, gc, 0, 0, 200, 150);
    RECT frame;
    GetWindowRect(win.hwnd, &frame);
    RECT client;
    GetClientRect(win.hwnd, &client);
    // SetWindowPos takes the outer size. Adding the width and height of the frame makes the client
    // area come out at exactly 260 x 180.
    int extra_w = (frame.right - frame.left) - client.right;
    int extra_h = (frame.bottom - frame.top) - client.bottom;

    // The window procedure relies on g_mu being held, as it is inside the layer's own calls.
    XLockDisplay(dpy);
    SetWindowPos(win.hwnd, nullptr, 0, 0, 260 + extra_w, 180 + extra_h, SWP_NOMOVE | SWP_NOZORDER);
    XUnlockDisplay(dpy);
    std::vector<XEvent> configures = events_of_type(drain(dpy), ConfigureNotify);
    ASSERT_EQ(configures.size(), 1u);
    EXPECT_EQ(configures[0].xconfigure.width, 260);
    EXPECT_EQ(configures[0].xconfigure.height, 180);
    // Column 199 is the last one of the old 200 x 150 area and must keep its red; column 200 is
    // the first new one and must be background.
    EXPECT_EQ(pixel_at(dpy, win.id, 199, 149), 0xFF0000u);
    EXPECT_EQ(pixel_at(dpy, win.id, 200, 149), kBackground);
    EXPECT_EQ(pixel_at(dpy, win.id, 259, 179), kBackground);
    EXPECT_EQ(pixel_at(dpy, win.id, 260, 0), 0u) << "outside the grown back store";

    // The same size again changes nothing.
    XLockDisplay(dpy);
    SetWindowPos(win.hwnd, nullptr, 0, 0, 260 + extra_w, 180 + extra_h, SWP_NOMOVE | SWP_NOZORDER);
    XUnlockDisplay(dpy);
    EXPECT_TRUE(events_of_type(drain(dpy), ConfigureNotify).empty());
}

TEST_F(Windows, MinimisedSizeIsIgnoredAndRestoringTheOldSizeQueuesNothing) {
    XLockDisplay(dpy);
    // This WM_SIZE carries a size of 0 x 0. Taken at its word it would shrink the back store to
    // nothing, so the minimised kind has to be told apart. The real minimise and restore that
    // follow end at 200 x 150, which the back store already has, so there is no change to report.
    SendMessageW(win.hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
    ShowWindow(win.hwnd, SW_MINIMIZE);
    ShowWindow(win.hwnd, SW_RESTORE);
    XUnlockDisplay(dpy);
    EXPECT_TRUE(events_of_type(drain(dpy), ConfigureNotify).empty());
    XWindowAttributes a;
    XGetWindowAttributes(dpy, win.id, &a);
    EXPECT_EQ(a.width, 200);
    EXPECT_EQ(a.height, 150);
}

TEST_F(Windows, OnlyExposeAndConfigureFollowTheEventMask) {
    XSelectInput(dpy, win.id, NoEventMask);
    // With the mask empty, the ConfigureNotify of this resize and the Expose of the paint below
    // are both left out.
    XResizeWindow(dpy, win.id, 210, 160);
    InvalidateRect(win.hwnd, nullptr, FALSE);
    XLockDisplay(dpy);
    UpdateWindow(win.hwnd);
    XUnlockDisplay(dpy);
    post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    post(WM_MOUSEMOVE, 0, MAKELPARAM(6, 6));
    post(WM_KEYDOWN, 'Q', key_lparam('Q', false, false));
    post(WM_CLOSE, 0, 0);
    std::vector<XEvent> events = drain(dpy);
    // Two button and pointer events, one key and one close request: input and ClientMessage are
    // queued without being selected. Code that relies on the mask to keep input away would be
    // surprised here.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].type, ButtonPress);
    EXPECT_EQ(events[1].type, MotionNotify);
    EXPECT_EQ(events[2].type, KeyPress);
    EXPECT_EQ(events[3].type, ClientMessage);
    XWindowAttributes a;
    XGetWindowAttributes(dpy, win.id, &a);
    EXPECT_EQ(a.width, 210) << "the back store follows the size whatever the mask";
}

TEST_F(Windows, PaintExposesThePaintRectangleAndCopiesEverything) {
    GC gc = XCreateGC(dpy, win.id, 0, nullptr);
    XSetForeground(dpy, gc, 0x0000FF);
    XFillRectangle(dpy, win.id, gc, 0, 0, 200, 150);  // drawn, not yet presented
    // A RECT holds edges and an Expose holds a size: left 10, top 20, right 60, bottom 50 becomes
    // x 10, y 20, width 50, height 30.
    RECT dirty{10, 20, 60, 50};
    InvalidateRect(win.hwnd, &dirty, FALSE);
    XLockDisplay(dpy);
    UpdateWindow(win.hwnd);
    XUnlockDisplay(dpy);
    std::vector<XEvent> exposes = events_of_type(drain(dpy), Expose);
    ASSERT_EQ(exposes.size(), 1u);
    const XExposeEvent& e = exposes[0].xexpose;
    EXPECT_EQ(e.window, win.id);
    EXPECT_EQ(e.x, 10);
    EXPECT_EQ(e.y, 20);
    EXPECT_EQ(e.width, 50);
    EXPECT_EQ(e.height, 30);
    EXPECT_EQ(e.count, 0);
    // The blit covered the whole window, not just the paint rectangle (wine clips a window DC to
    // what is valid, so the pixel outside is read through a fresh DC after the paint).
    HDC dc = GetDC(win.hwnd);
    // COLORREF keeps red in its low byte where an X pixel keeps blue, so swapped channels would
    // show up as red here.
    EXPECT_EQ(GetPixel(dc, 30, 30), RGB(0, 0, 255));
    ReleaseDC(win.hwnd, dc);
}

TEST_F(Windows, CloseBoxAsksWithTheRegisteredProtocolAtom) {
    Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    Atom delete_window = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    Atom custom = XInternAtom(dpy, "windows test custom delete", False);
    // The first case registers nothing and expects WM_DELETE_WINDOW as the default; the second
    // expects an atom that the program registered.
    struct Case {
        bool register_protocol;
        Atom expected;
    };
    for (Case c : {Case{false, delete_window}, Case{true, custom}}) {
        TestWindow w = make_window(dpy, 50, 40, 0, 0, kBeside);
        if (c.register_protocol) {
            // WM_DELETE_WINDOW is in the list too, but second. The close request must name the
            // first entry, so the order in which a program registers its protocols matters.
            Atom list[] = {custom, delete_window};
            XSetWMProtocols(dpy, w.id, list, 2);
        }
        // The window was made with event mask 0, so the close request must get through without
        // being selected.
        PostMessageW(w.hwnd, WM_CLOSE, 0, 0);
        std::vector<XEvent> events = drain(dpy);
        ASSERT_EQ(events.size(), 1u);
        const XClientMessageEvent& m = events[0].xclient;
        EXPECT_EQ(m.type, ClientMessage);
        EXPECT_EQ(m.window, w.id);
        EXPECT_EQ(m.message_type, protocols);
        EXPECT_EQ(m.format, 32);
        EXPECT_EQ(static_cast<Atom>(m.data.l[0]), c.expected);
        EXPECT_NE(m.data.l[1], 0) << "the close request carries its time";
        EXPECT_TRUE(IsWindow(w.hwnd)) << "the close box must not destroy the window";
    }
}

TEST_F(Windows, QuitBecomesACloseRequestForNone) {
    // PostQuitMessage only sets a flag on the queue, and WM_QUIT is made once no posted message is
    // left. The key posted afterwards is therefore fetched first.
    PostQuitMessage(0);
    post(WM_KEYDOWN, VK_ESCAPE, key_lparam(VK_ESCAPE, false, false));
    std::vector<XEvent> events = drain(dpy);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, KeyPress) << "WM_QUIT comes after the posted messages";
    const XClientMessageEvent& m = events[1].xclient;
    EXPECT_EQ(m.type, ClientMessage);
    EXPECT_EQ(m.window, None);
    // With True the lookup creates nothing, so the layer must already have both atoms by the time
    // the quit is translated.
    EXPECT_EQ(m.message_type, XInternAtom(dpy, "WM_PROTOCOLS", True));
    EXPECT_EQ(static_cast<Atom>(m.data.l[0]), XInternAtom(dpy, "WM_DELETE_WINDOW", True));
    // A time of 0 and window None set this request apart from that of a close box, which names its
    // window and carries a time that is not 0.
    EXPECT_EQ(m.data.l[1], 0);
}

namespace {

// A global counter, because the handler is a plain function that gets no argument to carry a
// test's own state.
std::atomic<int> g_session_ends{0};
void count_session_end() { ++g_session_ends; }

// Sends a message from another thread, as Windows sends the session's messages, while this
// thread drains its queue through the layer, which dispatches it to the window procedure.
LRESULT send_from_another_thread(Display* dpy, HWND hwnd, UINT message, WPARAM wparam,
                                 LPARAM lparam) {
    std::atomic<bool> done{false};
    LRESULT result = 0;
    std::thread sender([&] {
        // The result is stored before the flag is raised, so the loop cannot end while the result
        // is still unwritten.
        result = SendMessageW(hwnd, message, wparam, lparam);
        done = true;
    });
    // A SendMessageW from another thread returns only after the thread that owns the window has
    // fetched and handled the message. This thread must therefore keep pumping; joining the sender
    // straight away would leave both waiting for each other.
    while (!done) {
        XPending(dpy);
        Sleep(1);
    }
    sender.join();
    return result;
}

}  // namespace

// Log-off and shutdown first ask whether the session may end, then say whether it does; only
// a session that really ends calls the program's handler. Neither message queues an event.
TEST_F(Windows, SessionEndCallsTheHandlerOnlyWhenTheSessionEnds) {
    struct Case {
        bool handler;
        WPARAM ends;
        int calls;
    };
    // Handler set and session ending gives one call; handler set but the end called off gives
    // none; no handler gives none and must not fail on the null pointer.
    const Case cases[] = {{true, TRUE, 1}, {true, FALSE, 0}, {false, TRUE, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "handler " << c.handler << ", ends " << c.ends);
        g_session_ends = 0;
        FRXSetSessionEndHandler(c.handler ? count_session_end : nullptr);
        // Asking must be answered with TRUE, which lets the session end, whether or not a handler
        // is set.
        EXPECT_EQ(send_from_another_thread(dpy, win.hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF),
                  TRUE);
        EXPECT_EQ(g_session_ends.load(), 0) << "asking ends nothing";
        send_from_another_thread(dpy, win.hwnd, WM_ENDSESSION, c.ends, ENDSESSION_LOGOFF);
        EXPECT_EQ(g_session_ends.load(), c.calls);
        EXPECT_TRUE(drain(dpy).empty());
        EXPECT_TRUE(IsWindow(win.hwnd));
    }
    // The handler belongs to no display or window, so it would stay set for later tests if it were
    // not cleared here.
    FRXSetSessionEndHandler(nullptr);
}

TEST_F(Windows, DestroyedWindowKeepsItsIdAndBackStore) {
    TestWindow w = make_window(dpy, 40, 30, 0x00FF00, kAllInput, kBeside);
    EXPECT_EQ(XDestroyWindow(dpy, w.id), 1);
    EXPECT_FALSE(IsWindow(w.hwnd));
    // WM_DESTROY posts no WM_QUIT, so no close request for None appears.
    EXPECT_TRUE(drain(dpy).empty());
    // The Win32 window is gone, but its last pixel can still be read by id, so drawing state
    // outlives the window.
    EXPECT_EQ(pixel_at(dpy, w.id, 39, 29), 0x00FF00u);
    // What still works on the id differs by call: mapping reports 0 because no window is left, a
    // second destroy reports 1 because the id is still known, and an id never given out reports 0.
    EXPECT_EQ(XMapWindow(dpy, w.id), 0);
    EXPECT_EQ(XDestroyWindow(dpy, w.id), 1);
    EXPECT_EQ(XDestroyWindow(dpy, 99), 0);
    // The id of a destroyed window is not handed out again; the next window gets the number after
    // it.
    EXPECT_EQ(make_window(dpy, 10, 10, 0, 0, kBeside).id, w.id + 1);
}

using Pointer = WindowTest;

TEST_F(Pointer, ButtonMessagesBecomePressesAndReleases) {
    struct Case {
        UINT message;
        WPARAM wparam;
        int type;
        unsigned int button;
    };
    // Windows replaces the second press of a double click with a DBLCLK message. It has to become
    // an ordinary ButtonPress, or X code would see two releases for one press.
    const Case cases[] = {
        // message          wParam       event type     button
        {WM_LBUTTONDOWN,    MK_LBUTTON,  ButtonPress,   1},
        {WM_LBUTTONUP,      0,           ButtonRelease, 1},
        {WM_LBUTTONDBLCLK,  MK_LBUTTON,  ButtonPress,   1},
        {WM_LBUTTONUP,      0,           ButtonRelease, 1},
        {WM_MBUTTONDOWN,    MK_MBUTTON,  ButtonPress,   2},
        {WM_MBUTTONDBLCLK,  MK_MBUTTON,  ButtonPress,   2},
        {WM_MBUTTONUP,      0,           ButtonRelease, 2},
        {WM_RBUTTONDOWN,    MK_RBUTTON,  ButtonPress,   3},
        {WM_RBUTTONDBLCLK,  MK_RBUTTON,  ButtonPress,   3},
        {WM_RBUTTONUP,      0,           ButtonRelease, 3},
    };
    // Signed 16-bit coordinates: a point left of and above the client area.
    for (const Case& c : cases) post(c.message, c.wparam, MAKELPARAM(-5, -7));
    std::vector<XEvent> events = drain(dpy);
    ASSERT_EQ(events.size(), std::size(cases));
    POINT root = client_to_screen(win.hwnd, -5, -7);
    for (size_t i = 0; i < events.size(); ++i) {
        const XButtonEvent& b = events[i].xbutton;
        SCOPED_TRACE(i);
        EXPECT_EQ(b.type, cases[i].type);
        EXPECT_EQ(b.button, cases[i].button);
        EXPECT_EQ(b.window, win.id);
        EXPECT_EQ(b.root, 1u);
        EXPECT_EQ(b.x, -5);
        EXPECT_EQ(b.y, -7);
        EXPECT_EQ(b.x_root, root.x);
        EXPECT_EQ(b.y_root, root.y);
        EXPECT_EQ(b.same_screen, True);
        EXPECT_EQ(b.send_event, False);
        EXPECT_EQ(b.display, dpy);
        // Serials rise by one for each queued event, so a gap would mean that something else was
        // queued or dropped in between.
        if (i > 0) {
            EXPECT_EQ(b.serial, events[i - 1].xany.serial + 1);
        }
    }
}

TEST_F(Pointer, CaptureLastsWhileAnyButtonIsHeld) {
    post(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    // Capture changes when the window procedure handles the message, not when it is posted, so
    // each check has to follow a drain.
    drain(dpy);
    EXPECT_EQ(GetCapture(), win.hwnd);
    post(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 0);
    // The wParam lists the buttons still held. MK_RBUTTON is left after this release and keeps the
    // capture; the 0 in the last release lets it go.
    post(WM_LBUTTONUP, MK_RBUTTON, 0);
    drain(dpy);
    EXPECT_EQ(GetCapture(), win.hwnd);
    post(WM_RBUTTONUP, 0, 0);
    drain(dpy);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Pointer, StateComesFromTheKeyboardState) {
    struct Case {
        std::vector<int> down;
        bool caps;
        unsigned int state;
    };
    const Case cases[] = {
        {{}, false, 0},
        {{VK_SHIFT}, false, ShiftMask},
        {{}, true, LockMask},
        {{VK_CONTROL, VK_MENU}, false, ControlMask | Mod1Mask},
        {{VK_LBUTTON, VK_MBUTTON, VK_RBUTTON}, false, Button1Mask | Button2Mask | Button3Mask},
        {{VK_SHIFT, VK_LBUTTON}, true, ShiftMask | LockMask | Button1Mask},
    };
    for (const Case& c : cases) {
        KeyState keys(c.down, c.caps);
        // Both messages carry wParam 0, even in the cases with buttons down. The expected button
        // bits can therefore come only from the keyboard state and not from the MK_ flags.
        post(WM_MOUSEMOVE, 0, MAKELPARAM(3, 4));
        post(WM_LBUTTONDOWN, 0, MAKELPARAM(3, 4));
        std::vector<XEvent> events = drain(dpy);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].xmotion.state, c.state);
        // The state is the one before the press itself: with no key down, a press of button 1
        // reports 0 and not Button1Mask.
        EXPECT_EQ(events[1].xbutton.state, c.state);
    }
}

TEST_F(Pointer, MotionCarriesClientAndRootPoints) {
    post(WM_MOUSEMOVE, 0, MAKELPARAM(17, 23));
    std::vector<XEvent> events = drain(dpy);
    ASSERT_EQ(events.size(), 1u);
    const XMotionEvent& m = events[0].xmotion;
    POINT root = client_to_screen(win.hwnd, 17, 23);
    EXPECT_EQ(m.type, MotionNotify);
    EXPECT_EQ(m.window, win.id);
    EXPECT_EQ(m.x, 17);
    EXPECT_EQ(m.y, 23);
    EXPECT_EQ(m.x_root, root.x);
    EXPECT_EQ(m.y_root, root.y);
    EXPECT_EQ(m.is_hint, 0);
    EXPECT_EQ(m.same_screen, True);
}

TEST_F(Pointer, WheelNotchesBecomeButtonFourAndFivePairs) {
    struct Case {
        short delta;
        size_t pairs;
        unsigned int button;
    };
    // One notch is 120, and the pairs are the whole notches but at least one: 240 gives two, -360
    // gives three, 60 still gives one. Only a positive delta is button 4, so 0 counts as button 5.
    const Case cases[] = {
        // delta  pairs  button
        {120,     1,     4},
        {60,      1,     4},
        {240,     2,     4},
        {-120,    1,     5},
        {-360,    3,     5},
        {0,       1,     5},
    };
    // WM_MOUSEWHEEL carries screen coordinates, unlike the other mouse messages here. The layer
    // has to convert them back to the client point 30, 40.
    POINT screen = client_to_screen(win.hwnd, 30, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        // The delta sits in the high word of wParam as a signed 16-bit value.
        post(WM_MOUSEWHEEL, MAKEWPARAM(0, c.delta), MAKELPARAM(screen.x, screen.y));
        std::vector<XEvent> events = drain(dpy);
        ASSERT_EQ(events.size(), 2 * c.pairs);
        for (size_t i = 0; i < events.size(); ++i) {
            const XButtonEvent& b = events[i].xbutton;
            EXPECT_EQ(b.type, i % 2 == 0 ? ButtonPress : ButtonRelease);
            EXPECT_EQ(b.button, c.button);
            EXPECT_EQ(b.x, 30);
            EXPECT_EQ(b.y, 40);
            // Wheel events leave the root point at 0, unlike those of the real buttons.
            EXPECT_EQ(b.x_root, 0);
            EXPECT_EQ(b.y_root, 0);
        }
    }
}

using Keys = WindowTest;

// Posted key messages with the keyboard state each stroke would have. The text is what the active
// layout makes of the stroke; Xvfb gives wine a US layout.
TEST_F(Keys, KeyMessagesCarryKeysymsAndText) {
    struct Case {
        UINT vk;
        std::vector<int> down;
        bool caps, extended;
        KeySym keysym;
        const char* text;
        unsigned int state;
    };
    // Shift and Caps Lock cancel out for a letter, so both together give a small a. Shift+1 keeps
    // the keysym XK_1 although its text is "!", while Shift with VK_OEM_2 changes the keysym too.
    // Both Enter keys share VK_RETURN, and only the extended flag tells the keypad's one apart.
    const Case cases[] = {
        // vk          held         caps   ext    keysym           text  state
        {'A',          {},          false, false, XK_a,            "a",  0},
        {'A',          {VK_SHIFT},  false, false, XK_A,            "A",  ShiftMask},
        {'A',          {},          true,  false, XK_A,            "A",  LockMask},
        {'A',          {VK_SHIFT},  true,  false, XK_a,            "a",  ShiftMask | LockMask},
        {'1',          {VK_SHIFT},  false, false, XK_1,            "!",  ShiftMask},
        {VK_OEM_2,     {VK_SHIFT},  false, false, XK_question,     "?",  ShiftMask},
        {VK_SPACE,     {},          false, false, XK_space,        " ",  0},
        {VK_RETURN,    {},          false, false, XK_Return,       "\r", 0},
        {VK_RETURN,    {},          false, true,  XK_KP_Enter,     "\r", 0},
        {VK_TAB,       {VK_SHIFT},  false, false, XK_ISO_Left_Tab, "\t", ShiftMask},
        {VK_LEFT,      {},          false, true,  XK_Left,         "",   0},
        {VK_F5,        {VK_CONTROL}, false, false, XK_F5,          "",   ControlMask},
        {VK_SHIFT,     {VK_SHIFT},  false, false, XK_Shift_L,      "",   ShiftMask},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vk 0x" << std::hex << c.vk);
        KeyState keys(c.down, c.caps);
        post(WM_KEYDOWN, c.vk, key_lparam(c.vk, c.extended, false));
        post(WM_KEYUP, c.vk, key_lparam(c.vk, c.extended, true));
        std::vector<XEvent> events = drain(dpy);
        ASSERT_EQ(events.size(), 2u);
        XKeyEvent& press = events[0].xkey;
        XKeyEvent& release = events[1].xkey;
        EXPECT_EQ(press.type, KeyPress);
        EXPECT_EQ(release.type, KeyRelease);
        EXPECT_EQ(release.serial, press.serial + 1);
        EXPECT_EQ(press.window, win.id);
        // The keycode is the Win32 virtual key itself, not an X server's scan code.
        EXPECT_EQ(press.keycode, c.vk);
        EXPECT_EQ(press.state, c.state);
        EXPECT_EQ(press.root, 1u);
        EXPECT_EQ(press.same_screen, True);
        EXPECT_EQ(press.x_root, 0);

        char text[32];
        KeySym keysym = 0;
        int n = XLookupString(&press, text, sizeof text, &keysym, nullptr);
        EXPECT_EQ(keysym, c.keysym);
        // The string is built from the returned length, so the test does not rely on a terminating
        // zero in the buffer.
        EXPECT_EQ(std::string(text, n), c.text);
        // The index makes no difference: 0 and 1 both give the keysym fixed when the event was
        // made, with Shift already applied.
        EXPECT_EQ(XLookupKeysym(&press, 0), c.keysym);
        EXPECT_EQ(XLookupKeysym(&release, 1), c.keysym);
        // A release has a keysym and never any text.
        keysym = 0;
        EXPECT_EQ(XLookupString(&release, text, sizeof text, &keysym, nullptr), 0);
        EXPECT_EQ(keysym, c.keysym);
    }
}

// Wine answers GetCursorPos from a copy of the pointer position that it refreshes from the X
// server only now and then, so a first reading can be stale (0, 0) while the window procedure
// reads the real one; Windows always reports the real position. Placing the pointer first makes
// both agree. The screen centre is where Xvfb keeps it, clear of every test window.
TEST_F(Keys, KeyEventsCarryTheCursorPointInClientCoordinates) {
    POINT cursor{GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2};
    ASSERT_TRUE(SetCursorPos(cursor.x, cursor.y));
    // From here on the variable holds client coordinates. The pointer is outside the window, so
    // the point lies outside the client area, and the event must report it unclipped.
    ScreenToClient(win.hwnd, &cursor);
    post(WM_KEYDOWN, 'Z', key_lparam('Z', false, false));
    std::vector<XEvent> events = drain(dpy);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].xkey.x, cursor.x);
    EXPECT_EQ(events[0].xkey.y, cursor.y);
}

TEST_F(Keys, KeysWithoutKeysymQueueNothing) {
    for (UINT vk : {VK_SEPARATOR, VK_LWIN, VK_APPS, VK_NUMLOCK, VK_OEM_102})
        post(WM_KEYDOWN, vk, key_lparam(vk, false, false));
    EXPECT_TRUE(drain(dpy).empty());
}

// With a keysym, Alt+F4 never reaches DefWindowProcW, which would turn it into SC_CLOSE.
TEST_F(Keys, AltF4IsTwoKeyPressesAndNoClose) {
    {
        // The block ends the Alt state before the release below is posted.
        KeyState keys({VK_MENU});
        post(WM_SYSKEYDOWN, VK_MENU, key_lparam(VK_MENU, false, false, true));
        post(WM_SYSKEYDOWN, VK_F4, key_lparam(VK_F4, false, false, true));
        std::vector<XEvent> events = drain(dpy);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(XLookupKeysym(&events[0].xkey, 0), static_cast<KeySym>(XK_Alt_L));
        EXPECT_EQ(events[1].type, KeyPress);
        EXPECT_EQ(XLookupKeysym(&events[1].xkey, 0), static_cast<KeySym>(XK_F4));
        EXPECT_EQ(events[1].xkey.state, static_cast<unsigned int>(Mod1Mask));
    }
    post(WM_SYSKEYUP, VK_F4, key_lparam(VK_F4, false, true, true));
    std::vector<XEvent> events = drain(dpy);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, KeyRelease);
    EXPECT_TRUE(IsWindow(win.hwnd));
    post(WM_CLOSE, 0, 0);
    // Exactly one close request, the one just posted, so the Alt+F4 above left none behind and
    // WM_CLOSE still works after it.
    EXPECT_EQ(events_of_type(drain(dpy), ClientMessage).size(), 1u);
}

// SendMessageW bypasses the thread queue and runs the window procedure at once.
TEST_F(Keys, SentMessagesAreTranslatedToo) {
    XLockDisplay(dpy);
    // The extended flag marks the separate Home key and not the one on the numeric keypad.
    SendMessageW(win.hwnd, WM_KEYDOWN, VK_HOME, key_lparam(VK_HOME, true, false));
    XUnlockDisplay(dpy);
    XEvent e;
    ASSERT_TRUE(XCheckTypedEvent(dpy, KeyPress, &e));
    EXPECT_EQ(XLookupKeysym(&e.xkey, 0), static_cast<KeySym>(XK_Home));
}

using Queue = WindowTest;

TEST_F(Queue, PeekLeavesTheEventForNext) {
    post(WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    post(WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    XEvent peeked, next, second;
    XPeekEvent(dpy, &peeked);
    // Both motions are still there: peeking copies the first event without removing it, and posted
    // moves are not merged into one.
    EXPECT_EQ(XPending(dpy), 2);
    XNextEvent(dpy, &next);
    XNextEvent(dpy, &second);
    EXPECT_EQ(peeked.xany.serial, next.xany.serial);
    EXPECT_EQ(peeked.xmotion.x, 1);
    EXPECT_EQ(second.xany.serial, next.xany.serial + 1);
}

TEST_F(Queue, CheckEventsTakeTheFirstMatchAndLeaveTheRest) {
    post(WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    // The last argument asks for an Expose, which gets into the queue without any posted message.
    XClearArea(dpy, win.id, 0, 0, 5, 5, True);
    post(WM_CLOSE, 0, 0);
    post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(7, 8));
    post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(9, 9));
    XEvent e;
    // The search passes over events of other types and takes the earlier of the two presses, the
    // one at 7, 8.
    ASSERT_TRUE(XCheckMaskEvent(dpy, ButtonPressMask, &e));
    EXPECT_EQ(e.type, ButtonPress);
    EXPECT_EQ(e.xbutton.x, 7);
    // One matching bit is enough: no key event is queued, so the Expose answers this mask.
    ASSERT_TRUE(XCheckMaskEvent(dpy, KeyPressMask | ExposureMask, &e));
    EXPECT_EQ(e.type, Expose);
    // The check calls return False at once when nothing matches; they do not wait as XNextEvent
    // does.
    EXPECT_FALSE(XCheckTypedEvent(dpy, KeyPress, &e));
    ASSERT_TRUE(XCheckTypedEvent(dpy, ClientMessage, &e));
    EXPECT_EQ(e.type, ClientMessage);

    // A ClientMessage belongs to no mask, not even to all of them.
    post(WM_CLOSE, 0, 0);
    EXPECT_TRUE(XCheckMaskEvent(dpy, ~0L, &e));  // the motion
    EXPECT_TRUE(XCheckMaskEvent(dpy, ~0L, &e));  // the second press
    EXPECT_FALSE(XCheckMaskEvent(dpy, ~0L, &e));
    // The one event left is the close request that the full mask passed over.
    EXPECT_EQ(XPending(dpy), 1);
}

TEST_F(Queue, EventsQueuedDrainsTheWin32QueueUnlessAskedForWhatIsAlreadyQueued) {
    post(WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    // QueuedAlready counts only events that are already translated, so the posted motion is
    // invisible until one of the other modes fetches it.
    EXPECT_EQ(XEventsQueued(dpy, QueuedAlready), 0);
    EXPECT_EQ(XEventsQueued(dpy, QueuedAfterReading), 1);
    EXPECT_EQ(XEventsQueued(dpy, QueuedAlready), 1);
    post(WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(XEventsQueued(dpy, QueuedAfterFlush), 2);
    XCloseDisplay(dpy);
    // Two events were queued before the close, and none is counted after it. The old handle is
    // still accepted here.
    EXPECT_EQ(XEventsQueued(dpy, QueuedAfterReading), 0);
    // Leaves the fixture with an open display, as SetUp did.
    dpy = XOpenDisplay(nullptr);
}

TEST_F(Queue, SyncWithDiscardEmptiesTheQueueIncludingDrainedMessages) {
    post(WM_CLOSE, 0, 0);
    XClearArea(dpy, win.id, 0, 0, 1, 1, True);
    XSync(dpy, False);
    EXPECT_EQ(XPending(dpy), 2);
    post(WM_KEYDOWN, 'K', key_lparam('K', false, false));
    // The key message is still in the Win32 queue at this point. It has to be fetched before the
    // discard, or the XPending below would find it and return 1.
    XSync(dpy, True);
    EXPECT_EQ(XPending(dpy), 0);
}

TEST_F(Queue, NothingIsQueuedWithoutADisplay) {
    XCloseDisplay(dpy);
    EXPECT_EQ(XPending(dpy), 0);
    XEvent e;
    EXPECT_FALSE(XCheckTypedEvent(dpy, KeyPress, &e));
    EXPECT_FALSE(XCheckMaskEvent(dpy, ~0L, &e));
    PostQuitMessage(0);
    // This call does more than count: it takes the quit off the Win32 queue while there is no
    // display to report it to. Left there, it would turn up as a close request after the
    // reopening.
    EXPECT_EQ(XPending(dpy), 0);
    dpy = XOpenDisplay(nullptr);
    EXPECT_EQ(XPending(dpy), 0) << "the quit was drained and dropped while closed";
}

// Without a display no event can ever arrive, so XNextEvent and XPeekEvent return an empty event
// instead of waiting for good. Checked in a process of its own, which a wait would keep running.
TEST(ClosedDisplay, EventCallsDoNotWaitForEventsThatCannotCome) {
    ChildProcess child(L"closed-events");
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.wait_exit_code(), 0u) << "see the child's message for the failed check";
}

// XNextEvent blocks in WaitMessage without the lock, so another thread can draw meanwhile and
// then wake it with a posted message.
TEST_F(Queue, NextEventWaitsWithoutHoldingTheLock) {
    Pixmap p = XCreatePixmap(dpy, 1, 4, 4, 24);
    std::atomic<bool> drew{false};
    std::thread other([&] {
        // Gives the main thread time to enter its wait. If it is slower than that, the event is
        // simply there already and the test still passes.
        Sleep(100);
        // If XNextEvent held the lock while waiting, this call would block, the message after it
        // would never be posted and the test would hang. The null GC is accepted, as the expected
        // result of 1 shows.
        drew = XFillRectangle(dpy, p, nullptr, 0, 0, 4, 4) == 1;
        // Posted only after the drawing, so the event that ends the wait also means that the
        // drawing is done.
        PostMessageW(win.hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    });
    XEvent e;
    XNextEvent(dpy, &e);
    other.join();
    EXPECT_TRUE(drew);
    EXPECT_EQ(e.type, MotionNotify);
}
