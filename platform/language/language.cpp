/*
 * Chooses English or Japanese from the locale variables and the command line, where a command-line
 * switch overrides the locale.
 */
#include "platform/language/language.h"

#include <cstdlib>
#include <string_view>

namespace torv::platform {

bool localeIsJapanese()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // Only the first variable that is set and non-empty decides: LC_ALL=C with LANG=ja_JP
        // gives English.
        if (value != nullptr && value[0] != '\0') {
            return std::string_view(value).starts_with("ja");
        }
    }
    return false;
}

Language chooseLanguage(std::span<const std::string> args)
{
    bool japanese = localeIsJapanese();
    for (const std::string& arg : args) {
        // Only three-character /L switches count, so /LJX or /LX are ignored; a later switch
        // replaces an earlier one.
        if (arg.size() == 3 && arg[0] == '/' && (arg[1] == 'L' || arg[1] == 'l')) {
            if (arg[2] == 'J' || arg[2] == 'j') {
                japanese = true;
            } else if (arg[2] == 'E' || arg[2] == 'e') {
                japanese = false;
            }
        }
    }
    return japanese ? Language::japanese : Language::english;
}

} // namespace torv::platform
