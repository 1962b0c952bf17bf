// The copy routine shared by the registry operations and the wizard.
//
// Result: copyFailed (-1), copyCancelled (-2), or the overwrite mode to use
// for the rest of the operation (0 ask, 1 newer only, 2 always, 3 never).
#pragma once

#include "installers/devfile/devfile_ui.h"

#include <filesystem>
#include <optional>
#include <string>

namespace torv::zarlin {

inline constexpr int copyFailed = -1;
inline constexpr int copyCancelled = -2;
inline constexpr int modeAsk = 0;
inline constexpr int modeNewerOnly = 1;
inline constexpr int modeAlways = 2;
inline constexpr int modeNever = 3;

struct CopyRequest {
    std::string fileName;
    std::filesystem::path sourceFolder;
    std::filesystem::path destinationFolder;
    int mode = modeAsk;
    // When set, this file (instead of the destination) is the existing file
    // that is compared and, after a copy, deleted.
    std::optional<std::filesystem::path> comparison;
};

// Copies `request.fileName` from the source folder to the destination
// folder by the overwrite mode. The copy is written to a temporary file in
// the destination folder and renamed into place, so a failed write leaves
// no partial destination and the old file stays until the new one is
// complete. The destination gets the source's times and permissions.
// `memory` holds the previous answer of the overwrite question.
[[nodiscard]] int copyDeviceFile(DevfileUi& ui, const CopyRequest& request, OverwriteSetting& memory);

// The file copy itself (no question): false when anything failed, in which
// case `destination` is untouched.
[[nodiscard]] bool copyFileReplacing(const std::filesystem::path& source,
                                     const std::filesystem::path& destination);

} // namespace torv::zarlin
