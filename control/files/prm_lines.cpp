#include "control/files/prm_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torv::prm {
namespace {

// Opens without blocking (a FIFO would wait for a writer), then keeps only a
// regular file of at most `maxBytes`, switched back to blocking reads.
std::FILE* openRegularFile(const char* path, size_t maxBytes)
{
    if (path == nullptr) {
        return nullptr;
    }
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info = {};
    const bool fits = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
                      static_cast<uint64_t>(info.st_size) <= maxBytes;
    const int flags = fits ? ::fcntl(fd, F_GETFL) : -1;
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
    }
    return file;
}

} // namespace

LineReader::LineReader(const char* path) : file_(openRegularFile(path, kMaxBytes)) {}

bool LineReader::next(std::string_view& line)
{
    if (!file_) {
        return false;
    }
    size_t length = 0;
    for (;;) {
        int c = std::getc(file_.get());
        if (c == EOF) {
            return false; // a final piece without CR LF is dropped
        }
        if (++bytesRead_ > kMaxBytes) {
            tooLong_ = true;
            return false;
        }
        buffer_[length++] = static_cast<char>(c);
        bool endsInCrLf = length >= 2 && buffer_[length - 2] == '\r' && buffer_[length - 1] == '\n';
        if (endsInCrLf || length == kPieceLength) {
            line = std::string_view(buffer_.data(), length);
            return true;
        }
    }
}

bool LineReader::failed() const
{
    return !file_ || tooLong_ || std::ferror(file_.get()) != 0;
}

std::string_view lineText(std::string_view line)
{
    size_t nul = line.find('\0');
    if (nul != std::string_view::npos) {
        line = line.substr(0, nul);
    }
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    return line;
}

bool skippedLine(std::string_view text)
{
    if (!text.empty() && text.front() == ';') {
        return true;
    }
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string_view skipIndent(std::string_view text)
{
    size_t start = text.find_first_not_of(" \t");
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

std::string_view sectionName(std::string_view text)
{
    return text.substr(0, text.find_first_of(" \t]"));
}

} // namespace torv::prm
