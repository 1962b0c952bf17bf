/*
 * Turns the argument list into ZarlinOptions. Each argument is checked first for the two long
 * screenshot options, which consume the next argument, then for a leading /X, which is applied
 * whole. Any other argument is split at whitespace into tokens, and each token is applied as a
 * slash option, so later options overwrite earlier ones.
 */
#include "installers/devfile/zarlin_options.h"

#include "installers/devfile/messages.h"

#include <algorithm>
#include <vector>

namespace torv::zarlin {
namespace {

[[nodiscard]] std::string upper(std::string text)
{
    // Only ASCII a-z are raised, so the result does not depend on the locale.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

[[nodiscard]] std::vector<std::string> tokens(const std::string& arg)
{
    std::vector<std::string> found;
    std::size_t at = 0;
    while (at < arg.size()) {
        // Each round skips whitespace, then takes text up to the next whitespace or the end; e.g.
        // " /A1  /b" gives "/A1" and "/b".
        const std::size_t start = arg.find_first_not_of(" \t\r\n", at);
        if (start == std::string::npos) {
            break;
        }
        const std::size_t end = std::min(arg.find_first_of(" \t\r\n", start), arg.size());
        found.push_back(arg.substr(start, end - start));
        at = end;
    }
    return found;
}

void applyOption(ZarlinOptions& options, const std::string& token)
{
    // Matching uses the upper-cased copy. /X takes its path from the original token to keep its
    // case, while /A's series comes out upper-cased.
    const std::string option = upper(token);
    // Tokens without a leading slash, or a bare "/", are ignored, as are unknown letters in the
    // switch below.
    if (option.size() < 2 || option.front() != '/') {
        return;
    }
    switch (option[1]) {
    case 'A':
        options.migrationSeries = option.substr(2);
        break;
    case 'B':
        options.askMigration = true;
        break;
    case 'F':
        options.noFloppy = true;
        break;
    case 'L':
        // Only the third character counts: "/LJAPAN" selects Japanese, and "/L" alone changes
        // nothing.
        if (option.size() > 2 && option[2] == 'J') {
            options.language = platform::Language::japanese;
        } else if (option.size() > 2 && option[2] == 'E') {
            options.language = platform::Language::english;
        }
        break;
    case 'X':
        options.installPath = token.substr(2);
        break;
    default:
        break;
    }
}

[[nodiscard]] bool startsWithX(const std::string& arg)
{
    // Leading whitespace is skipped, so "  /x/tmp/a b" still counts as an /X argument.
    const auto start = arg.find_first_not_of(" \t\r\n");
    return start != std::string::npos && arg.size() > start + 1 && arg[start] == '/' &&
           (arg[start + 1] == 'X' || arg[start + 1] == 'x');
}

} // namespace

ZarlinOptions parseOptions(std::span<const std::string> args)
{
    ZarlinOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A long option given as the last argument, with no value after it, falls through to the
        // token split and is ignored there because it has no leading slash.
        if (args[i] == "--screenshot" && i + 1 < args.size()) {
            options.screenshot = args[++i];
        } else if (args[i] == "--screenshot-wizard" && i + 1 < args.size()) {
            options.wizardScreenshots = args[++i];
        } else if (startsWithX(args[i])) {
            const auto start = args[i].find_first_not_of(" \t\r\n");
            // The text from the slash onward keeps its blanks and case, so "/X/home/a b.inf" gives
            // the path "/home/a b.inf".
            applyOption(options, args[i].substr(start));
        } else {
            for (const auto& token : tokens(args[i])) {
                applyOption(options, token);
            }
        }
    }
    return options;
}

int languageOffset(const ZarlinOptions& options)
{
    // An explicit /LJ or /LE wins. Otherwise the locale decides, and anything but Japanese counts
    // as English.
    const auto language = options.language.value_or(
        platform::localeIsJapanese() ? platform::Language::japanese : platform::Language::english);
    return language == platform::Language::japanese ? japaneseOffset : englishOffset;
}

} // namespace torv::zarlin
