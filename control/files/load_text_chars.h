// The characters of a load-file text: hex digits, line ends and the places
// where a record may end; and the decoding of hex digits, two at a time or,
// with SSE2, thirty-two at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace torv::loadfile {

// A character that is not a hex digit has this bit in its table value.
inline constexpr uint32_t kNotHex = 0x80;

// Value of each character as a hex digit, or kNotHex.
constexpr std::array<uint8_t, 256> makeNibbleTable()
{
    std::array<uint8_t, 256> table{};
    table.fill(kNotHex);
    for (int c = '0'; c <= '9'; ++c) {
        table[c] = static_cast<uint8_t>(c - '0');
    }
    for (int c = 'A'; c <= 'F'; ++c) {
        table[c] = static_cast<uint8_t>(c - 'A' + 10);
    }
    for (int c = 'a'; c <= 'f'; ++c) {
        table[c] = static_cast<uint8_t>(c - 'a' + 10);
    }
    return table;
}

inline constexpr std::array<uint8_t, 256> kNibble = makeNibbleTable();

inline bool isHexDigit(char c)
{
    return (kNibble[static_cast<uint8_t>(c)] & kNotHex) == 0;
}

// The byte written as two hex digits at `digits`; a character that is no hex
// digit sets kNotHex in `bad`.
inline uint32_t hexByte(const char* digits, uint32_t& bad)
{
    const uint32_t high = kNibble[static_cast<uint8_t>(digits[0])];
    const uint32_t low = kNibble[static_cast<uint8_t>(digits[1])];
    bad |= high | low;
    return (high << 4 | low) & 0xFF;
}

inline bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

inline bool isSeparator(char c)
{
    return isLineEnd(c) || c == ' ' || c == '\t';
}

// A record ends at the end of the text, at a line end or blank, or where the
// next record begins without a separator.
inline bool endsRecord(std::span<const char> text, size_t at)
{
    if (at >= text.size()) {
        return true;
    }
    const char c = text[at];
    return isSeparator(c) || c == ':' || c == 'S';
}

#if defined(__SSE2__)
// Nibbles of 16 characters; a bit in `invalid` for each that is no hex digit.
inline __m128i sseNibbles(__m128i chars, uint32_t& invalid)
{
    const __m128i digit = _mm_sub_epi8(chars, _mm_set1_epi8('0'));
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(chars, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i zero = _mm_setzero_si128();
    // 0xFF where the character is 0-9, resp. a-f or A-F.
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_subs_epu8(digit, _mm_set1_epi8(9)), zero);
    const __m128i isLetter = _mm_cmpeq_epi8(_mm_subs_epu8(letter, _mm_set1_epi8(5)), zero);
    invalid = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter))) ^ 0xFFFFu;
    return _mm_or_si128(_mm_and_si128(isDigit, digit),
                        _mm_and_si128(isLetter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
}

// The nibbles of 16 characters joined in pairs: each 16-bit lane holds the
// high nibble in its low byte and the low nibble in its high byte, and
// becomes the byte value.
inline __m128i sseJoinPairs(__m128i nibbles)
{
    return _mm_or_si128(_mm_and_si128(_mm_slli_epi16(nibbles, 4), _mm_set1_epi16(0xF0)),
                        _mm_srli_epi16(nibbles, 8));
}

// 16 bytes from 32 characters; a bit in the result for each character that is
// no hex digit.
inline uint32_t sseDecode32(const char* digits, __m128i& bytes)
{
    uint32_t firstInvalid = 0;
    uint32_t secondInvalid = 0;
    const __m128i first = sseNibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits)), firstInvalid);
    const __m128i second =
        sseNibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits + 16)), secondInvalid);
    bytes = _mm_packus_epi16(sseJoinPairs(first), sseJoinPairs(second));
    return firstInvalid | secondInvalid << 16;
}

// The four bytes written as the first 8 of the 16 characters at `digits`, the
// first in the low byte; false when one of the 8 is no hex digit.
inline bool sseDecode8(const char* digits, uint32_t& bytes)
{
    uint32_t invalid = 0;
    const __m128i nibbles = sseNibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits)), invalid);
    bytes = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sseJoinPairs(nibbles), nibbles)));
    return (invalid & 0xFF) == 0;
}

// The sum of the 16 bytes.
inline uint32_t sseByteSum(__m128i bytes)
{
    const __m128i sums = _mm_sad_epu8(bytes, _mm_setzero_si128());
    return static_cast<uint32_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
}

// Decodes 16 bytes from 32 hex digits: checks every digit, stores the bytes
// and adds them to the sum. False when a character is no hex digit (nothing is
// then known about the bytes).
inline bool decode16(const char* digits, uint8_t* out, uint32_t& sum)
{
    __m128i bytes;
    if (sseDecode32(digits, bytes) != 0) {
        return false;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    sum += sseByteSum(bytes);
    return true;
}

// Decodes the last `count` (1 to 15) bytes of a record from the 32
// characters at `digits` (only the first 2 x count need be hex digits): checks
// those digits, writes exactly `count` bytes and adds them to the sum. False
// when one of them is no hex digit.
inline bool decodeTail(const char* digits, uint32_t count, uint8_t* out, uint32_t& sum)
{
    __m128i bytes;
    const uint32_t inRecord = (uint32_t{1} << (2 * count)) - 1;
    if ((sseDecode32(digits, bytes) & inRecord) != 0) {
        return false;
    }
    alignas(16) std::array<uint8_t, 16> decoded;
    _mm_store_si128(reinterpret_cast<__m128i*>(decoded.data()), bytes);
    uint32_t added = 0;
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = decoded[i];
        added += decoded[i];
    }
    sum += added;
    return true;
}
#endif

} // namespace torv::loadfile
