// The installed desktop entry started as a desktop starts it: its Exec line split and
// unquoted by the rules of desktop entries and run on the installed program's PATH, under
// the test's X server. A menu's standard output is the session's log, so the entry must
// leave the frames out of it, while errors still reach standard error.
#include "support/loadlane_e2e.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

// The key file's string escapes (\s \n \t \r \\); any other backslash is left for the
// Exec line's own quoting.
std::string unescaped(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char next = i + 1 < value.size() ? value[i + 1] : '\0';
        const char* const known = "snrt\\";
        const char* const meant = " \n\r\t\\";
        const char* k = value[i] == '\\' && next ? std::strchr(known, next) : nullptr;
        if (k) {
            out += meant[k - known];
            ++i;
        } else {
            out += value[i];
        }
    }
    return out;
}

// The Exec value as a desktop reads it: unescaped, then words split at blanks outside
// double quotes, where \" \` \$ \\ stand for the character they escape. Field codes are
// dropped (loadlane takes no files); %% is a %.
std::vector<std::string> exec_words(const std::string& value) {
    const std::string line = unescaped(value);
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '\\' && i + 1 < line.size()) {
            word += line[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else if (c == '%' && !quoted && i + 1 < line.size()) {
            if (line[++i] == '%') word += '%', any = true;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

class DesktopEntryE2ETest : public LoadlaneE2ETest {
  protected:
    void SetUp() override {
        LoadlaneE2ETest::SetUp();
        RunResult r = run_program({CMAKE_COMMAND, "--install", LOADLANE_BUILD_DIR, "--prefix",
                                   prefix.path});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        for (const std::string& line : lines_of(read_file(prefix / "share/applications/loadlane.desktop")))
            if (line.compare(0, 5, "Exec=") == 0) exec = exec_words(line.substr(5));
        ASSERT_FALSE(exec.empty()) << "no Exec line";
    }
    // As a menu starts it: the installed program first on PATH.
    LoadlaneProcess::Options launch(const std::string& display_name) {
        LoadlaneProcess::Options o;
        o.command = exec;
        o.env = {{"PATH", prefix / "bin" + ":" + std::string(getenv("PATH") ? getenv("PATH") : "")},
                 {"DISPLAY", display_name}};
        return o;
    }
    ScratchDir prefix;
    std::vector<std::string> exec;
};

TEST_F(DesktopEntryE2ETest, FramesStayOutOfTheSessionsLogAndErrorsReachIt) {
    ASSERT_NO_FATAL_FAILURE(start(launch(getenv("DISPLAY") ? getenv("DISPLAY") : "")));
    sleep_s(2.5);  // two samples at the default interval of 1 s
    EXPECT_EQ(close_window(), 0);
    EXPECT_EQ(proc->out(), "") << "frames reached the launcher's standard output";
    EXPECT_EQ(proc->err(), "");

    // Standard error is kept: a display that cannot be opened is said there.
    LoadlaneProcess failed(launch(":97"));
    EXPECT_EQ(failed.wait_exit(10), 1);
    EXPECT_EQ(failed.err(), "loadlane: cannot open display\n");
    EXPECT_EQ(failed.out(), "");
}

// The words of Exec lines, split and unquoted as desktops do.
TEST(DesktopEntryExec, WordsAsDesktopsReadThem) {
    struct Case {
        const char* value;
        std::vector<std::string> words;
    } cases[] = {
        {"loadlane", {"loadlane"}},
        {"loadlane %U", {"loadlane"}},
        {"sh -c \"exec loadlane >/dev/null\"", {"sh", "-c", "exec loadlane >/dev/null"}},
        {"sh -c \"echo \\\\\"a\\\\\" \\\\$HOME\"", {"sh", "-c", "echo \"a\" $HOME"}},
        {"a\\sb c", {"a", "b", "c"}},  // \s is a blank of the line, which splits
        {"\"a b\" c", {"a b", "c"}},
        {"\"\" x", {"", "x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(exec_words(c.value), c.words) << c.value;
}

}  // namespace
