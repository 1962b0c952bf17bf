/*
 * Decides a load file's format and turns raw binaries and ELF files into Intel HEX text.
 * resolveFormat uses the given format, or else the file's ELF magic, or else binary when an offset
 * is given, or else HEX. ConvertedFile::convert reads the whole file without blocking and hands
 * the bytes to elfSegments or binarySegments. It then writes intelHexText into an anonymous memory
 * file stamped with the original's times. The object owns that descriptor, and path() names it
 * under /proc/self/fd so the library's reader can open it by name while the object lives.
 */
#include "frontend/input_format.h"

#include "frontend/image_segments.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace torv::frontend {

namespace {

struct FormatName {
    InputFormat format;
    std::string_view name;
};

// The single table both name lookups search; its names and formats are each unique.
constexpr std::array<FormatName, 4> kFormatNames{{
    {InputFormat::Auto, "auto"},
    {InputFormat::Hex, "hex"},
    {InputFormat::Binary, "bin"},
    {InputFormat::Elf, "elf"},
}};

// The largest file converted: an ELF file carries symbols and debug
// sections besides its segments.
constexpr off_t kLimitBytes = off_t{256} << 20;

// Closes the descriptor when it leaves scope. convert sets fd to -1 to keep one open past that
// point.
struct Fd {
    int fd = -1;
    explicit Fd(int value) : fd(value) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// The whole regular file, with its status; false with `error` set. Opened
// without blocking, so that a FIFO is refused instead of waited on.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, struct stat& info,
                   std::string& error)
{
    // Opening without blocking means a FIFO with no writer returns at once instead of hanging; the
    // later S_ISREG test then refuses it.
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // The caller zeroes info, so when fstat itself fails the mode tests false and the text is
        // "not a regular file".
        error = S_ISDIR(info.st_mode) ? "a folder" : "not a regular file";
        return false;
    }
    // Checked before resizing, so an oversized file is never allocated; the limit is 256 MiB.
    if (info.st_size > kLimitBytes) {
        error = "larger than " + std::to_string(kLimitBytes >> 20) + " MiB";
        return false;
    }
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    // Short reads continue and EINTR retries. A zero read before the expected size means the file
    // got shorter after fstat.
    while (done < bytes.size()) {
        ssize_t got = ::read(file.fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            error = got < 0 ? std::strerror(errno) : "the file shrank while it was read";
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // A zero-byte write counts as failure, so the loop cannot spin without progress.
        if (put <= 0) {
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

bool beginsWithElfMagic(const std::string& path)
{
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    std::array<char, 4> magic{};
    // Exactly four bytes at offset 0 must match the ELF magic; a shorter file gives false.
    return ::pread(file.fd, magic.data(), magic.size(), 0) == 4 && std::memcmp(magic.data(),
                                                                               "\x7F"
                                                                               "ELF",
                                                                               4) == 0;
}

} // namespace

// Exact, case-sensitive match, so "HEX" gives nullopt.
std::optional<InputFormat> inputFormatByName(std::string_view name)
{
    for (const FormatName& entry : kFormatNames) {
        if (entry.name == name) {
            return entry.format;
        }
    }
    return std::nullopt;
}

std::string_view inputFormatName(InputFormat format)
{
    for (const FormatName& entry : kFormatNames) {
        if (entry.format == format) {
            return entry.name;
        }
    }
    // Reached only by a value outside the table.
    return "auto";
}

bool parseAddress(std::string_view text, uint32_t& address)
{
    int base = 10;
    // The prefix is tested before the suffix. "1000h" parses as 4096, while "0x1000h" keeps the
    // 'h', leaves from_chars short of the end, and fails. A bare "h" or "0x" is empty and fails.
    // An out-of-range value or a sign also fails.
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    } else if (text.ends_with('h') || text.ends_with('H')) {
        text.remove_suffix(1);
        base = 16;
    }
    if (text.empty()) {
        return false;
    }
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), address, base);
    return ec == std::errc() && end == text.data() + text.size();
}

InputFormat resolveFormat(const std::string& path, const InputSpec& spec)
{
    // An explicit format wins over the content. The offset decides only when no ELF magic is
    // found.
    if (spec.format != InputFormat::Auto) {
        return spec.format;
    }
    if (beginsWithElfMagic(path)) {
        return InputFormat::Elf;
    }
    return spec.offset ? InputFormat::Binary : InputFormat::Hex;
}

// The moved-from object is left at -1, so its destructor and ok() see no file.
ConvertedFile::ConvertedFile(ConvertedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(std::move(other.error_))
{}

ConvertedFile& ConvertedFile::operator=(ConvertedFile&& other) noexcept
{
    // Without this guard, a self-move would close the descriptor and then take -1 from itself.
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        error_ = std::move(other.error_);
    }
    return *this;
}

ConvertedFile::~ConvertedFile()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string ConvertedFile::path() const
{
    // For example, descriptor 5 gives "/proc/self/fd/5". Check ok() first, because a failed
    // conversion would give a -1 here.
    return "/proc/self/fd/" + std::to_string(fd_);
}

ConvertedFile ConvertedFile::convert(const std::string& path, InputFormat format, uint32_t offset)
{
    ConvertedFile converted;
    std::vector<uint8_t> bytes;
    struct stat info {};
    if (!readWholeFile(path, bytes, info, converted.error_)) {
        return converted;
    }
    // Any format other than Elf is treated as a raw binary here, and the offset applies only to
    // that branch.
    SegmentRead read = format == InputFormat::Elf ? elfSegments(bytes) : binarySegments(bytes, offset);
    if (!read.error.empty()) {
        // The prefix tells which conversion failed, because error() carries no path.
        converted.error_ = (format == InputFormat::Elf ? "ELF file: " : "raw binary: ") + read.error;
        return converted;
    }
    std::string text = intelHexText(read.segments);
    // The name is only a label for the memory file. MFD_CLOEXEC keeps the descriptor out of child
    // processes.
    Fd memory(::memfd_create("torv-load", MFD_CLOEXEC));
    if (memory.fd < 0 || !writeAll(memory.fd, text)) {
        converted.error_ = std::string("cannot hold the converted image: ") + std::strerror(errno);
        return converted;
    }
    // The reader stamps the image with the file's time: the original's.
    const std::array<struct timespec, 2> times{info.st_atim, info.st_mtim};
    ::futimens(memory.fd, times.data());
    // Takes the descriptor out of the local Fd so it stays open for the returned object.
    converted.fd_ = std::exchange(memory.fd, -1);
    return converted;
}

} // namespace torv::frontend
