// Setting an environment variable for the length of a scope: the toolkit reads some of
// its switches from the environment, and each test must leave it as it found it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

// Sets `name` to `value`, or removes it when value is null.
inline void set_env(const char* name, const char* value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// Sets (or removes) a variable and puts the previous state back when it goes.
struct ScopedEnv {
    ScopedEnv(const char* n, const char* value) : name(n) {
        if (const char* old = std::getenv(n)) previous = old;
        set_env(n, value);
    }
    ~ScopedEnv() { set_env(name, previous ? previous->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    const char* name;
    std::optional<std::string> previous;
};

}  // namespace testsupport
