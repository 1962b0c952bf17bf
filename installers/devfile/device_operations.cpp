/*
 * Carries out batches of registry changes: each public method asks once, resets the per-batch
 * state, runs a per-item step over the rows, files or series keys, then calls finish. Every step
 * returns next, skip or stop, and only stop ends the loop early, which makes the method return
 * false. mode_ holds the copy routine's last answer, so one overwrite choice carries to later
 * files of the same batch. changed_ records whether any registration or Dir was written, and
 * finish uses it to decide on the change notice before refreshing the lists.
 */
#include "installers/devfile/device_operations.h"

#include "installers/devfile/copy_routine.h"
#include "installers/devfile/device_header.h"
#include "installers/devfile/messages.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace torv::zarlin {
namespace {

using platform::RegistryStatus;

// Uses stat, which follows links, so a link whose target is gone counts as missing.
[[nodiscard]] bool fileExists(const std::filesystem::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Removes a file or a link, never a folder.
[[nodiscard]] bool deleteFile(const std::filesystem::path& path)
{
    // lstat looks at the link itself, so a link is unlinked without touching its target, and a
    // folder (or a path that cannot be read) returns false.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        return false;
    }
    return ::unlink(path.c_str()) == 0;
}

// Drops a trailing separator so that filename() and parent_path() name the last component:
// "/a/dev/" becomes "/a/dev", while a root such as "/" stays as it is.
[[nodiscard]] std::filesystem::path tidyPath(const std::filesystem::path& path)
{
    auto normal = path.lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

} // namespace

// The change notice is sent only when something was written, but the lists are refreshed after
// every batch, including one that stopped early.
void DeviceOperations::finish()
{
    if (changed_) {
        context_.notifyChange();
    }
    context_.ui.refreshLists();
}

// A cancelled copy stops the batch without a question; any other failure shows both paths and lets
// OK skip this item and go on with the next.
DeviceOperations::Step DeviceOperations::copyFailure(int result, const std::filesystem::path& source,
                                                     const std::filesystem::path& destination)
{
    if (result == copyCancelled) {
        return Step::stop;
    }
    const std::string paths = source.string() + "\n" + destination.string();
    return context_.ask(BoxKind::okCancel, paths, msg::copyFailed) == BoxAnswer::ok ? Step::skip : Step::stop;
}

bool DeviceOperations::move(std::span<const SourceRow> rows, Confirm confirm)
{
    if (confirm == Confirm::ask &&
        context_.ask(BoxKind::okCancel, "", msg::shiftToRegistry) != BoxAnswer::ok) {
        return false;
    }
    // Without a tool root there is no default device folder, so nothing is attempted and finish is
    // not called.
    const auto root = context_.registry.rootDir();
    if (!root) {
        return false;
    }
    // Each batch starts asking again, so an overwrite answer from an earlier batch does not carry
    // over.
    mode_ = modeAsk;
    changed_ = false;
    bool ended = true;
    for (const auto& row : rows) {
        // Rows without a legacy entry are passed over silently; only registrations from the 16-bit
        // list can be moved.
        if (row.legacy && moveOne(row, *root) == Step::stop) {
            ended = false;
            break;
        }
    }
    finish();
    return ended;
}

DeviceOperations::Step DeviceOperations::moveOne(const SourceRow& row, const std::string& rootDir)
{
    const LegacyDevice& entry = *row.legacy;
    const DevicePath path = resolveDevicePath(entry.dir, entry.file);
    if (!path.safe) {
        return context_.ask(BoxKind::okCancel, path.path.string(), msg::unsafePath) == BoxAnswer::ok
                   ? Step::skip
                   : Step::stop;
    }
    if (!fileExists(path.path)) {
        return context_.ask(BoxKind::okCancel, path.path.string(), msg::fileMissing) == BoxAnswer::ok
                   ? Step::skip
                   : Step::stop;
    }
    std::string dir;
    // ensureSeries fills `dir` with the series' Dir, creating the key with the default folder
    // under the root when needed.
    if (context_.registry.ensureSeries(entry.series, defaultDeviceFolder(rootDir), dir) !=
        RegistryStatus::ok) {
        return copyFailure(copyFailed, path.path, dir);
    }
    // A full-path value is registered where it is; a bare file name is copied only when its folder
    // differs from the series' Dir.
    if (!path.fullPath && !sameFolder(entry.dir, dir)) {
        const int result =
            copyDeviceFile(context_.ui, {entry.file, entry.dir, dir, mode_, std::nullopt}, memory_);
        if (result < 0) {
            return copyFailure(result, path.path, std::filesystem::path(dir) / entry.file);
        }
        mode_ = result;
    }
    if (context_.registry.registerDevice(entry.series, entry.device, entry.file) != RegistryStatus::ok) {
        return copyFailure(copyFailed, path.path, dir);
    }
    changed_ = true;
    return Step::next;
}

bool DeviceOperations::registerDropped(std::span<const std::filesystem::path> files)
{
    if (context_.ask(BoxKind::okCancel, "", msg::registerFiles) != BoxAnswer::ok) {
        return false;
    }
    const auto root = context_.registry.rootDir();
    if (!root) {
        return false;
    }
    mode_ = modeAsk;
    changed_ = false;
    // The other-folder question is asked at most once per batch.
    askedOtherFolder_ = false;
    bool ended = true;
    for (const auto& file : files) {
        const auto path = tidyPath(file);
        // Each dropped file brings its own folder, so files from several folders can be registered
        // in one batch.
        if (registerOne(path.parent_path(), path.filename().string(), *root) == Step::stop) {
            ended = false;
            break;
        }
    }
    finish();
    return ended;
}

bool DeviceOperations::registerFiles(const std::filesystem::path& folder, std::span<const std::string> names)
{
    if (context_.ask(BoxKind::okCancel, "", msg::registerFiles) != BoxAnswer::ok) {
        return false;
    }
    const auto root = context_.registry.rootDir();
    if (!root) {
        return false;
    }
    mode_ = modeAsk;
    changed_ = false;
    askedOtherFolder_ = false;
    bool ended = true;
    for (const auto& name : names) {
        if (registerOne(folder, name, *root) == Step::stop) {
            ended = false;
            break;
        }
    }
    finish();
    return ended;
}

DeviceOperations::Step DeviceOperations::registerOne(const std::filesystem::path& folder,
                                                     const std::string& name, const std::string& rootDir)
{
    const auto source = folder / name;
    const auto file = readDeviceFile(source, context_.series);
    if (!file) {
        return context_.ask(BoxKind::okCancel, source.string(), msg::notDeviceFile) == BoxAnswer::ok
                   ? Step::skip
                   : Step::stop;
    }
    std::string dir;
    if (context_.registry.ensureSeries(file->seriesName, defaultDeviceFolder(rootDir), dir) !=
        RegistryStatus::ok) {
        return copyFailure(copyFailed, source, dir);
    }
    // Files already in the series' Dir are registered in place; any other folder needs the
    // one-time confirmation, and refusing it stops the whole batch.
    if (!sameFolder(folder.string(), dir)) {
        if (!askedOtherFolder_) {
            askedOtherFolder_ = true;
            if (context_.ask(BoxKind::okCancel, source.string(), msg::otherDirectory) != BoxAnswer::ok) {
                return Step::stop;
            }
        }
        const int result = copyDeviceFile(context_.ui, {name, folder, dir, mode_, std::nullopt}, memory_);
        if (result < 0) {
            return copyFailure(result, source, std::filesystem::path(dir) / name);
        }
        mode_ = result;
    }
    // The value is registered under the bare name, which resolves against the series' Dir where
    // the file now is.
    if (context_.registry.registerDevice(file->seriesName, file->header.deviceName, name) !=
        RegistryStatus::ok) {
        return copyFailure(copyFailed, source, dir);
    }
    changed_ = true;
    return Step::next;
}

bool DeviceOperations::unregister(std::span<const RegistryRow> rows, bool deleteFiles)
{
    const int question = deleteFiles ? msg::releaseAndDelete : msg::releaseFromRegistry;
    if (context_.ask(BoxKind::okCancel, "", question) != BoxAnswer::ok) {
        return false;
    }
    changed_ = false;
    bool ended = true;
    for (const auto& row : rows) {
        if (unregisterOne(row, deleteFiles) == Step::stop) {
            ended = false;
            break;
        }
    }
    finish();
    return ended;
}

DeviceOperations::Step DeviceOperations::unregisterOne(const RegistryRow& row, bool deleteFiles)
{
    if (deleteFiles) {
        // A path that leaves its folder is never deleted: it counts as a
        // file that cannot be deleted.
        const bool deleted = row.path.safe && deleteFile(row.path.path);
        // With OK the registration is still removed even though the file stays.
        if (!deleted &&
            context_.ask(BoxKind::okCancel, row.path.path.string(), msg::cannotDelete) != BoxAnswer::ok) {
            return Step::stop;
        }
    }
    // A failed unregistration is not reported; the batch goes on with the next row.
    if (context_.registry.unregisterDevice(row.seriesKey, row.device) == RegistryStatus::ok) {
        changed_ = true;
    }
    return Step::next;
}

bool DeviceOperations::changeDirectory(const std::optional<std::string>& series, const std::string& newFolder)
{
    mode_ = modeAsk;
    changed_ = false;
    bool ended = true;
    for (const auto& key : context_.registry.seriesKeys()) {
        // Series names match without regard to case; with no series given every key is processed.
        if (series && !equalNoCase(key.series, *series)) {
            continue;
        }
        const Step step = changeSeries(key, newFolder);
        if (step == Step::stop) {
            ended = false;
            break;
        }
    }
    finish();
    return ended;
}

// Moves the files of one series into `newFolder` and sets its Dir. A failed
// copy stops the series and leaves its Dir as it was, so that the devices
// not moved stay registered where their files are.
DeviceOperations::Step DeviceOperations::changeSeries(const SeriesKey& key, const std::string& newFolder)
{
    for (const auto& device : key.devices) {
        const DevicePath old = resolveDevicePath(key.dir, device.value);
        const std::string fileName = old.path.filename().string();
        const auto newPath = std::filesystem::path(newFolder) / fileName;
        // A value that leaves its folder or has no file name cannot be moved, so the series is
        // skipped with its Dir unchanged.
        if (!old.safe || fileName.empty()) {
            (void)context_.ask(BoxKind::plain, old.path.string(), msg::copyAborted);
            return Step::skip;
        }
        // Comparing tidied paths avoids copying a file onto itself when the old folder already is
        // the new one.
        if (tidyPath(old.path) != tidyPath(newPath)) {
            const int result = copyDeviceFile(
                context_.ui, {fileName, old.path.parent_path(), newFolder, mode_, std::nullopt}, memory_);
            if (result == copyCancelled) {
                return Step::stop;
            }
            if (result == copyFailed) {
                (void)context_.ask(BoxKind::plain, old.path.string(), msg::copyAborted);
                return Step::skip;
            }
            mode_ = result;
            // With this answer the file stays where it was and so does its registration; the loop
            // goes on with the next device.
            if (result == modeNever) {
                continue;
            }
            (void)deleteFile(old.path);
        }
        // A value stored as a full path is rewritten as the bare name, so after setDir it resolves
        // to the copy in the new folder.
        if (old.fullPath &&
            context_.registry.registerDevice(key.series, device.name, fileName) == RegistryStatus::ok) {
            changed_ = true;
        }
    }
    if (context_.registry.setDir(key.series, newFolder) == RegistryStatus::ok) {
        changed_ = true;
    }
    return Step::next;
}

} // namespace torv::zarlin
