// The log's text: every line since the last clear. Appending costs the
// length of the line, never the length of the log.
#pragma once

#include <string>
#include <string_view>

namespace torv::app {

class LogBuffer {
public:
    // Appends CR LF and the line, or only the line when the log is empty;
    // returns what the text gained.
    std::string_view append(std::string_view line);
    void clear() { text_.clear(); }
    [[nodiscard]] const std::string& text() const { return text_; }
    [[nodiscard]] bool empty() const { return text_.empty(); }

private:
    std::string text_;
};

} // namespace torv::app
