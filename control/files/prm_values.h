// The value forms of PRM keyword lines: the token cursor of one line and the
// conversions H2 to TEXT. A fixed-width form takes only a token of exactly
// its width; otherwise (and for a missing token) the result is empty and the
// field keeps its value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace torv::prm {

// The value tokens after a keyword. Before the first value blanks, tabs and
// "=" are skipped, before later ones blanks and tabs only. A token ends at a
// blank, tab, CR, LF or ";"; a ";" ends the line's values.
class ValueList {
public:
    explicit ValueList(std::string_view rest) : rest_(rest) {}
    // The next token, or nothing when the values have ended.
    std::optional<std::string_view> next();

private:
    std::string_view rest_;
    bool first_ = true;
    bool ended_ = false;
};

bool isHexDigit(char c);
// A hex digit's value; any other character counts as 0.
unsigned hexDigit(char c);

std::optional<uint8_t> h2(std::optional<std::string_view> token);
std::optional<uint16_t> h4(std::optional<std::string_view> token);
std::optional<uint32_t> h6(std::optional<std::string_view> token);
std::optional<uint32_t> h8(std::optional<std::string_view> token);
// Two decimal digits, 0 to 99.
std::optional<double> d2(std::optional<std::string_view> token);
// IIFF: II + FF / 100.
std::optional<double> d4(std::optional<std::string_view> token);
// AAABBBCCC: AAA + BBB / 1000 + CCC / 1000000.
std::optional<double> d9(std::optional<std::string_view> token);
// MMME time code: m x 10^E, each M taken as one decimal digit.
std::optional<double> t4(std::optional<std::string_view> token);
// A T4 time in milliseconds (m x 10^E / 1000) and in seconds (/ 1000000).
std::optional<double> t4Ms(std::optional<std::string_view> token);
std::optional<double> t4Seconds(std::optional<std::string_view> token);
// Leading sign and decimal digits (12abc gives 12, abc gives 0), held to the
// 32-bit range.
std::optional<int32_t> dec(std::optional<std::string_view> token);
// Leading hex digits, held to 32 bits.
std::optional<uint32_t> hex(std::optional<std::string_view> token);
// DEC and HEX of a whole string (no token handling).
int32_t decValue(std::string_view text);
uint32_t hexValue(std::string_view text);

// Copies a TEXT value into a zero-terminated field, cut to fit.
void storeText(std::optional<std::string_view> token, std::span<char> field);

// Stores a value that was given; leaves the field as it is otherwise.
template <typename Field, typename Value> void store(Field& field, const std::optional<Value>& value)
{
    if (value) {
        field = static_cast<Field>(*value);
    }
}

} // namespace torv::prm
