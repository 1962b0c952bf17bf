// Installing a device-file product once its description and file list are
// read: the copy (run on a worker thread by the caller), the device
// registrations with "(%n)" expansion, the Start-menu shortcuts and the
// uninstall registration.
#pragma once

#include "installers/devfile/description_file.h"
#include "installers/devfile/devfile_ui.h"
#include "installers/devfile/setup_inf.h"
#include "installers/devfile/uninstall_log.h"
#include "platform/registry/registry_store.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace torv::zarlin {

struct InstallPlan {
    ProductDescription product;
    FileList files;
    std::vector<bool> selected; // per part
    std::filesystem::path mediumFolder;
    std::filesystem::path root;
    std::filesystem::path devFolder;
};

// What the copy asks of the window: called on the worker thread.
class CopyObserver {
public:
    virtual ~CopyObserver() = default;
    // Before each file: its index and "SOURCE\nDESTINATION" (upper-cased).
    virtual void beforeFile(int index, const std::string& text) = 0;
    // The disk question (message 307, 308 and the label): true to look again.
    [[nodiscard]] virtual bool askDisk(const std::string& label) = 0;
    [[nodiscard]] virtual bool cancelRequested() = 0;
    // The copy routine's overwrite question.
    [[nodiscard]] virtual DevfileUi& questions() = 0;
};

struct CopyOutcome {
    enum class Kind { success, cancelled, failed };
    Kind kind = Kind::success;
    std::string failedPath;
};

// The number of files the progress counts.
[[nodiscard]] int fileCount(const InstallPlan& plan);

// The uninstaller first, then every disk in number order and its files in
// list order; `log` (when the product has an uninstaller) gets each file.
[[nodiscard]] CopyOutcome copyProductFiles(const InstallPlan& plan, CopyObserver& observer, UninstallLog* log,
                                           int language);

struct ExpansionFolders {
    std::filesystem::path windowsFolder; // (%90)
    std::filesystem::path systemFolder;  // (%91)
};

// "(%n)" becomes the root (n = 0), root + DirName n (0 < n < DirName count),
// the Windows folder (90) or the system folder (91); any other n becomes
// nothing. "(%" without ")" is copied as it stands.
[[nodiscard]] std::string expandValue(const std::string& text, const InstallPlan& plan,
                                      const ExpansionFolders& folders);

// The device registrations of the selected parts; false when a log write
// or a registry write failed.
[[nodiscard]] bool writeRegistrations(const InstallPlan& plan, platform::RegistryStore& store,
                                      platform::Hive hive, const ExpansionFolders& folders,
                                      UninstallLog* log);
// The shortcuts of the selected parts below <programsFolder>/<Group>; none
// without the registry's Group. False when one could not be made.
[[nodiscard]] bool createShortcuts(const InstallPlan& plan, platform::RegistryStore& store,
                                   platform::Hive hive, const std::filesystem::path& programsFolder,
                                   UninstallLog* log);
// [Product] of the log and the uninstall entry (its failure is no error);
// false when the log could not be written.
[[nodiscard]] bool registerUninstall(const InstallPlan& plan, platform::RegistryStore& store,
                                     UninstallLog& log);

inline constexpr std::string_view uninstallKeyPrefix =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZEV ";

} // namespace torv::zarlin
