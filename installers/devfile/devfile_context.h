// What the device-file operations work on: the window, the registry, the
// series table, the Windows folder (ZEVDEV.INI), the language and the name
// of the change notice's mapping.
#pragma once

#include "installers/devfile/devfile_ui.h"
#include "installers/devfile/registry_layout.h"
#include "installers/devfile/series_table.h"
#include "platform/notify/change_notice.h"

#include <filesystem>
#include <string>

namespace torv::zarlin {

struct DevfileContext {
    DevfileUi& ui;
    DeviceRegistry& registry;
    const SeriesTable& series;
    std::filesystem::path windowsFolder;
    int language = 10000; // the language offset
    std::string noticeMapping = platform::changeNoticeMapping;

    [[nodiscard]] std::string text(int id) const;
    // Shows `prefix`, two line ends and message `id` (or the message alone).
    [[nodiscard]] BoxAnswer ask(BoxKind kind, const std::string& prefix, int id) const;
    // Posts message 2528 to the registration change receiver, if any.
    void notifyChange() const;
};

// The folder a new series key gets: RootDir + "/DEV". The tool root keeps
// its case (a lower-cased root would be another folder on Linux).
[[nodiscard]] std::string defaultDeviceFolder(const std::string& rootDir);

} // namespace torv::zarlin
