/*
 * Adds entries to one product's uninstall log through platform profile writes, each of which
 * reports a status. File and value entries store 1, and created keys get numbered names from the
 * keys_ counter. The part selection is written in a single update. Each method returns true only
 * when its write reported ok.
 */
#include "installers/devfile/uninstall_log.h"

#include "platform/profile/profile_file.h"

namespace torv::zarlin {

UninstallLog::UninstallLog(const std::filesystem::path& root, const std::string& productName)
    : path_(root / "setup" / (productName + ".dfu"))
{}

bool UninstallLog::recordFile(const std::filesystem::path& file)
{
    return platform::writeProfileString(path_, "Files", file.string(), "1") == platform::ProfileStatus::ok;
}

bool UninstallLog::recordKey(const std::string& keyPath)
{
    // keys_ grows only after a successful write, so the name of a key that failed to be written is
    // reused by the next call.
    const std::string name = keys_ == 0 ? std::string("$Entry") : "$Entry" + std::to_string(keys_);
    if (platform::writeProfileString(path_, "Registry", name, keyPath) != platform::ProfileStatus::ok) {
        return false;
    }
    ++keys_;
    return true;
}

bool UninstallLog::recordValue(const std::string& name)
{
    return platform::writeProfileString(path_, "Registry", name, "1") == platform::ProfileStatus::ok;
}

bool UninstallLog::recordParts(const std::vector<bool>& selected)
{
    // All Product<n> lines go through one updateProfile call, and the first set that fails makes
    // the callback return false at once; e.g. {true, false} gives Product0=1 and Product1=0.
    return platform::updateProfile(path_, [&](platform::ProfileDocument& document) {
               for (std::size_t n = 0; n < selected.size(); ++n) {
                   if (!document.set("Product", "Product" + std::to_string(n), selected[n] ? "1" : "0")) {
                       return false;
                   }
               }
               return true;
           }) == platform::ProfileStatus::ok;
}

} // namespace torv::zarlin
