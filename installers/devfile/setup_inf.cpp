/*
 * Parses SETUP.INF line by line with one FileListReader, which carries the current section and its
 * destination from line to line. A section header takes the first [InfSect] claim by a selected
 * part and fixes the folder for the entries below it. Disk and file lines are collected into a
 * FileList with the space they need, and the first bad disk number or file size ends the parse
 * with a message and no list.
 */
#include "installers/devfile/setup_inf.h"

#include "installers/devfile/registry_layout.h"
#include "platform/files/atomic_file.h"

#include <algorithm>
#include <charconv>

namespace torv::zarlin {
namespace {

constexpr std::size_t setupInfSizeLimit = std::size_t{16} * 1024 * 1024;

[[nodiscard]] std::string trimmed(std::string text)
{
    // Strips spaces and tabs from both ends, then one pair of enclosing double quotes, so `  "A B"
    // ` gives `A B`; a line of only blanks gives an empty string.
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string::npos) {
        return {};
    }
    text = text.substr(start, text.find_last_not_of(" \t") - start + 1);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    return text;
}

[[nodiscard]] std::filesystem::path asPath(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

[[nodiscard]] std::string entryField(std::string_view line, std::size_t n)
{
    return trimmed(field(line, n));
}

[[nodiscard]] bool parseNumber(const std::string& text, std::uint64_t& number)
{
    // Only unsigned decimal digits filling the whole text parse: "12" does, while "", "12k", "-1"
    // and values beyond 64 bits fail.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    return result.ec == std::errc{} && result.ptr == text.data() + text.size();
}

[[nodiscard]] std::string lastComponent(const std::string& name)
{
    const auto slash = name.find_last_of("\\/");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Splits text into lines without their line ends, each cut to the limit.
[[nodiscard]] std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> found;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        found.push_back(line.substr(0, setupInfLineLimit));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return found;
}

class FileListReader {
public:
    FileListReader(const ProductDescription& product, const std::vector<bool>& selected,
                   const std::filesystem::path& root, const std::filesystem::path& devFolder)
        : product_(product), selected_(selected), root_(root), devFolder_(devFolder)
    {
        list_.partDestinations.resize(product.parts.size());
    }

    [[nodiscard]] bool line(std::string_view text)
    {
        if (!text.empty() && text.front() == '[') {
            // The name runs from after "[" to the first "]": in "[Disk 1]" the "]" is at 7, giving
            // length 6 and the name "Disk 1"; without "]" it is the rest of the line.
            startSection(text.substr(1, text.find(']') == std::string_view::npos ? std::string_view::npos
                                                                                 : text.find(']') - 1));
            return true;
        }
        // A line is blank when trimming leaves nothing, and ";" marks a comment only in the first
        // column.
        if (trimmed(std::string(text)).empty() || text.front() == ';') {
            return true; // blank lines and comments are no entries
        }
        if (section_ == "Source Media Descriptions") {
            return disk(text);
        }
        // Default File Settings holds no entries to copy, and lines before any header or in a
        // section no selected part claims are ignored.
        if (section_ == "Default File Settings" || !destination_) {
            return true;
        }
        return fileEntry(text);
    }

    [[nodiscard]] FileList take() { return std::move(list_); }
    [[nodiscard]] const std::string& error() const { return error_; }

private:
    [[nodiscard]] bool partSelected(int part) const
    {
        // An index counts only when it lies within both the selection flags and the parts, so a
        // bad index in [InfSect] is treated as unselected.
        return part >= 0 && static_cast<std::size_t>(part) < selected_.size() &&
               static_cast<std::size_t>(part) < product_.parts.size() &&
               selected_[static_cast<std::size_t>(part)];
    }

    void startSection(std::string_view name)
    {
        section_ = std::string(name);
        // Cleared first, so a section without a claim does not reuse the previous section's
        // folder.
        destination_.reset();
        const auto claim =
            std::find_if(product_.infSects.begin(), product_.infSects.end(), [&](const InfSect& entry) {
                return entry.section == section_ && partSelected(entry.part);
            });
        if (claim == product_.infSects.end()) {
            return;
        }
        const ProductPart& part = product_.parts[static_cast<std::size_t>(claim->part)];
        std::filesystem::path destination = root_;
        std::string folder;
        // Index 0 and indexes beyond dirNames give no folder, leaving the root plus any
        // sub-folder.
        if (claim->dirName > 0 && static_cast<std::size_t>(claim->dirName) < product_.dirNames.size()) {
            folder = product_.dirNames[static_cast<std::size_t>(claim->dirName)].folder;
        }
        // A "dev" folder, in any case, for a part of kind 3 or 4 becomes the shared device-file
        // folder, and the claim's sub-folder is then not added.
        if (equalNoCase(folder, "dev") && (part.kind == 3 || part.kind == 4)) {
            destination = devFolder_;
        } else {
            if (!folder.empty()) {
                destination /= asPath(folder);
            }
            if (!claim->subFolder.empty()) {
                destination /= asPath(claim->subFolder);
            }
        }
        destination_ = destination;
        list_.partDestinations[static_cast<std::size_t>(claim->part)] = destination;
    }

    [[nodiscard]] bool disk(std::string_view text)
    {
        std::uint64_t number = 0;
        // The disk number must be a whole number from 1 to maxDisks; anything else ends the parse
        // with the line quoted in the message.
        if (!parseNumber(entryField(text, 0), number) || number < 1 || number > maxDisks) {
            error_ = "invalid disk number: " + std::string(text);
            return false;
        }
        std::string tag = entryField(text, 2);
        if (equalNoCase(tag, "_mstest.exe")) {
            tag = "_mstest.ex_";
        }
        list_.disks.push_back({static_cast<int>(number), entryField(text, 1), tag, entryField(text, 3)});
        return true;
    }

    [[nodiscard]] bool fileEntry(std::string_view text)
    {
        FileEntry entry;
        std::uint64_t disk = 0;
        (void)parseNumber(entryField(text, 0), disk);
        entry.disk = static_cast<int>(std::min<std::uint64_t>(disk, 1000));
        entry.source = entryField(text, 1);
        const std::string installed = entryField(text, 11);
        // The installed name is kept only when it differs from both the source and its last
        // component, so "sub\a.dll" installed as "a.dll" counts as unchanged.
        if (!installed.empty() && installed != entry.source && installed != lastComponent(entry.source)) {
            entry.installedName = installed;
        }
        // Field 15 must hold a non-zero size; a missing, malformed or zero size ends the parse.
        if (!parseNumber(entryField(text, 15), entry.size) || entry.size == 0) {
            error_ = "invalid file size: " + std::string(text);
            return false;
        }
        entry.destination = *destination_;
        // Each file is rounded up to whole space units: 40000 bytes is one unit and a remainder,
        // so 2 units add 65536 bytes, while exactly 32768 adds one unit.
        const std::uint64_t units = entry.size / spaceUnit + (entry.size % spaceUnit != 0 ? 1 : 0);
        list_.requiredBytes += units * spaceUnit;
        list_.files.push_back(std::move(entry));
        return true;
    }

    const ProductDescription& product_;
    const std::vector<bool>& selected_;
    std::filesystem::path root_;
    std::filesystem::path devFolder_;
    std::string section_;
    std::optional<std::filesystem::path> destination_;
    FileList list_;
    std::string error_;
};

} // namespace

FileListRead parseFileList(std::string_view text, const ProductDescription& product,
                           const std::vector<bool>& selected, const std::filesystem::path& root,
                           const std::filesystem::path& devFolder)
{
    FileListReader reader(product, selected, root, devFolder);
    // Lines go in order because each entry depends on the last header read; the first failing line
    // returns its message and no list.
    for (const auto line : lines(text)) {
        if (!reader.line(line)) {
            return {std::nullopt, reader.error()};
        }
    }
    return {reader.take(), {}};
}

FileListRead readFileList(const std::filesystem::path& path, const ProductDescription& product,
                          const std::vector<bool>& selected, const std::filesystem::path& root,
                          const std::filesystem::path& devFolder)
{
    const auto file = platform::readWholeFile(path, setupInfSizeLimit);
    if (file.status != platform::FileReadStatus::ok) {
        return {std::nullopt, "Failed to read " + path.string()};
    }
    return parseFileList(file.bytes, product, selected, root, devFolder);
}

} // namespace torv::zarlin
