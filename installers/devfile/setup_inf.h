// The file list "SETUP.INF" of a product medium: the disks ([Source Media
// Descriptions]) and the file entries of every section that a selected part
// claims through [InfSect], with their destination folders and the space
// they need. Lines are read up to 299 characters (longer ones are cut).
#pragma once

#include "installers/devfile/description_file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torv::zarlin {

inline constexpr std::size_t setupInfLineLimit = 299;
inline constexpr int maxDisks = 11;
inline constexpr std::uint64_t spaceUnit = 32768;

struct Disk {
    int number = 0;
    std::string label;
    std::string tagFile;
    std::string folder; // on the medium
};

struct FileEntry {
    int disk = 0;
    std::string source;        // may hold a sub-folder ("\" or "/")
    std::string installedName; // empty: unchanged
    std::uint64_t size = 0;
    std::filesystem::path destination;
};

struct FileList {
    std::vector<Disk> disks;
    std::vector<FileEntry> files;
    std::uint64_t requiredBytes = 0;
    // Per part (as in the description), the destination of the last section
    // it claimed; empty when none.
    std::vector<std::filesystem::path> partDestinations;
};

struct FileListRead {
    std::optional<FileList> list; // nothing: failure
    std::string error;            // why, for the user
};

// `selected` holds one flag per part of `product`; `devFolder` is the common
// device-file folder.
[[nodiscard]] FileListRead parseFileList(std::string_view text, const ProductDescription& product,
                                         const std::vector<bool>& selected, const std::filesystem::path& root,
                                         const std::filesystem::path& devFolder);
[[nodiscard]] FileListRead readFileList(const std::filesystem::path& path, const ProductDescription& product,
                                        const std::vector<bool>& selected, const std::filesystem::path& root,
                                        const std::filesystem::path& devFolder);

} // namespace torv::zarlin
