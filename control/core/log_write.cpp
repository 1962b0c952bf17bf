// PRRLogWrite: appends one formatted text to a log file.
#include "control/torvctl.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Writes all of `text`, retrying short writes; gives up on an error.
void writeAll(int fd, const char* text, size_t length)
{
    while (length > 0) {
        ssize_t written = ::write(fd, text, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
}

} // namespace

extern "C" TORV_API void PRRLogWrite(const char* fileName, const char* format, ...)
{
    if (fileName == nullptr || format == nullptr) {
        return;
    }
    std::array<char, 256> text{};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);

    int fd = ::open(fileName, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        return; // neither created nor opened: the text is dropped
    }
    writeAll(fd, text.data(), std::strlen(text.data()));
    ::close(fd);
}
