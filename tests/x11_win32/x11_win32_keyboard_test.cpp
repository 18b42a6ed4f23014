// Virtual keys to keysyms, keysyms and names both ways, key records, and colour names.
#include <thread>

#include "x11_win32_child_process.h"
#include "x11_win32_test_util.h"

#include "keys_fonts.h"

// Table-driven checks run each conversion function over rows of inputs and expected results. The
// virtual-key, name and colour tests call the functions directly, with no display open; the colour
// lookups even pass a null one. The key-record test takes a real path instead: a posted WM_KEYDOWN
// becomes a queued event, and the lookups then work from that event. Two tests deal with threads,
// one comparing result buffers inside this process and one running a child process for its exit
// code. Rows use EXPECT, so one wrong row does not hide the rows after it.
TEST(VirtualKeys, MapToKeysymsWithShiftCapsLockAndTheExtendedFlag) {
    struct Case {
        unsigned int vk;
        bool shift, caps, extended;
        KeySym keysym;
    };
    // Shift and Caps Lock cancel each other for letters: 'A' with both gives XK_a. Caps Lock
    // leaves digits and punctuation alone, so '9' stays XK_9 and VK_OEM_PERIOD stays XK_period.
    // Shift changes the VK_OEM_ keys but not the digits: '0' with Shift is still XK_0. The
    // extended flag turns Return into XK_KP_Enter, while an extended VK_CONTROL remains
    // XK_Control_L. The row 0x87 + 1 lies one past VK_F24, the last function key.
    const Case cases[] = {
        // vk            shift  caps   ext    keysym
        {'A',            false, false, false, XK_a},
        {'A',            true,  false, false, XK_A},
        {'A',            false, true,  false, XK_A},
        {'A',            true,  true,  false, XK_a},
        {'Z',            false, false, false, XK_z},
        {'0',            true,  false, false, XK_0},
        {'9',            false, true,  false, XK_9},
        {VK_BACK,        true,  false, false, XK_BackSpace},
        {VK_TAB,         false, false, false, XK_Tab},
        {VK_TAB,         true,  false, false, XK_ISO_Left_Tab},
        {VK_RETURN,      false, false, false, XK_Return},
        {VK_RETURN,      true,  false, true,  XK_KP_Enter},
        {VK_SHIFT,       true,  false, false, XK_Shift_L},
        {VK_CONTROL,     false, false, true,  XK_Control_L},
        {VK_MENU,        false, false, false, XK_Alt_L},
        {VK_CAPITAL,     false, true,  false, XK_Caps_Lock},
        {VK_ESCAPE,      false, false, false, XK_Escape},
        {VK_SPACE,       true,  false, false, XK_space},
        {VK_PRIOR,       false, false, true,  XK_Page_Up},
        {VK_NEXT,        false, false, true,  XK_Page_Down},
        {VK_END,         false, false, false, XK_End},
        {VK_HOME,        false, false, false, XK_Home},
        {VK_LEFT,        false, false, true,  XK_Left},
        {VK_UP,          false, false, true,  XK_Up},
        {VK_RIGHT,       true,  false, true,  XK_Right},
        {VK_DOWN,        false, false, true,  XK_Down},
        {VK_INSERT,      false, false, false, XK_Insert},
        {VK_DELETE,      false, false, true,  XK_Delete},
        {VK_NUMPAD0,     false, false, false, XK_KP_0},
        {VK_NUMPAD9,     true,  false, false, XK_KP_9},
        {VK_MULTIPLY,    false, false, false, XK_KP_Multiply},
        {VK_ADD,         false, false, false, XK_KP_Add},
        {VK_SUBTRACT,    false, false, false, XK_KP_Subtract},
        {VK_DECIMAL,     false, false, false, XK_KP_Decimal},
        {VK_DIVIDE,      false, false, true,  XK_KP_Divide},
        {VK_F1,          false, false, false, XK_F1},
        {VK_F12,         true,  false, false, XK_F12},
        {VK_F24,         false, false, false, XK_F24},
        {VK_OEM_1,       false, false, false, XK_semicolon},
        {VK_OEM_1,       true,  false, false, XK_colon},
        {VK_OEM_PLUS,    true,  false, false, XK_plus},
        {VK_OEM_COMMA,   true,  false, false, XK_less},
        {VK_OEM_MINUS,   true,  false, false, XK_underscore},
        {VK_OEM_PERIOD,  false, true,  false, XK_period},
        {VK_OEM_2,       true,  false, false, XK_question},
        {VK_OEM_3,       false, false, false, XK_grave},
        {VK_OEM_3,       true,  false, false, XK_asciitilde},
        {VK_OEM_4,       true,  false, false, XK_braceleft},
        {VK_OEM_5,       false, false, false, XK_backslash},
        {VK_OEM_5,       true,  false, false, XK_bar},
        {VK_OEM_6,       true,  false, false, XK_braceright},
        {VK_OEM_7,       false, false, false, XK_apostrophe},
        {VK_OEM_7,       true,  false, false, XK_quotedbl},
        {VK_SEPARATOR,   false, false, false, NoSymbol},
        {VK_LWIN,        false, false, false, NoSymbol},
        {VK_NUMLOCK,     false, false, false, NoSymbol},
        {VK_OEM_102,     false, false, false, NoSymbol},
        {0x87 + 1,       false, false, false, NoSymbol},
        {0,              false, false, false, NoSymbol},
        {0x1234,         false, false, false, NoSymbol},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fr_win32_vk_keysym(c.vk, c.shift, c.caps, c.extended), c.keysym)
            << "vk 0x" << std::hex << c.vk << " shift " << c.shift << " caps " << c.caps;
}

TEST(KeysymNames, ToStringCoversPrintablesNamedKeysAndFunctionKeys) {
    struct Case {
        KeySym keysym;
        const char* name;  // nullptr: no name
    };
    // Function-key names count from 0xFFBE: 0xFFC7 is 9 above it and gives "F10", 0xFFE0 is 34
    // above it and gives "F35", and 0xFFE1 is the first value past the range. In the same way 0x1F
    // and 0x7F sit just outside the printable range 0x20 to 0x7E.
    const Case cases[] = {
        {0x41, "A"},       {0x20, " "},          {0x7E, "~"},        {XK_BackSpace, "BackSpace"},
        {XK_Tab, "Tab"},   {XK_Return, "Return"}, {XK_Escape, "Escape"}, {XK_Home, "Home"},
        {XK_Left, "Left"}, {XK_Down, "Down"},     {XK_Page_Up, "Page_Up"},
        {XK_Page_Down, "Page_Down"},              {XK_End, "End"},     {XK_Insert, "Insert"},
        {XK_Delete, "Delete"}, {0xFFBE, "F1"},    {0xFFC7, "F10"},     {0xFFE0, "F35"},
        {0xFFE1, nullptr}, {XK_KP_Enter, nullptr}, {XK_KP_0, nullptr}, {0x1F, nullptr},
        {0x7F, nullptr},   {0xE9, nullptr},       {XK_ISO_Left_Tab, nullptr}, {0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "keysym 0x" << std::hex << c.keysym);
        const char* name = XKeysymToString(c.keysym);
        // The expected null needs its own branch, because EXPECT_STREQ is for the rows that have
        // text. Streaming name here is harmless: the message is built only on failure, when name
        // is not null.
        if (!c.name)
            EXPECT_EQ(name, nullptr) << name;
        else
            EXPECT_STREQ(name, c.name);
    }
}

TEST(KeysymNames, FromStringIsExactAndSingleBytesAreThemselves) {
    struct Case {
        const char* name;
        KeySym keysym;
    };
    // A single byte stands for its own value, and "\xE9" must give 0xE9, which a sign-extended
    // char would not. So 0x20 is reached both by the name "space" and by the one-byte string " ".
    // Longer names must match in case and length, hence the rows "return" and "BackSpace ".
    // "Prior" is refused although XK_Prior and XK_Page_Up are the same keysym.
    const Case cases[] = {
        {"space", 0x20},          {"a", 0x61},         {" ", 0x20},         {"\xE9", 0xE9},
        {"Return", XK_Return},    {"Page_Down", XK_Page_Down},              {"Delete", XK_Delete},
        {"Space", NoSymbol},      {"", NoSymbol},      {nullptr, NoSymbol}, {"F1", NoSymbol},
        {"return", NoSymbol},     {"BackSpace ", NoSymbol},                 {"Prior", NoSymbol},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XStringToKeysym(c.name), c.keysym) << (c.name ? c.name : "(null)");
    // The round trip leaves out the function keys, since XKeysymToString names them but
    // XStringToKeysym gives NoSymbol for "F1". 0x5A goes through the one-byte string "Z".
    for (KeySym k : {XK_BackSpace, XK_Tab, XK_Return, XK_Escape, XK_Delete, XK_Home, XK_Left,
                     XK_Up, XK_Right, XK_Down, XK_Page_Up, XK_Page_Down, XK_End, XK_Insert, 0x5A})
        EXPECT_EQ(XStringToKeysym(XKeysymToString(k)), k) << k;
}

TEST(KeysymNames, EachThreadHasItsOwnResultBuffer) {
    const char* mine = XKeysymToString(XK_Escape);
    std::thread other([] { XKeysymToString(XK_Insert); });
    // Joining first makes sure the other conversion has finished; with one shared buffer, mine
    // would now read "Insert".
    other.join();
    EXPECT_STREQ(mine, "Escape");
    // Another call on this thread may reuse the buffer behind mine, so mine is compared before it.
    const char* again = XKeysymToString(XK_Home);
    EXPECT_STREQ(again, "Home");
}

// A thread's result buffer goes with the thread. A thread-local object with a destructor would not:
// under MinGW's emulated TLS its destructor runs after its storage is freed and frees whatever the
// heap left there, which wine's heap checks turn into a pointer nobody allocated.
TEST(KeysymNames, ThreadsEndWithoutFreeingWhatWasNeverAllocated) {
    // Wine reads WINEDEBUG when a process starts, so the heap checks need a new process and cannot
    // be switched on in this one.
    ChildProcess child(L"keysym-threads", L"WINEDEBUG=-all,warn+heap");
    // Without a started child there is no exit code to wait for, so the test stops here.
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.wait_exit_code(), 0u) << "see the child's message for the failed check";
}

using KeyRecords = DisplayTest;

// Key records are found by serial alone, so a window is needed only to produce them.
TEST_F(KeyRecords, LookupStringCopiesWithoutTerminatingAndAtMostNbytes) {
    TestWindow w = make_window(dpy, 150, 40, 0, KeyPressMask);
    // A posted message does not alter the keyboard state, so no Shift is held and the key 'Q' is
    // expected to give the lower-case q.
    PostMessageW(w.hwnd, WM_KEYDOWN, 'Q', key_lparam('Q', false, false));
    std::vector<XEvent> events = drain(dpy);
    // An ASSERT, because events[0] below would be out of range if nothing had arrived.
    ASSERT_EQ(events.size(), 1u);
    XKeyEvent key = events[0].xkey;

    // The filler shows how far the call writes: one byte for 'q', with the second 'x' left as it
    // was.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    KeySym keysym = 0;
    EXPECT_EQ(XLookupString(&key, buffer, 4, &keysym, nullptr), 1);
    EXPECT_EQ(buffer[0], 'q');
    EXPECT_EQ(buffer[1], 'x') << "no terminating NUL";
    EXPECT_EQ(keysym, static_cast<KeySym>(XK_q));
    EXPECT_EQ(XLookupString(&key, buffer, 0, &keysym, nullptr), 0);
    // A null buffer with a non-zero size yields 0 bytes, and the keysym pointer may be null as
    // well.
    EXPECT_EQ(XLookupString(&key, nullptr, 4, nullptr, nullptr), 0);
    // Index 3 still gives the unshifted keysym of the key.
    EXPECT_EQ(XLookupKeysym(&key, 3), static_cast<KeySym>(XK_q));

    // Other events, and serials that never had a key, have no records.
    XClearArea(dpy, w.id, 0, 0, 1, 1, True);
    XEvent expose;
    // XNextEvent blocks until an event arrives; the True passed to XClearArea asks for the Expose
    // it returns. That event is then read through the xkey member of the union, as a caller might
    // do by mistake.
    XNextEvent(dpy, &expose);
    // NoSymbol is 0, so a preset of 99 proves that the lookup wrote the result and did not merely
    // leave it. It is set again before the null-event call for the same reason.
    keysym = 99;
    EXPECT_EQ(XLookupString(&expose.xkey, buffer, 4, &keysym, nullptr), 0);
    EXPECT_EQ(keysym, NoSymbol);
    EXPECT_EQ(XLookupKeysym(&expose.xkey, 0), NoSymbol);
    EXPECT_EQ(XLookupKeysym(nullptr, 0), NoSymbol);
    keysym = 99;
    EXPECT_EQ(XLookupString(nullptr, buffer, 4, &keysym, nullptr), 0);
    EXPECT_EQ(keysym, NoSymbol);
}

TEST(ColorNames, ExactNamesGivePixelsAndWidenedChannels) {
    struct Case {
        const char* name;
        Status found;
        unsigned long pixel;
    };
    const Case cases[] = {
        // name       found  pixel
        {"black",     1,     0x000000},
        {"white",     1,     0xFFFFFF},
        {"red",       1,     0xFF0000},
        {"green",     1,     0x00FF00},
        {"blue",      1,     0x0000FF},
        {"yellow",    1,     0xFFFF00},
        {"cyan",      1,     0x00FFFF},
        {"magenta",   1,     0xFF00FF},
        {"gray",      1,     0x808080},
        {"grey",      1,     0x808080},
        {"orange",    1,     0xFFA500},
        {"purple",    1,     0x800080},
        {"Red",       0,     0},
        {"dark grey", 0,     0},
        {"",          0,     0},
        {nullptr,     0,     0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        XColor screen{}, exact{};
        // Both structures start with junk in some fields, so a row that finds no name also proves
        // that the pixel and channels are cleared to 0.
        screen.pixel = exact.pixel = 0x123;
        screen.red = exact.blue = 0x4444;
        screen.flags = 3;
        EXPECT_EQ(XAllocNamedColor(nullptr, 1, c.name, &screen, &exact), c.found);
        for (const XColor& def : {screen, exact}) {
            EXPECT_EQ(def.pixel, c.pixel);
            // Multiplying by 257 repeats the byte in both halves of the 16-bit channel: the green
            // of orange, 0xA5, becomes 0xA5A5, and 0xFF becomes the full 0xFFFF. This differs from
            // alloc_color_cached, which only shifts.
            EXPECT_EQ(def.red, ((c.pixel >> 16) & 0xFF) * 257);
            EXPECT_EQ(def.green, ((c.pixel >> 8) & 0xFF) * 257);
            EXPECT_EQ(def.blue, (c.pixel & 0xFF) * 257);
        }
        EXPECT_EQ(screen.flags, 3) << "flags are left as they are";
    }
    // The exact colour is optional: a null pointer for it must not stop the screen colour from
    // being filled in.
    XColor one{};
    EXPECT_EQ(XAllocNamedColor(nullptr, 1, "grey", &one, nullptr), 1);
    EXPECT_EQ(one.red, 0x8080);
}
