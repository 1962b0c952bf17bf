/*
 * Finds the setup list on a medium, takes the agreement file name from it and reads that file;
 * each step returns either its result or the message to show the user.
 */
#include "installers/devfile/setup_list.h"

#include "platform/files/atomic_file.h"
#include "platform/files/file_lookup.h"

#include <algorithm>
#include <sstream>

namespace torv::zarlin {
namespace {

constexpr std::size_t listSizeLimit = std::size_t{1} * 1024 * 1024;
constexpr std::size_t agreementSizeLimit = std::size_t{4} * 1024 * 1024;

[[nodiscard]] char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

std::optional<std::string> agreementName(std::string_view listText)
{
    while (!listText.empty()) {
        const auto end = listText.find('\n');
        // Each line is cut to setupListLineLimit characters before any test, and the rest of the
        // text resumes after the "\n".
        std::string line(listText.substr(0, std::min(end, setupListLineLimit)));
        listText.remove_prefix(end == std::string_view::npos ? listText.size() : end + 1);
        // Empty lines, section headers and lines holding only a CR are passed over.
        if (line.empty() || line.front() == '[' || line == "\r") {
            continue;
        }
        std::transform(line.begin(), line.end(), line.begin(), [](char c) {
            // Tabs, line ends and "=" become spaces and ASCII letters are upper-cased, so
            // "agree_e.txt = agree.txt" gives the words "AGREE_E.TXT" and "AGREE.TXT", and the
            // first word is returned upper-cased.
            return (c == '\t' || c == '\r' || c == '\n' || c == '=') ? ' ' : upper(c);
        });
        std::istringstream words(line);
        std::string first;
        std::string second;
        if (words >> first >> second && second == "AGREE.TXT") {
            return first;
        }
    }
    return std::nullopt;
}

AgreementFile findAgreementFile(const std::filesystem::path& mediumFolder, bool japanese)
{
    auto list = platform::findFileAnyCase(mediumFolder, "SETUP.LST");
    // SETUP.LST wins; only when it is absent is the language's own list tried, and that list's
    // name is the one the message reports.
    if (!list) {
        const char* name = japanese ? "SETUP_J.LST" : "SETUP_E.LST";
        list = platform::findFileAnyCase(mediumFolder, name);
        if (!list) {
            return {std::nullopt, (mediumFolder / name).string() + " not found !"};
        }
    }
    const auto bytes = platform::readWholeFile(*list, listSizeLimit);
    if (bytes.status != platform::FileReadStatus::ok) {
        // A list that exists but cannot be read within listSizeLimit is reported as not found as
        // well.
        return {std::nullopt, list->string() + " not found !"};
    }
    const auto name = agreementName(bytes.bytes);
    if (!name) {
        return {std::nullopt, "No Agree line in LST file\xEF\xBC\x81"};
    }
    auto resolved = platform::resolveDataPath(mediumFolder, *name);
    if (!resolved.path) {
        return {std::nullopt, resolved.error};
    }
    return {std::move(resolved.path), {}};
}

AgreementText readAgreement(const std::filesystem::path& path)
{
    const auto file = platform::readWholeFile(path, agreementSizeLimit);
    switch (file.status) {
    case platform::FileReadStatus::ok:
        break;
    case platform::FileReadStatus::tooLarge:
        return {std::nullopt, path.string() + " Read error"};
    case platform::FileReadStatus::missing:
    case platform::FileReadStatus::unreadable:
        return {std::nullopt, path.string() + " Open error"};
    }
    std::string text = file.bytes;
    // Only one final 0x1A byte is removed, so a text of that byte alone becomes empty.
    if (!text.empty() && text.back() == '\x1A') {
        text.pop_back();
    }
    return {std::move(text), {}};
}

} // namespace torv::zarlin
