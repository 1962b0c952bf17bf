// Lines of a PRM file as the reader and the checksum see them: CR LF ends a
// line (a lone LF does not), a stretch without CR LF is cut into pieces of 255
// characters, and a final piece without CR LF is not read. The bytes come
// from a file or from text already in memory; the lines are cut the same way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>

namespace torv::prm {

class LineReader {
public:
    // Opens `path` for reading when it is a regular file of at most kMaxBytes
    // (a FIFO or a device is refused before it could block or run on without
    // end); check ok() before reading lines.
    explicit LineReader(const char* path);
    // Reads the bytes of `text`, which must outlive the reader.
    explicit LineReader(std::string_view text);

    [[nodiscard]] bool ok() const { return fromMemory_ || file_ != nullptr; }
    // The next line with its CR LF (a cut piece has none). False at the end
    // of the file or on a read error (failed() tells which).
    [[nodiscard]] bool next(std::string_view& line);
    [[nodiscard]] bool failed() const;

    static constexpr size_t kPieceLength = 255;
    // A PRM file is a few kilobytes; one of a megabyte is no PRM file.
    static constexpr size_t kMaxBytes = size_t{1} << 20;

private:
    // The bytes not yet cut into lines: for a file, at least one piece's
    // worth unless the file ends sooner.
    std::string_view ahead();

    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    bool fromMemory_ = false;
    // The bytes ahead are text_ from offset_; for a file, text_ is the part
    // of buffer_ read so far.
    std::string_view text_;
    size_t offset_ = 0;
    std::array<char, 16 * kPieceLength> buffer_{};
    size_t bytesRead_ = 0;
    bool tooLong_ = false; // the file grew past kMaxBytes while it was read
};

// The line's useful text: cut at the first NUL byte, without a trailing LF.
std::string_view lineText(std::string_view line);
// A comment (";" in the first column) or a line of only blanks, tabs, CR, LF.
bool skippedLine(std::string_view text);
// The text after the leading blanks and tabs.
std::string_view skipIndent(std::string_view text);
// The first token of a section header line: it includes the "[" and ends at
// a blank, a tab, "]" or the end of the line.
std::string_view sectionName(std::string_view text);

} // namespace torv::prm
