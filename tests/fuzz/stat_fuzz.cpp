// The /proc/stat parser against a plain reference conversion: the text is read back the
// way the classic C reader does it (fgets into 512 bytes, sscanf of ten %llu), and both
// must give the same per-core counters for every input. The parser gets exactly the bytes
// of the input, so AddressSanitizer catches any read past a line or past the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/sampler.h"

namespace {

// A per-core line: "cpu" followed by anything but a blank or a tab ("cpu " is the machine).
bool per_core(const char* line) {
    return std::strncmp(line, "cpu", 3) == 0 && line[3] != ' ' && line[3] != '\t';
}

int reference_parse(const std::uint8_t* data, std::size_t size, std::uint64_t* idle,
                    std::uint64_t* total) {
    if (size == 0) return 0;
    FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (!f) std::abort();
    int n = 0;
    char line[512];
    while (n < kMaxCpus && std::fgets(line, sizeof line, f)) {
        if (!per_core(line)) continue;
        unsigned long long c[10] = {};
        int got = std::sscanf(line, "%*s %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu", &c[0],
                              &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8], &c[9]);
        if (got < 4) continue;
        idle[n] = c[3] + c[4];
        total[n] = 0;
        for (unsigned long long v : c) total[n] += v;
        ++n;
    }
    std::fclose(f);
    return n;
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
    int n = parse_stat_counters(exact.get(), len, got);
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
    std::vector<std::uint64_t> idle(kMaxCpus, kUntouched), total(kMaxCpus, kUntouched);
    std::vector<std::uint64_t> ref_idle(kMaxCpus), ref_total(kMaxCpus);
    // A copy of exactly `size` bytes on the heap, so the first byte past the text is poisoned.
    std::unique_ptr<char[]> text(new char[size]);
    if (size) std::memcpy(text.get(), data, size);
    int got = parse_stat(text.get(), size, idle.data(), total.data());
    int want = reference_parse(data, size, ref_idle.data(), ref_total.data());
    if (got != want) fail("core count", -1, std::uint64_t(got), std::uint64_t(want));
    for (int i = 0; i < got; ++i) {
        if (idle[i] != ref_idle[i]) fail("idle", i, idle[i], ref_idle[i]);
        if (total[i] != ref_total[i]) fail("total", i, total[i], ref_total[i]);
    }
    for (int i = got; i < kMaxCpus; ++i)
        if (idle[i] != kUntouched || total[i] != kUntouched)
            fail("entry past the count written", i, idle[i], kUntouched);
    check_counters(data, size);
    return 0;
}
