// `cmake --install` of the build: the program, its desktop entry, its icons and its manual
// page land where a desktop and man look for them, the installed program runs, the desktop
// entry is valid, the icons are the window's own picture, and the manual documents exactly
// the options that --help lists, with the same explanations, and the themes that --theme
// lists, each under its kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/desktop_properties.h"
#include "support/png_read.h"
#include "support/run_program.h"
#include "support/scratch_files.h"

namespace {

using namespace testsupport;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string squeeze_blanks(const std::string& s) {
    std::string out;
    for (char c : s) {
        bool blank = c == ' ' || c == '\n' || c == '\t';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The words of a text that are long options, cut before a "<value>" ("--theme=<name>"
// gives "--theme=").
std::set<std::string> long_options(const std::string& text) {
    std::set<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) {
        if (w.rfind("--", 0) != 0 || w.size() < 3) continue;
        std::size_t end = w.find_first_not_of("abcdefghijklmnopqrstuvwxyz-=", 2);
        out.insert(w.substr(0, end));
    }
    return out;
}

// An option entry of --help: the names from column 3, the explanation from column 26,
// continued on lines indented to it.
struct HelpEntry {
    std::string names, text;
};

std::vector<HelpEntry> help_entries(const std::string& help) {
    const std::size_t kTextColumn = 25;
    std::vector<HelpEntry> out;
    for (const std::string& line : lines_of(help)) {
        if (line.rfind("  -", 0) == 0 && line.size() > kTextColumn)
            out.push_back({line.substr(2, kTextColumn - 2), line.substr(kTextColumn)});
        else if (!out.empty() && line.find_first_not_of(' ') == kTextColumn)
            out.back().text += " " + line.substr(kTextColumn);
    }
    return out;
}

// The running text of a manual page section: requests, font escapes and break points
// ("\:") dropped, "\-" read as "-", quotes of macro arguments removed, blanks squeezed.
std::string man_section(const std::string& page, const std::string& section) {
    std::string text;
    bool inside = false;
    for (std::string line : lines_of(page)) {
        if (line.rfind(".SH", 0) == 0) {
            inside = line == ".SH " + section;
            continue;
        }
        if (!inside) continue;
        if (line.rfind(".", 0) == 0) {
            std::size_t sp = line.find(' ');
            line = sp == std::string::npos ? "" : line.substr(sp + 1);
            std::string unquoted;
            for (char c : line)
                if (c != '"') unquoted += c;
            line = unquoted;
        }
        text += line + "\n";
    }
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '-') {
            plain += '-';
            ++i;
        } else if (text[i] == '\\' && i + 2 < text.size() && text[i + 1] == 'f') {
            i += 2;
        } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == ':') {
            ++i;
        } else {
            plain += text[i];
        }
    }
    return squeeze_blanks(plain);
}

class InstallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunResult r = run_program({CMAKE_COMMAND, "--install", LOADLANE_BUILD_DIR, "--prefix",
                                   prefix.path});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    ScratchDir prefix;
};

TEST_F(InstallTest, InstallsTheProgramItsDesktopEntryAndItsManualPage) {
    RunResult r = run_program({prefix / "bin/loadlane", "--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "loadlane 1.0.0\n");

    std::vector<std::string> entry = lines_of(read_file(prefix / "share/applications/loadlane.desktop"));
    ASSERT_FALSE(entry.empty());
    EXPECT_EQ(entry[0], "[Desktop Entry]");
    // The icon is found by its name in the icon theme; the launcher knows the started
    // program's window by the instance name of its WM_CLASS.
    // The program is started through the shell that leaves out its frames
    // (desktop_entry_e2e_test), and offered only where it is installed.
    const std::vector<std::string> lines = {"Type=Application", "Name=loadlane",
                                            "TryExec=loadlane", "Terminal=false",
                                            "Icon=loadlane",    std::string("StartupWMClass=") + kWmClassName};
    for (const std::string& line : lines)
        EXPECT_NE(std::find(entry.begin(), entry.end(), line), entry.end()) << line;

    std::string page = read_file(prefix / "share/man/man1/loadlane.1");
    EXPECT_EQ(page.rfind(".TH LOADLANE 1 ", 0), 0u);
}

// Desktops skip an entry they cannot read, and a valid one with unknown keys or categories
// is shown in the wrong place; desktop-file-validate knows both.
TEST_F(InstallTest, DesktopEntryValidates) {
    RunResult which = run_program({"/bin/sh", "-c", "command -v desktop-file-validate"});
    ASSERT_EQ(which.status, 0) << "desktop-file-validate is missing (Debian package desktop-file-utils)";
    RunResult r = run_program({"/bin/sh", "-c", "desktop-file-validate \"$0\"",
                               prefix / "share/applications/loadlane.desktop"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
}

// The icon theme's files hold, at each size a desktop asks for, the picture the window
// carries, opaque, as RGB; there is no other icon file.
const int kIconSizes[] = {16, 32, 48, 64, 128, 256};

std::string icon_file(int size) {
    const std::string n = std::to_string(size);
    return "share/icons/hicolor/" + n + "x" + n + "/apps/loadlane.png";
}

std::vector<unsigned char> icon_rgb(int size) {
    std::vector<unsigned char> rgb;
    for (uint32_t p : icon_argb(size))
        rgb.insert(rgb.end(), {static_cast<unsigned char>(p >> 16),
                               static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p)});
    return rgb;
}

TEST_F(InstallTest, IconsAreTheWindowsPictureAtEachThemeSize) {
    std::set<std::string> want_files;
    for (int size : kIconSizes) {
        SCOPED_TRACE(size);
        want_files.insert(icon_file(size));
        int width = 0, height = 0;
        const std::vector<unsigned char> rgb = decode_png(prefix / icon_file(size), width, height);
        EXPECT_EQ(width, size);
        EXPECT_EQ(height, size);
        EXPECT_TRUE(rgb == icon_rgb(size)) << "the pixels are not those of icon_argb(" << size << ")";
    }
    std::set<std::string> icon_files;
    for (const std::string& e : prefix.entries())
        if (e.rfind("share/icons/", 0) == 0 && e.size() > 4 && e.compare(e.size() - 4, 4, ".png") == 0)
            icon_files.insert(e);
    EXPECT_EQ(icon_files, want_files);
}

// pngcheck is stricter than a decoder: chunk order, CRCs of every chunk, the zlib stream.
TEST_F(InstallTest, IconsPassPngcheck) {
    RunResult which = run_program({"/bin/sh", "-c", "command -v pngcheck"});
    ASSERT_EQ(which.status, 0) << "pngcheck is missing (Debian package pngcheck)";
    RunResult r = run_program({"/bin/sh", "-c", "pngcheck -q \"$0\"/*/apps/loadlane.png",
                               prefix / "share/icons/hicolor"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST_F(InstallTest, ManualPageDocumentsTheOptionsOfHelp) {
    std::string help = run_program({prefix / "bin/loadlane", "--help"}).out;
    std::string options = man_section(read_file(prefix / "share/man/man1/loadlane.1"), "OPTIONS");
    ASSERT_FALSE(options.empty());

    // Every option of --help heads an entry, so no explanation is skipped unread.
    std::vector<HelpEntry> entries = help_entries(help);
    ASSERT_FALSE(entries.empty()) << help;
    std::set<std::string> named;
    for (const HelpEntry& e : entries) {
        std::set<std::string> names = long_options(e.names);
        EXPECT_FALSE(names.empty()) << "an entry without a long option: " << e.names;
        named.insert(names.begin(), names.end());
    }
    EXPECT_EQ(named, long_options(help)) << help;
    for (const HelpEntry& e : entries)
        EXPECT_NE(options.find(squeeze_blanks(e.text)), std::string::npos)
            << "the manual lacks the explanation of " << squeeze_blanks(e.names) << ": " << e.text;
    EXPECT_EQ(long_options(options), long_options(help));
}

// The names of a list in running text ("a, b and c"), from after `intro` up to `end`;
// empty when the text lacks the intro.
std::set<std::string> names_listed(const std::string& text, const std::string& intro, char end) {
    std::size_t from = text.find(intro);
    if (from == std::string::npos) return {};
    from += intro.size();
    std::string list = text.substr(from, text.find(end, from) - from);
    for (std::size_t at; (at = list.find(" and ")) != std::string::npos;) list.replace(at, 5, ",");
    std::set<std::string> out;
    std::istringstream in(list);
    for (std::string name; std::getline(in, name, ',');) out.insert(squeeze_blanks(name));
    return out;
}

TEST_F(InstallTest, ManualPageNamesTheThemesOfTheListing) {
    std::string listing = run_program({prefix / "bin/loadlane", "--theme"}).out;
    std::set<std::string> dark, light;
    for (const std::string& line : lines_of(listing)) {
        if (line.rfind("  ", 0) != 0) continue;  // the header
        std::string key = line.substr(2, line.find(' ', 2) - 2);
        const std::size_t n = line.size();
        if (n > 6 && line.compare(n - 6, 6, "(dark)") == 0)
            dark.insert(key);
        else if (n > 7 && line.compare(n - 7, 7, "(light)") == 0)
            light.insert(key);
        else
            ADD_FAILURE() << "a listing line of neither kind: " << line;
    }
    ASSERT_FALSE(dark.empty() && light.empty()) << listing;
    std::string themes = man_section(read_file(prefix / "share/man/man1/loadlane.1"), "THEMES");
    EXPECT_EQ(names_listed(themes, "The dark themes are ", ';'), dark) << themes;
    EXPECT_EQ(names_listed(themes, "the light ones are ", '.'), light) << themes;
}

// man formats the page without a warning: no unknown macro, no line too long to fit.
TEST_F(InstallTest, ManualPageFormatsCleanly) {
    if (run_program({"/bin/sh", "-c", "command -v groff"}).status != 0)
        GTEST_SKIP() << "groff is not installed";
    RunResult r = run_program({"/bin/sh", "-c", "groff -man -Tutf8 -ww -z \"$0\"",
                               prefix / "share/man/man1/loadlane.1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

}  // namespace
