// Font names onto the two faces, font metrics, text measuring and drawing.
#include <algorithm>

#include "x11_win32_test_util.h"

#include "keys_fonts.h"

namespace {

// White, the colour TextTest starts its pixmap with; a pixel of any other value counts as ink.
constexpr unsigned long kPaper = 0xFFFFFF;

// One font name and the request it must parse to; pixel_size is the size after the default or the
// clamp has been applied.
struct NameCase {
    const char* name;
    bool monospace;
    int pixel_size;
    bool bold, italic;
};

}  // namespace

// In a name that starts with a dash the size is the seventh field: "-a-b-c-d-e-f-9" gives 9, while
// the same name cut off after f falls back to 13. A size of 0 or * also gives 13, and one too
// large for an int is clamped to 2147483647. A null name gives the same request as "fixed".
TEST(FontNames, MapOntoTwoFacesWithSizeWeightAndSlant) {
    // The style rows fix some less obvious choices: demibold counts as bold, a lone o in the slant
    // field does not count as italic, but the word Oblique does, even in a later field. The word
    // Mono is enough to select the monospace face.
    const NameCase cases[] = {
        // name                                        mono   size  bold   italic
        {"-misc-fixed-medium-r-normal--13-*",          true,  13,   false, false},
        {"fixed",                                      true,  13,   false, false},
        {nullptr,                                      true,  13,   false, false},
        {"helvetica",                                  false, 13,   false, false},
        {"-misc-courier-bold-o-normal--18-*",          true,  18,   true,  false},
        {"-misc-helvetica-medium-i-normal--0-*",       false, 13,   false, true},
        {"-adobe-helvetica-demibold-r-normal--12-*",   false, 12,   true,  false},
        {"-b&h-lucida-medium-r-normal-sans-20-*",      false, 20,   false, false},
        {"-x-Times-Medium-R-Oblique--14-*",            false, 14,   false, true},
        {"DejaVu Sans Mono",                           true,  13,   false, false},
        {"Sans Italic",                                false, 13,   false, true},
        {"-misc-fixed-medium-r-normal--*-*",           true,  13,   false, false},
        {"-a-b-c-d-e-f-9",                             false, 9,    false, false},
        {"-a-b-c-d-e-f",                               false, 13,   false, false},
        {"",                                           false, 13,   false, false},
        {"-misc-fixed-bold-r-normal--99999999999-*",   true,  2147483647, true, false},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        FrWin32FontRequest r = fr_win32_font_request(c.name);
        // The double negation turns the flag into a bool, so any nonzero value compares equal to
        // true.
        EXPECT_EQ(!!r.monospace, c.monospace);
        EXPECT_EQ(r.pixel_size, c.pixel_size);
        EXPECT_EQ(!!r.bold, c.bold);
        EXPECT_EQ(!!r.italic, c.italic);
    }
}

using Fonts = DisplayTest;

// Equal bounds let a caller see that the face is monospace without measuring text.
TEST_F(Fonts, MonospaceFaceUsesTheAdvanceOfMForBothBounds) {
    XFontStruct* f = XLoadQueryFont(dpy, "-misc-fixed-medium-r-normal--13-*");
    ASSERT_NE(f, nullptr);
    EXPECT_GT(f->min_bounds.width, 0);
    EXPECT_EQ(f->min_bounds.width, f->max_bounds.width);
    EXPECT_EQ(f->max_bounds.width, XTextWidth(f, "M", 1));
    EXPECT_EQ(XTextWidth(f, "iiii", 4), XTextWidth(f, "MMMM", 4));
    EXPECT_EQ(f->min_char_or_byte2, 32u);
    EXPECT_EQ(f->max_char_or_byte2, 255u);
    EXPECT_EQ(f->direction, static_cast<unsigned>(FontLeftToRight));
    // Without a per_char table, callers have only the bounds and XTextWidth to learn widths from.
    EXPECT_EQ(f->per_char, nullptr);
    EXPECT_GT(f->ascent, 0);
    EXPECT_EQ(f->min_bounds.ascent, f->ascent);
    EXPECT_EQ(f->max_bounds.ascent, f->ascent);
    EXPECT_EQ(f->min_bounds.descent, f->descent);
    EXPECT_EQ(f->max_bounds.descent, f->descent);
    // The cell height includes internal leading, so it may exceed the 13 pixels asked for but must
    // not fall below them.
    EXPECT_GE(f->ascent + f->descent, 13) << "a negative GDI height asks for the character height";

    // Twice the size must grow both height and width, which shows that the parsed size reaches the
    // font.
    XFontStruct* big = XLoadQueryFont(dpy, "-misc-fixed-medium-r-normal--26-*");
    ASSERT_NE(big, nullptr);
    EXPECT_GT(big->ascent + big->descent, f->ascent + f->descent);
    EXPECT_GT(big->max_bounds.width, f->max_bounds.width);
}

TEST_F(Fonts, ProportionalFaceUsesAverageAndMaximumWidths) {
    XFontStruct* f = XLoadQueryFont(dpy, "helvetica");
    ASSERT_NE(f, nullptr);
    EXPECT_GT(f->min_bounds.width, 0);
    EXPECT_LT(f->min_bounds.width, f->max_bounds.width);
    // The same comparison gives equality for the monospace face, so this tells the two faces apart
    // by real glyph widths.
    EXPECT_LT(XTextWidth(f, "iiii", 4), XTextWidth(f, "MMMM", 4));
}

TEST_F(Fonts, EveryLoadIsANewFontWithANewId) {
    XFontStruct* a = XLoadQueryFont(dpy, "fixed");
    XFontStruct* b = XLoadQueryFont(dpy, "fixed");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    // Ids come from a counter that outlives the display. The exact steps of one hold only while
    // nothing else loads a font between these calls.
    EXPECT_EQ(b->fid, a->fid + 1);
    EXPECT_EQ(XFreeFont(dpy, a), 1);
    XFontStruct* c = XLoadQueryFont(dpy, "fixed");
    EXPECT_EQ(c->fid, b->fid + 1) << "ids are never reused";
    // The id is copied out first because closing the display frees the struct that c points to.
    Font last = c->fid;
    XCloseDisplay(dpy);  // frees every font struct
    dpy = XOpenDisplay(nullptr);
    XFontStruct* d = XLoadQueryFont(dpy, "fixed");
    EXPECT_EQ(d->fid, last + 1) << "not even after XCloseDisplay";
}

TEST_F(Fonts, TextWidthMeasuresUtf16TextUpToTheFirstNul) {
    XFontStruct* f = XLoadQueryFont(dpy, "fixed");
    ASSERT_NE(f, nullptr);
    // "fixed" is monospace, so every expected width below is a character count times m.
    int m = XTextWidth(f, "M", 1);
    EXPECT_EQ(XTextWidth(f, "", 0), 0);
    EXPECT_EQ(XTextWidth(f, "abc", 0), 0);
    EXPECT_EQ(XTextWidth(f, "abc", -1), 0);
    EXPECT_EQ(XTextWidth(f, nullptr, 3), 0);
    EXPECT_EQ(XTextWidth(nullptr, "abc", 3), 0);
    EXPECT_EQ(XTextWidth(f, "\xC3\xA9", 2), m) << "two bytes, one character";
    // The length of 5 covers the bytes after the NUL, but measuring stops there, leaving two
    // characters.
    EXPECT_EQ(XTextWidth(f, "ab\0cd", 5), 2 * m);
    EXPECT_EQ(XTextWidth(f, "abcdef", 3), 3 * m);

    // A font struct that did not come from XLoadQueryFont is measured by its widest character.
    XFontStruct foreign = *f;
    // The copy starts out identical to f, so it needs its own id and width to be told apart; three
    // characters then measure 3 x 7 = 21.
    foreign.fid = 0x7FFF;
    foreign.max_bounds.width = 7;
    EXPECT_EQ(XTextWidth(&foreign, "abc", 3), 21);
    // This struct lives on the stack, so XFreeFont must not release its memory. The call still
    // returns 1; a null font returns 0.
    EXPECT_EQ(XFreeFont(dpy, &foreign), 1);
    EXPECT_EQ(XFreeFont(dpy, nullptr), 0);
    EXPECT_EQ(XTextWidth(f, "M", 1), m) << "freeing a foreign struct left the real font alone";
}

namespace {

// A 120 x 40 white pixmap and a black-text GC.
class TextTest : public DisplayTest {
protected:
    void SetUp() override {
        // The base class goes first because the calls below need its open display.
        DisplayTest::SetUp();
        pix = XCreatePixmap(dpy, 1, 120, 40, 24);
        gc = XCreateGC(dpy, pix, 0, nullptr);
        fill(kPaper);
        XSetForeground(dpy, gc, 0x000000);
    }
    // Works through a temporary GC, so the font, colour and clip set on gc neither affect the fill
    // nor get changed by it. The clip test relies on this when it repaints the whole pixmap while
    // gc is still clipped to the left half.
    void fill(unsigned long pixel) {
        GC g = XCreateGC(dpy, pix, 0, nullptr);
        XSetForeground(dpy, g, pixel);
        XFillRectangle(dpy, pix, g, 0, 0, 120, 40);
        XFreeGC(dpy, g);
    }
    // The bounding box of the pixels that differ from the given paper; empty when none.
    RECT changed(unsigned long paper) {
        std::vector<unsigned long> words = read_area(dpy, pix, 0, 0, 120, 40);
        // The box starts inside out, so the first differing pixel sets all four edges. If there is
        // none, left stays at 120, which is what the callers test for.
        RECT box{120, 40, 0, 0};
        for (int i = 0; i < 120 * 40; ++i) {
            if (words[i] == paper) continue;
            // The area is read row by row: index 250 is x = 250 % 120 = 10 and y = 250 / 120 = 2.
            box.left = std::min<LONG>(box.left, i % 120);
            box.top = std::min<LONG>(box.top, i / 120);
            // Right and bottom are exclusive, as usual for a RECT: a single pixel at x = 10 gives
            // left 10 and right 11.
            box.right = std::max<LONG>(box.right, i % 120 + 1);
            box.bottom = std::max<LONG>(box.bottom, i / 120 + 1);
        }
        return box;
    }
    Pixmap pix = 0;
    GC gc = nullptr;
};

}  // namespace

using Text = TextTest;

TEST_F(Text, DrawStringPutsTheBaselineAtY) {
    XFontStruct* f = XLoadQueryFont(dpy, "-misc-fixed-bold-r-normal--20-*");
    ASSERT_NE(f, nullptr);
    XSetFont(dpy, gc, f->fid);
    EXPECT_EQ(XDrawString(dpy, pix, gc, 10, 30, "Hxg", 3), 1);
    RECT box = changed(kPaper);
    ASSERT_LT(box.left, box.right) << "nothing was drawn";
    // One pixel of slack on either side allows for glyphs that reach slightly past their advance
    // width.
    EXPECT_GE(box.left, 10 - 1);
    EXPECT_LE(box.right, 10 + XTextWidth(f, "Hxg", 3) + 1);
    EXPECT_GE(box.top, 30 - f->ascent);
    // Since y grows downwards, an ascent of 16 would require the top edge to lie above row 22.
    EXPECT_LT(box.top, 30 - f->ascent / 2) << "the capital rises well above the baseline";
    EXPECT_GT(box.bottom, 30) << "the descender goes below the baseline";
    EXPECT_LE(box.bottom, 30 + f->descent);
    EXPECT_EQ(XDrawString(dpy, pix, gc, 10, 30, nullptr, 3), 0);
    EXPECT_EQ(XDrawString(dpy, 99, gc, 10, 30, "H", 1), 0);
}

// Weight and slant reach GDI: the same text at the same size comes out with more ink in bold and
// with different glyphs in italic.
TEST_F(Text, WeightAndSlantChangeTheGlyphs) {
    auto draw = [&](const char* name) {
        fill(kPaper);
        XFontStruct* f = XLoadQueryFont(dpy, name);
        // A font that fails to load yields an empty vector, whose ink is 0, so the assertion on
        // the normal face below catches it.
        if (!f) return std::vector<unsigned long>();
        XSetFont(dpy, gc, f->fid);
        XDrawString(dpy, pix, gc, 4, 30, "MMMM", 4);
        return read_area(dpy, pix, 0, 0, 120, 40);
    };
    auto ink = [](const std::vector<unsigned long>& words) {
        return std::count_if(words.begin(), words.end(), [](unsigned long w) { return w != kPaper; });
    };
    std::vector<unsigned long> normal = draw("-misc-helvetica-medium-r-normal--20-*");
    std::vector<unsigned long> bold = draw("-misc-helvetica-bold-r-normal--20-*");
    std::vector<unsigned long> italic = draw("-misc-helvetica-medium-i-normal--20-*");
    ASSERT_GT(ink(normal), 0);
    // Bold needs over a tenth more ink, in integer arithmetic: with 200 pixels in the normal face
    // it must have at least 221.
    EXPECT_GT(ink(bold), ink(normal) * 11 / 10);
    EXPECT_TRUE(italic != normal) << "italic drew the upright glyphs";
    // Needed beside the inequality, because a blank or empty result would also differ from the
    // upright text.
    EXPECT_GT(ink(italic), 0);
}

TEST_F(Text, ImageStringLeavesTheBackgroundVisible) {
    fill(0x00FF00);
    XFontStruct* f = XLoadQueryFont(dpy, "fixed");
    XSetFont(dpy, gc, f->fid);
    // White differs from both the green paper and the black text, so a filled background would
    // show up.
    XSetBackground(dpy, gc, 0xFFFFFF);
    int m = XTextWidth(f, "M", 1);
    EXPECT_EQ(XDrawImageString(dpy, pix, gc, 0, 20, "i i", 3), 1);
    // Without this check the blank cell below would also pass if the call had drawn nothing at
    // all.
    EXPECT_LT(changed(0x00FF00).left, 120) << "the glyphs were drawn";
    // The middle character is a blank: Xlib would fill its cell with the background.
    std::vector<unsigned long> cell = read_area(dpy, pix, m, 20 - f->ascent, m, f->ascent);
    EXPECT_EQ(cell, std::vector<unsigned long>(cell.size(), 0x00FF00));
}

TEST_F(Text, TextFollowsTheClipAndAMissingFontFallsBack) {
    XFontStruct* f = XLoadQueryFont(dpy, "-misc-fixed-bold-r-normal--20-*");
    XSetFont(dpy, gc, f->fid);
    XRectangle left_half = {0, 0, 60, 40};
    XSetClipRectangles(dpy, gc, 0, 0, &left_half, 1, Unsorted);
    XDrawString(dpy, pix, gc, 0, 30, "MMMMMMMMMMMM", 12);
    RECT box = changed(kPaper);
    // Twelve capitals run past x = 60, so the clip has to cut the string; the next check shows
    // that the part inside was still drawn.
    EXPECT_LE(box.right, 60);
    EXPECT_GT(box.right, 40);

    // A freed font is no error: the memory DC's own font draws instead.
    fill(kPaper);
    XSetClipMask(dpy, gc, None);
    // The GC still holds the id of the font freed here, and the next draw has to cope with it.
    XFreeFont(dpy, f);
    EXPECT_EQ(XDrawString(dpy, pix, gc, 0, 30, "MMMM", 4), 1);
    EXPECT_LT(changed(kPaper).left, 120);
}
