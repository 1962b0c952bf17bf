/*
 * Maps names and relative paths read from data files onto the files on disk, where a name's letter
 * case may differ from what is written. findFileAnyCase works on one folder, trying the exact name
 * before scanning the folder's entries. resolveDataPath splits a path into single names and walks
 * them from the base folder, calling findFileAnyCase once per name, so each step looks inside the
 * folder the step before found.
 */
#include "platform/files/file_lookup.h"

#include "platform/profile/profile_document.h"

#include <set>
#include <system_error>
#include <vector>

namespace torv::platform {

std::optional<std::filesystem::path> findFileAnyCase(const std::filesystem::path& folder,
                                                     std::string_view name)
{
    // A name containing "/", or "." or "..", could point outside `folder`, so only single plain
    // names are looked up.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    std::error_code error;
    std::filesystem::path exact = folder / std::string(name);
    // symlink_status does not follow links, so an exactly named link whose target is missing still
    // counts as found.
    if (std::filesystem::exists(std::filesystem::symlink_status(exact, error))) {
        return exact;
    }
    std::string wanted = foldCase(name);
    // A std::set keeps the matches in byte order, so when "Readme" and "README" both match,
    // "README" is returned whatever order the folder lists them in.
    std::set<std::string> matches;
    // A missing or unreadable folder sets `error` and yields no entries, so the result below is
    // nullopt.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string entryName = entry.path().filename().string();
        if (foldCase(entryName) == wanted) {
            matches.insert(entryName);
        }
    }
    if (matches.empty()) {
        return std::nullopt;
    }
    return folder / *matches.begin();
}

DataPath resolveDataPath(const std::filesystem::path& base, std::string_view relative)
{
    DataPath result;
    std::string text(relative);
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    // A second character ":", as in "C:x", is refused as a drive letter even without a following
    // slash.
    bool driveLetter = text.size() >= 2 && text[1] == ':';
    if (text.empty() || text.front() == '/' || driveLetter) {
        result.error = "\"" + std::string(relative) + "\" is not a path inside " + base.string();
        return result;
    }
    std::filesystem::path path = base;
    std::size_t start = 0;
    // "<=" gives a trailing "/" one more round with an empty name, which is skipped, as are the
    // empty names of "a//b". Example: "Data\Sub\x.ini" is walked as Data, Sub, x.ini; if Sub does
    // not exist it is appended as written, and x.ini, not found inside it, is appended as written
    // too.
    while (start <= text.size()) {
        std::size_t stop = text.find('/', start);
        std::string name = text.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
        if (name == "..") {
            result.error = "\"" + std::string(relative) + "\" leaves the folder " + base.string();
            return result;
        }
        if (!name.empty() && name != ".") {
            std::optional<std::filesystem::path> found = findFileAnyCase(path, name);
            path = found ? *found : path / name;
        }
        if (stop == std::string::npos) {
            break;
        }
        start = stop + 1;
    }
    result.path = path;
    return result;
}

} // namespace torv::platform
