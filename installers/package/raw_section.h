// The lines of one section of a profile file as they stand, for the sections
// that hold plain lines instead of key=value pairs ([Package], [DF], [Hello]).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torv::install {

// Every non-blank line of the first section named `section` (compared
// without regard to case), trimmed of blanks, comment lines included. Lines
// end at "\r\n", "\n" or a lone "\r". Pure function.
[[nodiscard]] std::vector<std::string> rawSectionLines(std::string_view bytes, std::string_view section);

// The leading decimal digits of `text` after optional blanks and a sign, as
// the C library's decimal conversion reads them: no digits give 0, values
// beyond the 32-bit range are held at its ends.
[[nodiscard]] int leadingNumber(std::string_view text);

} // namespace torv::install
