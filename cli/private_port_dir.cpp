#include "cli/private_port_dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace torv::cli {

PrivatePortDir::~PrivatePortDir()
{
    for (const std::string& link : links_) {
        ::unlink(link.c_str());
    }
    if (!path_.empty()) {
        ::rmdir(path_.c_str());
    }
}

bool PrivatePortDir::create(std::string& error)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/torv-cli-ports-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        error = "cannot create a private port folder " + pattern + ": " + std::strerror(errno);
        return false;
    }
    path_ = buffer.data();
    return true;
}

bool PrivatePortDir::link(unsigned number, const std::string& device, std::string& error)
{
    std::string link = path_ + "/COM" + std::to_string(number);
    if (::symlink(device.c_str(), link.c_str()) != 0) {
        error = "cannot link " + link + " to " + device + ": " + std::strerror(errno);
        return false;
    }
    links_.push_back(link);
    return true;
}

} // namespace torv::cli
