// Whole-file reads and atomic replacement of a file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace torv::platform {

enum class FileReadStatus { ok, missing, unreadable, tooLarge };

struct FileBytes {
    FileReadStatus status = FileReadStatus::missing;
    std::string bytes;
};

// Reads a whole regular file of at most `limit` bytes. Thread-safe.
[[nodiscard]] FileBytes readWholeFile(const std::filesystem::path& path, std::size_t limit);

// Replaces `path` with `bytes` so that a reader, or the file after a crash at
// any moment, shows the old contents or the new ones, never a mix: the bytes
// go to a temporary file in the same folder, which is flushed to disk and
// renamed over the file; the folder is flushed as well. A symbolic link is
// followed (its target is replaced). A new file gets mode 0644 less the
// umask, an existing one keeps its mode. Missing folders are created. Returns
// false, leaving the old file untouched, on any failure. Thread-safe.
[[nodiscard]] bool replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Removes the temporary files that replaceFileAtomically leaves behind when a
// writer dies before its rename. Call it only while holding the lock that
// every writer of `path` takes, so that no live writer's file goes.
void removeStaleTemporaries(const std::filesystem::path& path);

// An exclusive advisory lock (flock) on a folder, held for the object's
// lifetime and released by the kernel if the process dies. Not copyable.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    [[nodiscard]] bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace torv::platform
