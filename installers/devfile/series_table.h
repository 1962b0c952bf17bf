// The installer's own settings file, ZARLIN.INI beside the program: the
// registry root ([Options] RegRoot), the device-file pattern
// ([Options] DFWildCard) and the series table ([Series] by decimal series
// number; a name beginning with "$" names a section in which the sub-code,
// as four upper-case hexadecimal digits, gives the series name).
#pragma once

#include "platform/profile/profile_document.h"
#include "platform/registry/registry_store.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace torv::zarlin {

// Series names are held in 30-character buffers: at most 29 characters.
inline constexpr std::size_t seriesNameLimit = 29;

class SeriesTable {
public:
    SeriesTable() = default;
    explicit SeriesTable(platform::ProfileDocument settings) : settings_(std::move(settings)) {}
    // ZARLIN.INI in `programFolder` (exact name first, then any case); a
    // missing file gives the defaults and an empty table.
    [[nodiscard]] static SeriesTable load(const std::filesystem::path& programFolder);

    // The series name, or nothing when the table has no (non-empty) entry.
    [[nodiscard]] std::optional<std::string> lookup(std::int8_t number, std::uint16_t subCode) const;
    // RegRoot=1 is HKEY_CURRENT_USER, anything else HKEY_LOCAL_MACHINE.
    [[nodiscard]] platform::Hive hive() const;
    [[nodiscard]] std::string wildCard() const;

private:
    platform::ProfileDocument settings_;
};

} // namespace torv::zarlin
