/*
 * Finds the tools' root folder. It reads RootDir from the machine hive of the registry store,
 * under a key chosen by toolRootKey. It falls back to a folder under the data home when the store
 * cannot be opened, the read fails or the value is empty; registered tells the two cases apart.
 */
#include "installers/package/tool_root.h"

#include "platform/folders/folders.h"
#include "platform/registry/registry_store.h"

namespace torv::install {

std::string_view toolRootRegistryKey(std::string_view toolRootKey)
{
    // The match is exact and case-sensitive; any other text selects the second key.
    return toolRootKey == "ZEVTools32" ? "Software\\ZEV Tools\\Installer\\Settings"
                                       : "Software\\ZEV Electronics Tools\\Installer\\Settings";
}

ToolRoot lookUpToolRoot(std::string_view toolRootKey)
{
    ToolRoot root;
    using platform::RegistryStore;
    RegistryStore::Opened opened = RegistryStore::open(platform::registryPath(), RegistryStore::Access::read);
    if (opened.store) {
        std::string data;
        platform::RegistryStatus status = opened.store->readValue(
            platform::Hive::localMachine, toolRootRegistryKey(toolRootKey), "RootDir", data);
        // An empty RootDir is treated like a missing one.
        if (status == platform::RegistryStatus::ok && !data.empty()) {
            root.folder = data;
            root.registered = true;
            return root;
        }
    }
    // The fallback folder name uses the same exact match as the registry key.
    std::string_view name = toolRootKey == "ZEVTools32" ? "ZEVTools32" : "ZEV Electronics Tools";
    root.folder = (platform::dataHome() / name).string();
    return root;
}

} // namespace torv::install
