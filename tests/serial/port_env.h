// Sets the variables of the port map for one test and restores them after.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace torv::test {

class PortEnv {
public:
    PortEnv()
    {
        // Each of the three names is recorded, with nullopt for one that was unset, so the
        // destructor can unset it again instead of leaving an empty value behind.
        for (const char* name : {"TORV_PORT_DIR", "XDG_CONFIG_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
    }
    ~PortEnv()
    {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    // Copying is refused so that one saved state is restored only once.
    PortEnv(const PortEnv&) = delete;
    PortEnv& operator=(const PortEnv&) = delete;

    // These change the process environment directly; only the three names recorded by the
    // constructor are put back on destruction.
    static void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
    static void unset(const char* name) { ::unsetenv(name); }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace torv::test
