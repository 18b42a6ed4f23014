// The retained scene's capture and restore on a real window, in the three render modes.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include "support/x_test_support.h"
#include "toolkit/base/design.h"
#include "toolkit/retained_scene.h"

namespace {

constexpr Srgb kRed{200, 0, 0}, kBlue{0, 0, 200}, kGreen{0, 180, 0};
constexpr int kW = 200, kH = 100;

XExposeEvent expose(Window w, int x, int y, int width, int height) {
    XExposeEvent e{};
    e.type = Expose;
    e.window = w;
    e.x = x;
    e.y = y;
    e.width = width;
    e.height = height;
    return e;
}

class RetainedSceneTest : public testsupport::XTest {
  protected:
    void SetUp() override {
        XTest::SetUp();
        mode0 = xf::render_mode_state();
        reset_scene();
        win = window(0, 0, kW, kH, kGreen);
    }
    void TearDown() override {
        reset_scene();
        xf::render_mode_state() = mode0;
        XTest::TearDown();
    }
    void reset_scene() {
        xf::RetainedScene& s = xf::retained_scene();
        if (s.pixmap) XFreePixmap(display, s.pixmap);
        s = xf::RetainedScene{};
    }
    // The frame the scene should hold: red left half, blue right half.
    void draw_frame() {
        testsupport::fill_rgb(display, win, kRed, 0, 0, kW / 2, kH);
        testsupport::fill_rgb(display, win, kBlue, kW / 2, 0, kW / 2, kH);
    }
    // Captures the frame, then paints the window over so that a restore is visible.
    void capture_then_spoil() {
        draw_frame();
        xf::retained_capture(display, win);
        ASSERT_TRUE(xf::retained_scene().valid);
        testsupport::fill_rgb(display, win, kGreen, 0, 0, kW, kH);
    }
    Srgb at(int x, int y) { return testsupport::read_rgb(display, win, x, y); }

    int mode0 = 0;
    Window win = 0;
};

TEST_F(RetainedSceneTest, NothingIsCapturedBeforeTheFirstExpose) {
    xf::render_mode_state() = xf::kRenderRetained;
    draw_frame();
    xf::retained_capture(display, win);
    EXPECT_FALSE(xf::retained_scene().valid);
    EXPECT_EQ(xf::retained_scene().pixmap, 0u);

    // The first Expose asks for a full redraw and enables capturing.
    EXPECT_FALSE(xf::retained_restore(display, win, expose(win, 0, 0, kW, kH)));
    EXPECT_TRUE(xf::retained_scene().enabled);
    xf::retained_capture(display, win);
    const xf::RetainedScene& s = xf::retained_scene();
    EXPECT_TRUE(s.valid);
    EXPECT_NE(s.pixmap, 0u);
    EXPECT_EQ(s.window, win);
    EXPECT_EQ(s.width, kW);
    EXPECT_EQ(s.height, kH);
}

TEST_F(RetainedSceneTest, RetainedModeRepaintsTheWholeWindowFromTheScene) {
    xf::render_mode_state() = xf::kRenderRetained;
    xf::retained_scene().enabled = true;
    capture_then_spoil();
    // Even a small exposed area repaints everything in retained mode.
    EXPECT_TRUE(xf::retained_restore(display, win, expose(win, 0, 0, 1, 1)));
    EXPECT_EQ(at(0, 0), kRed);
    EXPECT_EQ(at(kW - 1, kH - 1), kBlue);
}

TEST_F(RetainedSceneTest, DirtyModeCopiesOnlyTheExposedRectangleClippedToTheScene) {
    xf::render_mode_state() = xf::kRenderDirty;
    xf::retained_scene().enabled = true;
    struct Case {
        XExposeEvent event;
        int in_x, in_y;    // a pixel that must be repainted (-1: none)
        int out_x, out_y;  // a pixel that must stay as it was
    };
    const Case cases[] = {
        {expose(win, -5, -5, 15, 15), 9, 9, 10, 10},       // clipped at the top left
        {expose(win, 190, 90, 50, 50), 199, 99, 189, 99},  // clipped at the bottom right
        {expose(win, 300, 10, 20, 20), -1, -1, 199, 20},   // entirely outside: nothing
        {expose(win, 50, 50, 0, 0), 0, 0, -1, -1},         // zero size: the whole scene
    };
    for (const Case& c : cases) {
        capture_then_spoil();
        EXPECT_TRUE(xf::retained_restore(display, win, c.event));
        SCOPED_TRACE(::testing::Message() << "expose " << c.event.x << "," << c.event.y << " "
                                          << c.event.width << "x" << c.event.height);
        if (c.in_x >= 0) {
            EXPECT_NE(at(c.in_x, c.in_y), kGreen);
        }
        if (c.out_x >= 0) {
            EXPECT_EQ(at(c.out_x, c.out_y), kGreen);
        }
        if (c.event.width == 0) {
            EXPECT_EQ(at(kW - 1, kH - 1), kBlue);
        }
    }
}

TEST_F(RetainedSceneTest, ImmediateModeNeitherCapturesNorRestores) {
    xf::render_mode_state() = xf::kRenderImmediate;
    xf::retained_scene().enabled = true;
    draw_frame();
    xf::retained_capture(display, win);
    EXPECT_FALSE(xf::retained_scene().valid);
    EXPECT_FALSE(xf::retained_restore(display, win, expose(win, 0, 0, kW, kH)));
}

TEST_F(RetainedSceneTest, ResizeInvalidatesTheSceneUntilTheNextCapture) {
    xf::render_mode_state() = xf::kRenderRetained;
    xf::retained_scene().enabled = true;
    capture_then_spoil();
    XResizeWindow(display, win, kW + 100, kH);
    XSync(display, False);
    EXPECT_FALSE(xf::retained_restore(display, win, expose(win, 0, 0, kW, kH)));
    EXPECT_FALSE(xf::retained_scene().valid);

    xf::retained_capture(display, win);  // the full redraw's capture
    EXPECT_TRUE(xf::retained_scene().valid);
    EXPECT_EQ(xf::retained_scene().width, kW + 100);
    EXPECT_TRUE(xf::retained_restore(display, win, expose(win, 0, 0, 1, 1)));
}

TEST_F(RetainedSceneTest, SceneOfAnotherWindowIsNotUsed) {
    xf::render_mode_state() = xf::kRenderRetained;
    xf::retained_scene().enabled = true;
    capture_then_spoil();
    Window other = window(0, 200, kW, kH, kGreen);
    EXPECT_FALSE(xf::retained_restore(display, other, expose(other, 0, 0, kW, kH)));

    // Capturing the other window moves the scene to it.
    xf::retained_capture(display, other);
    EXPECT_EQ(xf::retained_scene().window, other);
    EXPECT_TRUE(xf::retained_scene().valid);
    EXPECT_FALSE(xf::retained_restore(display, win, expose(win, 0, 0, kW, kH)));
}

TEST_F(RetainedSceneTest, WindowThatIsNotViewableOrGoneIsNotCaptured) {
    xf::render_mode_state() = xf::kRenderRetained;
    xf::retained_scene().enabled = true;
    Window hidden = window(0, 0, kW, kH, kGreen, false);
    xf::retained_capture(display, hidden);
    EXPECT_FALSE(xf::retained_scene().valid);

    // A window destroyed after its frame was captured answers BadWindow to the attribute
    // query; that must neither end the process nor let the stale scene be used.
    Window gone = testsupport::make_window(display, 0, 0, kW, kH, kGreen);
    xf::retained_capture(display, gone);
    ASSERT_TRUE(xf::retained_scene().valid);
    XDestroyWindow(display, gone);
    XSync(display, False);
    EXPECT_FALSE(xf::retained_restore(display, gone, expose(gone, 0, 0, kW, kH)));
    xf::retained_capture(display, gone);
}

}  // namespace
