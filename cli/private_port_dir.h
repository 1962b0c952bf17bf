// A private port folder for a run whose --port arguments name device paths:
// COM<n> links to the device files, named to the library by TORV_PORT_DIR.
#pragma once

#include <string>
#include <vector>

namespace torv::cli {

// A private port folder for this run (mkdtemp): COM<n> symlinks to device
// files. Removed with its links when the object goes.
class PrivatePortDir {
public:
    PrivatePortDir() = default;
    ~PrivatePortDir();
    PrivatePortDir(const PrivatePortDir&) = delete;
    PrivatePortDir& operator=(const PrivatePortDir&) = delete;

    bool create(std::string& error);
    bool link(unsigned number, const std::string& device, std::string& error);
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
    std::vector<std::string> links_;
};

} // namespace torv::cli
