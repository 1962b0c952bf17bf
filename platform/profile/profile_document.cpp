/*
 * Parses INI text into a list of Line records and keeps a case-folded index over them. parse
 * splits the bytes at line breaks, classify marks each line as section, entry or other and records
 * where its trimmed name and value sit in the raw text, and reindex builds the section list and
 * name maps from the lines. Lookups fold and trim the asked names and go through the maps; set
 * patches the index in place, while removals rebuild it. serialize joins the raw lines with the
 * line end of the first break seen.
 */
#include "platform/profile/profile_document.h"

#include <algorithm>
#include <limits>

namespace torv::platform {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool hasLineBreak(std::string_view text)
{
    // The explicit length 3 is needed: the plain literal would stop at its NUL and leave NUL out
    // of the search.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool validSection(std::string_view section)
{
    // Emptiness is judged after trimming, but the break and bracket checks look at the whole
    // untrimmed text.
    std::string_view name = trimBlanks(section);
    return !name.empty() && !hasLineBreak(section) && section.find(']') == std::string_view::npos;
}

bool validKey(std::string_view key)
{
    // A key starting with "[" or ";" would read back as a section header or a comment.
    std::string_view name = trimBlanks(key);
    return !name.empty() && !hasLineBreak(key) && key.find('=') == std::string_view::npos &&
           name.front() != '[' && name.front() != ';';
}

int digitValue(char c, int base)
{
    // Starting from base makes any non-digit fail the test below: "x" yields 16 in base 16, so -1;
    // "7" in base 10 yields 7.
    int value = base;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (base == 16 && lowerAscii(c) >= 'a' && lowerAscii(c) <= 'f') {
        value = lowerAscii(c) - 'a' + 10;
    }
    return value < base ? value : -1;
}

std::int32_t parseProfileInteger(std::string_view text)
{
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    int base = 10;
    // "0x" is looked for after the optional sign, so "-0x10" reads -16 and "0x" alone reads 0.
    if (text.size() >= at + 2 && text[at] == '0' && lowerAscii(text[at + 1]) == 'x') {
        base = 16;
        at += 2;
    }
    // limit is 2^31, one past the int32 maximum, so a negative magnitude can still reach the int32
    // minimum.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        int digit = digitValue(text[at], base);
        if (digit < 0) {
            break;
        }
        // Capping at each step keeps magnitude * base + digit at most 2^31 * 16 + 15, far inside
        // int64.
        magnitude = std::min(limit, magnitude * base + digit);
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    // Example: "3000000000" caps at 2^31 and clamps to 2147483647; "-3000000000" gives
    // -2147483648.
    value = std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(value);
}

} // namespace

std::string foldCase(std::string_view text)
{
    std::string folded(text);
    // Only A to Z are folded, so bytes above 127 compare as they stand, whatever the locale.
    std::transform(folded.begin(), folded.end(), folded.begin(), lowerAscii);
    return folded;
}

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

ProfileDocument::Line ProfileDocument::classify(std::string raw)
{
    Line line;
    line.raw = std::move(raw);
    std::string_view whole(line.raw);
    std::string_view text = trimBlanks(whole);
    // Offsets rather than views are stored so that name() and value() stay right after the Line
    // and its string are moved or copied.
    auto offsetOf = [&](std::string_view part) {
        return static_cast<std::size_t>(part.data() - whole.data());
    };
    // Blank lines and lines whose first non-blank is ";" stay LineKind::other.
    if (text.empty() || text.front() == ';') {
        return line;
    }
    if (text.front() == '[') {
        std::string_view inner = text.substr(1);
        // The name ends at the first "]" or the line's end: "[ Main ] x" gives "Main", and "[Main"
        // is a section too.
        inner = trimBlanks(inner.substr(0, inner.find(']')));
        line.kind = LineKind::section;
        // Offset 0 with length 0 keeps name() empty without depending on where an empty view
        // points.
        line.nameAt = inner.empty() ? 0 : offsetOf(inner);
        line.nameLength = inner.size();
        return line;
    }
    // Only the first "=" splits, so "a=b=c" gives key "a" and value "b=c".
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return line;
    }
    std::string_view name = trimBlanks(text.substr(0, equals));
    std::string_view value = trimBlanks(text.substr(equals + 1));
    line.kind = LineKind::entry;
    // "=x" is an entry with an empty name; reindex files it under the empty key.
    line.nameAt = name.empty() ? 0 : offsetOf(name);
    line.nameLength = name.size();
    line.valueAt = value.empty() ? 0 : offsetOf(value);
    line.valueLength = value.size();
    return line;
}

ProfileDocument ProfileDocument::parse(std::string_view bytes)
{
    ProfileDocument document;
    std::size_t start = 0;
    bool firstEnd = true;
    while (start < bytes.size()) {
        std::size_t stop = bytes.find_first_of("\r\n", start);
        std::size_t end = stop == std::string_view::npos ? bytes.size() : stop;
        std::string_view text = bytes.substr(start, end - start);
        Line line = classify(std::string(text));
        // Runs of other lines become one Line joined by lineEnd_, which the first break has
        // already set; mixed breaks in a run take that kind.
        if (line.kind == LineKind::other && !document.lines_.empty() &&
            document.lines_.back().kind == LineKind::other) {
            document.lines_.back().raw.append(document.lineEnd_).append(text);
        } else {
            document.lines_.push_back(std::move(line));
        }
        // A file ending in a break gets no empty last line; serialize puts a break after every
        // line.
        if (stop == std::string_view::npos) {
            break;
        }
        std::size_t next = stop + 1;
        // CR then LF is one break; a lone CR or LF is one each, so "a\r\r\nb" holds lines "a", ""
        // and "b".
        if (bytes[stop] == '\r' && next < bytes.size() && bytes[next] == '\n') {
            ++next;
        }
        if (firstEnd) {
            // Only the first break decides: "\r\n" for CRLF, otherwise "\n", a lone CR included.
            document.lineEnd_ = next - stop == 2 ? "\r\n" : "\n";
            firstEnd = false;
        }
        start = next;
    }
    document.reindex();
    return document;
}

void ProfileDocument::reindex()
{
    sections_.clear();
    sectionIndex_.clear();
    // Entries before the first header belong to no section and are never found.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (line.kind == LineKind::section) {
            if (!sections_.empty()) {
                // A section ends at the next header; the last one ends at the line count set
                // below.
                sections_.back().end = i;
            }
            sections_.push_back(Section{i, lines_.size(), {}});
            // try_emplace keeps the first section of a folded name; a later duplicate still gets a
            // Section record, but lookups never reach it.
            sectionIndex_.try_emplace(foldCase(line.name()), sections_.size() - 1);
        } else if (line.kind == LineKind::entry && !sections_.empty()) {
            sections_.back().entries.try_emplace(foldCase(line.name()), i);
        }
    }
}

const ProfileDocument::Section* ProfileDocument::findSection(std::string_view section) const
{
    auto found = sectionIndex_.find(foldCase(trimBlanks(section)));
    return found == sectionIndex_.end() ? nullptr : &sections_[found->second];
}

const ProfileDocument::Line* ProfileDocument::findEntry(std::string_view section, std::string_view key) const
{
    const Section* found = findSection(section);
    if (found == nullptr) {
        return nullptr;
    }
    auto entry = found->entries.find(foldCase(trimBlanks(key)));
    return entry == found->entries.end() ? nullptr : &lines_[entry->second];
}

std::string ProfileDocument::text(std::string_view section, std::string_view key,
                                  std::string_view fallback) const
{
    const Line* entry = findEntry(section, key);
    return std::string(entry == nullptr ? fallback : entry->value());
}

std::int32_t ProfileDocument::integer(std::string_view section, std::string_view key,
                                      std::int32_t fallback) const
{
    const Line* entry = findEntry(section, key);
    // An empty value gives fallback, while text like "abc" reaches the parser and reads 0.
    if (entry == nullptr || entry->value().empty()) {
        return fallback;
    }
    return parseProfileInteger(entry->value());
}

std::vector<std::string> ProfileDocument::sections() const
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        std::string_view name = lines_[sections_[i].header].name();
        // A name is listed only at the section the index maps it to, so "[A]" followed by "[a]"
        // lists "A" once.
        if (sectionIndex_.at(foldCase(name)) == i) {
            names.emplace_back(name);
        }
    }
    return names;
}

std::vector<std::string> ProfileDocument::keys(std::string_view section) const
{
    std::vector<std::string> names;
    const Section* found = findSection(section);
    if (found == nullptr) {
        return names;
    }
    // This walks the lines, not the map, so a duplicated key is listed each time it appears.
    for (std::size_t i = found->header + 1; i < found->end; ++i) {
        if (lines_[i].kind == LineKind::entry) {
            names.emplace_back(lines_[i].name());
        }
    }
    return names;
}

std::vector<std::string> ProfileDocument::sectionLines(std::string_view section) const
{
    std::vector<std::string> result;
    const Section* found = findSection(section);
    if (found == nullptr) {
        return result;
    }
    for (std::size_t i = found->header + 1; i < found->end; ++i) {
        if (lines_[i].kind == LineKind::entry) {
            result.push_back(std::string(lines_[i].name()) + "=" + std::string(lines_[i].value()));
        }
    }
    return result;
}

bool ProfileDocument::set(std::string_view section, std::string_view key, std::string_view value)
{
    // Everything is checked before any change, so a refusal leaves lines and index untouched.
    if (!validSection(section) || !validKey(key) || hasLineBreak(value)) {
        return false;
    }
    std::string_view keyName = trimBlanks(key);
    std::string_view newValue = trimBlanks(value);
    const Section* found = findSection(section);
    if (found == nullptr) {
        // A new section goes at the end of the file with its key right after the header.
        lines_.push_back(classify("[" + std::string(trimBlanks(section)) + "]"));
        lines_.push_back(classify(std::string(keyName) + "=" + std::string(newValue)));
        indexAppendedSection();
        return true;
    }
    auto entry = found->entries.find(foldCase(keyName));
    if (entry != found->entries.end()) {
        Line& line = lines_[entry->second];
        // The existing key keeps its spelling; the line is rebuilt as name=value, dropping its old
        // spacing, and stays at the same index.
        line = classify(std::string(line.name()) + "=" + std::string(newValue));
        return true;
    }
    // The new key goes after the section's last entry, or after the header if it has none, so
    // trailing comments and blank lines stay below it.
    std::size_t insertAt = found->header + 1;
    for (std::size_t i = found->header + 1; i < found->end; ++i) {
        if (lines_[i].kind == LineKind::entry) {
            insertAt = i + 1;
        }
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt),
                  classify(std::string(keyName) + "=" + std::string(newValue)));
    // The section's position is taken from the pointer before the index is changed.
    indexInsertedEntry(static_cast<std::size_t>(found - sections_.data()), insertAt);
    return true;
}

// The index kept up to date by a change rather than rebuilt: rebuilding folds
// and hashes every name of the file, once for each key a writer adds.
void ProfileDocument::indexAppendedSection()
{
    // set appended exactly two lines, so the header is second to last.
    const std::size_t header = lines_.size() - 2;
    // The section that ended the file before ends where the new one starts,
    // as it already did: its end was the old line count.
    Section added{header, lines_.size(), {}};
    added.entries.try_emplace(foldCase(lines_[header + 1].name()), header + 1);
    sections_.push_back(std::move(added));
    sectionIndex_.try_emplace(foldCase(lines_[header].name()), sections_.size() - 1);
}

void ProfileDocument::indexInsertedEntry(std::size_t sectionAt, std::size_t lineAt)
{
    // Every stored line index at or after the insertion point moves down by one.
    auto moveDown = [lineAt](std::size_t& index) {
        if (index >= lineAt) {
            ++index;
        }
    };
    for (std::size_t i = sectionAt; i < sections_.size(); ++i) {
        Section& moved = sections_[i];
        // This section's own header lies before lineAt, so only later headers move, while every
        // section from here on grows its end by one.
        if (i != sectionAt) {
            moveDown(moved.header);
        }
        ++moved.end;
        for (auto& entry : moved.entries) {
            moveDown(entry.second);
        }
    }
    // Added after the shift so its own index is not moved; set comes here only when the key is
    // absent.
    sections_[sectionAt].entries.try_emplace(foldCase(lines_[lineAt].name()), lineAt);
}

bool ProfileDocument::removeKey(std::string_view section, std::string_view key)
{
    const Section* found = findSection(section);
    if (found == nullptr) {
        return false;
    }
    auto entry = found->entries.find(foldCase(trimBlanks(key)));
    if (entry == found->entries.end()) {
        return false;
    }
    // Only the first line of the key goes; a duplicate later in the section then becomes the one
    // lookups find.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(entry->second));
    reindex();
    return true;
}

bool ProfileDocument::removeSection(std::string_view section)
{
    const Section* found = findSection(section);
    if (found == nullptr) {
        return false;
    }
    // Everything from the header up to the next header is erased, comments included; a later
    // section of the same name then becomes visible.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(found->header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(found->end));
    reindex();
    return true;
}

std::string ProfileDocument::serialize() const
{
    std::string bytes;
    for (const Line& line : lines_) {
        // Every line, the last included, is followed by lineEnd_; merged other lines already hold
        // their inner breaks.
        bytes += line.raw;
        bytes += lineEnd_;
    }
    return bytes;
}

} // namespace torv::platform
