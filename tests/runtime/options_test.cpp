// Option parsing: results, messages, fields and the post-processing.
#include "runtime/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/themes.h"
#include "support/theme_listing.h"
#include "toolkit/base/design.h"

namespace {

using testsupport::theme_listing;

// Default log columns for parse(). kUsage must list the same names in the same order in its
// --logging line, because the usage text builds the CSV header from them; an empty list instead
// stands for an app without logging.
const std::vector<std::string> kColumns = {"cpu_user_jiffies", "cpu_system_jiffies",
                                           "cpu_idle_jiffies", "cpu_iowait_jiffies"};
const char* kAppText = "app options: none (GUI app; common options above)";

// The complete help text, compared byte for byte. It serves twice: --help prints it to standard
// output, and option errors print it to standard error after their message, so a change in wording
// shows up in both groups of tests.
const char* kUsage =
    "usage: loadlane [common options] [app options]\n"
    "app options: none (GUI app; common options above)\n"
    "common options:\n"
    "  --help                 show this help and exit 0 (no GUI)\n"
    "  --version              print app name + version and exit 0\n"
    "  --theme <name>         color theme (bare --theme lists themes, exit 0)\n"
    "  --theme=<name>         same; FERRULE_THEME env fallback, CLI wins\n"
    "  --geometry WxH         window size, 200x150..7680x4320\n"
    "  --fullscreen           fullscreen window\n"
    "  --screenshot FILE.png  capture own window after settle, then exit\n"
    "  --verbose / --quiet    log verbosity\n"
    "  --render-mode MODE     immediate|dirty|retained (default retained;\n"
    "                         FERRULE_RENDER_MODE env fallback)\n"
    "  --prerender            retained + warm caches on first frame\n"
    "  --logging FILE.csv     CSV log (append; header "
    "timestamp,app,event,cpu_user_jiffies,cpu_system_jiffies,cpu_idle_jiffies,cpu_iowait_"
    "jiffies)\n"
    "  --interval SECONDS     logging sample interval (default 5, must be > 0)\n";

// What one parse returned, what it wrote to each stream, and the record it filled. The streams are
// kept apart because tests check which of them stayed empty.
struct Parsed {
    int result;
    std::string out, err;
    FrOptions opts;
};

// Parses like the program does, with the process-wide theme, tokens and render mode reset.
class OptionsTest : public ::testing::Test {
protected:
    // The parser falls back to FERRULE_THEME, so a value inherited from the developer's shell
    // would give parse({}) a theme or make it fail. The render mode is saved here because parsing
    // can overwrite it for the whole process.
    void SetUp() override {
        unsetenv("FERRULE_THEME");
        unsetenv("FERRULE_ROUNDED");
        saved_mode_ = xf::render_mode_state();
    }
    // Choosing a theme sets the active theme pointer and the design tokens outside the record, and
    // the tests set FERRULE_THEME themselves. Without this reset, a later test expecting no theme
    // would see the one chosen here.
    void TearDown() override {
        unsetenv("FERRULE_THEME");
        fr_theme_active_ref() = nullptr;
        xf::design_ref() = xf::DesignTokens{};
        xf::render_mode_state() = saved_mode_;
        xf::prerender_state() = false;
    }
    // Builds an argument vector like main's, with the program name first, and captures both
    // streams around the call. args is taken by value: the pointers in argv point into this copy,
    // which outlives the call.
    static Parsed parse(std::vector<std::string> args,
                        const std::vector<std::string>& columns = kColumns,
                        const std::vector<std::string>& app_names = {}) {
        args.insert(args.begin(), "loadlane");
        // The pointers are collected after the insert above, which moves the strings and would
        // leave earlier c_str() results dangling.
        std::vector<const char*> argv;
        for (const auto& a : args) argv.push_back(a.c_str());
        // main's argv ends in a null pointer that argc does not count, hence args.size() and not
        // argv.size() in the call below.
        argv.push_back(nullptr);
        Parsed p;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        p.result = fr_options_parse(int(args.size()), argv.data(), "loadlane", "1.0.0", kAppText,
                                    app_names, columns, p.opts);
        // Fetching the text also ends the capture. gtest allows one capture per stream at a time,
        // so both must be fetched before the next parse.
        p.out = ::testing::internal::GetCapturedStdout();
        p.err = ::testing::internal::GetCapturedStderr();
        return p;
    }
    int saved_mode_ = 2;
};

TEST_F(OptionsTest, UsageTextIsExact) {
    EXPECT_EQ(fr_options_usage("loadlane", kAppText, kColumns), kUsage);
    std::string no_log = fr_options_usage("tool", nullptr, {});
    // With a null app text its line is left out, so "common options" follows at once: the first
    // line takes 43 characters with its line break, and 3 more reach "com".
    EXPECT_EQ(no_log.substr(0, 46), "usage: tool [common options] [app options]\ncom");
    EXPECT_NE(no_log.find("\n  --logging/--interval   not supported by this app: one-shot "
                          "file/content\noperation, no sampled state (see README)\n"),
              std::string::npos);
    EXPECT_EQ(no_log.find("--logging FILE.csv"), std::string::npos);
}

// Arguments are handled from left to right and the first informational one ends the parse, so the
// bad geometry after --help is never reported. A --theme followed by another option counts as
// bare, so --fullscreen is not taken as a theme name.
TEST_F(OptionsTest, InformationIsPrintedToStdoutWithResultOne) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--help"}, kUsage},
        {{"-h"}, kUsage},
        {{"--help", "--geometry", "1x1"}, kUsage},
        {{"--version"}, "loadlane 1.0.0\n"},
        {{"--theme"}, theme_listing()},
        {{"--theme", "--fullscreen"}, theme_listing()},
        {{"--fullscreen", "--theme"}, theme_listing()},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        EXPECT_EQ(p.result, kFrOptInfoPrinted) << c.args[0];
        EXPECT_EQ(p.out, c.out) << c.args[0];
        EXPECT_EQ(p.err, "") << c.args[0];
    }
}

// A bare --theme prints the header and one line per theme, the first theme first and the
// last one's kind last.
TEST_F(OptionsTest, ListingHasTheHeaderAndALinePerTheme) {
    Parsed p = parse({"--theme"});
    // One line break per theme, plus the one ending the header.
    EXPECT_EQ(std::count(p.out.begin(), p.out.end(), '\n'), kFrThemeCount + 1);
    std::string first = "  " + std::string(kFrThemes[0].key);
    // The key column is padded to 22 characters including its indent: a four-letter key makes 6
    // and gets 16 spaces. The test is needed because resize would cut a longer key short.
    if (first.size() < 22) first.resize(22, ' ');
    first += ' ';
    // The search for the first line break skips the header line.
    EXPECT_EQ(p.out.substr(p.out.find('\n') + 1, first.size()), first);
    std::string kind = kFrThemes[kFrThemeCount - 1].dark ? " (dark)\n" : " (light)\n";
    // On shorter output the subtraction below would wrap around and substr would throw, so stop
    // here first.
    ASSERT_GE(p.out.size(), kind.size());
    EXPECT_EQ(p.out.substr(p.out.size() - kind.size()), kind);
}

// The cases separate a missing value from a bad one. An empty value after "=" counts as missing
// for --screenshot, --logging and --render-mode, but as invalid for --geometry and --interval. The
// sizes 199, 7681 and 4321 lie one step outside the limits. In the second case the error comes
// before --help and wins, the reverse of the --help case above.
TEST_F(OptionsTest, ErrorsPrintMessageAndUsageWithResultTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--geometry"}, "--geometry needs WxH"},
        {{"--geometry", "1x1", "--help"}, "invalid --geometry '1x1' (want WxH, 200x150..7680x4320)"},
        {{"--geometry=800x600x"}, "invalid --geometry '800x600x' (want WxH, 200x150..7680x4320)"},
        {{"--geometry", "800X600"}, "invalid --geometry '800X600' (want WxH, 200x150..7680x4320)"},
        {{"--geometry", "199x150"}, "invalid --geometry '199x150' (want WxH, 200x150..7680x4320)"},
        {{"--geometry", "7681x600"}, "invalid --geometry '7681x600' (want WxH, 200x150..7680x4320)"},
        {{"--geometry", "800x4321"}, "invalid --geometry '800x4321' (want WxH, 200x150..7680x4320)"},
        {{"--geometry", "800x600 "}, "invalid --geometry '800x600 ' (want WxH, 200x150..7680x4320)"},
        {{"--geometry="}, "invalid --geometry '' (want WxH, 200x150..7680x4320)"},
        {{"--geometry", "--fullscreen"},
         "invalid --geometry '--fullscreen' (want WxH, 200x150..7680x4320)"},
        // 2^32 + 800 must not wrap around to 800.
        {{"--geometry", "4294968096x600"},
         "invalid --geometry '4294968096x600' (want WxH, 200x150..7680x4320)"},
        {{"--screenshot"}, "--screenshot needs a file"},
        {{"--screenshot="}, "--screenshot needs a file"},
        {{"--logging"}, "--logging needs a file"},
        {{"--logging="}, "--logging needs a file"},
        {{"--interval"}, "--interval needs seconds"},
        {{"--interval="}, "invalid --interval '' (must be a number > 0)"},
        {{"--interval", "0"}, "invalid --interval '0' (must be a number > 0)"},
        {{"--interval", "-1"}, "invalid --interval '-1' (must be a number > 0)"},
        {{"--interval", "2s"}, "invalid --interval '2s' (must be a number > 0)"},
        {{"--interval", "nan"}, "invalid --interval 'nan' (must be a number > 0)"},
        {{"--render-mode"}, "--render-mode needs immediate|dirty|retained"},
        {{"--render-mode="}, "--render-mode needs immediate|dirty|retained"},
        {{"--render-mode", "fast"}, "invalid --render-mode 'fast' (want immediate|dirty|retained)"},
        {{"--render-mode", "Dirty"}, "invalid --render-mode 'Dirty' (want immediate|dirty|retained)"},
        {{"--"}, "unknown option --"},
        {{"--foo"}, "unknown option --foo"},
        {{"--fullscreen", "--helpme"}, "unknown option --helpme"},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        EXPECT_EQ(p.result, kFrOptError) << c.message;
        EXPECT_EQ(p.out, "") << c.message;
        EXPECT_EQ(p.err, "error: " + c.message + "\n" + kUsage) << c.message;
    }
}

// The expected usage is built with an empty column list too, since its logging lines differ from
// those in kUsage. Both options are refused although their values are well formed.
TEST_F(OptionsTest, LoggingOptionsNeedLogColumns) {
    std::string usage = fr_options_usage("loadlane", kAppText, {});
    Parsed p = parse({"--logging", "x.csv"}, {});
    EXPECT_EQ(p.result, kFrOptError);
    EXPECT_EQ(p.err, "error: --logging not supported by this app\n" + usage);
    p = parse({"--interval=2"}, {});
    EXPECT_EQ(p.result, kFrOptError);
    EXPECT_EQ(p.err,
              "error: --interval not supported by this app (logging is N/A, see README)\n" + usage);
}

// Arguments with a single dash, and "-" itself, are not unknown options as "--foo" is: they go to
// rest in their order, for the app to read. --quiet comes after --verbose, so verbosity ends at
// -1.
TEST_F(OptionsTest, ValidOptionsFillTheRecordSilently) {
    Parsed p = parse({"--geometry", "800x600", "--fullscreen", "--screenshot", "--odd.png",
                      "--verbose", "--quiet", "--logging=logs/a.csv", "--interval", "0.5", "-v",
                      "file.txt", "-"});
    ASSERT_EQ(p.result, kFrOptContinue);
    EXPECT_EQ(p.out + p.err, "");
    EXPECT_EQ(p.opts.width, 800);
    EXPECT_EQ(p.opts.height, 600);
    EXPECT_TRUE(p.opts.fullscreen);
    EXPECT_EQ(p.opts.screenshot, "--odd.png");  // the value rule takes the next argument as is
    EXPECT_EQ(p.opts.verbosity, -1);
    EXPECT_EQ(p.opts.log_path, "logs/a.csv");
    // Exact comparison works because 0.5 has an exact binary form.
    EXPECT_EQ(p.opts.interval, 0.5);
    EXPECT_EQ(p.opts.rest, (std::vector<std::string>{"-v", "file.txt", "-"}));
    EXPECT_EQ(p.opts.theme, nullptr);
}

// Both limits are inclusive. Blanks and a plus sign are accepted before either number, but nothing
// may follow the second one. The 20-digit width exceeds even 64 bits and must be refused, not
// wrapped or clamped.
TEST_F(OptionsTest, GeometryBoundsAndForms) {
    struct Case {
        const char* value;
        bool ok;
        int w, h;
    } cases[] = {
        {"200x150", true, 200, 150},   {"7680x4320", true, 7680, 4320},
        {"800x600", true, 800, 600},   {" 800x 600", true, 800, 600},
        {"+800x+600", true, 800, 600}, {"800x600x", false, 0, 0},
        {"x600", false, 0, 0},         {"800x", false, 0, 0},
        {"-800x600", false, 0, 0},     {"99999999999999999999x600", false, 0, 0},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        EXPECT_EQ(fr_parse_geometry(c.value, w, h), c.ok) << c.value;
        // On failure the contents of w and h are left open, so they are not compared.
        if (c.ok) {
            EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.w, c.h)) << c.value;
        }
    }
    EXPECT_EQ(parse({"--geometry=800x600"}).opts.width, 800);
}

// Repeats are mixed across the "--name value" and "--name=value" forms to show that both write the
// same field. --verbose and --quiet share one field as well, so the last of them leaves 1 here.
TEST_F(OptionsTest, LaterOptionsWin) {
    Parsed p = parse({"--geometry", "300x200", "--geometry", "400x300", "--interval", "2",
                      "--interval=3", "--quiet", "--verbose", "--theme", "dracula", "--theme=nord"});
    ASSERT_EQ(p.result, kFrOptContinue);
    EXPECT_EQ(p.opts.width, 400);
    EXPECT_EQ(p.opts.interval, 3.0);
    EXPECT_EQ(p.opts.verbosity, 1);
    EXPECT_EQ(p.opts.theme, fr_theme_find("nord"));
}

// --logic stays in rest along with what follows it, while --fullscreen before it is consumed as
// usual. Were parsing to go on, --help would print the usage and change the result.
TEST_F(OptionsTest, LogicPassesEverythingAfterIt) {
    Parsed p = parse({"--fullscreen", "--logic", "a", "--help"});
    EXPECT_EQ(p.result, kFrOptContinue);
    EXPECT_EQ(p.out + p.err, "");
    EXPECT_EQ(p.opts.rest, (std::vector<std::string>{"--logic", "a", "--help"}));
}

// An app name ending in "=" matches as a prefix, so "--level=" admits "--level=3" but not
// "--levelx". Accepted arguments reach rest unsplit, with the value still attached.
TEST_F(OptionsTest, AppOptionsPassThrough) {
    Parsed p = parse({"--depth", "--level=3", "--levelx"}, kColumns, {"--depth", "--level="});
    EXPECT_EQ(p.result, kFrOptError);
    EXPECT_NE(p.err.find("error: unknown option --levelx\n"), std::string::npos);
    p = parse({"--depth", "--level=3"}, kColumns, {"--depth", "--level="});
    EXPECT_EQ(p.result, kFrOptContinue);
    EXPECT_EQ(p.opts.rest, (std::vector<std::string>{"--depth", "--level=3"}));
}

// A theme has effects beyond the record: the active theme must be the very object in opts.theme,
// and the design tokens must be switched on with that theme's colors.
TEST_F(OptionsTest, ThemeSelectionActivatesThemeAndTokens) {
    Parsed p = parse({"--theme", "nord"});
    ASSERT_EQ(p.result, kFrOptContinue);
    ASSERT_NE(p.opts.theme, nullptr);
    EXPECT_STREQ(p.opts.theme->key, "nord");
    EXPECT_EQ(fr_theme_active_ref(), p.opts.theme);
    EXPECT_TRUE(xf::design_ref().active);
    EXPECT_EQ(xf::design_ref().backdrop, (Srgb{0x2e, 0x34, 0x40}));
}

// Names are matched exactly, including case and trailing blanks. "--theme=" asks for a theme with
// an empty name and fails, unlike a bare --theme, which prints the listing as information.
TEST_F(OptionsTest, UnknownThemeListsThemesOnStderrWithoutUsage) {
    struct Case {
        std::vector<std::string> args;
        std::string key;
    } cases[] = {
        {{"--theme", "Nord"}, "Nord"},
        {{"--theme="}, ""},
        {{"--theme=nord "}, "nord "},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        EXPECT_EQ(p.result, kFrOptError);
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(p.err, "error: unknown theme '" + c.key + "'\n" + theme_listing());
        EXPECT_EQ(p.opts.theme, nullptr);
    }
}

TEST_F(OptionsTest, ThemeFromEnvironmentUnlessCommandLineGivesOne) {
    setenv("FERRULE_THEME", "dracula", 1);
    EXPECT_EQ(parse({}).opts.theme, fr_theme_find("dracula"));
    EXPECT_EQ(parse({"--theme", "nord"}).opts.theme, fr_theme_find("nord"));

    // A bad name in the environment fails the parse even when the arguments have nothing to do
    // with themes. A theme on the command line keeps the variable from being used, so the last
    // parse of this group succeeds.
    setenv("FERRULE_THEME", "no-such", 1);
    Parsed p = parse({"--fullscreen"});
    EXPECT_EQ(p.result, kFrOptError);
    EXPECT_EQ(p.err, "error: unknown theme 'no-such'\n" + theme_listing());
    EXPECT_EQ(parse({"--theme=nord"}).result, kFrOptContinue);

    // An empty variable counts as unset, where an empty --theme= is an error.
    setenv("FERRULE_THEME", "", 1);
    // The --theme=nord parse above switched the tokens on; start from default ones so that the
    // check below speaks for the next parse alone.
    xf::design_ref() = xf::DesignTokens{};
    p = parse({});
    EXPECT_EQ(p.result, kFrOptContinue);
    EXPECT_EQ(p.opts.theme, nullptr);
    EXPECT_FALSE(xf::design_ref().active);
}

// Prerender is retained mode plus a flag, and --render-mode takes it as a name of its own. The
// last case is an exception to later options winning: --prerender keeps retained mode even when
// --render-mode immediate follows it.
TEST_F(OptionsTest, RenderModeOptions) {
    struct Case {
        std::vector<std::string> args;
        int mode;
        bool prerender;
    } cases[] = {
        {{"--render-mode", "immediate"}, xf::kRenderImmediate, false},
        {{"--render-mode=dirty"}, xf::kRenderDirty, false},
        {{"--render-mode", "retained"}, xf::kRenderRetained, false},
        {{"--render-mode", "prerender"}, xf::kRenderRetained, true},
        {{"--prerender"}, xf::kRenderRetained, true},
        {{"--prerender", "--render-mode", "immediate"}, xf::kRenderRetained, true},
    };
    for (const Case& c : cases) {
        // Each case starts from immediate without prerender, so a dirty or retained result must
        // come from the parse and not from the case before.
        xf::render_mode_state() = xf::kRenderImmediate;
        xf::prerender_state() = false;
        Parsed p = parse(c.args);
        ASSERT_EQ(p.result, kFrOptContinue);
        EXPECT_EQ(xf::render_mode_state(), c.mode) << c.args.back();
        EXPECT_EQ(xf::prerender_state(), c.prerender) << c.args.back();
    }
    // Without an option the mode is left to the toolkit's default.
    xf::render_mode_state() = xf::kRenderDirty;
    // Dirty differs from the retained default named in the usage, so a parse that wrote the
    // default would be noticed.
    parse({});
    EXPECT_EQ(xf::render_mode_state(), xf::kRenderDirty);
}

}  // namespace
