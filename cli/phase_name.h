// The names of the library's phases, as the progress line and the JSON
// objects (phaseName) show them.
#pragma once

#include <cstdint>
#include <string_view>

namespace torv::cli {

// "connect", "blank", "erase", "program", "verify", "checksum", "security",
// "signature", "idle"; "phase N" for another value.
[[nodiscard]] std::string_view phaseName(int32_t phase);

} // namespace torv::cli
