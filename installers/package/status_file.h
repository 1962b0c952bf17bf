// The status file "ZEVCDINS.INI" in the Windows folder, through which the
// installer and a package setup program talk. The object deletes the file
// when it goes, so the file is never left behind.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace torv::install {

class StatusFile {
public:
    explicit StatusFile(std::filesystem::path path);
    ~StatusFile();
    StatusFile(const StatusFile&) = delete;
    StatusFile& operator=(const StatusFile&) = delete;

    // <Windows folder>/ZEVCDINS.INI
    [[nodiscard]] static std::filesystem::path defaultPath();

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // Deletes the file; true when it is gone afterwards.
    [[nodiscard]] bool remove() const;

    // [MODE] Product<k> for the package's products. False when writing failed.
    [[nodiscard]] bool writeProducts(const std::vector<bool>& ticks) const;
    // [MODE] BASE, DIR and MENU; the keys a setup program writes are removed.
    [[nodiscard]] bool writeMode(std::string_view base, std::string_view dir, std::string_view menu) const;

    struct Result {
        bool done = false;                // DONE or DONE2 present
        bool installed = false;           // INSTALL2 (or, without it, INSTALL) is "1"
        std::vector<std::string> reboots; // REBOOT2, REBOOT values present
    };
    [[nodiscard]] bool executing() const; // [STATUS] INEXEC present
    [[nodiscard]] Result result() const;

private:
    std::filesystem::path path_;
};

} // namespace torv::install
