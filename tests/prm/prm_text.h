// PRM files for the reader's tests: lines joined with CR LF, written to a
// private directory and read with PRRReadPRM.
#pragma once

#include "control/torvctl.h"
#include "tests/support/temp_dir.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace torv::test {

// Each line followed by CR LF.
inline std::string crlf(std::initializer_list<std::string_view> lines)
{
    std::string text;
    for (std::string_view line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

struct PrmDeleter {
    void operator()(PrmRecord* record) const { PRRFreePRM(record); }
};
using PrmPtr = std::unique_ptr<PrmRecord, PrmDeleter>;

class PrmFiles {
public:
    // Writes the text (bytes as given) to a new file and returns its path.
    std::string write(const std::string& text)
    {
        return dir_.write("f" + std::to_string(next_++) + ".prm", text);
    }
    // Writes and reads the text; null when the read fails.
    PrmPtr read(const std::string& text) { return PrmPtr(PRRReadPRM(write(text).c_str(), 0)); }
    [[nodiscard]] const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    int next_ = 0;
};

} // namespace torv::test
