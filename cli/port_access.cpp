/*
 * Builds a hint for a serial port that this user cannot open, using the port's owner, group and
 * mode and the user's groups. Joining the group is suggested only when the group has read and
 * write permission and the user is not already a member.
 */
#include "cli/port_access.h"

#include <algorithm>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace torv::cli {

std::string permissionHint(const PortOwnership& port, const UserIds& user)
{
    constexpr unsigned kGroupReadWrite = S_IRGRP | S_IWGRP;
    // Both group read and group write are needed; a group with read alone would not help.
    bool groupHelps = (port.mode & kGroupReadWrite) == kGroupReadWrite;
    bool inGroup = std::find(user.groups.begin(), user.groups.end(), port.group) != user.groups.end();
    if (groupHelps && !inGroup && !port.groupName.empty()) {
        return "add your user to the '" + port.groupName + "' group (sudo usermod -aG " + port.groupName +
               " $USER) and log in again";
    }
    if (groupHelps && !inGroup) {
        return "join the port's group " + std::to_string(port.group) + " and log in again";
    }
    return "its owner and mode do not let this user read and write it (ask whoever set up the machine, "
           "for example for a udev rule)";
}

// Returns an empty hint when the device cannot be stat'ed.
std::string permissionHintFor(const std::string& device)
{
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) {
        return {};
    }
    PortOwnership port;
    port.owner = st.st_uid;
    port.group = st.st_gid;
    port.mode = st.st_mode & 07777u;
    if (const struct group* entry = ::getgrgid(st.st_gid); entry != nullptr && entry->gr_name != nullptr) {
        port.groupName = entry->gr_name;
    }
    // The first call only counts the groups. The vector has one spare slot, and it is then cut to
    // the number of groups actually returned.
    int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<size_t>(std::max(count, 0)) + 1);
    count = ::getgroups(count, groups.data());
    groups.resize(static_cast<size_t>(std::max(count, 0)));
    // POSIX leaves it open whether getgroups includes the effective group, so it is added
    // explicitly.
    groups.push_back(::getegid());
    UserIds user{::geteuid(), groups};
    return permissionHint(port, user);
}

} // namespace torv::cli
