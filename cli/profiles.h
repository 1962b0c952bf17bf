// Profiles: named sections of options in the profile file
// ${XDG_CONFIG_HOME:-~/.config}/torv/torv-cli.ini, one key per option
// ("freq = 8", "port = 1, 2", "json = true"). --profile NAME turns the
// section's keys into options; an option given on the command line wins.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace torv::cli {

// The profile file's path.
[[nodiscard]] std::filesystem::path profileFilePath();

struct ProfileArguments {
    std::vector<std::string> arguments; // options to put before the command line's
    std::string error;                  // a missing file or section, an unknown key, a bad value
};

// The options of section `name` of `file`, leaving out every option for which
// `onCommandLine("--freq")` says that the command line gave it.
[[nodiscard]] ProfileArguments profileArguments(const std::filesystem::path& file, std::string_view name,
                                                const std::function<bool(std::string_view)>& onCommandLine);

// The keys a profile may hold, for messages and completion.
[[nodiscard]] std::vector<std::string_view> profileKeys();

} // namespace torv::cli
