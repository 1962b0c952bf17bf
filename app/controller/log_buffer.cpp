/*
 * Keeps the log as one growing string of lines joined by CR LF, and returns only the newly added
 * text.
 */
#include "app/controller/log_buffer.h"

namespace torv::app {

std::string_view LogBuffer::append(std::string_view line)
{
    size_t before = text_.size();
    if (!text_.empty()) {
        text_.append("\r\n");
    }
    text_.append(line);
    return std::string_view(text_).substr(before);
}

} // namespace torv::app
