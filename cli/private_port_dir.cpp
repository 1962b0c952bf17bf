#include "cli/private_port_dir.h"

#include "cli/signal_cleanup.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace torv::cli {

PrivatePortDir::~PrivatePortDir()
{
    // Removed before the signal handler forgets them: a second signal in
    // between finds nothing left to remove.
    for (const std::string& link : links_) {
        ::unlink(link.c_str());
        dropCleanupPath(link);
    }
    if (!path_.empty()) {
        ::rmdir(path_.c_str());
        dropCleanupPath(path_);
    }
}

bool PrivatePortDir::create(std::string& error)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/torv-cli-ports-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // No signal between creating the folder and registering it for removal.
    sigset_t stops;
    sigset_t before;
    sigemptyset(&stops);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&stops, signal);
    }
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    bool made = ::mkdtemp(buffer.data()) != nullptr;
    int madeErrno = errno;
    if (made) {
        path_ = buffer.data();
        addCleanupPath(path_);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!made) {
        error = "cannot create a private port folder " + pattern + ": " + std::strerror(madeErrno);
        return false;
    }
    return true;
}

bool PrivatePortDir::link(unsigned number, const std::string& device, std::string& error)
{
    std::string link = path_ + "/COM" + std::to_string(number);
    addCleanupPath(link); // before it exists: removing a missing link is harmless
    if (::symlink(device.c_str(), link.c_str()) != 0) {
        error = "cannot link " + link + " to " + device + ": " + std::strerror(errno);
        dropCleanupPath(link);
        return false;
    }
    links_.push_back(link);
    return true;
}

} // namespace torv::cli
