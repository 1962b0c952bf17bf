/*
 * POSIX file helpers: a bounded whole-file read, atomic replacement through a temporary file and
 * rename, removal of temporaries left by dead writers, and an exclusive flock on a folder. Fd owns
 * a descriptor, so every early return closes it. removeStaleTemporaries deletes any file matching
 * the temporary name pattern, so it relies on writers of the same path holding the FolderLock.
 */
#include "platform/files/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace torv::platform {

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool closeChecked()
    {
        // Ownership is dropped before closing, so the destructor never closes the descriptor a
        // second time. close's own result is reported, since it can surface a delayed write error.
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // An interrupted write is retried. A write of zero bytes counts as failure, which keeps
        // the loop from spinning.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::filesystem::path resolveTarget(const std::filesystem::path& path)
{
    std::error_code error;
    // Only a symlink is resolved. weakly_canonical follows the whole chain, so the final target is
    // replaced rather than the link. For other paths, or when resolving fails, the absolute path
    // is used.
    if (std::filesystem::is_symlink(path, error)) {
        std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
        if (!error) {
            return target;
        }
    }
    return std::filesystem::absolute(path, error);
}

} // namespace

FileBytes readWholeFile(const std::filesystem::path& path, std::size_t limit)
{
    FileBytes result;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        // ENOENT means missing; any other open failure means unreadable.
        result.status = errno == ENOENT ? FileReadStatus::missing : FileReadStatus::unreadable;
        return result;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        result.status = FileReadStatus::unreadable;
        return result;
    }
    if (static_cast<std::size_t>(info.st_size) > limit) {
        result.status = FileReadStatus::tooLarge;
        return result;
    }
    // The buffer starts at the size fstat reports, and the loop reads until read returns 0.
    result.bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t have = 0;
    while (true) {
        if (have == result.bytes.size()) {
            // The buffer grows to at most limit + 1, so filling it proves the file is over the
            // limit. Example: limit 100 and fstat size 100 fill the buffer, which grows to 101.
            // One more byte makes it tooLarge; a read of 0 instead ends the loop with 100 bytes.
            if (result.bytes.size() >= limit + 1) {
                result.status = FileReadStatus::tooLarge;
                return result;
            }
            // The file may have grown since fstat: look for more.
            result.bytes.resize(std::min(limit + 1, result.bytes.size() + 4096));
        }
        ssize_t got = ::read(fd.get(), result.bytes.data() + have, result.bytes.size() - have);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // Bytes already read are discarded on error.
            result.bytes.clear();
            result.status = FileReadStatus::unreadable;
            return result;
        }
        if (got == 0) {
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    result.bytes.resize(have);
    if (have > limit) {
        result.bytes.clear();
        result.status = FileReadStatus::tooLarge;
        return result;
    }
    result.status = FileReadStatus::ok;
    return result;
}

bool replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::path target = resolveTarget(path);
    std::filesystem::path folder = target.parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The temporary file goes in the same folder, so rename stays within one filesystem. mkstemp
    // replaces the six X's and creates the file exclusively. For "x.ini", a name like
    // ".x.ini.Ab12Cd" results.
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    Fd temp(::mkstemp(pattern.data()));
    if (temp.get() < 0) {
        return false;
    }
    struct stat old {};
    mode_t mode = 0;
    if (::stat(target.c_str(), &old) == 0) {
        // Mode bits, including setuid, setgid and sticky, are copied from the existing file.
        mode = old.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so the old mask is put back at once.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0644 & ~mask;
    }
    // fsync runs before the rename, so the data is on disk before the name points at it.
    bool written = ::fchmod(temp.get(), mode) == 0 && writeAll(temp.get(), bytes) && ::fsync(temp.get()) == 0;
    // closeChecked is on the left of the &&, so the descriptor is closed even when writing failed.
    written = temp.closeChecked() && written;
    if (!written || ::rename(pattern.c_str(), target.c_str()) != 0) {
        ::unlink(pattern.c_str());
        return false;
    }
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Flushing the folder makes the rename itself durable. A failure here is ignored, because the
    // file has already been replaced.
    if (dir.get() >= 0) {
        ::fsync(dir.get());
    }
    return true;
}

void removeStaleTemporaries(const std::filesystem::path& path)
{
    std::filesystem::path target = resolveTarget(path);
    std::string prefix = "." + target.filename().string() + ".";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), error)) {
        std::string name = entry.path().filename().string();
        // Only regular files named with the prefix plus exactly six characters are removed,
        // matching mkstemp's suffix.
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix) && entry.is_regular_file(error)) {
            std::filesystem::remove(entry.path(), error);
        }
    }
}

FolderLock::FolderLock(const std::filesystem::path& folder)
{
    std::error_code error;
    // The folder is created first, so a lock can be taken on a fresh destination.
    std::filesystem::create_directories(folder, error);
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        return;
    }
    int rc = 0;
    do {
        // LOCK_EX blocks until every other holder releases. The call is retried when a signal
        // interrupts it.
        rc = ::flock(fd_, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd_);
        // On failure, callers see the lock as not held through held().
        fd_ = -1;
    }
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

} // namespace torv::platform
