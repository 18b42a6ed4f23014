// CSV logger: the file it starts or appends to, the header check, the row layout, and
// what a failed write leaves behind.
#include "runtime/csv_logger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_files.h"

namespace {

using testsupport::FileSizeLimit;
using testsupport::read_file;
using testsupport::ScratchDir;
using testsupport::write_file;

const std::vector<std::string> kColumns = {"cpu_user_jiffies", "cpu_system_jiffies",
                                           "cpu_idle_jiffies", "cpu_iowait_jiffies"};
const std::string kHeader =
    "timestamp,app,event,cpu_user_jiffies,cpu_system_jiffies,cpu_idle_jiffies,"
    "cpu_iowait_jiffies";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A row without its timestamp, which is checked on its own.
std::string untimed(const std::string& row) {
    return row.size() > 21 && row[20] == ',' ? row.substr(21) : "(no timestamp) " + row;
}

class CsvLogger : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(dir.path.empty()); }

    bool open(const std::string& path) {
        error.clear();
        return logger.open(path, "loadlane", kColumns, error);
    }
    // One run against path: open, one sample row, the shutdown row.
    bool run(const std::string& path,
             const std::vector<std::string>& values = {"1", "2", "3", "4"}) {
        FrCsvLogger l;
        std::string e;
        if (!l.open(path, "loadlane", kColumns, e)) return false;
        l.log(values, "sample");
        l.close();
        return true;
    }

    ScratchDir dir;
    FrCsvLogger logger;
    std::string error;
};

TEST_F(CsvLogger, FreshFileInMissingDirectoriesStartsWithTheHeader) {
    // A local zone away from UTC, so that a local timestamp would show.
    setenv("TZ", "LLT+05:30", 1);
    tzset();
    const std::string path = dir / "logs/2024/cpu.csv";
    std::time_t before = std::time(nullptr);
    ASSERT_TRUE(open(path)) << error;
    EXPECT_EQ(logger.header(), kHeader);
    EXPECT_EQ(read_file(path), kHeader + "\n");
    logger.log({"10", "20", "30", "40"}, "sample");
    logger.close();
    std::time_t after = std::time(nullptr);

    std::vector<std::string> lines = lines_of(read_file(path));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(untimed(lines[1]), "loadlane,sample,10,20,30,40");
    EXPECT_EQ(untimed(lines[2]), "loadlane,shutdown,,,,");
    // UTC, whole seconds, taken while the rows were written.
    for (int i : {1, 2}) {
        std::string stamp = lines[i].substr(0, 20);
        ASSERT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
            << stamp;
        std::tm tm{};
        ASSERT_NE(strptime(stamp.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm), nullptr);
        std::time_t t = timegm(&tm);
        EXPECT_GE(t, before);
        EXPECT_LE(t, after);
    }
}

// Files whose first line is our header, or that hold nothing yet, are appended to.
TEST_F(CsvLogger, AppendsToFilesWithTheSameHeader) {
    const std::string row = "2024-03-05T14:07:09Z,loadlane,sample,1,2,3,4\n";
    struct Case {
        const char* name;
        std::string before;
        std::string kept;  // what precedes the new rows afterwards
    } cases[] = {
        {"header only", kHeader + "\n", kHeader + "\n"},
        {"earlier rows", kHeader + "\n" + row, kHeader + "\n" + row},
        {"CRLF header", kHeader + "\r\n" + row, kHeader + "\r\n" + row},
        {"empty file", "", kHeader + "\n"},
        // The next row must not be glued onto an unfinished last line.
        {"header without line break", kHeader, kHeader + "\n"},
        {"cut-off row", kHeader + "\n" + row + "2024-03-05T14:07",
         kHeader + "\n" + row + "2024-03-05T14:07\n"},
    };
    for (const Case& c : cases) {
        const std::string path = dir / "log.csv";
        ASSERT_TRUE(write_file(path, c.before));
        ASSERT_TRUE(run(path, {"5", "6", "7", "8"})) << c.name;
        std::string after = read_file(path);
        ASSERT_EQ(after.compare(0, c.kept.size(), c.kept), 0) << c.name << ":\n" << after;
        std::vector<std::string> added = lines_of(after.substr(c.kept.size()));
        ASSERT_EQ(added.size(), 2u) << c.name << ":\n" << after;
        EXPECT_EQ(untimed(added[0]), "loadlane,sample,5,6,7,8") << c.name;
        EXPECT_EQ(untimed(added[1]), "loadlane,shutdown,,,,") << c.name;
    }
}

TEST_F(CsvLogger, SecondRunAppendsWithoutRepeatingTheHeader) {
    const std::string path = dir / "log.csv";
    ASSERT_TRUE(run(path));
    ASSERT_TRUE(run(path));
    std::vector<std::string> lines = lines_of(read_file(path));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], kHeader);
    EXPECT_EQ(untimed(lines[3]), "loadlane,sample,1,2,3,4");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kHeader), 1);
}

// Instances started together on one log: each thread opens the file on its own, as a
// process would, so they exclude each other only through the file. Every round leaves
// one header, one line break closing a cut-off line, and whole rows.
TEST_F(CsvLogger, WritersStartingTogetherLeaveOneHeaderAndWholeRows) {
    constexpr int kWriters = 8, kRounds = 200;
    const std::string row = "2024-03-05T14:07:09Z,loadlane,sample,1,2,3,4\n";
    struct Case {
        const char* name;
        bool exists;
        std::string before;
        std::string kept;  // what precedes the new rows afterwards
    } cases[] = {
        {"new file", false, "", kHeader + "\n"},
        {"empty file", true, "", kHeader + "\n"},
        {"cut-off row", true, kHeader + "\n2024-03-05T14:07", kHeader + "\n2024-03-05T14:07\n"},
    };
    for (const Case& c : cases) {
        int torn_rounds = 0;
        std::string first_torn;
        for (int round = 0; round < kRounds; ++round) {
            const std::string path = dir / ("race" + std::to_string(round) + ".csv");
            if (c.exists) {
                ASSERT_TRUE(write_file(path, c.before));
            }
            std::atomic<int> waiting{kWriters};
            std::vector<std::thread> writers;
            for (int w = 0; w < kWriters; ++w)
                writers.emplace_back([&] {
                    waiting.fetch_sub(1);
                    while (waiting.load() > 0) {
                    }
                    run(path);
                });
            for (std::thread& t : writers) t.join();
            const std::string after = read_file(path);
            bool whole = after.compare(0, c.kept.size(), c.kept) == 0;
            std::vector<std::string> added = lines_of(whole ? after.substr(c.kept.size()) : after);
            whole = whole && added.size() == 2u * kWriters;
            for (const std::string& line : added) {
                const std::string rest = untimed(line);
                whole =
                    whole && (rest == "loadlane,sample,1,2,3,4" || rest == "loadlane,shutdown,,,,");
            }
            if (!whole && torn_rounds++ == 0) first_torn = after;
            std::remove(path.c_str());
        }
        EXPECT_EQ(torn_rounds, 0) << c.name << ": rounds of " << kRounds
                                  << " with another start or a foreign line; the first:\n"
                                  << first_torn;
    }
}

// A foreign first line makes open refuse; the file is not touched, then or later.
TEST_F(CsvLogger, RefusesAForeignHeaderAndLeavesTheFileAlone) {
    const std::string cases[] = {
        "timestamp,app,event,cpu_user_jiffies,cpu_system_jiffies,cpu_idle_jiffies,"
        "cpu_IOWAIT_jiffies\nrow\n",
        kHeader + ",extra\n",
        kHeader + " \n",
        "\n" + kHeader + "\n",
        "no header at all",
        std::string(5000, 'x') + "\n",  // longer than one read of the first line
        kHeader + std::string("\0not a log\n", 11),  // our header only up to a NUL
    };
    for (const std::string& before : cases) {
        const std::string path = dir / "log.csv";
        ASSERT_TRUE(write_file(path, before));
        EXPECT_FALSE(open(path)) << before;
        EXPECT_EQ(logger.file, nullptr);
        logger.log({"1", "2", "3", "4"}, "sample");
        logger.close();
        EXPECT_EQ(read_file(path), before);
    }
    ASSERT_TRUE(write_file(dir / "log.csv", "a,b,c\r\nrow\n"));
    EXPECT_FALSE(open(dir / "log.csv"));
    EXPECT_EQ(error, "logging file " + dir / "log.csv" +
                         " exists with different header 'a,b,c', "
                         "expected '" +
                         kHeader + "'; refusing to append/truncate");
    ASSERT_TRUE(write_file(dir / "log.csv", std::string("a\0b\n", 4)));
    EXPECT_FALSE(open(dir / "log.csv"));
    EXPECT_NE(error.find(" exists with different header 'a\\0b', expected '"), std::string::npos)
        << "a NUL would cut the printed message short: " << error;
}

// The refusal quotes the first line as the terminal is to show it: at most its first 200
// bytes, with "..." when it goes on, and every byte that is not printable ASCII escaped,
// so that no escape sequence reaches the terminal and /dev/full's NULs stay short.
TEST_F(CsvLogger, RefusalQuotesAShortPrintableFormOfTheFirstLine) {
    std::string nuls200;
    for (int i = 0; i < 200; ++i) nuls200 += "\\0";
    struct Case {
        const char* name;
        std::string path;  // empty: a file holding `first` and a line break
        std::string first;
        std::string quoted;
    } cases[] = {
        {"escape sequences", "", "\x1b[31mred\x1b[0m,a,b", "'\\x1b[31mred\\x1b[0m,a,b'"},
        {"controls and DEL", "",
         "a\tb\x7f\x01"
         "c\rd",
         "'a\\x09b\\x7f\\x01c\\x0dd'"},
        {"NULs", "", std::string("a\0b", 3), "'a\\0b'"},
        {"UTF-8", "", "Zeit,Ger\xc3\xa4t,\xe2\x80\xae", "'Zeit,Ger\\xc3\\xa4t,\\xe2\\x80\\xae'"},
        {"200 bytes", "", std::string(200, 'x'), "'" + std::string(200, 'x') + "'"},
        {"201 bytes", "", std::string(201, 'x'), "'" + std::string(200, 'x') + "'..."},
        {"cut before an escape", "", std::string(200, 'x') + "\x1b[2J",
         "'" + std::string(200, 'x') + "'..."},
        {"escape at the cut", "", std::string(199, 'x') + "\x1b[2J",
         "'" + std::string(199, 'x') + "\\x1b'..."},
        {"8 KB of NULs", "", std::string(8192, '\0'), "'" + nuls200 + "'..."},
        {"/dev/full", "/dev/full", "", "'" + nuls200 + "'..."},
    };
    for (const Case& c : cases) {
        const std::string path = c.path.empty() ? dir / "log.csv" : c.path;
        if (c.path.empty()) {
            ASSERT_TRUE(write_file(path, c.first + "\n"));
        }
        EXPECT_FALSE(open(path)) << c.name;
        EXPECT_EQ(error, "logging file " + path + " exists with different header " + c.quoted +
                             ", expected '" + kHeader + "'; refusing to append/truncate")
            << c.name;
    }
}

TEST_F(CsvLogger, ReportsAFileThatCannotBeOpened) {
    ASSERT_TRUE(write_file(dir / "plain", "x"));
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir.path, "Is a directory"},
        {dir / "plain/log.csv", "Not a directory"},
        {"/dev/null", "not a regular file"},  // rows would be kept nowhere
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(open(c.path));
        EXPECT_EQ(error, "cannot open logging file " + c.path + ": " + c.reason);
        EXPECT_EQ(logger.file, nullptr);
        EXPECT_TRUE(logger.closed);
    }
}

// One field per column: missing values are empty, surplus values are dropped.
TEST_F(CsvLogger, RowsHaveOneFieldPerColumn) {
    struct Case {
        std::vector<std::string> values;
        const char* row;
    } cases[] = {
        {{"1", "2", "3", "4"}, "loadlane,sample,1,2,3,4"},
        {{"7", "8"}, "loadlane,sample,7,8,,"},
        {{}, "loadlane,sample,,,,"},
        {{"1", "2", "3", "4", "5", "6"}, "loadlane,sample,1,2,3,4"},
    };
    const std::string path = dir / "log.csv";
    ASSERT_TRUE(open(path));
    for (const Case& c : cases) logger.log(c.values, "sample");
    logger.close();
    std::vector<std::string> lines = lines_of(read_file(path));
    ASSERT_EQ(lines.size(), 2 + std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(untimed(lines[1 + i]), cases[i].row);
}

TEST_F(CsvLogger, WritesNothingWhileClosedAndShutdownOnce) {
    logger.log({"1"}, "sample");  // before any open
    logger.close();
    const std::string path = dir / "log.csv";
    {
        FrCsvLogger scoped;
        ASSERT_TRUE(scoped.open(path, "loadlane", kColumns, error));
        scoped.close();
        scoped.close();
        scoped.log({"1", "2", "3", "4"}, "sample");
    }
    {
        FrCsvLogger scoped;  // its destructor writes the shutdown row
        ASSERT_TRUE(scoped.open(path, "loadlane", kColumns, error));
    }
    std::vector<std::string> lines = lines_of(read_file(path));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(untimed(lines[1]), "loadlane,shutdown,,,,");
    EXPECT_EQ(untimed(lines[2]), "loadlane,shutdown,,,,");
}

// A full disk: a header that does not fit makes open fail and leaves no partial header
// that would get the file refused later; a row that does not fit is taken back whole.
TEST_F(CsvLogger, WriteFailuresLeaveOnlyCompleteLines) {
    const std::string path = dir / "log.csv";
    {
        FileSizeLimit full(10);
        EXPECT_FALSE(open(path));
        EXPECT_EQ(error, "cannot write logging file " + path + ": File too large");
        EXPECT_EQ(logger.file, nullptr);
    }
    EXPECT_EQ(read_file(path), "");
    ASSERT_TRUE(open(path)) << error;
    logger.log({"1", "2", "3", "4"}, "sample");
    const std::string good = read_file(path);
    {
        FileSizeLimit full(good.size() + 20);
        logger.log({"5", "6", "7", "8"}, "sample");
        EXPECT_EQ(read_file(path), good);
    }
    logger.close();
    std::vector<std::string> lines = lines_of(read_file(path));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(untimed(lines[1]), "loadlane,sample,1,2,3,4");
    EXPECT_EQ(untimed(lines[2]), "loadlane,shutdown,,,,");
}

// A row that does not fit is reported as lost, the first such reason is kept, and the
// rows after it are still tried: once there is room again they go in. A lost "shutdown"
// row counts as well; a new open starts without a loss.
TEST_F(CsvLogger, LostRowsAreRecordedAndLaterRowsStillTried) {
    const std::string path = dir / "log.csv";
    ASSERT_TRUE(open(path)) << error;
    EXPECT_TRUE(logger.log({"1", "2", "3", "4"}, "sample"));
    EXPECT_EQ(logger.write_error, "");
    const std::string good = read_file(path);
    {
        FileSizeLimit full(good.size() + 20);
        EXPECT_FALSE(logger.log({"5", "6", "7", "8"}, "sample"));
        EXPECT_FALSE(logger.log({"9", "9", "9", "9"}, "sample"));
        EXPECT_EQ(read_file(path), good);
    }
    const std::string lost = "writing logging file " + path + ": File too large";
    EXPECT_EQ(logger.write_error, lost);
    EXPECT_TRUE(logger.log({"10", "20", "30", "40"}, "sample"));
    logger.close();
    EXPECT_EQ(logger.write_error, lost);
    std::vector<std::string> lines = lines_of(read_file(path));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(untimed(lines[1]), "loadlane,sample,1,2,3,4");
    EXPECT_EQ(untimed(lines[2]), "loadlane,sample,10,20,30,40");
    EXPECT_EQ(untimed(lines[3]), "loadlane,shutdown,,,,");

    ASSERT_TRUE(open(path)) << error;
    EXPECT_EQ(logger.write_error, "");
    const std::string before_shutdown = read_file(path);
    {
        FileSizeLimit full(before_shutdown.size());
        logger.close();
    }
    EXPECT_EQ(logger.write_error, lost);
    EXPECT_EQ(read_file(path), before_shutdown);
    EXPECT_FALSE(logger.log({"1", "2", "3", "4"}, "sample")) << "closed";
}

// Only "/" separates; "." and empty components create nothing of their own.
TEST(MakeParentDirs, CreatesEachDirectoryOnTheWay) {
    struct Case {
        const char* path;
        std::vector<std::string> created;
    } cases[] = {
        {"logs/2024/cpu.csv", {"logs", "logs/2024"}},
        {"./out/x.csv", {"out"}},
        {"x.csv", {}},
        {"a\\b/c.csv", {"a\\b"}},
        {"deep//twice/f.csv", {"deep", "deep/twice"}},
        {"trailing/", {"trailing"}},
    };
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    for (const Case& c : cases) {
        ScratchDir dir;
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        make_parent_dirs(c.path);
        EXPECT_EQ(dir.entries(), c.created) << c.path;
        for (const std::string& d : c.created)
            EXPECT_TRUE(std::filesystem::is_directory(dir / d)) << d;
        ASSERT_EQ(chdir(cwd), 0);
    }
    ScratchDir dir;  // an absolute path keeps its leading "/"
    make_parent_dirs(dir / "p/q/f.csv");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"p", "p/q"}));
}

}  // namespace
