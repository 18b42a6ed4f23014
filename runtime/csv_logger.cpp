// The CSV log: header check, rows written whole, the final "shutdown" row.
#include "runtime/csv_logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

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

ExistingLog read_existing(const std::string& path) {
    ExistingLog e;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer for ever.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return e;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !(e.refusal = refusal_of(st, false)).empty()) {
        ::close(fd);
        return e;
    }
    FILE* f = fdopen(fd, "r");
    if (!f) {
        ::close(fd);
        return e;
    }
    // Read as fgets would (up to the line break, 4095 bytes at most) but keeping every
    // byte: a NUL inside the line would otherwise end the comparison early, and a file
    // that only starts like our header would be taken for a log and appended to.
    std::string line;
    for (int c; line.size() < 4095 && (c = std::fgetc(f)) != EOF;) {
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    if (!line.empty()) {
        e.has_line = true;
        e.first_line = line;
        while (!e.first_line.empty() &&
               (e.first_line.back() == '\n' || e.first_line.back() == '\r'))
            e.first_line.pop_back();
        // A file cut off inside a line (a header written by hand without its line break,
        // a crash mid-row) would have our first row glued onto that line.
        if (std::fseek(f, -1, SEEK_END) == 0) e.ends_with_newline = std::fgetc(f) == '\n';
    }
    std::fclose(f);
    return e;
}

// The log opened for appending, created when missing; null with errno or `refusal` set.
FILE* open_for_append(const std::string& path, std::string& refusal) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                    0666);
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

// The message is printed as a C string, which would end at the first NUL.
std::string visible_nuls(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\0' ? std::string("\\0") : std::string(1, c);
    return out;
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

bool FrCsvLogger::open(const std::string& path, const std::string& app_name,
                       const std::vector<std::string>& value_columns, std::string& error) {
    app = app_name;
    columns = value_columns;
    make_parent_dirs(path);
    const std::string want = header();
    ExistingLog old = read_existing(path);
    if (!old.refusal.empty()) {
        error = "cannot open logging file " + path + ": " + old.refusal;
        return false;
    }
    if (old.has_line && old.first_line != want) {
        error = "logging file " + path + " exists with different header '" +
                visible_nuls(old.first_line) + "', expected '" + want +
                "'; refusing to append/truncate";
        return false;
    }
    std::string refusal;
    FILE* f = open_for_append(path, refusal);
    if (!f) {
        error = "cannot open logging file " + path + ": " +
                (refusal.empty() ? std::strerror(errno) : refusal);
        return false;
    }
    std::setvbuf(f, nullptr, _IONBF, 0);
    std::string start = !old.has_line ? want + "\n" : old.ends_with_newline ? "" : "\n";
    if (!start.empty() && !append_whole(f, start)) {
        error = "cannot write logging file " + path + ": " + std::strerror(errno);
        std::fclose(f);
        return false;
    }
    file = f;
    closed = false;
    return true;
}

void FrCsvLogger::log(const std::vector<std::string>& values, const char* event) {
    if (!file) return;
    std::string row = utc_timestamp() + "," + app + "," + event;
    for (size_t i = 0; i < columns.size(); ++i) {
        row += ',';
        if (i < values.size()) row += values[i];
    }
    row += '\n';
    append_whole(file, row);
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
