// zarlin's command line. Tokens are split at blanks, tabs and line ends and
// compared without regard to case; "/" starts an option: /A<series>
// (migration), /B (ask and report in migration), /F (no floppy button), /LJ
// and /LE (language), /X<path> (the install wizard on a description file).
// The /X path keeps its case, and an argument beginning with /X is taken
// whole, blanks included: Linux paths are case-sensitive.
#pragma once

#include "platform/language/language.h"

#include <optional>
#include <span>
#include <string>

namespace torv::zarlin {

struct ZarlinOptions {
    std::optional<std::string> migrationSeries; // /A: empty or "*" is every series
    bool askMigration = false;                  // /B
    bool noFloppy = false;                      // /F
    std::optional<platform::Language> language; // /LJ, /LE
    std::optional<std::string> installPath;     // /X
    std::optional<std::string> screenshot;      // --screenshot FILE (window picture, then exit)
    // --screenshot-wizard PREFIX: a wizard run on the /X file with a picture of every page.
    std::optional<std::string> wizardScreenshots;
};

[[nodiscard]] ZarlinOptions parseOptions(std::span<const std::string> args);

// The language offset: the options' choice, else the locale.
[[nodiscard]] int languageOffset(const ZarlinOptions& options);

} // namespace torv::zarlin
