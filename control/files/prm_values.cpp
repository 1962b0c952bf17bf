/*
 * Reads the value tokens of one keyword line and turns them into numbers or text. ValueList::next
 * hands out tokens in order and, once the values have ended, keeps returning nothing, so every
 * converter then gives an empty result and store leaves the field as it was. The H, D and T forms
 * take only a token of their exact width; dec and hex take any token and read its leading digits,
 * held to 32 bits.
 */
#include "control/files/prm_values.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace torv::prm {
namespace {

// A ";" both ends the token and, in next, ends the line's values.
constexpr std::string_view kTokenEnd = " \t\r\n;";

// A fixed-width token's text, or nothing when the token is missing or has
// another width.
std::optional<std::string_view> fixed(std::optional<std::string_view> token, size_t width)
{
    if (!token || token->size() != width) {
        return std::nullopt;
    }
    return token;
}

uint32_t hexDigits(std::string_view digits)
{
    uint32_t value = 0;
    for (char c : digits) {
        // Characters are not checked: one that is not a hex digit counts as 0, so "1G" gives 0x10.
        // Eight digits fill 32 bits exactly.
        value = (value << 4) | hexDigit(c);
    }
    return value;
}

unsigned decimalDigit(char c)
{
    return c >= '0' && c <= '9' ? static_cast<unsigned>(c - '0') : 0u;
}

// Two characters as a decimal group; a character that is not a digit is 0.
unsigned decimalPair(std::string_view two)
{
    // For example "1x" gives 10 and "x5" gives 5.
    return decimalDigit(two[0]) * 10 + decimalDigit(two[1]);
}

// Leading decimal digits of a three-character group.
unsigned leadingDecimal(std::string_view group)
{
    // Stops at the first character that is not a digit, so d9 of "001500x00" gives 1 + 0.5 + 0.
    unsigned value = 0;
    for (char c : group) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

// Indexed by the exponent's hexDigit value, 0 to 15, so any character stays inside the table.
constexpr std::array<double, 16> kPowersOfTen = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

} // namespace

std::optional<std::string_view> ValueList::next()
{
    // Once the values have ended, every later call returns nothing, including for a reader that
    // asks for more values than the line gives.
    if (ended_) {
        return std::nullopt;
    }
    // An "=" is skipped only before the first value; a later "=" becomes part of a token.
    std::string_view skip = first_ ? " \t=" : " \t";
    first_ = false;
    size_t start = rest_.find_first_not_of(skip);
    rest_ = start == std::string_view::npos ? std::string_view() : rest_.substr(start);
    // With no end character the token runs to the end of the text, because npos is held to the
    // size.
    size_t end = std::min(rest_.find_first_of(kTokenEnd), rest_.size());
    std::string_view token = rest_.substr(0, end);
    rest_.remove_prefix(end);
    // A token directly followed by ";" is still returned, but it ends the list: "AB;CD" gives AB,
    // then nothing. An empty token (end of text, or ";" after the blanks) also ends it.
    if (token.empty() || (!rest_.empty() && rest_.front() == ';')) {
        ended_ = true;
    }
    if (token.empty()) {
        return std::nullopt;
    }
    return token;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    return 0;
}

std::optional<uint8_t> h2(std::optional<std::string_view> token)
{
    auto text = fixed(token, 2);
    return text ? std::optional<uint8_t>(static_cast<uint8_t>(hexDigits(*text))) : std::nullopt;
}

std::optional<uint16_t> h4(std::optional<std::string_view> token)
{
    auto text = fixed(token, 4);
    return text ? std::optional<uint16_t>(static_cast<uint16_t>(hexDigits(*text))) : std::nullopt;
}

std::optional<uint32_t> h6(std::optional<std::string_view> token)
{
    auto text = fixed(token, 6);
    return text ? std::optional<uint32_t>(hexDigits(*text)) : std::nullopt;
}

std::optional<uint32_t> h8(std::optional<std::string_view> token)
{
    auto text = fixed(token, 8);
    return text ? std::optional<uint32_t>(hexDigits(*text)) : std::nullopt;
}

std::optional<double> d2(std::optional<std::string_view> token)
{
    auto text = fixed(token, 2);
    return text ? std::optional<double>(decimalPair(*text)) : std::nullopt;
}

std::optional<double> d4(std::optional<std::string_view> token)
{
    auto text = fixed(token, 4);
    if (!text) {
        return std::nullopt;
    }
    // For example "1250" gives 12 + 50 / 100 = 12.5.
    return decimalPair(text->substr(0, 2)) + decimalPair(text->substr(2, 2)) / 100.0;
}

std::optional<double> d9(std::optional<std::string_view> token)
{
    auto text = fixed(token, 9);
    if (!text) {
        return std::nullopt;
    }
    return leadingDecimal(text->substr(0, 3)) + leadingDecimal(text->substr(3, 3)) / 1000.0 +
           leadingDecimal(text->substr(6, 3)) / 1000000.0;
}

std::optional<double> t4(std::optional<std::string_view> token)
{
    auto text = fixed(token, 4);
    if (!text) {
        return std::nullopt;
    }
    // Digits are read with hexDigit but weighted as decimal: "1233" gives 123 x 10^3 = 123000,
    // which t4Ms turns into 123 and t4Seconds into 0.123.
    unsigned mantissa = hexDigit((*text)[0]) * 100 + hexDigit((*text)[1]) * 10 + hexDigit((*text)[2]);
    return mantissa * kPowersOfTen[hexDigit((*text)[3])];
}

std::optional<double> t4Ms(std::optional<std::string_view> token)
{
    auto value = t4(token);
    return value ? std::optional<double>(*value / 1000.0) : std::nullopt;
}

std::optional<double> t4Seconds(std::optional<std::string_view> token)
{
    auto value = t4(token);
    return value ? std::optional<double>(*value / 1000000.0) : std::nullopt;
}

int32_t decValue(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The limit is one past INT32_MAX so that "-2147483648" gives INT32_MIN, while a positive
    // value is held to INT32_MAX. Holding the value on each digit keeps a long run of digits from
    // overflowing.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = std::min(value * 10 + (c - '0'), kLimit);
    }
    value = negative ? -value : std::min<int64_t>(value, std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(value);
}

uint32_t hexValue(std::string_view text)
{
    uint64_t value = 0;
    for (char c : text) {
        if (!isHexDigit(c)) {
            break;
        }
        // Once the value reaches UINT32_MAX, each further digit pushes it over again, so it stays
        // there: "123456789" gives 0xFFFFFFFF.
        value = std::min<uint64_t>((value << 4) | hexDigit(c), std::numeric_limits<uint32_t>::max());
    }
    return static_cast<uint32_t>(value);
}

std::optional<int32_t> dec(std::optional<std::string_view> token)
{
    // A token with no digits still gives 0, so store writes 0; only a missing token leaves the
    // field unchanged.
    return token ? std::optional<int32_t>(decValue(*token)) : std::nullopt;
}

std::optional<uint32_t> hex(std::optional<std::string_view> token)
{
    return token ? std::optional<uint32_t>(hexValue(*token)) : std::nullopt;
}

void storeText(std::optional<std::string_view> token, std::span<char> field)
{
    if (!token || field.empty()) {
        return;
    }
    // One character is kept back for the terminator, and the whole field is zeroed first, so no
    // old characters remain: "ABCDEF" into 4 characters leaves "ABC" and a zero.
    size_t length = std::min(token->size(), field.size() - 1);
    std::fill(field.begin(), field.end(), '\0');
    std::memcpy(field.data(), token->data(), length);
}

} // namespace torv::prm
