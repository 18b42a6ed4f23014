// Common option parsing and the usage text.
#include "runtime/options.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/themes.h"
#include "toolkit/base/design.h"

// Turns a tool's command line into an FrOptions. fr_options_parse walks argv once, handing each
// argument to handle_argument, which looks it up in kOptions, then among the tool's own option
// names, and otherwise keeps it in rest. The handlers share one Parse: they store into its out,
// move its index past a value they consume, and return an Outcome that steers the loop.
// post_process runs after the loop, because the theme variable and the render mode can be settled
// only once every option has been seen.
FrOptions g_opts;

namespace {

// kStopRest ends the loop but still leads to post_process; kInfo and kFail leave fr_options_parse
// at once and skip it.
enum Outcome { kNext, kStopRest, kInfo, kFail };

// Borrows everything it points or refers to, so it must not outlive the fr_options_parse call that
// builds it.
struct Parse {
    int argc;
    const char* const* argv;
    int i;  // index of the argument being handled
    const char* app_name;
    const char* app_version;
    const char* app_options_text;
    const std::vector<std::string>& app_option_names;
    const std::vector<std::string>& log_columns;
    FrOptions& out;
};

// Returns kFail so that a handler can report and leave in one statement.
Outcome fail(const Parse& p, const std::string& message) {
    std::string usage = fr_options_usage(p.app_name, p.app_options_text, p.log_columns);
    std::fprintf(stderr, "error: %s\n%s", message.c_str(), usage.c_str());
    return kFail;
}

bool starts_with(const char* s, const char* prefix) {
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// The value of an option: after the first "=", else the next argument whatever it looks
// like. Null when missing.
const char* option_value(Parse& p) {
    const char* arg = p.argv[p.i];
    // "--screenshot=" yields an empty string, not null, so handlers that need text test for both.
    if (const char* eq = std::strchr(arg, '=')) return eq + 1;
    if (p.i + 1 >= p.argc) return nullptr;
    // Moving the index keeps the loop from handling the value as an option: "--screenshot --quiet"
    // names a file "--quiet" and leaves verbosity alone.
    return p.argv[++p.i];
}

// Shared by both spellings of --theme and by the FERRULE_THEME fallback. The active theme changes
// only when the key is found; an unknown key prints the theme list in place of the usage text.
Outcome use_theme_key(Parse& p, const char* key) {
    const FrTheme* t = fr_theme_find(key);
    p.out.theme = t;
    if (t) {
        fr_theme_active_ref() = t;
        return kNext;
    }
    std::fprintf(stderr, "error: unknown theme '%s'\n", key);
    fr_theme_list(stderr);
    return kFail;
}

Outcome on_logic(Parse& p) {
    // Starts at --logic itself, so rest receives the flag and everything after it uninterpreted:
    // "--logic --quiet" leaves verbosity at 0.
    for (int k = p.i; k < p.argc; ++k) p.out.rest.push_back(p.argv[k]);
    return kStopRest;
}

Outcome on_help(Parse& p) {
    std::fputs(fr_options_usage(p.app_name, p.app_options_text, p.log_columns).c_str(), stdout);
    return kInfo;
}

Outcome on_version(Parse& p) {
    std::printf("%s %s\n", p.app_name, p.app_version);
    return kInfo;
}

Outcome on_theme(Parse& p) {
    // Only a following "--" makes the option bare; "--theme -h" looks up a theme called "-h".
    if (p.i + 1 >= p.argc || starts_with(p.argv[p.i + 1], "--")) {
        fr_theme_list(stdout);
        return kInfo;
    }
    return use_theme_key(p, p.argv[++p.i]);
}

Outcome on_theme_eq(Parse& p) { return use_theme_key(p, p.argv[p.i] + std::strlen("--theme=")); }

Outcome on_geometry(Parse& p) {
    const char* v = option_value(p);
    if (!v) return fail(p, "--geometry needs WxH");
    if (!fr_parse_geometry(v, p.out.width, p.out.height))
        return fail(p, std::string("invalid --geometry '") + v +
                           "' (want WxH, 200x150..7680x4320)");
    return kNext;
}

Outcome on_fullscreen(Parse& p) {
    p.out.fullscreen = true;
    return kNext;
}

Outcome on_screenshot(Parse& p) {
    const char* v = option_value(p);
    // An empty name is refused because an empty out.screenshot means the option was not given.
    if (!v || !*v) return fail(p, "--screenshot needs a file");
    p.out.screenshot = v;
    return kNext;
}

Outcome on_verbose(Parse& p) {
    p.out.verbosity = 1;
    return kNext;
}

Outcome on_quiet(Parse& p) {
    p.out.verbosity = -1;
    return kNext;
}

Outcome on_logging(Parse& p) {
    // A tool without log columns has nothing to sample, so the option is refused before its value
    // is looked at.
    if (p.log_columns.empty()) return fail(p, "--logging not supported by this app");
    const char* v = option_value(p);
    if (!v || !*v) return fail(p, "--logging needs a file");
    p.out.log_path = v;
    return kNext;
}

Outcome on_interval(Parse& p) {
    if (p.log_columns.empty())
        return fail(p, "--interval not supported by this app (logging is N/A, see README)");
    const char* v = option_value(p);
    if (!v) return fail(p, "--interval needs seconds");
    if (!fr_parse_interval(v, p.out.interval))
        return fail(p, std::string("invalid --interval '") + v + "' (must be a number > 0)");
    return kNext;
}

Outcome on_prerender(Parse& p) {
    p.out.prerender = true;
    return kNext;
}

Outcome on_render_mode(Parse& p) {
    static constexpr const char* kModes[] = {"immediate", "dirty", "retained", "prerender"};
    const char* v = option_value(p);
    if (!v || !*v) return fail(p, "--render-mode needs immediate|dirty|retained");
    for (const char* m : kModes)
        if (std::strcmp(v, m) == 0) {
            // Only stored here; post_process applies it, so the last --render-mode wins, and
            // "prerender" acts there like --prerender.
            p.out.render_mode = v;
            return kNext;
        }
    return fail(p, std::string("invalid --render-mode '") + v + "' (want immediate|dirty|retained)");
}

enum Match {
    kExact,        // the name exactly
    kExactOrEq,    // the name exactly, or the name followed by "=" and anything
    kPrefix,       // anything beginning with the name
};

struct OptionRow {
    const char* name;
    Match match;
    Outcome (*handle)(Parse&);
};

// Rows are tried in order; the first match handles the argument.
constexpr OptionRow kOptions[] = {
    // name            match       handler
    {"--logic", kExact, on_logic},
    {"--help", kExact, on_help},
    {"-h", kExact, on_help},
    {"--version", kExact, on_version},
    {"--theme", kExact, on_theme},
    {"--theme=", kPrefix, on_theme_eq},
    {"--geometry", kExactOrEq, on_geometry},
    {"--fullscreen", kExact, on_fullscreen},
    {"--screenshot", kExactOrEq, on_screenshot},
    {"--verbose", kExact, on_verbose},
    {"--quiet", kExact, on_quiet},
    {"--logging", kExactOrEq, on_logging},
    {"--interval", kExactOrEq, on_interval},
    {"--prerender", kExact, on_prerender},
    {"--render-mode", kExactOrEq, on_render_mode},
};

bool matches(const OptionRow& row, const char* arg) {
    size_t n = std::strlen(row.name);
    switch (row.match) {
        case kExact: return std::strcmp(arg, row.name) == 0;
        case kPrefix: return std::strncmp(arg, row.name, n) == 0;
        case kExactOrEq:
            // arg[n] is read only after the first n characters matched, so it is at worst the
            // terminator. "--geometryX" matches no row and ends up as an unknown option.
            return std::strncmp(arg, row.name, n) == 0 && (arg[n] == '\0' || arg[n] == '=');
    }
    return false;
}

bool is_app_option(const std::vector<std::string>& names, const char* arg) {
    for (const std::string& n : names) {
        if (n == arg) return true;
        // A name ending in "=" stands for a prefix: "--file=" admits "--file=a.txt" but not a
        // plain "--file".
        if (!n.empty() && n.back() == '=' && starts_with(arg, n.c_str())) return true;
    }
    return false;
}

Outcome handle_argument(Parse& p) {
    const char* arg = p.argv[p.i];
    // The common options come first, so a tool cannot redefine one of them through its own names.
    for (const OptionRow& row : kOptions)
        if (matches(row, arg)) return row.handle(p);
    // Only "--" arguments are checked; "-x" and plain words go to rest unexamined. The tool's own
    // options land there too, whole and in order.
    if (starts_with(arg, "--") && !is_app_option(p.app_option_names, arg))
        return fail(p, std::string("unknown option ") + arg);
    p.out.rest.push_back(arg);
    return kNext;
}

int post_process(Parse& p) {
    if (!p.out.theme) {
        // Consulted only when no option chose a theme. An unset or empty variable leaves the theme
        // null, while an unknown key is an error, as on the command line.
        const char* env = std::getenv("FERRULE_THEME");
        if (env && *env && use_theme_key(p, env) == kFail) return kFrOptError;
    }
    int& mode = xf::render_mode_state();  // created first, so an option wins over the variable
    const std::string& rm = p.out.render_mode;
    // Prerendering outranks a mode given beside it: "--prerender --render-mode=dirty" ends up
    // retained. With neither option, mode keeps the value it already had.
    if (p.out.prerender || rm == "prerender") {
        mode = xf::kRenderRetained;
        xf::prerender_state() = true;
    } else if (!rm.empty()) {
        mode = xf::render_mode_from_env(rm.c_str());
    }
    fr_apply_design(p.out.theme);
    return kFrOptContinue;
}

// Reads an optionally signed decimal integer the way scanf's %d does (leading white
// space skipped); out-of-range values saturate so that the bounds check rejects them.
bool scan_int(const char*& s, long long& v) {
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    bool neg = false;
    if (*s == '+' || *s == '-') neg = (*s++ == '-');
    // Demands at least one digit, so "" and "-" fail; s may have moved by then.
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    v = 0;
    // Digits beyond the limit are dropped but still consumed, so s ends behind the whole number. v
    // stops growing at about 9.2e16 or above, far over any bound, and v * 10 cannot overflow.
    for (; std::isdigit(static_cast<unsigned char>(*s)); ++s)
        if (v < LLONG_MAX / 100) v = v * 10 + (*s - '0');
    if (neg) v = -v;
    return true;
}

}  // namespace

bool fr_parse_geometry(const char* value, int& width, int& height) {
    // Exactly "<int>x<int>" with nothing after it.
    const char* s = value;
    long long w = 0, h = 0;
    // The tests run left to right, each moving s on. "800x 600" passes, since scan_int skips
    // leading space, but "800 x600" fails at the space.
    if (!scan_int(s, w) || *s++ != 'x' || !scan_int(s, h) || *s != '\0') return false;
    // Checked as long long, before narrowing to int; width and height stay untouched on failure.
    if (w < 200 || w > 7680 || h < 150 || h > 4320) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool fr_parse_interval(const char* value, double& seconds) {
    char* end = nullptr;
    double v = std::strtod(value, &end);
    // "2.5s" fails on the leftover "s", and "" on its value of 0. Written as !(v > 0) so that NaN
    // is refused too.
    if (*end != '\0' || !(v > 0)) return false;
    seconds = v;
    return true;
}

// Fills out as arguments are met without resetting it first, so after an error or an info result
// it holds what the earlier arguments set.
int fr_options_parse(int argc, const char* const* argv, const char* app_name,
                     const char* app_version, const char* app_options_text,
                     const std::vector<std::string>& app_option_names,
                     const std::vector<std::string>& log_columns, FrOptions& out) {
    Parse p{argc,          argv, 1, app_name, app_version, app_options_text, app_option_names,
            log_columns,   out};
    for (; p.i < argc; ++p.i) {
        Outcome o = handle_argument(p);
        if (o == kInfo) return kFrOptInfoPrinted;
        if (o == kFail) return kFrOptError;
        if (o == kStopRest) break;
    }
    return post_process(p);
}

std::string fr_options_usage(const char* app_name, const char* app_options_text,
                             const std::vector<std::string>& log_columns) {
    std::string u = "usage: ";
    u += app_name;
    u += " [common options] [app options]\n";
    if (app_options_text && *app_options_text) u += std::string(app_options_text) + "\n";
    u += "common options:\n"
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
         "  --prerender            retained + warm caches on first frame\n";
    // Mirrors the refusal in on_logging and on_interval.
    if (log_columns.empty()) {
        u += "  --logging/--interval   not supported by this app: one-shot file/content\n"
             "operation, no sampled state (see README)\n";
        return u;
    }
    u += "  --logging FILE.csv     CSV log (append; header timestamp,app,event";
    // Columns cpu and mem complete the header as "timestamp,app,event,cpu,mem".
    for (const std::string& c : log_columns) u += "," + c;
    u += ")\n  --interval SECONDS     logging sample interval (default 5, must be > 0)\n";
    return u;
}
