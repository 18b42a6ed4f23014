// Platform services on Windows: the self-pipe over the C runtime's _pipe, waits by polling
// it, console control events and the session's end as stop requests, the main loop's wait
// on the thread's message queue, and the machine's processor times from the kernel.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <winsock2.h>
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "runtime/platform.h"

namespace {

// Where the console's control events go; set once, before any event can arrive.
std::atomic<void (*)(int)>& stop_handler() {
    static std::atomic<void (*)(int)> handler{nullptr};
    return handler;
}

// Ctrl+C and Ctrl+Break stand for SIGINT; closing the console, logging off and shutting
// down stand for SIGTERM.
struct ConsoleEvent {
    DWORD event;
    int signal;
    bool process_ends_on_return;  // Windows ends the process when the routine returns
};
constexpr ConsoleEvent kConsoleEvents[] = {
    // event               signal   ends on return
    {CTRL_C_EVENT,         SIGINT,  false},
    {CTRL_BREAK_EVENT,     SIGINT,  false},
    {CTRL_CLOSE_EVENT,     SIGTERM, true},
    {CTRL_LOGOFF_EVENT,    SIGTERM, true},
    {CTRL_SHUTDOWN_EVENT,  SIGTERM, true},
};

// Runs on a thread the console starts for the event.
BOOL WINAPI on_console_event(DWORD event) {
    void (*handler)(int) = stop_handler().load();
    if (!handler) return FALSE;
    for (const ConsoleEvent& e : kConsoleEvents) {
        if (e.event != event) continue;
        handler(e.signal);
        // After a close the process is ended as soon as this returns; holding on gives the
        // service thread the time to write the log's last row and end the process itself.
        // Windows still ends it after its own close timeout.
        if (e.process_ends_on_return) Sleep(INFINITE);
        return TRUE;
    }
    return FALSE;
}

// How long the window procedure holds on at the session's end for the service thread to
// end the process. Windows waits about as long before it offers to end the program. The
// hold is bounded because the window procedure runs under the Xlib layer's lock, which a
// screenshot just being taken waits for; once released, that screenshot ends the process.
constexpr DWORD kSessionEndHoldMs = 5000;

// At log-off and shutdown the window, not the console, hears of the end (a process with
// windows gets no console log-off or shutdown event), and Windows may end the process as
// soon as the window procedure returns: the session's end is a stop request, as SIGTERM is,
// and the service thread writes the log's last row and ends the process meanwhile.
void on_session_end() {
    void (*handler)(int) = stop_handler().load();
    if (!handler) return;
    handler(SIGTERM);
    Sleep(kSessionEndHoldMs);
}

// WSAPoll answers only once the socket library is started.
bool sockets_started() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// A descriptor without an OS handle may be a socket number; ask the socket library.
bool socket_readable(int fd) {
    if (!sockets_started()) return false;
    WSAPOLLFD p{};
    p.fd = SOCKET(fd);
    p.events = POLLRDNORM | POLLRDBAND;
    return WSAPoll(&p, 1, 0) > 0;
}

// Anonymous pipes cannot be waited on, only peeked at.
bool readable_now(int fd) {
    intptr_t os = _get_osfhandle(fd);
    if (os == intptr_t(INVALID_HANDLE_VALUE)) return socket_readable(fd);
    HANDLE h = HANDLE(os);
    DWORD available = 0;
    if (PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr)) return available > 0;
    // Something that is not a pipe (a file, a console) never blocks a read.
    return GetFileType(h) != FILE_TYPE_PIPE;
}

// What the program writes is byte for byte what POSIX builds write: the standard streams
// and every file opened later are in byte mode, with no line feed turned into CR LF. Set
// before main, since the streams may be written as soon as options are parsed.
const bool g_byte_mode = [] {
    _fmode = _O_BINARY;
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return true;
}();

}  // namespace

bool fr_make_pipe(int fds[2]) { return _pipe(fds, 4096, _O_BINARY) == 0; }

bool fr_wait_readable(int fd, int timeout_ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (readable_now(fd)) return true;
        if (timeout_ms <= 0 || GetTickCount() - start >= DWORD(timeout_ms)) return false;
        Sleep(5);
    }
}

void fr_signal_pipe(int fd) {
    const unsigned char one = 1;
    int saved = errno;
    (void)_write(fd, &one, 1);
    errno = saved;
}

void fr_sleep_ms(int ms) { Sleep(ms > 0 ? DWORD(ms) : 0); }

void fr_install_stop_handler(void (*handler)(int)) {
    stop_handler().store(handler);
    // raise() and the runtime's own Ctrl+C handling arrive as signals; the console routine,
    // registered last, is asked first and answers every control event itself.
    signal(SIGINT, handler);
    signal(SIGTERM, handler);
    SetConsoleCtrlHandler(on_console_event, TRUE);
    FRXSetSessionEndHandler(on_session_end);
}

// The layer's events come from this thread's message queue, not from a descriptor. A
// message that turns into no event (a non-client message, a timer) is no input: the wait
// goes on for the rest of the interval, as select() would not have woken for it.
FrWaitResult fr_wait_display(Display* display, long seconds, long microseconds) {
    const ULONGLONG total = ULONGLONG(seconds) * 1000 + ULONGLONG(microseconds + 999) / 1000;
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        if (XPending(display) > 0) return kFrWaitInput;
        const ULONGLONG elapsed = GetTickCount64() - start;
        if (elapsed >= total) return kFrWaitTimeout;
        // MWMO_INPUTAVAILABLE also wakes for messages that an earlier peek saw but left.
        DWORD r = MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(total - elapsed), QS_ALLINPUT,
                                              MWMO_INPUTAVAILABLE);
        if (r == WAIT_FAILED) return kFrWaitFailed;
        if (r == WAIT_TIMEOUT) return kFrWaitTimeout;
    }
}

// Windows has no way to open a pipe's end afresh without blocking, so the streams are
// written as they are; a write to a pipe whose reader is gone fails with EPIPE.
FrOutputMode fr_make_output_nonblocking(int) { return kFrOutputAsIs; }

long fr_write_output(int fd, FrOutputMode, const char* data, std::size_t len) {
    const unsigned chunk = len > 0x40000000u ? 0x40000000u : unsigned(len);
    const int n = _write(fd, data, chunk);
    return n < 0 ? -1 : long(n);
}

// There is no SIGPIPE: the process ends with the status of a failed write.
void fr_end_broken_pipe() { _exit(1); }

// --- File locks
namespace {

// Locks on Windows are mandatory: a locked byte cannot be written through another handle.
// The lock is taken on the last byte a file could have, which nothing ever writes, so it
// excludes the other lockers without holding up anyone's rows.
OVERLAPPED lock_place() {
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFEu;
    at.OffsetHigh = 0x7FFFFFFFu;
    return at;
}

}  // namespace

bool fr_lock_file(int fd) {
    intptr_t os = _get_osfhandle(fd);
    if (os == intptr_t(INVALID_HANDLE_VALUE)) return false;
    OVERLAPPED at = lock_place();
    return LockFileEx(HANDLE(os), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != 0;
}

void fr_unlock_file(int fd) {
    intptr_t os = _get_osfhandle(fd);
    if (os == intptr_t(INVALID_HANDLE_VALUE)) return;
    OVERLAPPED at = lock_place();
    UnlockFileEx(HANDLE(os), 0, 1, 0, &at);
}
