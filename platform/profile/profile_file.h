// Profile (INI) files on disk with the Windows profile-function behaviour.
//
// Reads never fail: a missing, unreadable or oversized file reads as empty,
// so every lookup gives its default. Writes replace the file atomically (a
// reader sees the old file or the new one, never half of one) and return a
// status; a file that exists but cannot be read is never overwritten.
//
// Writers from several processes: each change is a read-modify-write done
// under an exclusive flock on the file's folder, so two writers never lose
// each other's changes; the lock is released by the kernel if a writer dies,
// and the next writer removes the temporary file a dead writer left.
// Readers take no lock. All functions are thread-safe; a ProfileDocument
// obtained from loadProfile is owned by the caller.
#pragma once

#include "platform/profile/profile_document.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace torv::platform {

// Profile files larger than this are refused (read as empty, never rewritten).
inline constexpr std::size_t profileSizeLimit = std::size_t{16} * 1024 * 1024;

enum class ProfileStatus {
    ok,
    missing,    // reads only: there is no such file
    unreadable, // the file exists but cannot be read (or is not a regular file)
    tooLarge,   // the file is larger than profileSizeLimit
    badName,    // a section, key or value that would break the file's lines
    writeFailed // the new file could not be written; the old one is unchanged
};

struct ProfileLoad {
    ProfileStatus status = ProfileStatus::missing;
    ProfileDocument document; // empty unless status is ok
};

// Reads and parses a whole profile file once, for many lookups.
[[nodiscard]] ProfileLoad loadProfile(const std::filesystem::path& path);

// Windows-style single lookups (each reads the file).
[[nodiscard]] std::string readProfileString(const std::filesystem::path& path, std::string_view section,
                                            std::string_view key, std::string_view fallback);
[[nodiscard]] std::int32_t readProfileInt(const std::filesystem::path& path, std::string_view section,
                                          std::string_view key, std::int32_t fallback);
[[nodiscard]] std::vector<std::string> readProfileSections(const std::filesystem::path& path);
[[nodiscard]] std::vector<std::string> readProfileKeys(const std::filesystem::path& path,
                                                       std::string_view section);
[[nodiscard]] std::vector<std::string> readProfileSection(const std::filesystem::path& path,
                                                          std::string_view section);

// One locked read-modify-write: `change` edits the document and returns true
// to have it written, false to leave the file as it is. A missing file starts
// empty.
[[nodiscard]] ProfileStatus updateProfile(const std::filesystem::path& path,
                                          const std::function<bool(ProfileDocument&)>& change);
[[nodiscard]] ProfileStatus writeProfileString(const std::filesystem::path& path, std::string_view section,
                                               std::string_view key, std::string_view value);
// Removing a key or section that is not there is ok and writes nothing.
[[nodiscard]] ProfileStatus deleteProfileKey(const std::filesystem::path& path, std::string_view section,
                                             std::string_view key);
[[nodiscard]] ProfileStatus deleteProfileSection(const std::filesystem::path& path, std::string_view section);

} // namespace torv::platform
