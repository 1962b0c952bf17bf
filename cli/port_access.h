// Why a serial port refused this user, and what would help: joining the
// port's group only when that group may read and write it.
#pragma once

#include <span>
#include <string>
#include <sys/types.h>

namespace torv::cli {

struct PortOwnership {
    uid_t owner = 0;
    gid_t group = 0;
    unsigned mode = 0;     // permission bits
    std::string groupName; // empty when the group has no name
};

struct UserIds {
    uid_t user = 0;
    std::span<const gid_t> groups; // the process's groups (primary and supplementary)
};

// The text after "permission denied on DEVICE: ".
[[nodiscard]] std::string permissionHint(const PortOwnership& port, const UserIds& user);

// The hint for a device on this system and this process; empty when the
// device cannot be examined.
[[nodiscard]] std::string permissionHintFor(const std::string& device);

} // namespace torv::cli
