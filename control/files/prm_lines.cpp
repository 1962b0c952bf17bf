#include "control/files/prm_lines.h"

#include <cstring>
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

LineReader::LineReader(std::string_view text) : fromMemory_(true), text_(text) {}

std::string_view LineReader::ahead()
{
    if (!fromMemory_ && text_.size() - offset_ < kPieceLength && !std::feof(file_.get()) &&
        !std::ferror(file_.get())) {
        // Move what is left to the front and fill the rest of the buffer.
        const size_t left = text_.size() - offset_;
        if (left > 0) {
            std::memmove(buffer_.data(), text_.data() + offset_, left);
        }
        size_t filled = left;
        while (filled < buffer_.size()) {
            const size_t read = std::fread(buffer_.data() + filled, 1, buffer_.size() - filled, file_.get());
            if (read == 0) {
                break;
            }
            filled += read;
        }
        text_ = std::string_view(buffer_.data(), filled);
        offset_ = 0;
    }
    return text_.substr(offset_);
}

bool LineReader::next(std::string_view& line)
{
    if (!ok()) {
        return false;
    }
    // A piece ends after the first CR LF within its first kPieceLength
    // bytes, or after kPieceLength bytes without one.
    const std::string_view window = ahead().substr(0, kPieceLength);
    const size_t crLf = window.find("\r\n");
    size_t length = 0;
    if (crLf != std::string_view::npos) {
        length = crLf + 2;
    } else if (window.size() == kPieceLength) {
        length = kPieceLength;
    } else {
        return false; // a final piece without CR LF is dropped
    }
    // A file that grew past the limit while it was read is no PRM file.
    if (!fromMemory_) {
        bytesRead_ += length;
    }
    if (bytesRead_ > kMaxBytes) {
        tooLong_ = true;
        return false;
    }
    line = window.substr(0, length);
    offset_ += length;
    return true;
}

bool LineReader::failed() const
{
    if (fromMemory_) {
        return false;
    }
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
