// One instance per name: an exclusive flock on <name>.lock in
// $XDG_RUNTIME_DIR (else /tmp), released by the kernel if the process dies.
#pragma once

#include <filesystem>
#include <string_view>

namespace torv::platform {

// Tries to become the one instance of `name` when constructed (never waits).
// Holds the lock until destroyed. Not copyable; thread-safe to use from one
// thread at a time. A second object of the same name in the same process does
// not hold it either.
class SingleInstance {
public:
    // `name` may hold any characters: "/" and NUL are replaced by "_".
    explicit SingleInstance(std::string_view name);
    SingleInstance(std::string_view name, const std::filesystem::path& folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this object is the one instance.
    [[nodiscard]] bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace torv::platform
