// FrCsvLogger::open over arbitrary existing files: a file whose first line is not the
// header (after its trailing "\r" are dropped) is refused and left byte for byte as it
// was, with a message a terminal can show as it is (printable ASCII only, at most 200
// bytes of the line quoted); a file it accepts keeps everything it held and only grows by
// whole rows.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/csv_logger.h"

namespace {

const std::vector<std::string> kColumns = {"cpu_user_jiffies", "cpu_system_jiffies",
                                           "cpu_idle_jiffies", "cpu_iowait_jiffies"};

// One file of this process in the temporary directory, removed after every input.
const std::string& log_path() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("csv-header-fuzz-" + std::to_string(getpid()) + ".csv"))
                                        .string();
    return path;
}

bool write_all(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string read_all(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
    return out;
}

// The whole first line, without its line break and the "\r" before it.
bool starts_with_header(const std::string& bytes, const std::string& header) {
    std::string line = bytes.substr(0, bytes.find('\n'));
    while (!line.empty() && line.back() == '\r') line.pop_back();
    return line == header;
}

// A row: timestamp, "loadlane", the event and the four values, separated by ",".
bool row_of(const std::string& line, const std::string& event) {
    std::size_t commas = 0;
    for (char c : line) commas += c == ',';
    return commas == 6 && line.find(",loadlane," + event + ",") == 20;
}

bool printable(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

[[noreturn]] void fail(const char* what, const std::string& before, const std::string& after) {
    std::fprintf(stderr,
                 "csv header fuzz: %s\n--- before (%zu bytes)\n%s\n--- after (%zu bytes)\n%s\n",
                 what, before.size(), before.c_str(), after.size(), after.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = log_path();
    const std::string before(reinterpret_cast<const char*>(data), size);
    if (!write_all(path, before)) std::abort();

    FrCsvLogger logger;
    std::string error;
    bool opened = logger.open(path, "loadlane", kColumns, error);
    bool acceptable = before.empty() || starts_with_header(before, logger.header());
    if (opened) {
        logger.log({"1", "2", "3", "4"}, "sample");
        logger.close();
    }
    const std::string after = read_all(path);
    std::remove(path.c_str());

    if (!acceptable) {
        if (opened) fail("a file with another first line was accepted", before, after);
        if (after != before) fail("a refused file was modified", before, after);
        if (error.empty()) fail("a refusal without a message", before, after);
        if (!printable(error))
            fail(("a refusal message a terminal would act on: " + error).c_str(), before, after);
        // Each quoted byte takes at most four ("\xHH"); the rest is the path, the header
        // and the words around them.
        if (error.size() > 4 * 200 + path.size() + logger.header().size() + 100)
            fail(("a refusal message quoting too much: " + error).c_str(), before, after);
        return 0;
    }
    if (!opened) fail(("a file with the header was refused: " + error).c_str(), before, after);
    if (after.compare(0, before.size(), before) != 0) fail("earlier content lost", before, after);
    if (after.empty() || after.back() != '\n') fail("the log ends inside a line", before, after);
    // What was added is whole lines: a line break closing a cut-off last line, the header for
    // an empty file, then exactly one "sample" and one "shutdown" row of seven fields each.
    std::size_t at = before.size();
    if (!before.empty() && before.back() != '\n') {
        if (after[at] != '\n') fail("a row glued onto a cut-off line", before, after);
        ++at;
    }
    std::vector<std::string> added;
    for (std::size_t nl; at < after.size(); at = nl + 1) {
        nl = after.find('\n', at);
        added.push_back(after.substr(at, nl - at));
    }
    if (before.empty()) added.erase(added.begin());
    if (added.size() != 2 || !row_of(added[0], "sample") || !row_of(added[1], "shutdown"))
        fail("the rows written are not one sample and one shutdown row", before, after);
    return 0;
}
