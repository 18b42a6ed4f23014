// The push button's input handling: press and release, the rounded hit test and key
// activation (no display).

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include "toolkit/gtk_button.h"

#include <X11/keysym.h>

#include <cstdlib>

#include "toolkit/base/design.h"

namespace {

// A 100 x 34 button at (10, 20) whose clicks are counted. Its registry holds one style
// without a font, as no drawing happens here.
class ButtonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A value inherited from the shell would otherwise reach the hit test: "off" in this
        // variable keeps the corners whole even while the design tokens ask for rounding.
        unsetenv("FERRULE_ROUNDED");
        styles.styles.push_back(SStyle{});
        button.on_click = [this] { ++clicks; };
    }
    // The design tokens are shared by the whole process, so a change made in one test would
    // outlive its fixture and alter the hit test in the next.
    void TearDown() override { xf::design_ref() = xf::DesignTokens{}; }

    // Must stay above button: members are initialised in order, and the button is built with this
    // object's address. The style itself is added later, in SetUp.
    SStyle_Manager styles;
    GtkButton button{nullptr, 0, 0, nullptr, &styles, 10, 20, 100, 34};
    int clicks = 0;
};

TEST_F(ButtonTest, StartsWithTheCommonShape) {
    EXPECT_EQ(button.x1, 10);
    EXPECT_EQ(button.y1, 20);
    EXPECT_EQ(button.x2, 110);
    EXPECT_EQ(button.y2, 54);
    EXPECT_EQ(button.class_name, "GtkButton");
    EXPECT_EQ(button.text, "Button");
    EXPECT_TRUE(button.visible && button.enabled);
    EXPECT_FALSE(button.focused || button.pressed);
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // commas inside the braces.
    EXPECT_EQ(button.disabled_fg, (Srgb{140, 140, 140}));
}

TEST_F(ButtonTest, ClicksOnlyWhenPressAndReleaseOfButtonOneAreOnIt) {
    struct Point {
        int x, y;
        unsigned button;
    };
    struct Case {
        const char* what;
        bool visible, enabled;
        Point press, release;
        // Clears visible after the press. The release is still consumed and ends the pressed
        // state, but a hidden button must not click.
        bool hide_in_between;
        bool press_taken, release_taken;
        int clicks;
        bool focused, pressed;  // after both
    };
    const Point in{50, 30, 1}, out{200, 200, 1};
    const Case cases[] = {
        {"click", true, true, in, in, false, true, true, 1, true, false},
        {"release outside", true, true, in, out, false, true, true, 0, true, false},
        {"far edges", true, true, {110, 54, 1}, {10, 20, 1}, false, true, true, 1, true, false},
        {"release of button 3", true, true, in, {50, 30, 3}, false, true, false, 0, true, true},
        {"press of button 3", true, true, {50, 30, 3}, in, false, false, false, 0, false, false},
        {"press outside", true, true, out, in, false, false, false, 0, false, false},
        {"press just outside", true, true, {111, 30, 1}, in, false, false, false, 0, false, false},
        {"disabled", true, false, in, in, false, false, false, 0, false, false},
        {"invisible", false, true, in, in, false, false, false, 0, false, false},
        {"hidden while pressed", true, true, in, in, true, true, true, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new button for each row, since focused and pressed outlast a press and would spoil the
        // expectations of the rows that are refused.
        GtkButton b{nullptr, 0, 0, nullptr, &styles, 10, 20, 100, 34};
        int n = 0;
        b.on_click = [&n] { ++n; };
        b.visible = c.visible;
        b.enabled = c.enabled;
        EXPECT_EQ(b.on_button_press(c.press.x, c.press.y, c.press.button), c.press_taken);
        if (c.hide_in_between) b.visible = false;
        EXPECT_EQ(b.on_button_release(c.release.x, c.release.y, c.release.button), c.release_taken);
        EXPECT_EQ(n, c.clicks);
        EXPECT_EQ(b.focused, c.focused);
        EXPECT_EQ(b.pressed, c.pressed);
    }
}

TEST_F(ButtonTest, ASecondReleaseDoesNotClickAgain) {
    ASSERT_TRUE(button.on_button_press(50, 30, 1));
    EXPECT_TRUE(button.on_button_release(50, 30, 1));
    // The first release cleared pressed, so this one has no press to complete: it is not consumed
    // and the count stays at 1.
    EXPECT_FALSE(button.on_button_release(50, 30, 1));
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, ClickWithoutCallbackIsStillConsumed) {
    button.on_click = nullptr;
    ASSERT_TRUE(button.on_button_press(50, 30, 1));
    EXPECT_TRUE(button.on_button_release(50, 30, 1));
    EXPECT_TRUE(button.focused && !button.pressed);
    // The press has already given the focus; writing it again keeps the key check independent of
    // that.
    button.focused = true;
    EXPECT_TRUE(button.on_key(XK_Return, "\r"));
}

TEST_F(ButtonTest, CornerCutOffTakesNoPressWhileRoundedDrawingIsOn) {
    // The hit radius of a 100 x 34 button is 8: its corner pixel lies outside the arc.
    struct Case {
        bool active;
        const char* rounded_env;  // null = unset
        int x, y;
        bool taken;
    };
    // Worked for the top left corner: the arc's centre is (10 + 8, 20 + 8) = (18, 28). A press at
    // (10, 20) is 8 away both ways, and 64 + 64 = 128 exceeds 8^2 = 64, so it is refused. The
    // bottom right corner mirrors this around (102, 46).
    const Case cases[] = {
        {true, nullptr, 10, 20, false}, {true, nullptr, 110, 54, false},
        {true, nullptr, 13, 23, true},   // 5^2 + 5^2 <= 8^2
        {true, nullptr, 12, 22, false},  // 6^2 + 6^2 > 8^2
        {true, nullptr, 10, 37, true},   // the middle of the left edge
        {false, nullptr, 10, 20, true}, {true, "off", 10, 20, true},
    };
    for (const Case& c : cases) {
        xf::design_ref().active = c.active;
        if (c.rounded_env)
            setenv("FERRULE_ROUNDED", c.rounded_env, 1);
        else
            unsetenv("FERRULE_ROUNDED");
        GtkButton b{nullptr, 0, 0, nullptr, &styles, 10, 20, 100, 34};
        EXPECT_EQ(b.on_button_press(c.x, c.y, 1), c.taken)
            << c.x << "," << c.y << " active " << c.active;
    }
    // The last row leaves the variable at "off", and TearDown resets the design tokens but not the
    // environment.
    unsetenv("FERRULE_ROUNDED");
}

TEST_F(ButtonTest, ReturnAndSpaceActivateAFocusedEnabledButton) {
    struct Case {
        bool focused, enabled;
        unsigned long keysym;
        bool activates;
    };
    const Case cases[] = {
        {true, true, XK_Return, true},    {true, true, XK_space, true},
        {true, true, XK_KP_Enter, false}, {true, true, XK_a, false},
        {true, true, XK_Tab, false},      {false, true, XK_Return, false},
        {true, false, XK_Return, false},  {true, false, XK_space, false},
    };
    for (const Case& c : cases) {
        // The rows share the fixture's button, so the count restarts and both flags are written
        // anew each time.
        clicks = 0;
        button.focused = c.focused;
        button.enabled = c.enabled;
        // The typed text is empty, so the keysym alone has to decide.
        EXPECT_EQ(button.on_key(c.keysym, ""), c.activates) << std::hex << c.keysym;
        EXPECT_EQ(clicks, c.activates ? 1 : 0) << std::hex << c.keysym;
    }
}

TEST_F(ButtonTest, DrawWithoutRegistryDrawsNothing) {
    GtkButton b{nullptr, 0, 0, nullptr, nullptr, 10, 20, 100, 34};
    b.draw();  // would dereference the missing registry
    // This button does have a registry, so visible is what must stop the drawing here.
    button.visible = false;
    button.draw();  // invisible: no drawing call reaches the missing display
}

}  // namespace
