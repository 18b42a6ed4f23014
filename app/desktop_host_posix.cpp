// The machine and the process a window belongs to, on POSIX systems.
#include <unistd.h>

#include "app/desktop_properties.h"

std::string desktop_host_name() {
    char name[256];
    if (gethostname(name, sizeof name) != 0) return {};
    name[sizeof name - 1] = '\0';  // a name that did not fit need not end in a NUL
    return name;
}

unsigned long desktop_process_id() { return static_cast<unsigned long>(getpid()); }
