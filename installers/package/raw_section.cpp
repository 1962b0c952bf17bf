/*
 * Reads one section of a profile file as plain lines, without key=value parsing. rawSectionLines
 * walks the bytes with nextLine, recognises headers with sectionName, and collects the trimmed
 * lines under the first header whose case-folded name matches. leadingNumber turns text into an
 * int, clamping values that fall outside the int range.
 */
#include "installers/package/raw_section.h"

#include "platform/profile/profile_document.h"

#include <cstdint>
#include <limits>

namespace torv::install {

namespace {

// The next line of `bytes` from `at`; `at` moves past its line end.
std::string_view nextLine(std::string_view bytes, std::size_t& at)
{
    std::size_t start = at;
    // A line ends at CR or LF. A CR directly followed by LF is consumed as one end, so "a\r\nb"
    // gives "a" then "b" with no empty line between them.
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
        at = bytes.size();
        // The last line may have no line end at all.
        return bytes.substr(start);
    }
    at = end + 1;
    if (bytes[end] == '\r' && at < bytes.size() && bytes[at] == '\n') {
        ++at;
    }
    return bytes.substr(start, end - start);
}

// The section name of a "[name]" line, or nothing for other lines.
bool sectionName(std::string_view line, std::string_view& name)
{
    if (line.empty() || line.front() != '[') {
        return false;
    }
    std::string_view inner = line.substr(1);
    // An unclosed "[name" still counts as a header, because find returns npos and substr keeps the
    // rest. "[ Hello ]" gives "Hello".
    name = platform::trimBlanks(inner.substr(0, inner.find(']')));
    return true;
}

} // namespace

std::vector<std::string> rawSectionLines(std::string_view bytes, std::string_view section)
{
    std::vector<std::string> lines;
    std::string wanted = platform::foldCase(platform::trimBlanks(section));
    bool inside = false;
    bool seen = false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::string_view line = platform::trimBlanks(nextLine(bytes, at));
        std::string_view name;
        if (sectionName(line, name)) {
            // Once inside the wanted section, any header ends it, and the remaining bytes are not
            // read.
            if (inside) {
                break;
            }
            inside = !seen && platform::foldCase(name) == wanted;
            seen = seen || inside;
            continue;
        }
        if (inside && !line.empty()) {
            lines.emplace_back(line);
        }
    }
    return lines;
}

int leadingNumber(std::string_view text)
{
    text = platform::trimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    // The limit is INT_MAX + 1, so "-2147483648" reaches INT_MIN exactly. value is held at that
    // limit while reading, so a long digit run cannot overflow int64.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<int>::max()} + 1;
    for (char c : text) {
        if (c < '0' || c > '9') {
            // Digits stop at the first non-digit: "12abc" gives 12, "abc" gives 0, and "- 5" gives
            // 0, since the blank follows the sign.
            break;
        }
        value = value * 10 + (c - '0');
        if (value > limit) {
            value = limit;
        }
    }
    value = negative ? -value : value;
    // A positive value held at the limit drops to INT_MAX. For example, "99999999999" gives
    // INT_MAX and "-99999999999" gives INT_MIN.
    if (value > std::numeric_limits<int>::max()) {
        value = std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);
}

} // namespace torv::install
