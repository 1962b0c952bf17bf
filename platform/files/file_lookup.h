// Finding the files that the data files and the Parts name: exact names
// first, then without regard to (ASCII) case in the same folder; paths read
// from a data file use "\" or "/" and never leave the folder they are
// relative to. Thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace torv::platform {

// The entry `name` of `folder`: the exact name when it exists, else the
// first entry (in name order) whose name equals it without regard to case.
// Nothing when neither exists. `name` is a single name, never a path.
[[nodiscard]] std::optional<std::filesystem::path> findFileAnyCase(const std::filesystem::path& folder,
                                                                   std::string_view name);

struct DataPath {
    std::optional<std::filesystem::path> path; // set when the path is acceptable
    std::string error;                         // why not, for the user
};

// Resolves a relative path read from a data file against `base`: "\" is a
// separator, each name is looked up with findFileAnyCase (a name that does
// not exist yet is kept as written). An absolute path, a drive letter or a
// ".." name is refused with a message.
[[nodiscard]] DataPath resolveDataPath(const std::filesystem::path& base, std::string_view relative);

} // namespace torv::platform
