// Finds why a record's hex digits do not make the record its fields
// describe, in words for the reader's failure detail.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace torv::loadfile {

// One field of a record as written: its name and its number of hex digits.
struct Field {
    const char* name;
    size_t digits;
};

// printf-style text of at most 255 characters.
inline std::string formatText(const char* pattern, auto... values)
{
    std::array<char, 256> out{};
    std::snprintf(out.data(), out.size(), pattern, values...);
    return out.data();
}

// A character as a reader would want to see it: 'G', or byte 0x0D.
std::string describeChar(char c);

// Why the hex digits of a record starting at `first` do not make the record
// its fields describe: a character that is no hex digit, a byte count longer
// or shorter than the line, or an odd number of digits. Empty when the digits
// and the line agree.
std::string findDigitFault(std::span<const char> text, size_t first, std::span<const Field> fields,
                           uint32_t count);

} // namespace torv::loadfile
