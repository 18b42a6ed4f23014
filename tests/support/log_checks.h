// Checks of a CSV log after runs that were stopped in every way the program can be
// stopped: the header once, then whole rows only, each run closed by one "shutdown" row.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

inline const std::string kLogHeader =
    "timestamp,app,event,cpu_user_jiffies,cpu_system_jiffies,cpu_idle_jiffies,"
    "cpu_iowait_jiffies";

// What a log holds, or why it is not a log of whole rows.
struct LogShape {
    std::string fault;         // empty when the log is sound
    std::vector<int> samples;  // sample rows of each run, in order
};

// A run is its sample rows and the "shutdown" row that ends it. A row is a timestamp of
// 20 characters, "loadlane", the event and four fields: numbers for a sample, empty for
// the shutdown row. A torn row, a second header or a run without its shutdown row is a
// fault.
inline LogShape log_shape(const std::string& text) {
    LogShape s;
    if (text.compare(0, kLogHeader.size() + 1, kLogHeader + "\n") != 0) {
        s.fault = "no header line";
        return s;
    }
    if (text.back() != '\n') {
        s.fault = "ends inside a row";
        return s;
    }
    bool open = false;
    std::size_t at = kLogHeader.size() + 1;
    for (std::size_t nl; at < text.size(); at = nl + 1) {
        nl = text.find('\n', at);
        std::string row = text.substr(at, nl - at);
        std::vector<std::string> f(1);
        for (char c : row) {
            if (c == ',')
                f.emplace_back();
            else
                f.back() += c;
        }
        bool numbers = f.size() == 7;
        for (std::size_t i = 3; numbers && i < 7; ++i)
            numbers = !f[i].empty() && f[i].find_first_not_of("0123456789") == std::string::npos;
        bool blanks = f.size() == 7 && (f[3] + f[4] + f[5] + f[6]).empty();
        bool sample =
            f.size() == 7 && f[0].size() == 20 && f[1] == "loadlane" && f[2] == "sample" && numbers;
        bool shutdown = f.size() == 7 && f[0].size() == 20 && f[1] == "loadlane" &&
                        f[2] == "shutdown" && blanks;
        if (!sample && !shutdown) {
            s.fault = "torn or foreign row '" + row + "'";
            return s;
        }
        if (!open) s.samples.push_back(0);
        open = sample;
        if (sample) ++s.samples.back();
    }
    if (open) s.fault = "the last run has no shutdown row";
    return s;
}

}  // namespace testsupport
