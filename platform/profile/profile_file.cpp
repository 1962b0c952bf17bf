/*
 * Reads and rewrites profile files on disk around ProfileDocument. loadProfile reads the whole
 * file up to profileSizeLimit and parses it only on success, so the read helpers see an empty
 * document and give their fallback on any failure. updateProfile locks the file's folder, clears
 * leftover temporaries, reloads, applies the change and replaces the file atomically only when the
 * change reports one.
 */
#include "platform/profile/profile_file.h"

#include "platform/files/atomic_file.h"

namespace torv::platform {

namespace {

ProfileStatus statusOf(FileReadStatus status)
{
    switch (status) {
    case FileReadStatus::ok:
        return ProfileStatus::ok;
    case FileReadStatus::missing:
        return ProfileStatus::missing;
    case FileReadStatus::tooLarge:
        return ProfileStatus::tooLarge;
    case FileReadStatus::unreadable:
        // Any read status not listed falls through to unreadable, so it never counts as ok.
        break;
    }
    return ProfileStatus::unreadable;
}

std::filesystem::path folderOf(const std::filesystem::path& path)
{
    std::error_code error;
    // Symlinks are resolved where possible, so one file reached through different paths locks the
    // same folder; on failure the plain absolute path's parent is used.
    std::filesystem::path target =
        std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    if (error) {
        target = std::filesystem::absolute(path, error);
    }
    return target.parent_path();
}

} // namespace

ProfileLoad loadProfile(const std::filesystem::path& path)
{
    ProfileLoad load;
    FileBytes file = readWholeFile(path, profileSizeLimit);
    load.status = statusOf(file.status);
    if (load.status == ProfileStatus::ok) {
        load.document = ProfileDocument::parse(file.bytes);
    }
    return load;
}

std::string readProfileString(const std::filesystem::path& path, std::string_view section,
                              std::string_view key, std::string_view fallback)
{
    return loadProfile(path).document.text(section, key, fallback);
}

std::int32_t readProfileInt(const std::filesystem::path& path, std::string_view section, std::string_view key,
                            std::int32_t fallback)
{
    return loadProfile(path).document.integer(section, key, fallback);
}

std::vector<std::string> readProfileSections(const std::filesystem::path& path)
{
    return loadProfile(path).document.sections();
}

std::vector<std::string> readProfileKeys(const std::filesystem::path& path, std::string_view section)
{
    return loadProfile(path).document.keys(section);
}

std::vector<std::string> readProfileSection(const std::filesystem::path& path, std::string_view section)
{
    return loadProfile(path).document.sectionLines(section);
}

ProfileStatus updateProfile(const std::filesystem::path& path,
                            const std::function<bool(ProfileDocument&)>& change)
{
    FolderLock lock(folderOf(path));
    if (!lock.held()) {
        return ProfileStatus::writeFailed;
    }
    removeStaleTemporaries(path);
    ProfileLoad load = loadProfile(path);
    // missing starts an empty document so the first write creates the file; an unreadable or too
    // large file returns without being replaced.
    if (load.status != ProfileStatus::ok && load.status != ProfileStatus::missing) {
        return load.status;
    }
    // A change that reports no effect, such as removing an absent key, returns ok without writing.
    if (!change(load.document)) {
        return ProfileStatus::ok;
    }
    return replaceFileAtomically(path, load.document.serialize()) ? ProfileStatus::ok
                                                                  : ProfileStatus::writeFailed;
}

ProfileStatus writeProfileString(const std::filesystem::path& path, std::string_view section,
                                 std::string_view key, std::string_view value)
{
    // Trying the arguments on an empty document gives badName before any lock or read; inside
    // updateProfile a refusal would look like no change and give ok.
    ProfileDocument check;
    if (!check.set(section, key, value)) {
        return ProfileStatus::badName;
    }
    return updateProfile(path, [&](ProfileDocument& document) { return document.set(section, key, value); });
}

ProfileStatus deleteProfileKey(const std::filesystem::path& path, std::string_view section,
                               std::string_view key)
{
    return updateProfile(path, [&](ProfileDocument& document) { return document.removeKey(section, key); });
}

ProfileStatus deleteProfileSection(const std::filesystem::path& path, std::string_view section)
{
    return updateProfile(path, [&](ProfileDocument& document) { return document.removeSection(section); });
}

} // namespace torv::platform
