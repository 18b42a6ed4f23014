// The loadlane binary's --screenshot on an 8-bit PseudoColor screen (this test runs on an
// 8-bit Xvfb): its window's pixels are colormap indexes, and the PNG must show the
// colours they stand for, flat and themed.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "support/png_read.h"
#include "support/run_program.h"
#include "support/scratch_files.h"
#include "support/x_test_support.h"

namespace {

using namespace testsupport;

struct Look {
    const char* name;
    std::vector<std::string> args;
    Srgb background, text;
};
const Look kLooks[] = {
    {"flat", {}, {255, 255, 255}, {20, 20, 20}},
    {"nord", {"--theme", "nord"}, {0x2e, 0x34, 0x40}, {0xec, 0xef, 0xf4}},
};

class ScreenshotDepth8E2ETest : public XTest {
  protected:
    void SetUp() override {
        XTest::SetUp();
        ASSERT_EQ(DefaultDepth(display, screen), 8) << "run with XVFB_SCREEN=...x8";
        ASSERT_EQ(DefaultVisual(display, screen)->c_class, PseudoColor);
    }
    ScratchDir scratch;
};

// The background at the corners and in the margins, and the title in the text colour.
TEST_F(ScreenshotDepth8E2ETest, PngShowsTheWindowsColours) {
    for (const Look& look : kLooks) {
        const std::string shot = scratch / (std::string(look.name) + ".png");
        std::vector<std::string> argv = {LOADLANE_BIN, "--quiet", "--screenshot", shot};
        argv.insert(argv.end(), look.args.begin(), look.args.end());
        RunOptions o;
        o.unset_env = {"FERRULE_THEME", "FERRULE_RENDER_MODE", "FERRULE_ROUNDED",
                       "FERRULE_NO_CACHE"};
        o.timeout_s = 60;
        const RunResult r = run_program(argv, o);
        ASSERT_EQ(r.status, 0) << look.name << ": " << r.err;
        const RgbImage im = read_png(shot);
        ASSERT_EQ(im.width, 960) << look.name;
        ASSERT_EQ(im.height, 680) << look.name;
        const int background_at[][2] = {{1, 1}, {5, 5}, {958, 678}, {950, 650}, {5, 600}};
        for (const auto& p : background_at)
            EXPECT_EQ(im.at(p[0], p[1]), look.background)
                << look.name << " at " << p[0] << "," << p[1];
        EXPECT_GE(im.count(look.text, 20, 12, 920, 26), 100) << look.name << ": title text";
    }
}

}  // namespace
