// The /proc/stat parser against a plain reference conversion: the text is read back the
// way the classic C reader does it (fgets into 512 bytes, strtoll of the core's number,
// sscanf of ten %llu), and both must give the same cores, numbers and counters for every
// input. The parser gets exactly the bytes
// of the input, so AddressSanitizer catches any read past a line or past the text.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "runtime/proc_stat.h"

namespace {

// A per-core line: "cpu" followed by anything but a blank or a tab ("cpu " is the machine).
bool per_core(const char* line) {
    return std::strncmp(line, "cpu", 3) == 0 && line[3] != ' ' && line[3] != '\t';
}

// The core's number: the digits after "cpu" up to white space or the line's end; -1 when
// there are none or they exceed int.
int number_of(const char* line) {
    const char* d = line + 3;
    const std::size_t digits = std::strspn(d, "0123456789");
    if (digits == 0 || (d[digits] && !std::isspace(static_cast<unsigned char>(d[digits]))))
        return -1;
    const long long v = std::strtoll(d, nullptr, 10);
    return v > INT_MAX ? -1 : int(v);
}

struct Reference {
    int count = 0, left_out = 0;
    std::vector<int> id;
    std::vector<std::uint64_t> idle, total;
};

Reference reference_parse(const std::uint8_t* data, std::size_t size) {
    Reference r;
    if (size == 0) return r;
    FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (!f) std::abort();
    std::set<int> seen;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        if (!per_core(line)) continue;
        const int id = number_of(line);
        if (id < 0) continue;
        unsigned long long c[10] = {};
        int got = std::sscanf(line, "%*s %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu", &c[0],
                              &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8], &c[9]);
        if (got < 4) continue;
        if (r.count == kFrMaxCpus) {
            ++r.left_out;
            continue;
        }
        if (!seen.insert(id).second) continue;
        std::uint64_t total = 0;
        for (unsigned long long v : c) total += v;
        r.id.push_back(id);
        r.idle.push_back(c[3] + c[4]);
        r.total.push_back(total);
        ++r.count;
    }
    std::fclose(f);
    return r;
}

[[noreturn]] void fail(const char* what, int index, std::uint64_t got, std::uint64_t want) {
    std::fprintf(stderr, "stat fuzz: %s at %d: got %llu, want %llu\n", what, index,
                 static_cast<unsigned long long>(got), static_cast<unsigned long long>(want));
    std::abort();
}

constexpr std::uint64_t kUntouched = 0x5a5a5a5a5a5a5a5aull;

// One piece as the line scanner sees it, also cut short: the scanner must stop at len and
// convert what sscanf converts from the same bytes.
void check_counters(const std::uint8_t* data, std::size_t size) {
    std::size_t len = size < 511 ? size : 511;
    // new[] of exactly len bytes, never null even when empty, with no terminator after them.
    std::unique_ptr<char[]> exact(new char[len]);
    std::memcpy(exact.get(), data, len);
    std::uint64_t got[10];
    int n = fr_parse_stat_counters(exact.get(), len, got);
    std::string terminated(exact.get(), len);
    unsigned long long want[10] = {};
    int want_n = std::sscanf(
        terminated.c_str(), "%*s %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu", &want[0],
        &want[1], &want[2], &want[3], &want[4], &want[5], &want[6], &want[7], &want[8], &want[9]);
    if (want_n < 0) want_n = 0;  // EOF before the first conversion
    if (n != want_n) fail("counter count", -1, std::uint64_t(n), std::uint64_t(want_n));
    for (int i = 0; i < n; ++i)
        if (got[i] != want[i]) fail("counter", i, got[i], want[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto reading = std::make_unique<FrCpuReading>();
    std::fill(std::begin(reading->idle), std::end(reading->idle), kUntouched);
    std::fill(std::begin(reading->total), std::end(reading->total), kUntouched);
    // A copy of exactly `size` bytes on the heap, so the first byte past the text is poisoned.
    std::unique_ptr<char[]> text(new char[size]);
    if (size) std::memcpy(text.get(), data, size);
    const int got = fr_parse_stat(text.get(), size, *reading);
    const Reference want = reference_parse(data, size);
    if (got != want.count) fail("core count", -1, std::uint64_t(got), std::uint64_t(want.count));
    if (reading->left_out != want.left_out)
        fail("cores left out", -1, std::uint64_t(reading->left_out), std::uint64_t(want.left_out));
    for (int i = 0; i < got; ++i) {
        const std::size_t k = std::size_t(i);
        if (reading->id[i] != want.id[k])
            fail("number", i, std::uint64_t(reading->id[i]), std::uint64_t(want.id[k]));
        if (reading->idle[i] != want.idle[k]) fail("idle", i, reading->idle[i], want.idle[k]);
        if (reading->total[i] != want.total[k]) fail("total", i, reading->total[i], want.total[k]);
    }
    for (int i = got; i < kFrMaxCpus; ++i)
        if (reading->idle[i] != kUntouched || reading->total[i] != kUntouched)
            fail("entry past the count written", i, reading->idle[i], kUntouched);
    check_counters(data, size);
    return 0;
}
