/*
 * Takes an exclusive, non-blocking flock on <name>.lock in a folder and keeps the descriptor open
 * while the object lives; closing it releases the lock.
 */
#include "platform/process/single_instance.h"

#include "platform/folders/folders.h"

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace torv::platform {

SingleInstance::SingleInstance(std::string_view name) : SingleInstance(name, runtimeFolder()) {}

SingleInstance::SingleInstance(std::string_view name, const std::filesystem::path& folder)
{
    std::string file(name);
    for (char& c : file) {
        // Keeps the lock file inside the folder: "a/b" becomes "a_b.lock".
        if (c == '/' || c == '\0') {
            c = '_';
        }
    }
    std::filesystem::path path = folder / (file + ".lock");
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

SingleInstance::~SingleInstance()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

} // namespace torv::platform
