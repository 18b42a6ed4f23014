// Runs a program to completion for end-to-end tests: its standard output, standard error
// and exit status, with a chosen environment and a time limit.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// Starts a child with an edited copy of this process's environment, feeds it its input, drains
// both output pipes together and then reaps it. run_program gets the child's environment from
// make_env, and the result fills as the pipes are read. The loop ends when both pipes reach end of
// file or the deadline passes, and in the second case the child is killed before the wait.
extern char** environ;

namespace testsupport {

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;       // exit status, or -1 when killed by a signal or timed out
    int term_signal = 0;   // the signal that ended it, if any
    bool timed_out = false;
};

struct RunOptions {
    std::vector<std::pair<std::string, std::string>> set_env;  // variables to set
    std::vector<std::string> unset_env;                        // variables to remove
    double timeout_s = 20;
    std::string stdin_text;
};

// Inherited entries named in either list are dropped before the new ones are appended, so a
// variable in both lists ends up set, and an inherited A=0 with {"A", "1"} leaves just A=1.
inline std::vector<std::string> make_env(const RunOptions& o) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        std::string key = kv.substr(0, kv.find('='));
        bool drop = false;
        for (const auto& u : o.unset_env) drop |= (u == key);
        for (const auto& s : o.set_env) drop |= (s.first == key);
        if (!drop) env.push_back(kv);
    }
    for (const auto& s : o.set_env) env.push_back(s.first + "=" + s.second);
    return env;
}

inline RunResult run_program(const std::vector<std::string>& argv, const RunOptions& o = {}) {
    RunResult r;
    int out[2], err[2], in[2];
    // Close-on-exec keeps the original pipe ends out of the new program; the copies dup2 makes on
    // 0, 1 and 2 lack the flag and survive.
    if (pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC) || pipe2(in, O_CLOEXEC)) return r;
    std::vector<std::string> env = make_env(o);
    // These pointers borrow from argv and env, which must stay unchanged until the execve.
    std::vector<char*> cargv, cenv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execve(cargv[0], cargv.data(), cenv.data());
        // Reached only when execve fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // While the parent holds a write end, read can't report end of file.
    close(out[1]);
    close(err[1]);
    close(in[0]);
    if (!o.stdin_text.empty()) (void)!write(in[1], o.stdin_text.data(), o.stdin_text.size());
    close(in[1]);
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<long>(o.timeout_s * 1000));
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_fds = 2;
    while (open_fds > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            r.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, static_cast<int>(left)) <= 0) continue;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                (k == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            } else {
                close(fds[k].fd);
                // poll skips negative descriptors.
                fds[k].fd = -1;
                --open_fds;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int st = 0;
    waitpid(pid, &st, 0);
    // A timed-out run keeps -1 even if the child exited just before the kill.
    if (WIFEXITED(st) && !r.timed_out) r.status = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) r.term_signal = WTERMSIG(st);
    return r;
}

}  // namespace testsupport
