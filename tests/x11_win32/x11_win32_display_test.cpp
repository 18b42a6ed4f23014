// The display record, drawable ids, the lock, presentation, GCs and colours of the Win32 layer.
#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

#include "x11_win32_test_util.h"

using Display_ = DisplayTest;

// Opening while a display is already open gives back the same pointer whatever name is asked for,
// so ":7" must neither make a second record nor renumber the root.
TEST_F(Display_, OneDisplayOneScreenOneVisual) {
    EXPECT_EQ(XOpenDisplay(":7"), dpy);
    EXPECT_EQ(DefaultScreen(dpy), 0);
    EXPECT_EQ(RootWindow(dpy, 0), 1u);
    EXPECT_EQ(DefaultRootWindow(dpy), 1u);
    EXPECT_EQ(BlackPixel(dpy, 0), 0u);
    EXPECT_EQ(WhitePixel(dpy, 0), 0xFFFFFFu);
    EXPECT_EQ(DefaultDepth(dpy, 0), 32);
    EXPECT_EQ(DefaultColormap(dpy, 0), 1u);
    EXPECT_NE(DefaultGC(dpy, 0), nullptr);
    EXPECT_EQ(DefaultGC(nullptr, 0), nullptr);

    Visual* v = DefaultVisual(dpy, 0);
    // Both sides are cast to void* because the types are unrelated and only the addresses count:
    // the visual is expected at the display's own address.
    EXPECT_EQ(static_cast<void*>(v), static_cast<void*>(dpy));
    EXPECT_EQ(v->visualid, 0x21u);
    EXPECT_EQ(v->c_class, TrueColor);
    // The masks fix the pixel layout the other tests rely on, 0xRRGGBB: 0x12FF00 is red 0x12,
    // green 0xFF, blue 0. Eight bits per channel also give the 256 map entries.
    EXPECT_EQ(v->red_mask, 0xFF0000u);
    EXPECT_EQ(v->green_mask, 0xFF00u);
    EXPECT_EQ(v->blue_mask, 0xFFu);
    EXPECT_EQ(v->bits_per_rgb, 8);
    EXPECT_EQ(v->map_entries, 256);

    // The root's back store has the size of the screen (the Xvfb screen under wine).
    unsigned int w = 0, h = 0, depth = 0;
    ASSERT_TRUE(XGetGeometry(dpy, 1, nullptr, nullptr, nullptr, &w, &h, nullptr, &depth));
    EXPECT_EQ(static_cast<int>(w), DisplayWidth(dpy, 0));
    EXPECT_EQ(static_cast<int>(h), DisplayHeight(dpy, 0));
    EXPECT_EQ(DisplayWidth(dpy, 0), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(DisplayHeight(dpy, 0), GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(depth, 32u);
}

TEST_F(Display_, IdsAreTablePositionsNeverReusedUntilClose) {
    // Windows and pixmaps draw their ids from one sequence. The root holds 1, so the window must
    // get 2 and the pixmap 3.
    Window w = make_window(dpy, 64, 48, 0, 0).id;
    Pixmap p = XCreatePixmap(dpy, w, 8, 8, 24);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(p, 3u);

    EXPECT_EQ(XFreePixmap(dpy, p), 1);
    // Id 3 stays retired after the free, so a caller that kept it cannot hit a newer drawable by
    // accident while this display is open.
    EXPECT_EQ(XCreatePixmap(dpy, w, 8, 8, 24), 4u);
    // Still found, but without a back store: geometry answers, drawing does not.
    unsigned int width = 99;
    // A freed id differs from an unknown one: geometry answers 1 here, but 0 for the ids in the
    // loop below. Width starts at 99 so that the 0 can only have been written by the call.
    EXPECT_EQ(XGetGeometry(dpy, p, nullptr, nullptr, nullptr, &width, nullptr, nullptr, nullptr),
              1);
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(XFillRectangle(dpy, p, nullptr, 0, 0, 4, 4), 0);
    EXPECT_EQ(XGetImage(dpy, p, 0, 0, 1, 1, AllPlanes, ZPixmap), nullptr);

    // 0 is None, 5 is the first id not handed out yet (4 was the last), and 1000 lies far beyond
    // the table.
    for (Drawable unknown : {0ul, 5ul, 1000ul}) {
        EXPECT_EQ(XFillRectangle(dpy, unknown, nullptr, 0, 0, 4, 4), 0) << unknown;
        EXPECT_EQ(XGetGeometry(dpy, unknown, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr),
                  0)
            << unknown;
    }

    // Closing ends the numbering: id 2 named a window until now and must be refused afterwards.
    // The fixture's dpy is replaced by the new display, where the first window gets 2 again.
    XCloseDisplay(dpy);
    EXPECT_EQ(XFillRectangle(dpy, 2, nullptr, 0, 0, 4, 4), 0);
    dpy = XOpenDisplay(nullptr);
    EXPECT_EQ(RootWindow(dpy, 0), 1u);
    EXPECT_EQ(make_window(dpy, 64, 48, 0, 0).id, 2u);
}

// While no display is open nothing of one exists: every call that would make, change or name one
// of its resources answers 0 and takes nothing, so the next display numbers everything afresh.
// The window, GC, font struct and Display pointer the caller kept are all stale by then.
TEST_F(Display_, ClosedDisplayTakesNoIdsAndAnswersZero) {
    Window w = make_window(dpy, 64, 48, 0, 0).id;
    GC gc = XCreateGC(dpy, w, 0, nullptr);
    XFontStruct* font = XLoadQueryFont(dpy, "fixed");
    ASSERT_NE(font, nullptr);
    // The number is copied out while the display is open, because the struct it sits in goes stale
    // with the close. It is compared with the next font's number at the end.
    Font last_font = font->fid;
    XCloseDisplay(dpy);

    XGCValues values{};
    XRectangle box = {0, 0, 2, 2};
    Atom protocol = 100;
    const char bits[] = {1};
    // The pixel comes from malloc because XDestroyImage frees the data together with the image.
    // Four bytes hold the 1x1 image at 32 bits per pixel.
    char* data = static_cast<char*>(std::malloc(4));
    XImage* image = XCreateImage(dpy, nullptr, 24, ZPixmap, 0, data, 1, 1, 32, 0);
    // Turns a pointer result into 1 or 0, so that calls returning pointers fit the same table as
    // those returning ids or ints.
    auto made = [](const void* p) { return p ? 1ull : 0ull; };
    struct Case {
        const char* call;
        // The wide unsigned type takes int and id results alike. A negative int would turn into a
        // huge number and so still fail the comparison with 0.
        std::function<unsigned long long()> result;
    };
    // The lambdas capture by reference and run only in the loop below, after the close. They use
    // the stale dpy, since it is reassigned only once the loop is done.
    const Case cases[] = {
        {"XCreatePixmap", [&] { return XCreatePixmap(dpy, 1, 8, 8, 24); }},
        {"XCreateBitmapFromData", [&] { return XCreateBitmapFromData(dpy, 1, bits, 1, 1); }},
        {"XCreateSimpleWindow",
         [&] { return XCreateSimpleWindow(dpy, 1, 20, 20, 8, 8, 0, 0, 0); }},
        {"XCreateGC", [&] { return made(XCreateGC(dpy, 1, 0, nullptr)); }},
        {"XLoadQueryFont", [&] { return made(XLoadQueryFont(dpy, "fixed")); }},
        {"RootWindow", [&] { return RootWindow(dpy, 0); }},
        {"DefaultGC", [&] { return made(DefaultGC(dpy, 0)); }},
        {"DefaultVisual", [&] { return made(DefaultVisual(dpy, 0)); }},
        {"DefaultColormap", [&] { return DefaultColormap(dpy, 0); }},
        {"XNextRequest", [&] { return XNextRequest(dpy); }},
        {"XChangeGC", [&] { return XChangeGC(dpy, gc, GCForeground, &values); }},
        {"XSetForeground", [&] { return XSetForeground(dpy, gc, 1); }},
        {"XSetBackground", [&] { return XSetBackground(dpy, gc, 1); }},
        {"XSetFont", [&] { return XSetFont(dpy, gc, last_font); }},
        {"XSetFunction", [&] { return XSetFunction(dpy, gc, GXxor); }},
        {"XSetLineAttributes",
         [&] { return XSetLineAttributes(dpy, gc, 2, LineSolid, CapButt, JoinMiter); }},
        {"XSetClipMask", [&] { return XSetClipMask(dpy, gc, None); }},
        {"XSetClipOrigin", [&] { return XSetClipOrigin(dpy, gc, 1, 1); }},
        {"XSetClipRectangles",
         [&] { return XSetClipRectangles(dpy, gc, 0, 0, &box, 1, Unsorted); }},
        {"XFreeGC", [&] { return XFreeGC(dpy, gc); }},
        {"XTextWidth", [&] { return XTextWidth(font, "M", 1); }},
        {"XFreeFont", [&] { return XFreeFont(dpy, font); }},
        {"XRaiseWindow", [&] { return XRaiseWindow(dpy, w); }},
        {"XMoveWindow", [&] { return XMoveWindow(dpy, w, 5, 5); }},
        {"XMoveResizeWindow", [&] { return XMoveResizeWindow(dpy, w, 5, 5, 9, 9); }},
        {"XStoreName", [&] { return XStoreName(dpy, w, "closed"); }},
        {"XSelectInput", [&] { return XSelectInput(dpy, w, ExposureMask); }},
        {"XSetWMProtocols", [&] { return XSetWMProtocols(dpy, w, &protocol, 1); }},
        {"XSetWindowBackground", [&] { return XSetWindowBackground(dpy, w, 1); }},
        {"XMapWindow", [&] { return XMapWindow(dpy, w); }},
        {"XDestroyWindow", [&] { return XDestroyWindow(dpy, w); }},
        {"XClearArea", [&] { return XClearArea(dpy, w, 0, 0, 1, 1, True); }},
        {"XFillRectangle", [&] { return XFillRectangle(dpy, 1, nullptr, 0, 0, 1, 1); }},
        {"XPutImage", [&] { return XPutImage(dpy, 1, nullptr, image, 0, 0, 0, 0, 1, 1); }},
        {"XGetImage", [&] { return made(XGetImage(dpy, 1, 0, 0, 1, 1, AllPlanes, ZPixmap)); }},
        {"XPending", [&] { return XPending(dpy); }},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result(), 0u) << c.call;
    XDestroyImage(image);

    // Reopening shows side effects that a plain 0 could hide. Had one of the refused calls taken a
    // drawable id, the first pixmap here would get 3 or more instead of 2.
    dpy = XOpenDisplay(nullptr);
    EXPECT_EQ(RootWindow(dpy, 0), 1u);
    EXPECT_EQ(XCreatePixmap(dpy, 1, 8, 8, 24), 2u) << "no id was taken while closed";
    // Font numbers, unlike drawable ids, carry on across a close. The expected value is last_font
    // + 1; a load counted while closed would make it last_font + 2.
    XFontStruct* next = XLoadQueryFont(dpy, "fixed");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->fid, last_font + 1) << "no font was loaded while closed";
    EXPECT_EQ(XNextRequest(dpy), 1u);
    // The XClearArea row asked for exposures (its last argument is True), so it is the call that
    // could have left an event behind.
    EXPECT_EQ(XPending(dpy), 0) << "no Expose was queued while closed";
}

TEST_F(Display_, NextRequestAdvancesTheCounter) {
    XCloseDisplay(dpy);
    dpy = XOpenDisplay(nullptr);  // fresh: the fixture's XSync flushed, which counts as a request
    EXPECT_EQ(XNextRequest(dpy), 1u);
    // XNextRequest uses up the number it returns and the flush takes one as well: 1 is read, the
    // flush takes 2, and the next two reads give 3 and 4.
    XFlush(dpy);
    EXPECT_EQ(XNextRequest(dpy), 3u);
    EXPECT_EQ(XNextRequest(dpy), 4u);
    EXPECT_EQ(XNextRequest(nullptr), 0u);
}

TEST_F(Display_, NoExtensionsAndAnErrorHandlerThatIsNeverCalled) {
    // The outputs start at -1, so the zeros below show that the call wrote them. The second query
    // passes null for all three, which must be accepted too.
    int major = -1, event = -1, error = -1;
    EXPECT_FALSE(XQueryExtension(dpy, "MIT-SHM", &major, &event, &error));
    EXPECT_EQ(major, 0);
    EXPECT_EQ(event, 0);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(XQueryExtension(dpy, "MIT-SHM", nullptr, nullptr, nullptr));

    // An XErrorHandler is a plain function pointer, and only a lambda without captures converts to
    // one. The flag is static so that the lambda can set it without capturing it.
    static bool called = false;
    XErrorHandler handler = [](Display*, XErrorEvent*) {
        called = true;
        return 0;
    };
    XErrorHandler before = XSetErrorHandler(handler);
    // No drawable 77 was made, the sort of mistake an X server reports as BadDrawable. Here the
    // failure shows only in the return values.
    EXPECT_EQ(XFillRectangle(dpy, 77, nullptr, 0, 0, 1, 1), 0);
    EXPECT_EQ(XGetImage(dpy, 77, 0, 0, 1, 1, AllPlanes, ZPixmap), nullptr);
    // Puts the earlier handler back, so that later tests don't inherit this one, and checks that
    // the call returns the handler it replaces.
    EXPECT_EQ(XSetErrorHandler(before), handler);
    EXPECT_FALSE(called);
}

// No error is ever reported, but callers that name one get Xlib's names.
TEST_F(Display_, ErrorTextNamesTheCodeOrGivesItsNumber) {
    struct Case {
        int code;
        const char* text;
    };
    // 18 is one past BadImplementation (17) and -1 lies below Success. Codes outside the named
    // range come out as decimal text.
    const Case cases[] = {
        {Success, "Success"},     {BadWindow, "BadWindow"},
        {BadDrawable, "BadDrawable"}, {BadImplementation, "BadImplementation"},
        {18, "18"},               {-1, "-1"},
    };
    for (const Case& c : cases) {
        char text[32] = "untouched";
        XGetErrorText(dpy, c.code, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.code;
    }
    char small[4] = "xyz";
    // A length of 0 leaves no room even for the NUL, so the buffer must stay exactly as it was.
    XGetErrorText(dpy, BadWindow, small, 0);
    EXPECT_STREQ(small, "xyz") << "no room, nothing written";
    // Four bytes hold three characters and the NUL, so "BadWindow" becomes "Bad".
    XGetErrorText(dpy, BadWindow, small, sizeof small);
    EXPECT_STREQ(small, "Bad") << "cut to the buffer, with its NUL";
}

// XFlush is what makes drawing visible: the back store reaches the window only then.
TEST_F(Display_, FlushPresentsMappedWindows) {
    TestWindow w = make_window(dpy, 64, 48, 0xFF0000, 0);
    ASSERT_NE(w.hwnd, nullptr);
    XMapWindow(dpy, w.id);
    GC gc = XCreateGC(dpy, w.id, 0, nullptr);
    XSetForeground(dpy, gc, 0x0000FF);
    XFillRectangle(dpy, w.id, gc, 0, 0, 64, 48);

    // Reads the window itself through GDI instead of the back store, so it sees only what has been
    // presented. A COLORREF keeps red in its low byte, the reverse of an X pixel, which is why the
    // expected values are built with RGB(): pixel 0x0000FF is RGB(0, 0, 255).
    auto screen_pixel = [&] {
        HDC dc = GetDC(w.hwnd);
        COLORREF c = GetPixel(dc, 10, 10);
        ReleaseDC(w.hwnd, dc);
        return c;
    };
    // The blue fill is already in the back store, yet the window still shows its red background.
    // Drawing that went straight to the window would fail here.
    EXPECT_EQ(screen_pixel(), RGB(255, 0, 0));
    XFlush(dpy);
    EXPECT_EQ(screen_pixel(), RGB(0, 0, 255));
}

// XLockDisplay keeps g_mu across calls: another thread's layer call waits until the unlock.
TEST_F(Display_, LockDisplayBlocksOtherThreadsUntilUnlocked) {
    Pixmap p = XCreatePixmap(dpy, 1, 4, 4, 24);
    // locked is set after the inner unlock, so the main thread goes on only when one of the two
    // locks has been released and one is still held. unlocked is set just before the last unlock,
    // so a call that really waited must find it true.
    std::atomic<bool> locked{false}, unlocked{false};
    // The lambda refers to locals of this test, and destroying a std::thread that was not joined
    // ends the process. The checks before the join are therefore EXPECTs, which do not return
    // early as an ASSERT would.
    std::thread holder([&] {
        XLockDisplay(dpy);
        XLockDisplay(dpy);  // recursive: a holder may lock again and call into the layer
        XFillRectangle(dpy, p, nullptr, 0, 0, 4, 4);
        XUnlockDisplay(dpy);
        locked = true;
        // Gives the main thread time to reach its drawing call while the lock is held. Without
        // blocking, that call would return within these 200 ms and find unlocked still false.
        Sleep(200);
        unlocked = true;
        XUnlockDisplay(dpy);
    });
    while (!locked) Sleep(1);
    EXPECT_EQ(XFillRectangle(dpy, p, nullptr, 0, 0, 1, 1), 1);
    EXPECT_TRUE(unlocked) << "the drawing call ran while another thread held the display";
    holder.join();
}

using GCs = DisplayTest;

TEST_F(GCs, CreateAppliesValuesAndChangeNeedsBoth) {
    Pixmap p = XCreatePixmap(dpy, 1, 4, 4, 24);
    XGCValues v{};
    v.foreground = 0x123456;
    v.function = GXcopy;
    GC gc = XCreateGC(dpy, p, GCForeground | GCFunction, &v);
    ASSERT_NE(gc, nullptr);
    XFillRectangle(dpy, p, gc, 0, 0, 4, 4);
    EXPECT_EQ(pixel_at(dpy, p, 3, 3), 0x123456u);

    // A null value struct or a null GC makes the change answer 0, even though the mask names a
    // valid field.
    EXPECT_EQ(XChangeGC(dpy, gc, GCForeground, nullptr), 0);
    EXPECT_EQ(XChangeGC(dpy, nullptr, GCForeground, &v), 0);
    v.foreground = 0xABCDEF;
    // The mask also names the tile and fill style, which v holds as 0. The call must still answer
    // 1 and apply the new foreground.
    EXPECT_EQ(XChangeGC(dpy, gc, GCForeground | GCTile | GCFillStyle, &v), 1);
    XFillRectangle(dpy, p, gc, 0, 0, 4, 4);
    EXPECT_EQ(pixel_at(dpy, p, 0, 0), 0xABCDEFu);
}

TEST_F(GCs, FreeingTheDefaultGcLeavesNullCallsDrawingNothing) {
    Pixmap p = XCreatePixmap(dpy, 1, 4, 4, 24);
    GC def = DefaultGC(dpy, 0);
    // A null GC argument stands for the default GC, so setting the foreground here decides the
    // colour of the fill below, which passes null.
    XSetForeground(dpy, def, 0xFFFFFF);
    EXPECT_EQ(XFillRectangle(dpy, p, nullptr, 0, 0, 4, 4), 1);
    EXPECT_EQ(pixel_at(dpy, p, 0, 0), 0xFFFFFFu);

    EXPECT_EQ(XFreeGC(dpy, def), 1);
    // Nothing replaces a freed default GC: DefaultGC answers null, a second free answers 0, and
    // calls with a null GC have nothing left to draw with.
    EXPECT_EQ(DefaultGC(dpy, 0), nullptr);
    EXPECT_EQ(XFreeGC(dpy, def), 0);
    EXPECT_EQ(XFillRectangle(dpy, p, nullptr, 0, 0, 4, 4), 0);
    EXPECT_EQ(XDrawLine(dpy, p, nullptr, 0, 0, 3, 0), 0);
}

namespace {

// Paper and ink differ from each other and from the 0x00FF00 that the setters in the call table
// write, so a pixel's colour tells which GC drew it.
constexpr unsigned long kPaper = 0xFFFFFF;
constexpr unsigned long kInk = 0x102030;

// Every heap of the process passes the system's own check of its blocks.
bool heaps_sound() {
    HANDLE heaps[256];
    // The count returned is the number of heaps in the process, which may exceed the array, so the
    // loop is bounded by both. A count of 0 means the call failed and is not taken as sound.
    DWORD n = GetProcessHeaps(256, heaps);
    for (DWORD i = 0; i < n && i < 256; ++i)
        if (!HeapValidate(heaps[i], 0, nullptr)) return false;
    return n > 0;
}

// Runs every call that takes a GC with a GC that is no longer live, on the open display: each
// answers 0, nothing is drawn, and a GC made after the dead one died (often at its old address)
// keeps its own state. The same calls answer 1 with a live GC, so each would show a difference.
void expect_dead_gc_untouched(Display* dpy, GC dead) {
    Pixmap target = XCreatePixmap(dpy, 1, 8, 8, 24);
    const char bits[] = {1};
    // This one-pixel bitmap serves twice: as the source of XCopyArea and as the mask for
    // XSetClipMask.
    Pixmap mask = XCreateBitmapFromData(dpy, target, bits, 1, 1);
    XFontStruct* font = XLoadQueryFont(dpy, "fixed");
    ASSERT_NE(font, nullptr);
    // 16 zeroed bytes make the 2x2 image at 32 bits per pixel. They come from the heap because
    // XDestroyImage frees them with the image.
    char* data = static_cast<char*>(std::calloc(4, 4));
    XImage* image = XCreateImage(dpy, nullptr, 24, ZPixmap, 0, data, 2, 2, 32, 0);
    XPoint points[] = {{0, 0}, {7, 7}, {0, 7}};
    XRectangle boxes[] = {{0, 0, 8, 8}};
    XGCValues values{};
    values.foreground = 0x00FF00;
    struct Call {
        const char* name;
        // The GC is a parameter, so the same rows run once with a live GC and once with the dead
        // one.
        std::function<int(GC)> call;
    };
    // Drawing first: once a setter had clipped a reused record, drawing through it would show
    // nothing either way.
    const Call calls[] = {
        {"XDrawPoint", [&](GC g) { return XDrawPoint(dpy, target, g, 1, 1); }},
        {"XDrawPoints",
         [&](GC g) { return XDrawPoints(dpy, target, g, points, 3, CoordModeOrigin); }},
        {"XDrawLine", [&](GC g) { return XDrawLine(dpy, target, g, 0, 0, 7, 7); }},
        {"XDrawLines",
         [&](GC g) { return XDrawLines(dpy, target, g, points, 3, CoordModeOrigin); }},
        {"XDrawRectangle", [&](GC g) { return XDrawRectangle(dpy, target, g, 0, 0, 7, 7); }},
        {"XDrawRectangles", [&](GC g) { return XDrawRectangles(dpy, target, g, boxes, 1); }},
        {"XFillRectangle", [&](GC g) { return XFillRectangle(dpy, target, g, 0, 0, 8, 8); }},
        {"XFillRectangles", [&](GC g) { return XFillRectangles(dpy, target, g, boxes, 1); }},
        {"XDrawArc", [&](GC g) { return XDrawArc(dpy, target, g, 0, 0, 7, 7, 0, 360 * 64); }},
        {"XFillArc", [&](GC g) { return XFillArc(dpy, target, g, 0, 0, 7, 7, 0, 360 * 64); }},
        {"XFillPolygon",
         [&](GC g) { return XFillPolygon(dpy, target, g, points, 3, Complex, CoordModeOrigin); }},
        {"XCopyArea", [&](GC g) { return XCopyArea(dpy, mask, target, g, 0, 0, 1, 1, 0, 0); }},
        {"XDrawString", [&](GC g) { return XDrawString(dpy, target, g, 0, 7, "MM", 2); }},
        {"XDrawImageString", [&](GC g) { return XDrawImageString(dpy, target, g, 0, 7, "MM", 2); }},
        {"XPutImage", [&](GC g) { return XPutImage(dpy, target, g, image, 0, 0, 0, 0, 2, 2); }},
        {"XChangeGC", [&](GC g) { return XChangeGC(dpy, g, GCForeground, &values); }},
        {"XSetForeground", [&](GC g) { return XSetForeground(dpy, g, 0x00FF00); }},
        {"XSetBackground", [&](GC g) { return XSetBackground(dpy, g, 0x00FF00); }},
        {"XSetFont", [&](GC g) { return XSetFont(dpy, g, font->fid); }},
        {"XSetFunction", [&](GC g) { return XSetFunction(dpy, g, GXnoop); }},
        {"XSetGraphicsExposures", [&](GC g) { return XSetGraphicsExposures(dpy, g, False); }},
        {"XSetLineAttributes",
         [&](GC g) { return XSetLineAttributes(dpy, g, 5, LineOnOffDash, CapRound, JoinRound); }},
        {"XSetClipOrigin", [&](GC g) { return XSetClipOrigin(dpy, g, 3, 3); }},
        {"XSetClipMask", [&](GC g) { return XSetClipMask(dpy, g, mask); }},
        {"XSetClipRectangles",
         [&](GC g) { return XSetClipRectangles(dpy, g, 0, 0, nullptr, 0, Unsorted); }},
        {"XFreeGC", [&](GC g) { return XFreeGC(dpy, g); }},
    };
    // The control pass: it shows that the arguments in each row are good, so a later 0 can only be
    // due to the GC. XFreeGC has to stay the last row, as it ends live's life.
    GC live = XCreateGC(dpy, target, 0, nullptr);
    for (const Call& c : calls) EXPECT_EQ(c.call(live), 1) << c.name << " with a live GC";

    // Wipes out what the control pass drew, so that the target is plain paper before the dead GC
    // is tried.
    GC paper = XCreateGC(dpy, target, 0, nullptr);
    XSetForeground(dpy, paper, kPaper);
    XFillRectangle(dpy, target, paper, 0, 0, 8, 8);
    // Made after the dead GC, and given its colour before the dead calls run. Anything those calls
    // wrote into its state, such as the green foreground, GXnoop or the empty clip, would spoil
    // the ink fill checked at the end.
    GC fresh = XCreateGC(dpy, target, 0, nullptr);
    XSetForeground(dpy, fresh, kInk);
    // Null means the default GC, so a dead GC wrongly handled like null would draw with this one.
    // In ink, such a drawing would stand out on the paper.
    XSetForeground(dpy, DefaultGC(dpy, 0), kInk);
    for (const Call& c : calls) EXPECT_EQ(c.call(dead), 0) << c.name;
    // picture() marks pixels of the given colour with '#', so eight full rows mean that the whole
    // target is still paper.
    EXPECT_EQ(picture(dpy, target, 0, 0, 8, 8, kPaper), std::vector<std::string>(8, "########"))
        << "nothing drawn through the dead GC";
    EXPECT_TRUE(heaps_sound());

    // The GCs made since still draw in their own colour, unclipped.
    for (GC g : {fresh, DefaultGC(dpy, 0)}) {
        // Back to paper before each fill; otherwise ink left by the first GC would make the second
        // one pass without drawing.
        XFillRectangle(dpy, target, paper, 0, 0, 8, 8);
        EXPECT_EQ(XFillRectangle(dpy, target, g, 0, 0, 8, 8), 1);
        EXPECT_EQ(picture(dpy, target, 0, 0, 8, 8, kInk), std::vector<std::string>(8, "########"))
            << (g == fresh ? "the GC made after" : "the default GC");
    }
    XDestroyImage(image);
}

}  // namespace

// The caller still holds a GC it freed, or one of a display it closed; the allocator may well give
// a later GC the same address.
TEST_F(GCs, CallsOnAFreedGcAnswerZeroAndTouchNothing) {
    // Freed before the helper makes its own GCs, so that one of them can land on the same address.
    GC freed = XCreateGC(dpy, 1, 0, nullptr);
    ASSERT_EQ(XFreeGC(dpy, freed), 1);
    expect_dead_gc_untouched(dpy, freed);
}

TEST_F(GCs, GcsOfAClosedDisplayAreNotLiveInTheNextOne) {
    // Both handles are taken before the close: one GC made by the caller and one that belonged to
    // the display itself.
    GC old_gc = XCreateGC(dpy, 1, 0, nullptr);
    GC old_default = DefaultGC(dpy, 0);
    XCloseDisplay(dpy);
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    {
        // Failures inside the helper are reported at the helper's own lines, so the trace says
        // which GC was being tried. The block ends the trace before the next one starts.
        SCOPED_TRACE("a GC the caller made");
        expect_dead_gc_untouched(dpy, old_gc);
    }
    {
        SCOPED_TRACE("the old display's default GC");
        expect_dead_gc_untouched(dpy, old_default);
    }
}

TEST_F(GCs, ClipRectanglesAndTheirRemoval) {
    Pixmap p = XCreatePixmap(dpy, 1, 8, 8, 24);
    GC gc = XCreateGC(dpy, p, 0, nullptr);
    XSetForeground(dpy, gc, 0xFFFFFF);
    // Resets the scene between steps: the whole pixmap goes black, and the GC is left unclipped
    // with a white foreground. The clip must be lifted before the fill, or the old one would keep
    // parts of the last picture.
    auto fill_all = [&] {
        XSetForeground(dpy, gc, 0);
        XSetClipMask(dpy, gc, None);
        XFillRectangle(dpy, p, gc, 0, 0, 8, 8);
        XSetForeground(dpy, gc, 0xFFFFFF);
    };

    // No rectangles: every drawing call succeeds and changes nothing.
    XSetClipRectangles(dpy, gc, 0, 0, nullptr, 0, Unsorted);
    EXPECT_EQ(XFillRectangle(dpy, p, gc, 0, 0, 8, 8), 1);
    EXPECT_EQ(XDrawLine(dpy, p, gc, 0, 0, 7, 7), 1);
    EXPECT_EQ(picture(dpy, p, 0, 0, 8, 1, 0xFFFFFF), std::vector<std::string>{"........"});
    // None removes the clip altogether, the opposite of the empty rectangle list above, which
    // shuts out every pixel.
    XSetClipMask(dpy, gc, None);
    XFillRectangle(dpy, p, gc, 0, 0, 8, 8);
    EXPECT_EQ(picture(dpy, p, 0, 0, 8, 1, 0xFFFFFF), std::vector<std::string>{"########"});

    // Rectangles are placed at the clip origin.
    fill_all();
    XRectangle r[] = {{0, 0, 2, 1}, {4, 1, 1, 1}};
    // The origin (1, 0) moves both rectangles one pixel right: the first covers x 1 and 2 in row
    // 0, the second x 5 in row 1, and row 2 stays empty.
    XSetClipRectangles(dpy, gc, 1, 0, r, 2, YXBanded);
    XFillRectangle(dpy, p, gc, 0, 0, 8, 8);
    std::vector<std::string> expected = {".##.....", ".....#..", "........"};
    EXPECT_EQ(picture(dpy, p, 0, 0, 8, 3, 0xFFFFFF), expected);

    // A clip mask given through XChangeGC discards the rectangles.
    fill_all();
    // This clip leaves only two pixels of row 0 open. Row 2, checked below, can turn white only if
    // the rectangles are gone.
    XSetClipRectangles(dpy, gc, 0, 0, r, 1, Unsorted);
    XGCValues v{};
    v.clip_mask = None;
    XChangeGC(dpy, gc, GCClipMask, &v);
    XFillRectangle(dpy, p, gc, 0, 0, 8, 8);
    EXPECT_EQ(picture(dpy, p, 0, 2, 8, 1, 0xFFFFFF), std::vector<std::string>{"########"});
}

// No fixture is needed: both colour calls work from their arguments alone and accept a null
// display.
TEST(Colors, AllocTakesHighBytesQueryWidensThem) {
    struct Case {
        unsigned short red, green, blue;
        unsigned long pixel;
    };
    // Each channel is cut to its high byte, not rounded: 0x1234 gives 0x12, 0xFFFF gives 0xFF and
    // 0x00FF gives 0x00, which together make 0x12FF00.
    const Case cases[] = {
        // red    green   blue    pixel
        {0x1234, 0xFFFF, 0x00FF, 0x12FF00},
        {0x0000, 0x0000, 0x0000, 0x000000},
        {0xFFFF, 0x8000, 0x01FF, 0xFF8001},
    };
    for (const Case& c : cases) {
        XColor color{};
        color.red = c.red;
        color.green = c.green;
        color.blue = c.blue;
        color.flags = DoRed | DoGreen | DoBlue;
        EXPECT_EQ(XAllocColor(nullptr, 1, &color), 1);
        EXPECT_EQ(color.pixel, c.pixel);
        // The caller's red stays at its full 16 bits; it is not replaced by the value the pixel
        // can really show (0x1212 for 0x1234).
        EXPECT_EQ(color.red, c.red);
        EXPECT_EQ(color.flags, DoRed | DoGreen | DoBlue);
    }
    XColor q{};
    q.pixel = 0x12FF00;
    // 5 is DoRed | DoBlue, without DoGreen. Green is filled in all the same, and the flags come
    // back unchanged.
    q.flags = 5;
    EXPECT_EQ(XQueryColor(nullptr, 1, &q), 1);
    // Each byte is repeated to fill 16 bits: 0x12 becomes 0x1212 and 0xFF becomes 0xFFFF, so full
    // intensity stays full.
    EXPECT_EQ(q.red, 0x1212);
    EXPECT_EQ(q.green, 0xFFFF);
    EXPECT_EQ(q.blue, 0);
    EXPECT_EQ(q.flags, 5);
    EXPECT_EQ(XAllocColor(nullptr, 1, nullptr), 0);
    EXPECT_EQ(XQueryColor(nullptr, 1, nullptr), 0);
}
