// Runs the install wizard: from /X (preset description file, silent or
// interactive with "$") or from the main window's "Install...".
#pragma once

#include "installers/devfile/devfile_context.h"
#include "platform/registry/registry_store.h"

#include <optional>
#include <string>

class QWidget;

namespace torv::zarlin {

// The folder that "(%91)" names: the system's library folder stands in for
// the Windows system folder.
inline constexpr const char* systemFolderStandIn = "/usr/lib";

// Returns the /X exit code: 0 installed (or nothing to do), 1 cancelled or
// refused, 2 failed.
[[nodiscard]] int runInstallWizard(DevfileContext& context, platform::RegistryStore& store,
                                   const std::optional<std::string>& preset, QWidget* parent);

} // namespace torv::zarlin
