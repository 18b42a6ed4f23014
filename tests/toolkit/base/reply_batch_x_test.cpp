// Start-up requests answered together against the same requests asked one by one: the
// atoms, the font and the keyboard a batch brings are what XInternAtom, XLoadQueryFont and
// Xlib's own keyboard fetch give; once it is over, looking up a key or loading the font asks
// the server nothing; and an error of a checked request comes back with the batch.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstring>
#include <string>
#include <vector>

#include "toolkit/base/caches.h"
#include "toolkit/base/reply_batch.h"

namespace {

// Every display of this program reads the keyboard as the program does.
const bool kCoreKeyboard = (xf::prefer_core_keyboard(), true);

// A display of its own, closed at the end.
struct OwnDisplay {
    Display* d = XOpenDisplay(nullptr);
    ~OwnDisplay() {
        if (d) XCloseDisplay(d);
    }
};

// Errors no batch took reach this and fail the test.
int unexpected_error(Display*, XErrorEvent* e) {
    ADD_FAILURE() << "X error " << int(e->error_code) << " of request " << int(e->request_code);
    return 0;
}

class ReplyBatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(kCoreKeyboard);
        ASSERT_NE(batched.d, nullptr) << "no X display (run the test under with-xvfb)";
        ASSERT_NE(plain.d, nullptr);
        previous = XSetErrorHandler(unexpected_error);
    }
    void TearDown() override {
        XSync(batched.d, False);
        XSetErrorHandler(previous);
    }
    OwnDisplay batched, plain;
    int (*previous)(Display*, XErrorEvent*) = nullptr;
};

void expect_same_char(const XCharStruct& a, const XCharStruct& b, const std::string& what) {
    EXPECT_EQ(a.lbearing, b.lbearing) << what;
    EXPECT_EQ(a.rbearing, b.rbearing) << what;
    EXPECT_EQ(a.width, b.width) << what;
    EXPECT_EQ(a.ascent, b.ascent) << what;
    EXPECT_EQ(a.descent, b.descent) << what;
    EXPECT_EQ(a.attributes, b.attributes) << what;
}

// Field by field, but for the font's id, which each load has of its own.
void expect_same_font(const XFontStruct& a, const XFontStruct& b) {
    EXPECT_EQ(a.direction, b.direction);
    EXPECT_EQ(a.min_char_or_byte2, b.min_char_or_byte2);
    EXPECT_EQ(a.max_char_or_byte2, b.max_char_or_byte2);
    EXPECT_EQ(a.min_byte1, b.min_byte1);
    EXPECT_EQ(a.max_byte1, b.max_byte1);
    EXPECT_EQ(a.all_chars_exist, b.all_chars_exist);
    EXPECT_EQ(a.default_char, b.default_char);
    EXPECT_EQ(a.ascent, b.ascent);
    EXPECT_EQ(a.descent, b.descent);
    expect_same_char(a.min_bounds, b.min_bounds, "min_bounds");
    expect_same_char(a.max_bounds, b.max_bounds, "max_bounds");
    ASSERT_EQ(a.n_properties, b.n_properties);
    for (int i = 0; i < a.n_properties; ++i) {
        EXPECT_EQ(a.properties[i].name, b.properties[i].name) << "property " << i;
        EXPECT_EQ(a.properties[i].card32, b.properties[i].card32) << "property " << i;
    }
    ASSERT_EQ(a.per_char == nullptr, b.per_char == nullptr);
    if (!a.per_char) return;
    const int rows = a.max_byte1 - a.min_byte1 + 1;
    const int cols = a.max_char_or_byte2 - a.min_char_or_byte2 + 1;
    for (int i = 0; i < rows * cols; ++i)
        expect_same_char(a.per_char[i], b.per_char[i], "char " + std::to_string(i));
}

TEST_F(ReplyBatchTest, AtomsAndFontsAreWhatAskingOneByOneGives) {
    const char* names[] = {"WM_PROTOCOLS", "_NET_WM_NAME", "LOADLANE_BATCH_TEST_ATOM", "STRING"};
    Atom atoms[4] = {};
    const std::vector<std::string> fonts = {"fixed", "-misc-fixed-medium-r-normal--13-*",
                                            "-misc-fixed-bold-r-normal--13-*"};
    xf::batch_begin(batched.d);
    EXPECT_TRUE(xf::batch_open(batched.d));
    EXPECT_FALSE(xf::batch_open(plain.d));
    xf::batch_intern_atoms(names, 4, atoms);
    for (const std::string& f : fonts) xf::batch_load_font(f);
    xf::batch_load_font("-no-such-foundry-font-r-normal--13-*");
    xf::batch_end();
    EXPECT_FALSE(xf::batch_open(batched.d));

    for (int i = 0; i < 4; ++i) EXPECT_EQ(atoms[i], XInternAtom(plain.d, names[i], False)) << names[i];
    for (const std::string& name : fonts) {
        SCOPED_TRACE(name);
        auto it = xf::font_cache().find({batched.d, name});
        ASSERT_NE(it, xf::font_cache().end());
        XFontStruct* want = XLoadQueryFont(plain.d, name.c_str());
        ASSERT_NE(want, nullptr);
        expect_same_font(*it->second, *want);
        EXPECT_EQ(XTextWidth(it->second, "Refresh 12.5%", 13), XTextWidth(want, "Refresh 12.5%", 13));
        XFreeFont(plain.d, want);
        // Loading it now asks the server nothing.
        const unsigned long before = NextRequest(batched.d);
        EXPECT_EQ(xf::load_font_cached(batched.d, name), it->second);
        EXPECT_EQ(NextRequest(batched.d), before);
    }
    EXPECT_EQ(xf::font_cache().count({batched.d, "-no-such-foundry-font-r-normal--13-*"}), 0u)
        << "a font that does not load is left to the usual load";
}

// Each key with each of the modifiers that change its keysym, as XLookupString reads it
// with the mappings of the batch and with those Xlib fetches itself.
void expect_keys_look_up_alike(Display* batched, Display* plain) {
    int min = 0, max = 0;
    XDisplayKeycodes(plain, &min, &max);
    const unsigned states[] = {0,        ShiftMask,           LockMask, ShiftMask | LockMask,
                               Mod1Mask, Mod2Mask,            Mod3Mask, Mod4Mask,
                               Mod5Mask, ShiftMask | Mod2Mask, ControlMask};
    const unsigned long before = NextRequest(batched);
    int looked = 0;
    for (int code = min; code <= max; ++code)
        for (unsigned state : states) {
            char text[2][32] = {};
            KeySym keysym[2] = {};
            int n[2];
            int i = 0;
            for (Display* d : {batched, plain}) {
                XKeyEvent e{};
                e.type = KeyPress;
                e.display = d;
                e.keycode = static_cast<unsigned>(code);
                e.state = state;
                n[i] = XLookupString(&e, text[i], sizeof text[i] - 1, &keysym[i], nullptr);
                ++i;
            }
            EXPECT_EQ(keysym[0], keysym[1]) << "keycode " << code << " state " << state;
            EXPECT_EQ(n[0], n[1]) << "keycode " << code << " state " << state;
            EXPECT_EQ(std::string(text[0], n[0] > 0 ? n[0] : 0), std::string(text[1], n[1] > 0 ? n[1] : 0))
                << "keycode " << code << " state " << state;
            looked += keysym[1] != NoSymbol;
        }
    EXPECT_GT(looked, 100) << "the server's keyboard maps few keys";
    EXPECT_EQ(NextRequest(batched), before) << "a key lookup asked the server";
}

TEST_F(ReplyBatchTest, KeysLookUpAsWithXlibsOwnMappingsAndAskNothing) {
    xf::batch_begin(batched.d);
    xf::batch_keyboard();
    xf::batch_end();
    expect_keys_look_up_alike(batched.d, plain.d);
}

// A keyboard whose Lock is Shift_Lock (it shifts digits too) and whose keys carry a second
// group reached with Mode_switch: what the meanings of Lock and of the group modifier are
// must be read from the mappings as Xlib reads them. The server's keyboard is put back.
TEST_F(ReplyBatchTest, ShiftLockAndASecondGroupLookUpAlike) {
    int min = 0, max = 0;
    XDisplayKeycodes(plain.d, &min, &max);
    int per = 0;
    KeySym* saved = XGetKeyboardMapping(plain.d, KeyCode(min), max - min + 1, &per);
    XModifierKeymap* saved_mods = XGetModifierMapping(plain.d);
    ASSERT_GE(per, 4);
    // Two keycodes no key uses: one for Shift_Lock, one for Mode_switch.
    std::vector<KeyCode> spare;
    for (int code = min; code <= max && spare.size() < 2; ++code) {
        bool empty = true;
        for (int j = 0; j < per; ++j) empty = empty && saved[(code - min) * per + j] == NoSymbol;
        if (empty) spare.push_back(KeyCode(code));
    }
    ASSERT_EQ(spare.size(), 2u);
    std::vector<KeySym> map(saved, saved + (max - min + 1) * per);
    map[std::size_t((spare[0] - min) * per)] = XK_Shift_Lock;
    map[std::size_t((spare[1] - min) * per)] = XK_Mode_switch;
    const KeyCode q = XKeysymToKeycode(plain.d, XK_q);
    const KeySym greek[] = {XK_q, XK_Q, XK_Greek_alpha, XK_Greek_ALPHA};
    for (int j = 0; j < 4; ++j) map[std::size_t((q - min) * per + j)] = greek[j];
    XChangeKeyboardMapping(plain.d, min, per, map.data(), max - min + 1);
    XModifierKeymap* mods = XNewModifiermap(1);
    std::memset(mods->modifiermap, 0, 8);  // XNewModifiermap leaves the keycodes as they fall
    mods->modifiermap[ShiftMapIndex] = XKeysymToKeycode(plain.d, XK_Shift_L);
    mods->modifiermap[LockMapIndex] = spare[0];
    mods->modifiermap[Mod3MapIndex] = spare[1];
    EXPECT_EQ(XSetModifierMapping(plain.d, mods), MappingSuccess);
    XFreeModifiermap(mods);
    XSync(plain.d, False);
    {
        OwnDisplay b, p;
        xf::batch_begin(b.d);
        xf::batch_keyboard();
        xf::batch_end();
        expect_keys_look_up_alike(b.d, p.d);
    }
    XChangeKeyboardMapping(plain.d, min, per, saved, max - min + 1);
    XSetModifierMapping(plain.d, saved_mods);
    XFreeModifiermap(saved_mods);
    XFree(saved);
    XSync(plain.d, False);
}

TEST_F(ReplyBatchTest, ErrorsOfCheckedRequestsComeBackWithTheBatch) {
    const unsigned depth = unsigned(DefaultDepth(batched.d, DefaultScreen(batched.d)));
    struct Case {
        const char* what;
        unsigned depth;
        int error;
    } cases[] = {{"a pixmap of the screen's depth", depth, 0},
                 {"one of a depth the screen has not", 7, BadValue}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int error = 0;
        xf::batch_begin(batched.d);
        const unsigned long first = NextRequest(batched.d);
        const Pixmap p = XCreatePixmap(batched.d, DefaultRootWindow(batched.d), 64, 64, c.depth);
        xf::batch_check(first, [&error](int code) { error = code; });
        EXPECT_EQ(error, 0) << "said before the batch ended";
        xf::batch_end();
        EXPECT_EQ(error, c.error);
        if (!c.error) XFreePixmap(batched.d, p);
    }
}

}  // namespace
