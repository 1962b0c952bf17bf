/*
 * Copies one device file into place under an overwrite rule, asking the window when the rule says
 * to. copyDeviceFile compares the versions of the source and the existing file and decides from
 * the mode, or from the user's answer, whether to copy or skip. It then calls copyFileReplacing,
 * which streams the bytes into a mkstemp file beside the destination and renames that file over
 * the destination. The caller's OverwriteSetting carries the last answer from one call to the
 * next, and the returned mode is the one to use for the next file.
 */
#include "installers/devfile/copy_routine.h"

#include "installers/devfile/file_version.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torv::zarlin {
namespace {

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    // Marks the descriptor closed before closing it, so the destructor never closes it a second
    // time; the result lets the caller see errors that close reports for written data.
    [[nodiscard]] bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Loops because write may take fewer bytes than asked. An interrupted call is retried, and a
// zero-byte write counts as failure so the loop cannot spin.
[[nodiscard]] bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

[[nodiscard]] bool copyContents(int from, int to)
{
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!writeAll(to, buffer.data(), static_cast<std::size_t>(got))) {
            return false;
        }
    }
}

// A value outside the three choices falls back to modeNever, so nothing is copied.
[[nodiscard]] int modeOf(OverwriteChoice choice)
{
    switch (choice) {
    case OverwriteChoice::newerOnly:
        return modeNewerOnly;
    case OverwriteChoice::always:
        return modeAlways;
    case OverwriteChoice::never:
        return modeNever;
    }
    return modeNever;
}

// modeAsk and modeNever both give false. Example: mode 1 with an older source gives false.
[[nodiscard]] bool copyByMode(int mode, bool sourceNewer)
{
    return mode == modeAlways || (mode == modeNewerOnly && sourceNewer);
}

[[nodiscard]] bool pathExists(const std::filesystem::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

bool copyFileReplacing(const std::filesystem::path& source, const std::filesystem::path& destination)
{
    Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (from.get() < 0 || ::fstat(from.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(destination.parent_path(), error);
    if (error) {
        return false;
    }
    // The temporary file sits in the destination folder so the rename stays on one file system;
    // mkstemp fills in the six X characters and creates the file exclusively.
    std::string temporary = (destination.parent_path() / ("." + destination.filename().string() + ".XXXXXX"));
    Descriptor to(::mkstemp(temporary.data()));
    if (to.get() < 0) {
        return false;
    }
    const std::array<timespec, 2> times{info.st_atim, info.st_mtim};
    // The steps stop at the first failure: contents, then fsync so the data is on disk before the
    // rename, then the permission bits only, then the times, then close so its error is seen.
    const bool written = copyContents(from.get(), to.get()) && ::fsync(to.get()) == 0 &&
                         ::fchmod(to.get(), info.st_mode & 07777) == 0 &&
                         ::futimens(to.get(), times.data()) == 0 && to.close();
    if (!written || ::rename(temporary.c_str(), destination.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

int copyDeviceFile(DevfileUi& ui, const CopyRequest& request, OverwriteSetting& memory)
{
    const auto source = request.sourceFolder / request.fileName;
    const auto destination = request.destinationFolder / request.fileName;
    // Without a comparison path, the destination itself is the existing file to check.
    const auto existing = request.comparison.value_or(destination);
    int mode = request.mode;
    if (pathExists(existing)) {
        const auto sourceVersion = readFileVersion(source);
        const auto existingVersion = readFileVersion(existing);
        if (!sourceVersion || !existingVersion) {
            return copyFailed;
        }
        const bool newer = isNewer(*sourceVersion, *existingVersion);
        bool copy = copyByMode(mode, newer);
        // The answer is stored even when it applies to this file only. The mode changes only when
        // the user keeps the setting, so later files are not asked.
        if (mode == modeAsk) {
            auto answer = ui.askOverwrite(
                {request.fileName, sourceVersion->text(), existingVersion->text(), newer, memory});
            if (!answer) {
                return copyCancelled;
            }
            memory = *answer;
            copy = copyByMode(modeOf(answer->choice), newer);
            if (answer->sameSetting) {
                mode = modeOf(answer->choice);
            }
        }
        // Skipping is not a failure: the current mode goes back to the caller, for example 1 after
        // a newer-only skip.
        if (!copy) {
            return mode;
        }
    }
    if (!copyFileReplacing(source, destination)) {
        return copyFailed;
    }
    // After a successful copy, a separate comparison file is deleted; if that delete fails, the
    // new copy stays but the call reports copyFailed.
    if (existing != destination && pathExists(existing)) {
        std::error_code error;
        if (!std::filesystem::remove(existing, error)) {
            return copyFailed;
        }
    }
    return mode;
}

} // namespace torv::zarlin
