/*
 * Carries out an installation plan. copyProductFiles copies the uninstaller into root/setup and
 * groups the file list by disk number. It finds each disk's folder on the medium, asking the
 * observer until the disk is found or the user cancels. Each file goes through copyDeviceFile,
 * which carries the overwrite mode and the remembered setting from one file to the next, and is
 * then renamed to its installed name. writeRegistrations, createShortcuts and registerUninstall
 * then write the device keys and Start-menu entries of the selected parts, plus the uninstall
 * entry. Each step that is given a log records what it made, and a failed log write fails that
 * step.
 */
#include "installers/devfile/product_install.h"

#include "installers/devfile/copy_routine.h"
#include "installers/devfile/messages.h"
#include "installers/devfile/registry_layout.h"
#include "platform/files/file_lookup.h"
#include "platform/shortcuts/desktop_entry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>
#include <sys/stat.h>

namespace torv::zarlin {
namespace {

using platform::RegistryStatus;

// Folds only ASCII letters, so other bytes stay as they are whatever the locale.
[[nodiscard]] std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

// Medium names use backslashes; turning them into '/' lets std::filesystem split them into
// folders.
[[nodiscard]] std::filesystem::path asPath(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// True for any entry that stat can reach, whether a file or a folder.
[[nodiscard]] bool pathExists(const std::filesystem::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// A part index outside the selection vector counts as not selected, so a negative or too large
// part in the description never indexes past the end.
[[nodiscard]] bool partSelected(const InstallPlan& plan, int part)
{
    return part >= 0 && static_cast<std::size_t>(part) < plan.selected.size() &&
           plan.selected[static_cast<std::size_t>(part)];
}

// DirName 0 and any number past the list give the root itself; with three DirNames, 2 gives
// root/<folder 2> and 5 gives root.
[[nodiscard]] std::filesystem::path dirNameFolder(const InstallPlan& plan, int number)
{
    if (number > 0 && static_cast<std::size_t>(number) < plan.product.dirNames.size()) {
        return plan.root / asPath(plan.product.dirNames[static_cast<std::size_t>(number)].folder);
    }
    return plan.root;
}

// Looks for the disk's tag file in the medium folder, then in its folder;
// asks while neither is there. False when the user cancels.
[[nodiscard]] bool findDisk(const InstallPlan& plan, const Disk& disk, CopyObserver& observer,
                            std::filesystem::path& sourceFolder)
{
    for (;;) {
        // An empty tag file means the disk needs no check, and the medium folder itself is the
        // source.
        if (disk.tagFile.empty() || platform::findFileAnyCase(plan.mediumFolder, disk.tagFile)) {
            sourceFolder = plan.mediumFolder;
            return true;
        }
        const auto folder = plan.mediumFolder / asPath(disk.folder);
        if (platform::findFileAnyCase(folder, disk.tagFile)) {
            sourceFolder = folder;
            return true;
        }
        // Each Yes goes round the loop and checks both places again; only a No ends the search.
        if (!observer.askDisk(disk.label)) {
            return false;
        }
    }
}

// Renames the copied file to its installed name, replacing an older one.
[[nodiscard]] bool renameInstalled(const std::filesystem::path& copied,
                                   const std::filesystem::path& installed, std::filesystem::path& failed)
{
    // The old installed file is removed first because std::rename onto an existing target is
    // implementation-defined; failed names the path whose step went wrong.
    if (pathExists(installed) && std::remove(installed.c_str()) != 0) {
        failed = installed;
        return false;
    }
    if (std::rename(copied.c_str(), installed.c_str()) != 0) {
        failed = copied;
        return false;
    }
    return true;
}

} // namespace

int fileCount(const InstallPlan& plan)
{
    return static_cast<int>(plan.files.files.size());
}

CopyOutcome copyProductFiles(const InstallPlan& plan, CopyObserver& observer, UninstallLog* log, int language)
{
    (void)language;
    // The uninstaller is copied only when there is a log, and it keeps its name under root/setup,
    // the same path registerUninstall puts in its command; a failure reports that destination.
    if (log != nullptr && !plan.product.uninstaller.empty()) {
        const auto setupFolder = plan.root / "setup";
        const auto source = platform::findFileAnyCase(plan.mediumFolder, plan.product.uninstaller);
        if (!source || !copyFileReplacing(*source, setupFolder / plan.product.uninstaller)) {
            return {CopyOutcome::Kind::failed, (setupFolder / plan.product.uninstaller).string()};
        }
    }
    // The set orders disk numbers ascending and drops repeats, so files on disks 2, 1, 2 are
    // copied as disk 1, then disk 2, each disk visited once.
    std::set<int> diskNumbers;
    for (const auto& file : plan.files.files) {
        diskNumbers.insert(file.disk);
    }
    // mode and memory live across every disk, so an answer given for one file, such as always
    // overwrite, applies to the files after it.
    int mode = modeAsk;
    OverwriteSetting memory;
    // index counts files over all disks, which matches the total fileCount gives for the progress.
    int index = 0;
    for (const int number : diskNumbers) {
        const auto disk = std::find_if(plan.files.disks.begin(), plan.files.disks.end(),
                                       [number](const Disk& entry) { return entry.number == number; });
        bool diskFound = false;
        std::filesystem::path sourceFolder;
        for (const auto& file : plan.files.files) {
            if (file.disk != number) {
                continue;
            }
            if (observer.cancelRequested()) {
                return {CopyOutcome::Kind::cancelled, {}};
            }
            // A disk is looked for only at its first file, after the cancel check; a disk number
            // with no Disk entry fails, reporting the file's path on the medium.
            if (!diskFound) {
                if (disk == plan.files.disks.end()) {
                    return {CopyOutcome::Kind::failed, (plan.mediumFolder / asPath(file.source)).string()};
                }
                if (!findDisk(plan, *disk, observer, sourceFolder)) {
                    return {CopyOutcome::Kind::cancelled, {}};
                }
                diskFound = true;
            }
            const auto source = asPath(file.source);
            const std::string name = source.filename().string();
            // The source's own sub-folders are kept on the reading side only: "SUB\A.DEV" is read
            // from sourceFolder/SUB and copied as destination/A.DEV.
            const auto from = (sourceFolder / source).parent_path();
            const auto to = file.destination / name;
            observer.beforeFile(index++, upper((from / name).string()) + "\n" + upper(to.string()));
            // When the file gets an installed name, the existing file under that name is the one
            // compared against.
            std::optional<std::filesystem::path> comparison;
            if (!file.installedName.empty()) {
                comparison = file.destination / file.installedName;
            }
            const int result = copyDeviceFile(observer.questions(),
                                              {name, from, file.destination, mode, comparison}, memory);
            if (result == copyFailed) {
                return {CopyOutcome::Kind::failed, to.string()};
            }
            if (result == copyCancelled) {
                return {CopyOutcome::Kind::cancelled, {}};
            }
            // Failure and cancel are checked first; any other result becomes the mode for the next
            // file.
            mode = result;
            const auto installed = file.installedName.empty() ? to : file.destination / file.installedName;
            // The rename runs only when a file is present under the copied name; otherwise the
            // installed path is logged as it is.
            if (!file.installedName.empty() && pathExists(to)) {
                std::filesystem::path failed;
                if (!renameInstalled(to, installed, failed)) {
                    return {CopyOutcome::Kind::failed, failed.string()};
                }
            }
            // The log gets the path the file ends up under, which is the installed name when there
            // is one.
            if (log != nullptr && !log->recordFile(installed)) {
                return {CopyOutcome::Kind::failed, log->path().string()};
            }
        }
    }
    return {};
}

// Walks "(%" ... ")" pairs left to right. With root /opt/z and DirName 1 "bin", "x(%1)y(%abc)"
// gives "x/opt/z/biny(%abc)".
std::string expandValue(const std::string& text, const InstallPlan& plan, const ExpansionFolders& folders)
{
    std::string result;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find("(%", at);
        if (open == std::string::npos) {
            break;
        }
        const std::size_t close = text.find(')', open + 2);
        if (close == std::string::npos) {
            break;
        }
        result += text.substr(at, open - at);
        const std::string digits = text.substr(open + 2, close - open - 2);
        // At most four digits keeps std::stoi in range; empty, longer or non-digit text gives -1
        // and is kept as written.
        const bool number =
            !digits.empty() && digits.size() <= 4 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        const int n = number ? std::stoi(digits) : -1;
        // The DirName branch comes before 90 and 91, so with more than 90 DirNames, "(%90)" gives
        // DirName 90 instead of the Windows folder.
        if (n == 0) {
            result += plan.root.string();
        } else if (n > 0 && static_cast<std::size_t>(n) < plan.product.dirNames.size()) {
            result += dirNameFolder(plan, n).string();
        } else if (n == 90) {
            result += folders.windowsFolder.string();
        } else if (n == 91) {
            result += folders.systemFolder.string();
        } else if (n < 0) {
            result += text.substr(open, close - open + 1); // not a number: as it stands
        }
        at = close + 1;
    }
    // Copies the rest after the last expansion, including a "(%" that has no closing ")".
    result += text.substr(std::min(at, text.size()));
    return result;
}

bool writeRegistrations(const InstallPlan& plan, platform::RegistryStore& store, platform::Hive hive,
                        const ExpansionFolders& folders, UninstallLog* log)
{
    // Parts that are not selected, and registrations without a key name, are skipped without
    // error.
    for (const auto& regist : plan.product.regists) {
        if (!partSelected(plan, regist.part) || regist.keyName.empty()) {
            continue;
        }
        const std::string key = std::string(devicesKey) + "\\" + regist.keyName;
        if (store.createKey(hive, key) != RegistryStatus::ok) {
            return false;
        }
        // The logged key carries the hive name in front, so the log tells which hive each key was
        // made in.
        if (log != nullptr && !log->recordKey(std::string(platform::hiveName(hive)) + "\\" + key)) {
            return false;
        }
        for (const auto& value : regist.values) {
            // A value named "Dir" in any case takes the plan's device-file folder when one is set
            // and is never recorded in the log; other values are expanded.
            const bool isDir = equalNoCase(value.name, "Dir");
            const std::string data = isDir && !plan.devFolder.empty()
                                         ? plan.devFolder.string()
                                         : expandValue(value.value, plan, folders);
            // An empty value name counts as a failure, like a failed write; keys and values
            // written before it stay in place.
            if (value.name.empty() || store.writeValue(hive, key, value.name, data) != RegistryStatus::ok) {
                return false;
            }
            if (!isDir && log != nullptr && !log->recordValue(value.name)) {
                return false;
            }
        }
    }
    return true;
}

bool createShortcuts(const InstallPlan& plan, platform::RegistryStore& store, platform::Hive hive,
                     const std::filesystem::path& programsFolder, UninstallLog* log)
{
    std::string group;
    // With no Group setting, or an empty one, no shortcut is made and the call succeeds.
    if (store.readValue(hive, settingsKey, "Group", group) != RegistryStatus::ok || group.empty()) {
        return true;
    }
    for (const auto& icon : plan.product.icons) {
        if (!partSelected(plan, icon.part)) {
            continue;
        }
        // The target is the icon's DirName folder joined with its target path; the last three
        // fields stay empty.
        platform::Shortcut shortcut{group, icon.name, dirNameFolder(plan, icon.dirName) / asPath(icon.target),
                                    {},    {},        {}};
        if (!platform::createShortcut(programsFolder, shortcut)) {
            return false;
        }
        // The logged path is built here as <programs>/<Group>/<name>.desktop, not taken from
        // createShortcut.
        const auto file = programsFolder / group / (icon.name + ".desktop");
        if (log != nullptr && !log->recordFile(file)) {
            return false;
        }
    }
    return true;
}

bool registerUninstall(const InstallPlan& plan, platform::RegistryStore& store, UninstallLog& log)
{
    // The log's part list is written first, and its failure is the only one this function reports.
    if (!log.recordParts(plan.selected)) {
        return false;
    }
    const std::string key = std::string(uninstallKeyPrefix) + plan.product.name;
    // The command is the uninstaller's path under root/setup and the log path, joined by one
    // space.
    const std::string command =
        (plan.root / "setup" / plan.product.uninstaller).string() + " " + log.path().string();
    // A missing uninstall entry is no failure of the installation.
    if (store.writeValue(platform::Hive::localMachine, key, "DisplayName", "ZEV " + plan.product.name) ==
        RegistryStatus::ok) {
        (void)store.writeValue(platform::Hive::localMachine, key, "UninstallString", command);
    }
    return true;
}

} // namespace torv::zarlin
