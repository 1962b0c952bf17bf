// The installers' language choice: /LJ or /LE on the command line, else the
// locale (Japanese when LC_ALL, LC_MESSAGES or LANG, the first one set,
// begins with "ja"). Reads the environment when called; thread-safe as long
// as nobody changes the environment at the same time.
#pragma once

#include <span>
#include <string>

namespace torv::platform {

enum class Language { english, japanese };

// True when the locale is Japanese (the stand-in for locale 00000411).
[[nodiscard]] bool localeIsJapanese();

// The language for a program started with `args` (without the program
// name): the last of /LJ and /LE given (either case) wins, else the locale.
[[nodiscard]] Language chooseLanguage(std::span<const std::string> args);

} // namespace torv::platform
