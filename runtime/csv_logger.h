// The append-only CSV log of a tool's sampled values, and the directory helper it shares
// with the PNG writer.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// One header line "timestamp,app,event,<columns...>", then one row per event. Nothing is
// quoted, so values must not contain "," or line breaks. An existing file is appended to
// only when its first line is exactly this header.
struct FrCsvLogger {
    FILE* file = nullptr;  // the open log, or null
    std::string app;       // value of the app column
    std::vector<std::string> columns;
    bool closed = true;  // false between a successful open and close
    std::string path;    // the log's path, for messages
    // Why the first row lost since open was lost ("writing logging file PATH: reason");
    // empty while every row went in.
    std::string write_error;

    FrCsvLogger() = default;
    FrCsvLogger(const FrCsvLogger&) = delete;
    FrCsvLogger& operator=(const FrCsvLogger&) = delete;
    ~FrCsvLogger() { close(); }

    std::string header() const;

    // Creates the missing parent directories, refuses a file whose first line is another
    // header, and writes the header into a new or empty file. On failure error says why
    // and the file is left as it was. Loggers opening one file at the same time, in this
    // process or others, take turns: the file gets one header.
    bool open(const std::string& log_path, const std::string& app_name,
              const std::vector<std::string>& value_columns, std::string& error);

    // Appends "timestamp,app,event" and one field per column (empty when values runs
    // short). Does nothing while no file is open. A row that cannot be written whole is
    // taken back, so the file always ends with a complete line. Returns whether the row
    // went in; the first one lost is recorded in write_error.
    bool log(const std::vector<std::string>& values, const char* event);

    // Writes the "shutdown" row (recorded in write_error when it is lost) and closes the
    // file; later calls do nothing.
    void close();
};

// Creates the directories leading to a file path ("logs/2024/cpu.csv" creates logs and
// logs/2024). Only "/" separates; failures are ignored, as the following open reports
// whatever matters.
void make_parent_dirs(const std::string& path);
