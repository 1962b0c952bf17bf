/*
 * Reads and writes the status file shared with a package setup program, through the platform
 * profile helpers. Before a run, the installer writes [MODE] entries. During the run, executing
 * polls [STATUS] INEXEC, and afterwards result reads [RETURN]. Each call loads or updates the file
 * afresh and keeps no contents in memory. writeMode clears INEXEC and the RETURN keys, so answers
 * left from an earlier run are not read as this run's.
 */
#include "installers/package/status_file.h"

#include "platform/folders/folders.h"
#include "platform/profile/profile_file.h"

#include <system_error>

namespace torv::install {

namespace {

using platform::ProfileDocument;
using platform::ProfileStatus;

// These are the [RETURN] keys a setup program writes; writeMode removes all of them.
constexpr std::string_view setupKeys[] = {"DONE", "REBOOT", "DONE2", "REBOOT2", "INSTALL", "INSTALL2"};

// A key counts as present when its line is there, even with an empty value.
bool hasKey(const ProfileDocument& doc, std::string_view section, std::string_view key)
{
    // Key names are compared after case folding, so "inexec" matches INEXEC.
    std::string wanted = platform::foldCase(key);
    for (const std::string& name : doc.keys(section)) {
        if (platform::foldCase(name) == wanted) {
            return true;
        }
    }
    return false;
}

} // namespace

StatusFile::StatusFile(std::filesystem::path path) : path_(std::move(path)) {}

StatusFile::~StatusFile()
{
    // The result is dropped, because a destructor has no way to report it.
    static_cast<void>(remove());
}

std::filesystem::path StatusFile::defaultPath()
{
    return platform::windowsFolder() / "ZEVCDINS.INI";
}

bool StatusFile::remove() const
{
    std::error_code error;
    std::filesystem::remove(path_, error);
    // The file counts as gone only when no entry remains, not even a dangling link, hence
    // symlink_status. A file that was never there counts as removed.
    return !std::filesystem::exists(std::filesystem::symlink_status(path_, error));
}

bool StatusFile::writeProducts(const std::vector<bool>& ticks) const
{
    ProfileStatus status = platform::updateProfile(path_, [&](ProfileDocument& doc) {
        bool ok = true;
        for (std::size_t k = 0; k < ticks.size(); ++k) {
            // ok is on the right of the &&, so every product is still written after one write
            // fails. For example, ticks {true,false} write Product0=1 and Product1=0.
            ok = doc.set("MODE", "Product" + std::to_string(k), ticks[k] ? "1" : "0") && ok;
        }
        return ok;
    });
    return status == ProfileStatus::ok;
}

bool StatusFile::writeMode(std::string_view base, std::string_view dir, std::string_view menu) const
{
    ProfileStatus status = platform::updateProfile(path_, [&](ProfileDocument& doc) {
        // The && chain short-circuits: a failed BASE skips DIR and MENU. The removals below run
        // either way.
        bool ok =
            doc.set("MODE", "BASE", base) && doc.set("MODE", "DIR", dir) && doc.set("MODE", "MENU", menu);
        doc.removeKey("STATUS", "INEXEC");
        for (std::string_view key : setupKeys) {
            doc.removeKey("RETURN", key);
        }
        return ok;
    });
    return status == ProfileStatus::ok;
}

bool StatusFile::executing() const
{
    return hasKey(platform::loadProfile(path_).document, "STATUS", "INEXEC");
}

StatusFile::Result StatusFile::result() const
{
    ProfileDocument doc = platform::loadProfile(path_).document;
    Result result;
    result.done = hasKey(doc, "RETURN", "DONE2") || hasKey(doc, "RETURN", "DONE");
    // INSTALL2 wins whenever its line exists, even with an empty value; installed is then true
    // only if INSTALL2 is "1".
    std::string_view installKey = hasKey(doc, "RETURN", "INSTALL2") ? "INSTALL2" : "INSTALL";
    result.installed = doc.text("RETURN", installKey, "") == "1";
    // REBOOT2 comes before REBOOT, and empty values are skipped, so reboots holds between zero and
    // two entries.
    for (std::string_view key : {"REBOOT2", "REBOOT"}) {
        std::string value = doc.text("RETURN", key, "");
        if (!value.empty()) {
            result.reboots.push_back(value);
        }
    }
    return result;
}

} // namespace torv::install
