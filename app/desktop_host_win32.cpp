// The machine and the process a window belongs to, on Windows.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "app/desktop_properties.h"

std::string desktop_host_name() {
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size)) return {};
    return std::string(name, size);
}

unsigned long desktop_process_id() { return GetCurrentProcessId(); }
