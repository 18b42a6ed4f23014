// The loadlane binary before it opens a window: help, version, theme listing, option
// errors, the theme variable and a missing display, with their exit statuses.
#include <gtest/gtest.h>

#include <string>

#include "runtime/options.h"
#include "support/run_program.h"
#include "support/theme_listing.h"

namespace {

using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::run_program;
using testsupport::theme_listing;

// Takes the options by value, so the additions below stay out of the caller's copy and one
// RunOptions can serve several runs. Both variables are unset so that the developer's own
// environment cannot change a result. UnknownThemeVariableFailsEveryStart sets FERRULE_THEME as
// well and relies on that setting winning over the unset.
RunResult run(std::vector<std::string> args, RunOptions o = {}) {
    args.insert(args.begin(), LOADLANE_BIN);
    o.unset_env.push_back("FERRULE_THEME");
    o.unset_env.push_back("FERRULE_RENDER_MODE");
    return run_program(args, o);
}

std::string usage() {
    // The application line and the field names must equal the binary's own, or the --help and
    // option error tests fail.
    return fr_options_usage("loadlane", "app options: none (GUI app; common options above)",
                            {"cpu_user_jiffies", "cpu_system_jiffies", "cpu_idle_jiffies",
                             "cpu_iowait_jiffies"});
}

TEST(Cli, HelpVersionAndListingExitZeroWithoutADisplay) {
    RunOptions no_display;
    // No X server is expected at :987, so status 0 shows that these options are answered before a
    // display is needed.
    no_display.set_env = {{"DISPLAY", ":987"}};
    RunResult r = run({"--help"}, no_display);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, usage());
    EXPECT_EQ(r.err, "");
    r = run({"--version"}, no_display);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "loadlane 1.0.0\n");
    r = run({"--theme"}, no_display);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, theme_listing());
    // rfind with position 0 matches only at the start, which pins the header's wording apart from
    // the helper's text.
    EXPECT_EQ(r.out.rfind("Available themes (--theme <name> or FERRULE_THEME=<name>):\n", 0), 0u);
}

TEST(Cli, OptionErrorsExitTwo) {
    // The message leaves out the "error: " prefix and the newline, which the comparison adds
    // before the usage text.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--geometry", "1x1"}, "invalid --geometry '1x1' (want WxH, 200x150..7680x4320)"},
        {{"--geometry"}, "--geometry needs WxH"},
        {{"--screenshot"}, "--screenshot needs a file"},
        {{"--logging="}, "--logging needs a file"},
        {{"--interval", "0"}, "invalid --interval '0' (must be a number > 0)"},
        {{"--interval"}, "--interval needs seconds"},
        {{"--render-mode", "fast"}, "invalid --render-mode 'fast' (want immediate|dirty|retained)"},
        {{"--render-mode"}, "--render-mode needs immediate|dirty|retained"},
        {{"--bogus"}, "unknown option --bogus"},
    };
    for (const Case& c : cases) {
        RunResult r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.out, "") << c.message;
        EXPECT_EQ(r.err, "error: " + c.message + "\n" + usage()) << c.message;
    }
}

TEST(Cli, UnknownThemeExitsTwoWithTheListing) {
    RunResult r = run({"--theme", "neon"});
    EXPECT_EQ(r.status, 2);
    // An unknown theme is followed by the theme listing, where other option errors print the
    // usage.
    EXPECT_EQ(r.err, "error: unknown theme 'neon'\n" + theme_listing());
    EXPECT_EQ(r.out, "");
}

TEST(Cli, UnknownThemeVariableFailsEveryStart) {
    RunOptions bad;
    // Both the theme and the display are bad: status 2 rather than 1 shows that the theme is
    // checked first.
    bad.set_env = {{"FERRULE_THEME", "neon"}, {"DISPLAY", ":987"}};
    for (std::vector<std::string> args :
         {std::vector<std::string>{}, {"--fullscreen"}, {"--geometry", "800x600"}, {"file.txt"}}) {
        RunResult r = run(args, bad);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind("error: unknown theme 'neon'\n", 0), 0u);
    }
    // A valid theme on the command line wins over the variable; the start then goes on.
    RunResult r = run({"--theme=nord"}, bad);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "loadlane: cannot open display\n");
}

TEST(Cli, NoDisplayExitsOne) {
    // An unreachable display and an unset DISPLAY must end alike. The members are filled by
    // position, so these lines depend on their order in RunOptions.
    for (RunOptions o : {RunOptions{{{"DISPLAY", ":987"}}, {}, 20, ""},
                         RunOptions{{}, {"DISPLAY"}, 20, ""}}) {
        RunResult r = run({}, o);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "loadlane: cannot open display\n");
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
