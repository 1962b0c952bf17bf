#include "app/controller/log_buffer.h"

namespace torv::app {

void LogBuffer::append(std::string_view line)
{
    if (!text_.empty()) {
        text_.append("\r\n");
    }
    text_.append(line);
}

} // namespace torv::app
