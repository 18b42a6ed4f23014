// Stat texts for the tests of the /proc/stat reader and of the sampler: a machine-wide line
// and numbered per-core lines of chosen counters, and a fixture that points the Linux
// counters at a scratch file of such text while a test runs.
#pragma once

// clang-format off
#include <gtest/gtest.h>
// clang-format on
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/proc_stat.h"

namespace testsupport {

using Counters = std::vector<std::uint64_t>;

// A stat text: the machine-wide line, one line per core, then the usual trailer.
inline std::string stat_text(const std::vector<Counters>& cores) {
    std::string s = "cpu  10 20 30 40 50 0 0 0 0 0\n";
    for (size_t i = 0; i < cores.size(); ++i) {
        s += "cpu" + std::to_string(i);
        for (std::uint64_t c : cores[i]) s += " " + std::to_string(c);
        s += "\n";
    }
    s += "intr 123 0 0 1 2\nctxt 999\nbtime 1700000000\nprocs_running 2\n";
    return s;
}

// Cores whose counters are (user, 0, system, idle, iowait, 0, ...).
inline std::vector<Counters> cores_of(int n, std::uint64_t base) {
    std::vector<Counters> v;
    for (int i = 0; i < n; ++i) v.push_back({base + i, 0, base, base * 2, 7, 0, 0, 0, 0, 0});
    return v;
}

// Points fr_stat_path() at a scratch file while the test runs; write() replaces its text.
class StatFile : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/loadlane-stat-XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = tmpl;
        saved_ = fr_stat_path();
        fr_stat_path() = path_.c_str();
    }
    void TearDown() override {
        fr_stat_path() = saved_;
        std::remove(path_.c_str());
    }
    void write(const std::string& text) {
        FILE* f = std::fopen(path_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::string path_;
    const char* saved_ = nullptr;
};

}  // namespace testsupport
