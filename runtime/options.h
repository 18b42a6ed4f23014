// The command-line options every tool of the family accepts.
#pragma once

#include <string>
#include <vector>

struct FrTheme;

struct FrOptions {
    const FrTheme* theme = nullptr;  // from --theme or FERRULE_THEME; null = no theme
    int width = 0;                   // from --geometry; 0 = not given
    int height = 0;
    bool fullscreen = false;
    std::string screenshot;
    int verbosity = 0;  // 1 after --verbose, -1 after --quiet
    std::string log_path;
    double interval = 5.0;  // logging interval, seconds
    std::string render_mode;
    bool prerender = false;
    std::vector<std::string> rest;  // arguments for the tool itself
};

// The program's options, filled once by fr_options_parse and read-only afterwards.
extern FrOptions g_opts;

// Parser results.
enum { kFrOptContinue = 0, kFrOptInfoPrinted = 1, kFrOptError = 2 };

// Parses argv[1..], prints help, version, the theme listing or an error, and on success
// activates the theme, applies the design tokens and sets the render mode.
int fr_options_parse(int argc, const char* const* argv, const char* app_name,
                     const char* app_version, const char* app_options_text,
                     const std::vector<std::string>& app_option_names,
                     const std::vector<std::string>& log_columns, FrOptions& out);

std::string fr_options_usage(const char* app_name, const char* app_options_text,
                             const std::vector<std::string>& log_columns);

// The value checks of --geometry and --interval, exposed for testing.
bool fr_parse_geometry(const char* value, int& width, int& height);
bool fr_parse_interval(const char* value, double& seconds);
