/*
 * Reads ZARLIN.INI once into a profile document and answers series names, the registry hive and
 * the device-file pattern from it, falling back to a default when a key is absent.
 */
#include "installers/devfile/series_table.h"

#include "platform/files/file_lookup.h"
#include "platform/profile/profile_file.h"

#include <array>
#include <cstdio>

namespace torv::zarlin {
namespace {

// Keeps at most seriesNameLimit characters, so a 35-character name keeps its first 29.
[[nodiscard]] std::string cut(std::string text)
{
    if (text.size() > seriesNameLimit) {
        text.resize(seriesNameLimit);
    }
    return text;
}

} // namespace

SeriesTable SeriesTable::load(const std::filesystem::path& programFolder)
{
    auto path = platform::findFileAnyCase(programFolder, "ZARLIN.INI");
    if (!path) {
        return SeriesTable{};
    }
    auto loaded = platform::loadProfile(*path);
    return SeriesTable{std::move(loaded.document)};
}

std::optional<std::string> SeriesTable::lookup(std::int8_t number, std::uint16_t subCode) const
{
    // The series number is the key in decimal, so number -3 reads key "-3"; the entry is cut to 29
    // before a leading "$" is dropped, so a section name has at most 28 characters.
    std::string name = cut(settings_.text("Series", std::to_string(number), ""));
    if (!name.empty() && name.front() == '$') {
        std::array<char, 8> key{};
        // The sub-code is written as four upper-case hexadecimal digits, so sub-code 26 gives key
        // "001A".
        std::snprintf(key.data(), key.size(), "%04X", static_cast<unsigned>(subCode));
        name = cut(settings_.text(name.substr(1), key.data(), ""));
    }
    if (name.empty()) {
        return std::nullopt;
    }
    return name;
}

platform::Hive SeriesTable::hive() const
{
    return settings_.integer("Options", "RegRoot", 2) == 1 ? platform::Hive::currentUser
                                                           : platform::Hive::localMachine;
}

std::string SeriesTable::wildCard() const
{
    return settings_.text("Options", "DFWildCard", "D*.*");
}

} // namespace torv::zarlin
