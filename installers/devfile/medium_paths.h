// Names from a product medium that become paths: DirName folders, InfSect
// sub-folders, file entries and installed names, shortcut names and targets,
// the product name (its uninstall log) and the uninstaller. A medium is
// untrusted: any of them that is absolute, carries a drive letter or has a
// ".." name would write outside the installation root or the device-file
// folder, and the installation is refused before anything is copied.
#pragma once

#include "installers/devfile/description_file.h"
#include "installers/devfile/setup_inf.h"

#include <optional>
#include <string>
#include <string_view>

namespace torv::zarlin {

// True when `name` ("\" or "/" separated) stays inside the folder it is
// relative to. An empty name is safe (nothing is appended).
[[nodiscard]] bool staysInside(std::string_view name);
// True when `name` is one plain file name (no separator, not "." or "..").
[[nodiscard]] bool plainName(std::string_view name);

// The first unsafe name, described for the user; nothing when all are safe.
[[nodiscard]] std::optional<std::string> unsafeMediumName(const ProductDescription& product,
                                                          const FileList* files);

} // namespace torv::zarlin
