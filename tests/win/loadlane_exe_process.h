// loadlane.exe started from a test: its standard streams collected through pipes, its window
// found among the top-level windows of its process, and driven by posted window messages.
#pragma once

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wintest {

using Clock = std::chrono::steady_clock;

// loadlane.exe beside the test program in the build tree, whatever the drive letter.
inline std::wstring loadlane_exe() {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    path.erase(path.find_last_of(L"\\/") + 1);
    for (const char* c = LOADLANE_EXE_FROM_TEST; *c; ++c) path += *c == '/' ? L'\\' : wchar_t(*c);
    return path;
}

inline std::string read_file(const std::string& path) {
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

// The lines of s without their line feeds; a last line without one is left out.
inline std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> lines;
    for (std::size_t p = 0, nl; (nl = s.find('\n', p)) != std::string::npos; p = nl + 1)
        lines.push_back(s.substr(p, nl - p));
    return lines;
}

inline int occurrences(const std::string& hay, const std::string& needle, std::size_t from = 0) {
    int n = 0;
    for (std::size_t p = hay.find(needle, from); p != std::string::npos;
         p = hay.find(needle, p + 1))
        ++n;
    return n;
}

template <class F>
bool wait_for(F done, double timeout_s) {
    auto deadline = Clock::now() + std::chrono::duration<double>(timeout_s);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        Sleep(20);
    }
    return true;
}

class LoadlaneExe {
  public:
    // Runs loadlane.exe with args (plain words; each is quoted) in the current directory.
    // creation_flags are CreateProcessW's (CREATE_NEW_CONSOLE, for one).
    explicit LoadlaneExe(const std::vector<std::string>& args, DWORD creation_flags = 0) {
        std::wstring cmd = L"\"" + loadlane_exe() + L"\"";
        for (const std::string& a : args) cmd += L" \"" + std::wstring(a.begin(), a.end()) + L"\"";
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE out_w = nullptr, err_w = nullptr;
        if (!CreatePipe(&out_r_, &out_w, &inherit, 0) || !CreatePipe(&err_r_, &err_w, &inherit, 0))
            return;
        // Only the write ends go to the child; a read end it inherited would keep the pipe
        // open after the child ended and the readers would never see its end.
        SetHandleInformation(out_r_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(err_r_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = out_w;
        si.hStdError = err_w;
        started_ = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, creation_flags, nullptr,
                                  nullptr, &si, &pi_);
        CloseHandle(out_w);
        CloseHandle(err_w);
        if (!started_) return;
        readers_.emplace_back([this] { drain(out_r_, out_); });
        readers_.emplace_back([this] { drain(err_r_, err_); });
    }
    ~LoadlaneExe() {
        if (started_ && wait_exit(0) == -1) {
            TerminateProcess(pi_.hProcess, 99);
            WaitForSingleObject(pi_.hProcess, 10000);
        }
        for (std::thread& t : readers_)
            if (t.joinable()) t.join();
        if (started_) {
            CloseHandle(pi_.hProcess);
            CloseHandle(pi_.hThread);
        }
        CloseHandle(out_r_);
        CloseHandle(err_r_);
    }
    LoadlaneExe(const LoadlaneExe&) = delete;
    LoadlaneExe& operator=(const LoadlaneExe&) = delete;

    bool started() const { return started_; }
    DWORD pid() const { return pi_.dwProcessId; }

    std::string out() {
        std::lock_guard<std::mutex> l(mu_);
        return out_;
    }
    std::string err() {
        std::lock_guard<std::mutex> l(mu_);
        return err_;
    }

    // The exit status, or -1 while the process still runs after timeout_s. Once it ended,
    // everything it wrote has been read.
    int wait_exit(double timeout_s) {
        if (!started_) return -1;
        if (WaitForSingleObject(pi_.hProcess, DWORD(timeout_s * 1000)) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(pi_.hProcess, &code);
        for (std::thread& t : readers_)
            if (t.joinable()) t.join();
        return int(code);
    }

    // Waits until standard output holds `needle` `count` times after position `from`.
    bool wait_out(const std::string& needle, int count, double timeout_s, std::size_t from = 0) {
        return wait_for([&] { return occurrences(out(), needle, from) >= count; }, timeout_s);
    }

    // Delivers a console control event as the console itself does: a new thread of the
    // process runs kernel32's CtrlRoutine with the event, which calls the process's handler
    // routines in turn. The routine lies at the same offset of its module in every process.
    bool send_console_event(DWORD event) {
        auto local = reinterpret_cast<const char*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine"));
        HMODULE module = nullptr;
        const DWORD by_address =
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
        if (!local || !GetModuleHandleExW(by_address, LPCWSTR(local), &module)) return false;
        const char* remote = nullptr;
        const std::wstring name = module_name(GetCurrentProcess(), module);
        HMODULE modules[512];
        DWORD bytes = 0;
        if (!K32EnumProcessModulesEx(pi_.hProcess, modules, sizeof modules, &bytes,
                                     LIST_MODULES_ALL))
            return false;
        for (DWORD i = 0; i < bytes / sizeof(HMODULE) && i < 512; ++i)
            if (_wcsicmp(module_name(pi_.hProcess, modules[i]).c_str(), name.c_str()) == 0)
                remote = reinterpret_cast<const char*>(modules[i]) +
                         (local - reinterpret_cast<const char*>(module));
        if (!remote) return false;
        HANDLE thread = CreateRemoteThread(pi_.hProcess, nullptr, 0, LPTHREAD_START_ROUTINE(remote),
                                           reinterpret_cast<void*>(ULONG_PTR(event)), 0, nullptr);
        if (!thread) return false;
        CloseHandle(thread);
        return true;
    }

    // The process's visible top-level window of the layer's class; null on timeout.
    HWND window(double timeout_s) {
        HWND found = nullptr;
        wait_for([&] { return (found = visible_window()) != nullptr; }, timeout_s);
        return found;
    }

  private:
    static std::wstring module_name(HANDLE process, HMODULE module) {
        wchar_t name[MAX_PATH] = {};
        DWORD n = K32GetModuleBaseNameW(process, module, name, MAX_PATH);
        return std::wstring(name, n);
    }

    HWND visible_window() const {
        struct Search {
            DWORD pid;
            HWND found;
        } s{pi_.dwProcessId, nullptr};
        EnumWindows(
            [](HWND h, LPARAM p) -> BOOL {
                auto* s = reinterpret_cast<Search*>(p);
                DWORD pid = 0;
                wchar_t cls[64] = {};
                GetWindowThreadProcessId(h, &pid);
                GetClassNameW(h, cls, 64);
                if (pid != s->pid || std::wstring(cls) != L"FerruleXWin32" || !IsWindowVisible(h))
                    return TRUE;
                s->found = h;
                return FALSE;
            },
            LPARAM(&s));
        return s.found;
    }

    // Reads until the program has ended and its output is drained. The end of the pipe is
    // not awaited: a console host started for the program inherits the write ends too and
    // outlives it.
    void drain(HANDLE from, std::string& into) {
        char buf[4096];
        for (bool ended = false;;) {
            DWORD available = 0, n = 0;
            if (!PeekNamedPipe(from, nullptr, 0, nullptr, &available, nullptr)) return;
            if (available == 0) {
                if (ended) return;
                ended = WaitForSingleObject(pi_.hProcess, 10) == WAIT_OBJECT_0;
                continue;
            }
            if (!ReadFile(from, buf, std::min<DWORD>(available, sizeof buf), &n, nullptr)) return;
            std::lock_guard<std::mutex> l(mu_);
            into.append(buf, n);
        }
    }

    PROCESS_INFORMATION pi_{};
    bool started_ = false;
    HANDLE out_r_ = nullptr, err_r_ = nullptr;
    std::mutex mu_;
    std::string out_, err_;
    std::vector<std::thread> readers_;
};

// Input as the window receives it from the system: posted mouse and key messages in client
// coordinates, which the window procedure translates like those of a real device.
inline void post_click(HWND w, int x, int y) {
    PostMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

inline void post_key(HWND w, UINT vk) {
    LPARAM scan = LPARAM(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
    PostMessageW(w, WM_KEYDOWN, vk, scan | 1);
    PostMessageW(w, WM_KEYUP, vk, scan | 1 | (LPARAM(3) << 30));
}

}  // namespace wintest
