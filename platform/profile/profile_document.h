// An INI-format profile held in memory: sections in brackets, key=value
// lines, comments and any other line kept as they stand. Lookups follow the
// Windows profile rules: section and key names compare without regard to
// (ASCII) case, keep their case when written, and are trimmed, as are values.
// The first section of a name and the first key of a name in it win.
//
// A ProfileDocument is a plain value: not thread-safe for concurrent changes;
// concurrent const use is safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace torv::platform {

class ProfileDocument {
public:
    ProfileDocument() = default;
    // Any bytes: lines end at "\r\n", "\n" or a lone "\r"; NUL bytes and
    // invalid UTF-8 are kept as ordinary bytes.
    [[nodiscard]] static ProfileDocument parse(std::string_view bytes);

    // The trimmed value, or `fallback` when the section or key is missing.
    [[nodiscard]] std::string text(std::string_view section, std::string_view key,
                                   std::string_view fallback) const;
    // The platform's profile-integer rule: a missing key or an empty value
    // gives `fallback`; otherwise an optional sign and the leading decimal
    // digits ("0x" for hexadecimal) count, so text that is no number reads as
    // 0. Values beyond the 32-bit range are held at its ends.
    [[nodiscard]] std::int32_t integer(std::string_view section, std::string_view key,
                                       std::int32_t fallback) const;
    // Section names in file order, each name once, as first spelled.
    [[nodiscard]] std::vector<std::string> sections() const;
    // The keys of a section in file order (empty when the section is missing).
    [[nodiscard]] std::vector<std::string> keys(std::string_view section) const;
    // The "key=value" lines of a section, trimmed, in file order.
    [[nodiscard]] std::vector<std::string> sectionLines(std::string_view section) const;

    // Changes. A name or value that would break the file's lines (CR, LF or
    // NUL anywhere, "=" in a key, "]" in a section, a key starting with "[" or
    // ";", an empty name) is refused: the result is false and nothing changes.
    [[nodiscard]] bool set(std::string_view section, std::string_view key, std::string_view value);
    // True when the key existed and was removed.
    bool removeKey(std::string_view section, std::string_view key);
    // Removes the section's header and every line up to the next section.
    bool removeSection(std::string_view section);

    // The whole file, every line ending with the file's own line end ("\n"
    // for a new file, "\r\n" when the file's first line ended so).
    [[nodiscard]] std::string serialize() const;

private:
    enum class LineKind : std::uint8_t { other, section, entry };
    // One section or entry line, or a run of other lines (comments, blank
    // lines, lines without "="), which are kept joined by the file's line end.
    struct Line {
        std::string raw;
        LineKind kind = LineKind::other;
        std::size_t nameAt = 0; // section or key name, trimmed, inside raw
        std::size_t nameLength = 0;
        std::size_t valueAt = 0; // entry value, trimmed, inside raw
        std::size_t valueLength = 0;
        [[nodiscard]] std::string_view name() const
        {
            return std::string_view(raw).substr(nameAt, nameLength);
        }
        [[nodiscard]] std::string_view value() const
        {
            return std::string_view(raw).substr(valueAt, valueLength);
        }
    };
    [[nodiscard]] static Line classify(std::string raw);
    struct Section {
        std::size_t header = 0;                               // index of the "[name]" line
        std::size_t end = 0;                                  // one past its last line
        std::unordered_map<std::string, std::size_t> entries; // folded key -> first line
    };

    void reindex();
    // After set() appended "[section]" and its first key at the end.
    void indexAppendedSection();
    // After set() inserted a key line at `lineAt` in section `sectionAt`.
    void indexInsertedEntry(std::size_t sectionAt, std::size_t lineAt);
    [[nodiscard]] const Section* findSection(std::string_view section) const;
    [[nodiscard]] const Line* findEntry(std::string_view section, std::string_view key) const;

    std::vector<Line> lines_;
    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t> sectionIndex_; // folded name -> first section
    std::string lineEnd_ = "\n";
};

// ASCII case folding and blank trimming used by the profile rules.
[[nodiscard]] std::string foldCase(std::string_view text);
[[nodiscard]] std::string_view trimBlanks(std::string_view text);

} // namespace torv::platform
