// Starts the tests' child program (x11_win32_child.exe, beside the test program) with
// CreateProcessW and keeps its handles.
#pragma once

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cwchar>
#include <string>

class ChildProcess {
public:
    // setting, when given, is one NAME=value the child's environment holds instead of this
    // process's value of NAME.
    explicit ChildProcess(const std::wstring& arguments, const std::wstring& setting = L"") {
        wchar_t path[MAX_PATH];
        DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring exe(path, n);
        exe = exe.substr(0, exe.find_last_of(L"\\/") + 1) + L"x11_win32_child.exe";
        std::wstring command = L"\"" + exe + L"\" " + arguments;
        std::wstring environment = setting.empty() ? L"" : environment_with(setting);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        if (!CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE,
                            CREATE_UNICODE_ENVIRONMENT,
                            environment.empty() ? nullptr : &environment[0], nullptr, &si,
                            &info_))
            info_ = PROCESS_INFORMATION{};
    }
    ~ChildProcess() {
        if (info_.hProcess) {
            TerminateProcess(info_.hProcess, 0);
            CloseHandle(info_.hProcess);
            CloseHandle(info_.hThread);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return info_.hProcess != nullptr; }
    int pid() const { return static_cast<int>(info_.dwProcessId); }
    HANDLE handle() const { return info_.hProcess; }

    // A second handle to the process, for a registry that closes the one it is given.
    HANDLE duplicate() const {
        HANDLE copy = nullptr;
        DuplicateHandle(GetCurrentProcess(), info_.hProcess, GetCurrentProcess(), &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        return copy;
    }

    // Waits up to 30 seconds for the end; the exit code, or STILL_ACTIVE.
    DWORD wait_exit_code() const {
        WaitForSingleObject(info_.hProcess, 30000);
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(info_.hProcess, &code);
        return code;
    }

private:
    // This process's environment block with setting in place of its name's entry.
    static std::wstring environment_with(const std::wstring& setting) {
        std::wstring name = setting.substr(0, setting.find(L'=') + 1);
        std::wstring block;
        wchar_t* strings = GetEnvironmentStringsW();
        for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1)
            if (_wcsnicmp(entry, name.c_str(), name.size()) != 0)
                block.append(entry).push_back(L'\0');
        FreeEnvironmentStringsW(strings);
        block.append(setting).push_back(L'\0');
        block.push_back(L'\0');
        return block;
    }

    PROCESS_INFORMATION info_{};
};
