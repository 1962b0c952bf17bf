/*
 * Works out the free space for an install destination. A relative path, or one starting with "//",
 * is reported as a network path with known set but no figures. Otherwise the path is resolved and
 * climbed to the nearest existing folder. statvfs on that folder gives the bytes available to
 * unprivileged users, and the drive is that folder's mount point. known stays false when no folder
 * exists or statvfs fails.
 */
#include "platform/files/disk_space.h"

#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace torv::platform {

namespace {

// The nearest folder of `path` (itself or a parent) that exists.
std::filesystem::path nearestExisting(std::filesystem::path path)
{
    struct stat info {};
    // A path naming a file also climbs, since only a folder qualifies. The climb returns an empty
    // path when even the root fails.
    while (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::filesystem::path parent = path.parent_path();
        if (parent == path) {
            return {};
        }
        path = parent;
    }
    return path;
}

// The mount point: the highest folder above `folder` on the same device.
std::filesystem::path mountPointOf(std::filesystem::path folder)
{
    struct stat here {};
    if (::stat(folder.c_str(), &here) != 0) {
        return folder;
    }
    while (folder.has_parent_path() && folder.parent_path() != folder) {
        struct stat above {};
        std::filesystem::path parent = folder.parent_path();
        // The climb stops at the first parent on another device (st_dev) or one that cannot be
        // stat'ed. Example: with /home mounted separately, /home/u/x gives /home.
        if (::stat(parent.c_str(), &above) != 0 || above.st_dev != here.st_dev) {
            break;
        }
        folder = parent;
    }
    return folder;
}

} // namespace

DiskSpace diskSpaceOf(const std::filesystem::path& destination)
{
    DiskSpace space;
    std::string text = destination.string();
    if (!destination.is_absolute() || text.starts_with("//")) {
        space.networkPath = true;
        space.known = true;
        return space;
    }
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(destination, error);
    // If weakly_canonical fails, lexical normalisation is used instead.
    std::filesystem::path folder = nearestExisting(error ? destination.lexically_normal() : canonical);
    struct statvfs info {};
    if (folder.empty() || ::statvfs(folder.c_str(), &info) != 0) {
        return space;
    }
    // f_bavail counts the blocks available to non-root users, in units of f_frsize. For example,
    // 1000 blocks of 4096 bytes give 4,096,000 bytes.
    space.freeBytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    space.drive = mountPointOf(folder);
    space.known = true;
    return space;
}

} // namespace torv::platform
