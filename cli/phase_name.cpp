/*
 * Maps a library phase value to the short name used in the progress line and in JSON; any value
 * not in the table gives "phase".
 */
#include "cli/phase_name.h"

#include "control/torvctl.h"

#include <array>
#include <utility>

namespace torv::cli {

std::string_view phaseName(int32_t phase)
{
    static constexpr std::array<std::pair<int32_t, std::string_view>, 9> kNames{{
        {PRR_PHASE_CONNECT, "connect"},
        {PRR_PHASE_BLANK, "blank"},
        {PRR_PHASE_ERASE, "erase"},
        {PRR_PHASE_PROGRAM, "program"},
        {PRR_PHASE_VERIFY, "verify"},
        {PRR_PHASE_CHECKSUM, "checksum"},
        {PRR_PHASE_SECURITY, "security"},
        {PRR_PHASE_SIGREAD, "signature"},
        {PRR_PHASE_IDLE, "idle"},
    }};
    // A linear search over nine entries; the first match wins.
    for (const auto& [value, name] : kNames) {
        if (value == phase) {
            return name;
        }
    }
    return "phase";
}

} // namespace torv::cli
