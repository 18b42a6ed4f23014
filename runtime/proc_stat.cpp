// The kernel's /proc/stat as text: its per-core lines for the sampler and its machine-wide
// line for the log, parsed from a string or read from a file by path. The Linux counters
// (cpu_counters_linux.cpp) read the kernel's own file; the rest of the build reads copies
// standing in for it.
#include "runtime/proc_stat.h"

#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// fgets into a 512-byte buffer hands a long line over in pieces of 511 bytes.
constexpr std::size_t kPieceMax = 511;

// White space as the C locale's isspace sees it: blank, \t, \n, \v, \f, \r.
bool is_c_space(char c) { return c == ' ' || unsigned(c - '\t') <= unsigned('\r' - '\t'); }

bool is_digit(char c) { return unsigned(c - '0') <= 9; }

// Eight bytes of text as one word, the first byte lowest.
std::uint64_t load8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap64(w);
#endif
    return w;
}

// How many of the word's bytes, from the first, are digits (0..8). A byte is flagged when
// it lies below '0' (its difference borrows) or above '9' (adding 0x76 reaches 0x80);
// borrows and carries only run from a flagged byte to the bytes after it.
int leading_digits(std::uint64_t w) {
    const std::uint64_t x = w - 0x3030303030303030ull;
    const std::uint64_t flagged = (x | (x + 0x7676767676767676ull)) & 0x8080808080808080ull;
    return flagged ? __builtin_ctzll(flagged) >> 3 : 8;
}

// The value of the word's first n digits (1..8): shifted up so that zeros lead, then
// pairs, fours and the eight combined in three multiplications.
std::uint64_t digits_value(std::uint64_t w, int n) {
    std::uint64_t x = (w - 0x3030303030303030ull) << (8 * (8 - n));
    x = x * 10 + (x >> 8);
    x = ((x & 0x000000ff000000ffull) * 0x000f424000000064ull +
         ((x >> 16) & 0x000000ff000000ffull) * 0x0000271000000001ull) >>
        32;
    return x & 0xffffffffull;
}

constexpr std::uint64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The digits at s (one at least) as a number, eight at a time, when they end within 16
// bytes and all of those lie before `end`: s then moves past them. False leaves s for the
// byte-wise conversion, which also handles numbers too long for 64 bits.
bool quick_number(const char*& s, const char* end, std::uint64_t& v) {
    if (end - s < 8) return false;
    const std::uint64_t w = load8(s);
    const int n = leading_digits(w);
    if (n < 8) {
        v = digits_value(w, n);
        s += n;
        return true;
    }
    if (end - s < 16) return false;
    const std::uint64_t w2 = load8(s + 8);
    const int n2 = leading_digits(w2);
    if (n2 == 8) return false;
    v = digits_value(w, 8) * kPow10[n2] + (n2 ? digits_value(w2, n2) : 0);
    s += 8 + n2;
    return true;
}

bool is_per_core_line(const char* p, std::size_t len) {
    // "cpu" followed by a blank is the machine-wide line.
    return len >= 3 && p[0] == 'c' && p[1] == 'p' && p[2] == 'u' &&
           (len == 3 || (p[3] != ' ' && p[3] != '\t'));
}

// The file is read whole into a buffer that is kept between calls.
std::vector<char>& read_buffer() {
    static std::vector<char> buf(16384);
    return buf;
}

}  // namespace

const char*& fr_stat_path() {
    static const char* path = "/proc/stat";
    return path;
}

int fr_parse_stat_counters(const char* s, std::size_t len, std::uint64_t counters[10]) {
    // A NUL ends the text the way it ends sscanf's input.
    if (const void* nul = std::memchr(s, '\0', len)) len = static_cast<const char*>(nul) - s;
    const char* end = s + len;
    // %*s: one word, after optional white space.
    while (s < end && is_c_space(*s)) ++s;
    if (s == end) return 0;
    while (s < end && !is_c_space(*s)) ++s;
    int n = 0;
    for (; n < 10; ++n) {
        while (s < end && is_c_space(*s)) ++s;
        bool neg = false;
        if (s < end && (*s == '+' || *s == '-')) neg = (*s++ == '-');
        if (s == end || !is_digit(*s)) break;
        std::uint64_t quick;
        if (quick_number(s, end, quick)) {
            counters[n] = neg ? 0 - quick : quick;
            continue;
        }
        // Nineteen digits always fit; only longer numbers need the overflow check.
        const char* fits = end - s > 19 ? s + 19 : end;
        std::uint64_t v = 0;
        for (; s < fits && is_digit(*s); ++s) v = v * 10 + std::uint64_t(*s - '0');
        bool overflow = false;
        for (; s < end && is_digit(*s); ++s) {
            std::uint64_t d = std::uint64_t(*s - '0');
            if (v > (UINT64_MAX - d) / 10) overflow = true;
            v = v * 10 + d;
        }
        // strtoull semantics: overflow gives the maximum; a minus sign negates modulo 2^64.
        counters[n] = overflow ? UINT64_MAX : (neg ? 0 - v : v);
    }
    return n;
}

namespace {

// The kernel's number of a per-core piece: the digits right after "cpu", ending the word
// ("cpu12 ..." is 12); -1 when the word is not "cpu" and a number in int's range.
int core_number(const char* p, std::size_t len) {
    std::size_t i = 3;
    if (i == len || !is_digit(p[i])) return -1;
    long long v = 0;
    for (; i < len && is_digit(p[i]); ++i) {
        v = v * 10 + (p[i] - '0');
        if (v > INT_MAX) return -1;
    }
    if (i < len && !is_c_space(p[i])) return -1;
    return int(v);
}

// The kernel lists its cores by rising number, so a repeat is only looked for among the
// stored cores when a number is not above every number stored (`highest`).
bool seen_before(const FrCpuReading& r, int id, int highest) {
    if (id > highest) return false;
    return std::find(r.id, r.id + r.count, id) != r.id + r.count;
}

}  // namespace

int fr_parse_stat(const char* text, std::size_t len, FrCpuReading& r) {
    r.count = 0;
    r.left_out = 0;
    int highest = -1;
    const char* end = text + len;
    for (const char* p = text; p < end;) {
        std::size_t avail = std::size_t(end - p);
        std::size_t span = avail < kPieceMax ? avail : kPieceMax;
        const void* nl = std::memchr(p, '\n', span);
        std::size_t piece = nl ? std::size_t(static_cast<const char*>(nl) - p) + 1 : span;
        const int id = is_per_core_line(p, piece) ? core_number(p, piece) : -1;
        std::uint64_t c[10] = {};
        if (id >= 0 && fr_parse_stat_counters(p, piece, c) >= 4) {
            if (r.count == kFrMaxCpus) {
                ++r.left_out;
            } else if (!seen_before(r, id, highest)) {
                highest = std::max(highest, id);
                r.id[r.count] = id;
                r.idle[r.count] = c[3] + c[4];
                r.total[r.count] = c[0] + c[1] + c[2] + c[3] + c[4] + c[5] + c[6] + c[7] + c[8] + c[9];
                ++r.count;
            }
        }
        p += piece;
    }
    return r.count;
}

namespace {

// /proc/stat is read again from the start of one descriptor kept open: procfs makes the
// text afresh for every read from offset 0, and opening and closing the file would cost
// about as much as reading it. Any other file (a copy standing in for it) is opened for
// every read, so that one replaced or removed meanwhile is seen at once.
struct KeptFile {
    int fd = -1;
    std::string path;
    bool one_piece = false;  // a short read ends the file (made_in_one_piece)
    ~KeptFile() { forget(); }
    void forget() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        path.clear();
        one_piece = false;
    }
};

KeptFile& kept_stat() {
    static KeptFile k;
    return k;
}

bool on_procfs(int fd) {
#if defined(__linux__)
    struct statfs s {};
    return ::fstatfs(fd, &s) == 0 && s.f_type == PROC_SUPER_MAGIC;
#else
    (void)fd;
    return false;
#endif
}

// Reads at offset `at` without moving the descriptor's offset where the system can.
ssize_t read_at(int fd, char* to, std::size_t room, std::size_t at) {
#if defined(__linux__)
    return ::pread(fd, to, room, static_cast<off_t>(at));
#else
    const off_t where = static_cast<off_t>(at);
    return ::lseek(fd, where, SEEK_SET) == where ? ::read(fd, to, room) : -1;
#endif
}

// Reads to the end into the read buffer, from the descriptor's offset or, `from_start`,
// from offset 0 without moving the offset (which spares a seek back to the start); the
// length, or -1 when nothing could be read. `short_read_ends`: a read that returns less
// than asked for has reached the end, so the read that would return nothing is spared.
ssize_t read_rest(int fd, bool from_start = false, bool short_read_ends = false) {
    std::vector<char>& buf = read_buffer();
    std::size_t used = 0;
    for (;;) {
        if (used == buf.size()) buf.resize(buf.size() * 2);
        char* to = buf.data() + used;
        const std::size_t room = buf.size() - used;
        ssize_t n = from_start ? read_at(fd, to, room, used) : ::read(fd, to, room);
        if (n < 0) return used ? static_cast<ssize_t>(used) : -1;
        if (n == 0) return static_cast<ssize_t>(used);
        used += std::size_t(n);
        if (short_read_ends && std::size_t(n) < room) return static_cast<ssize_t>(used);
    }
}

// The kernel makes /proc/stat's whole text at the first read from offset 0 and hands it
// out from there, so a read that returns less than asked for has reached its end. Other
// procfs files may stop a read short at a page of records, and are read to a read that
// returns nothing.
bool made_in_one_piece(const std::string& path) {
    return path == "/proc/stat";
}

}  // namespace

int fr_read_stat_file(const char* path, FrCpuReading& reading) {
    KeptFile& kept = kept_stat();
    if (kept.fd >= 0 && kept.path == path) {
        ssize_t n = read_rest(kept.fd, true, kept.one_piece);
        if (n >= 0) return fr_parse_stat(read_buffer().data(), std::size_t(n), reading);
        kept.forget();  // opened afresh below
    }
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reading.count = reading.left_out = 0;
        return -1;
    }
    ssize_t n = read_rest(fd);
    if (n >= 0 && on_procfs(fd)) {
        kept.forget();
        kept.fd = fd;
        kept.path = path;
        kept.one_piece = made_in_one_piece(kept.path);
    } else {
        ::close(fd);
    }
    return fr_parse_stat(read_buffer().data(), n < 0 ? 0 : std::size_t(n), reading);
}

FrCpuJiffies fr_cpu_jiffies_from(const char* path) {
    FrCpuJiffies j;
    unsigned long long nice = 0;
    if (FILE* f = std::fopen(path, "r")) {
        // Only the machine-wide first line; what does not match stays 0.
        if (std::fscanf(f, "cpu %llu %llu %llu %llu %llu", &j.user, &nice, &j.system, &j.idle,
                        &j.iowait) < 0) {
        }
        std::fclose(f);
    }
    return j;
}
