// Sets (or unsets) an environment variable for a test's lifetime.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace torv::test {

class ScopedEnv {
public:
    // The old value is saved before the variable is changed, so the destructor restores it, or
    // unsets the variable when it had none.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set(value);
    }
    ~ScopedEnv() { set(old_); }
    // Copying is deleted so that only one object restores the saved value.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<std::string>& value)
    {
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace torv::test
