// The CSV log: header check, rows written whole, the final "shutdown" row.
#include "runtime/csv_logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "runtime/platform.h"

namespace {

// What an existing log already holds at its start and its end.
struct ExistingLog {
    bool has_line = false;   // false: missing, unreadable or empty
    std::string first_line;  // without its trailing "\n" and "\r"
    bool ends_with_newline = true;
    std::string refusal;  // why the path can be no log at all; empty when it can
};

// Only regular files are logs. Anything else is refused before a byte is read from it or
// written to it: reading a FIFO would take what its writer sent, opening one for writing
// would wait for a reader, and rows sent to a device or socket are not kept. Character
// devices are read first, as a file with another header is (/dev/full reads as NULs).
std::string refusal_of(const struct stat& s, bool header_read) {
    if (S_ISREG(s.st_mode)) return "";
    if (S_ISDIR(s.st_mode)) return std::strerror(EISDIR);
    if (S_ISCHR(s.st_mode) && !header_read) return "";
    return "not a regular file";
}

// What the file open as fd holds at its start and its end. Read as fgets would (up to the
// line break, 4095 bytes at most) but keeping every byte: a NUL inside the line would
// otherwise end the comparison early, and a file that only starts like our header would
// be taken for a log and appended to.
ExistingLog examine(int fd) {
    ExistingLog e;
    (void)::lseek(fd, 0, SEEK_SET);
    char buf[4095];
    std::size_t have = 0;
    while (have < sizeof buf && std::memchr(buf, '\n', have) == nullptr) {
        const auto n = ::read(fd, buf + have, sizeof buf - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    const char* nl = static_cast<const char*>(std::memchr(buf, '\n', have));
    const std::size_t len = nl ? static_cast<std::size_t>(nl - buf + 1) : have;
    if (len == 0) return e;
    e.has_line = true;
    e.first_line.assign(buf, len);
    while (!e.first_line.empty() && (e.first_line.back() == '\n' || e.first_line.back() == '\r'))
        e.first_line.pop_back();
    // A file cut off inside a line (a header written by hand without its line break, a
    // crash mid-row) would have our first row glued onto that line.
    char last = 0;
    if (::lseek(fd, -1, SEEK_END) >= 0)
        e.ends_with_newline = ::read(fd, &last, 1) == 1 && last == '\n';
    return e;
}

ExistingLog read_existing(const std::string& path) {
    ExistingLog e;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer for ever.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return e;
    struct stat st {};
    if (fstat(fd, &st) == 0 && (e.refusal = refusal_of(st, false)).empty()) e = examine(fd);
    ::close(fd);
    return e;
}

// The log opened for appending, created when missing; null with errno or `refusal` set.
// It is opened for reading too where that is allowed (`readable`), so that what it holds
// can be read again under the lock.
FILE* open_for_append(const std::string& path, std::string& refusal, bool& readable) {
    const int flags = O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(path.c_str(), O_RDWR | flags, 0666);
    readable = fd >= 0;
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | flags, 0666);
    if (fd < 0) return nullptr;
    // The path may have been replaced since it was read.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !(refusal = refusal_of(st, true)).empty()) {
        ::close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "a");
    if (!f) ::close(fd);
    return f;
}

// Writes text whole or not at all. The stream is unbuffered, so text goes out in one
// write; when that fails part way (a full disk, a file size limit) the file is cut back
// to where it ended, so that a later row cannot be glued onto a partial one.
bool append_whole(FILE* f, const std::string& text) {
    struct stat before;
    bool regular = fstat(fileno(f), &before) == 0 && S_ISREG(before.st_mode);
    if (std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0)
        return true;
    int err = errno;
    std::clearerr(f);
    if (regular && ftruncate(fileno(f), before.st_size) != 0) {
        // Nothing more can be done; the next open repairs the line break.
    }
    errno = err;
    return false;
}

// Instances starting on one log take turns at its start. Where the file system has no
// locks, each goes on alone.
struct FileTurn {
    int fd;
    bool held;
    explicit FileTurn(FILE* f) : fd(fileno(f)), held(fr_lock_file(fd)) {}
    ~FileTurn() {
        if (held) fr_unlock_file(fd);
    }
    FileTurn(const FileTurn&) = delete;
    FileTurn& operator=(const FileTurn&) = delete;
};

// A foreign first line as the message shows it: its first kQuotedBytes bytes, each byte
// that is not printable ASCII as \xHH (NUL as \0), so that a terminal shows the bytes
// instead of obeying them, and "..." after the quotes when the line goes on. UTF-8 text
// is escaped too: a terminal in another encoding, or one that takes C1 controls, would
// otherwise act on it, and our header is ASCII, so such a line is never ours.
constexpr std::size_t kQuotedBytes = 200;
std::string quoted_line(const std::string& line) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "'";
    for (std::size_t i = 0; i < line.size() && i < kQuotedBytes; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == 0) {
            out += "\\0";
        } else if (c < 0x20 || c >= 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '\'';
    if (line.size() > kQuotedBytes) out += "...";
    return out;
}

std::string foreign_header_error(const std::string& path, const std::string& line,
                                 const std::string& want) {
    return "logging file " + path + " exists with different header " + quoted_line(line) +
           ", expected '" + want + "'; refusing to append/truncate";
}

std::string utc_timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, n);
}

}  // namespace

std::string FrCsvLogger::header() const {
    std::string h = "timestamp,app,event";
    for (const std::string& c : columns) h += "," + c;
    return h;
}

bool FrCsvLogger::open(const std::string& log_path, const std::string& app_name,
                       const std::vector<std::string>& value_columns, std::string& error) {
    app = app_name;
    columns = value_columns;
    path = log_path;
    write_error.clear();
    make_parent_dirs(path);
    const std::string want = header();
    ExistingLog old = read_existing(path);
    if (!old.refusal.empty()) {
        error = "cannot open logging file " + path + ": " + old.refusal;
        return false;
    }
    if (old.has_line && old.first_line != want) {
        error = foreign_header_error(path, old.first_line, want);
        return false;
    }
    std::string refusal;
    bool readable = false;
    FILE* f = open_for_append(path, refusal, readable);
    if (!f) {
        error = "cannot open logging file " + path + ": " +
                (refusal.empty() ? std::strerror(errno) : refusal);
        return false;
    }
    std::setvbuf(f, nullptr, _IONBF, 0);
    std::string failure;
    {
        // Another instance may have started the file since it was read: what it holds is
        // read again, in turn, so that the header and a repaired line break go in once.
        FileTurn turn(f);
        if (readable) old = examine(fileno(f));
        if (old.has_line && old.first_line != want) {
            failure = foreign_header_error(path, old.first_line, want);
        } else {
            std::string start = !old.has_line ? want + "\n" : old.ends_with_newline ? "" : "\n";
            if (!start.empty() && !append_whole(f, start))
                failure = "cannot write logging file " + path + ": " + std::strerror(errno);
        }
    }
    if (!failure.empty()) {
        error = failure;
        std::fclose(f);
        return false;
    }
    file = f;
    closed = false;
    return true;
}

bool FrCsvLogger::log(const std::vector<std::string>& values, const char* event) {
    if (!file) return false;
    std::string row = utc_timestamp() + "," + app + "," + event;
    for (size_t i = 0; i < columns.size(); ++i) {
        row += ',';
        if (i < values.size()) row += values[i];
    }
    row += '\n';
    if (append_whole(file, row)) return true;
    if (write_error.empty())
        write_error = "writing logging file " + path + ": " + std::strerror(errno);
    return false;
}

void FrCsvLogger::close() {
    if (!file || closed) return;
    log({}, "shutdown");
    std::fclose(file);
    file = nullptr;
    closed = true;
}

void make_parent_dirs(const std::string& path) {
    size_t last = path.rfind('/');
    if (last == std::string::npos || last == 0) return;
    // Accumulating the text up to each "/" keeps a leading "/" and any "./" as written.
    std::string dir;
    for (size_t i = 0; i <= last; ++i) {
        if (i < last && path[i] != '/') {
            dir += path[i];
            continue;
        }
        if (!dir.empty() && dir != ".") {
            std::error_code ignored;
            std::filesystem::create_directory(dir, ignored);
        }
        dir += '/';
    }
}
