/*
 * Checks names read from a product medium before they become paths. staysInside walks a relative
 * path one piece at a time, and plainName accepts a single file name. unsafeMediumName applies the
 * matching check to each name in the description and the optional file list, and stops at the
 * first one that fails.
 */
#include "installers/devfile/medium_paths.h"

namespace torv::zarlin {

bool staysInside(std::string_view name)
{
    if (name.empty()) {
        return true;
    }
    // A leading slash or backslash makes the name rooted, and a colon in second place is a drive
    // letter as in "C:"; either leaves the folder whatever follows.
    if (name.front() == '/' || name.front() == '\\' || (name.size() >= 2 && name[1] == ':')) {
        return false;
    }
    std::size_t start = 0;
    // Each piece between separators is compared, including the empty one after a trailing
    // separator, so "a\..\b" fails on its middle piece while "..a" passes, since only an exact
    // ".." climbs; start passes size after the last piece and ends the loop.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("\\/", start), name.size());
        if (name.substr(start, end - start) == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool plainName(std::string_view name)
{
    // A colon is refused as well, so "C:x" cannot name a file relative to a drive.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("\\/:") == std::string_view::npos;
}

std::optional<std::string> unsafeMediumName(const ProductDescription& product, const FileList* files)
{
    // The message is the kind of name, a colon and the name in quotes, e.g. file: "..\x".
    const auto refuse = [](const char* what, const std::string& name) {
        return std::optional<std::string>(std::string(what) + ": \"" + name + "\"");
    };
    if (!plainName(product.name)) {
        return refuse("product name", product.name);
    }
    if (!product.uninstaller.empty() && !plainName(product.uninstaller)) {
        return refuse("uninstaller", product.uninstaller);
    }
    for (const auto& dir : product.dirNames) {
        if (!staysInside(dir.folder)) {
            return refuse("DirName folder", dir.folder);
        }
    }
    for (const auto& sect : product.infSects) {
        if (!staysInside(sect.subFolder)) {
            return refuse("sub-folder", sect.subFolder);
        }
    }
    for (const auto& icon : product.icons) {
        if (!plainName(icon.name)) {
            return refuse("shortcut name", icon.name);
        }
        if (!staysInside(icon.target)) {
            return refuse("shortcut target", icon.target);
        }
    }
    // With no file list, only the description's names are checked.
    if (files != nullptr) {
        for (const auto& file : files->files) {
            // Unlike the other names, a file source may not be empty, because it names what is
            // copied.
            if (file.source.empty() || !staysInside(file.source)) {
                return refuse("file", file.source);
            }
            // An empty installed name means the file keeps its copied name, so there is nothing to
            // check.
            if (!file.installedName.empty() && !plainName(file.installedName)) {
                return refuse("installed name", file.installedName);
            }
        }
        for (const auto& disk : files->disks) {
            if (!staysInside(disk.folder) || !staysInside(disk.tagFile)) {
                return refuse("disk folder", disk.folder + "\\" + disk.tagFile);
            }
        }
    }
    return std::nullopt;
}

} // namespace torv::zarlin
