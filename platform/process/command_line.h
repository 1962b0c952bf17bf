// Splitting a command line written as one string by the Windows rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torv::platform {

// Blanks (space, tab) separate arguments; double quotes group and are
// removed; 2n backslashes before a quote give n backslashes and the quote
// groups, 2n+1 give n backslashes and a literal quote (so \" is a quote);
// other backslashes are kept; "" inside quotes is a literal quote. The first
// argument (the program) ends at the next blank, or at the closing quote
// when it starts with one, and its backslashes are kept as they stand.
// Pure function, thread-safe.
[[nodiscard]] std::vector<std::string> splitCommandLine(std::string_view line);

} // namespace torv::platform
