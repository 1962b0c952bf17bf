/*
 * Turns a damaged record's digits into words for the failure detail. describeChar renders one
 * character, and findDigitFault walks the record's fields digit by digit, naming the first
 * character that is not a hex digit or why the line and the byte count disagree.
 */
#include "control/files/load_record_faults.h"

#include "control/files/load_text_chars.h"

namespace torv::loadfile {

std::string describeChar(char c)
{
    const auto byte = static_cast<unsigned>(static_cast<uint8_t>(c));
    // Only printable characters other than the space are quoted; a CR, for example, reads "byte
    // 0x0D".
    if (byte >= 0x21 && byte < 0x7F) {
        return formatText("'%c'", c);
    }
    return formatText("byte 0x%02X", byte);
}

std::string findDigitFault(std::span<const char> text, size_t first, std::span<const Field> fields,
                           uint32_t count)
{
    size_t onLine = 0; // hex digits from `first` up to the first other character
    while (first + onLine < text.size() && isHexDigit(text[first + onLine])) {
        ++onLine;
    }
    size_t needed = 0;
    for (const Field& field : fields) {
        needed += field.digits;
    }
    // Picks why the digits ran out, testing an odd count first: 10 digits on a line where 14 are
    // needed gives "needs 14, the line holds 10".
    const auto cut = [&]() -> std::string {
        if (onLine % 2 != 0) {
            return formatText("the record has an odd number of hex digits (%zu)", onLine);
        }
        if (onLine < needed) {
            return formatText("the byte count 0x%02X needs %zu hex digits, the line holds %zu", count, needed,
                              onLine);
        }
        return formatText("the line goes on after the record: %zu hex digits where the byte count 0x%02X "
                          "gives %zu",
                          onLine, count, needed);
    };
    size_t at = first;
    for (const Field& field : fields) {
        for (size_t i = 0; i < field.digits; ++i, ++at) {
            if (at >= text.size() || isLineEnd(text[at])) {
                return cut();
            }
            if (!isHexDigit(text[at])) {
                return describeChar(text[at]) + " in the " + field.name + " is not a hex digit";
            }
        }
    }
    if (!endsRecord(text, at)) {
        // A further hex digit means the line runs longer than the byte count allows.
        if (isHexDigit(text[at])) {
            return cut();
        }
        return describeChar(text[at]) + " follows the record's checksum";
    }
    // Empty when the digits and the line agree; the caller then reports the record as damaged in
    // general.
    return {};
}

} // namespace torv::loadfile
