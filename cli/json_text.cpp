/*
 * Turns text into JSON string literals and builds one JSON object as a single line, field by
 * field. jsonString walks the text byte by byte: it escapes quotes, backslashes and control bytes,
 * copies whole valid UTF-8 sequences, and escapes any other high byte as a Latin-1 code point.
 * JsonObject keeps only the text between the braces in body_. key() writes the comma and the
 * quoted name, and each add overload then appends the value.
 */
#include "cli/json_text.h"

#include <cmath>
#include <cstdio>

namespace torv::cli {

namespace {

// Length of the valid UTF-8 sequence at text[pos], or 0.
size_t utf8Length(std::string_view text, size_t pos)
{
    // Only reads inside text: the lead byte is at pos, and later bytes are read only after the
    // check that pos + length fits.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    // A lead byte below 0xC2 gives 0, and so do 0xC0 and 0xC1, which can only start overlong
    // two-byte forms.
    size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                    : lead >= 0xE0                 ? 3
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                                                   : 0;
    if (length == 0 || pos + length > text.size()) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    // length is at least 2 here, so pos + 1 is inside the text.
    unsigned second = byte(pos + 1);
    // For example, E0 80 80 spells U+0000 in three bytes and is refused, and ED A0 80 is a
    // surrogate half.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
        return 0; // overlong, surrogate or beyond U+10FFFF
    }
    return length;
}

void appendEscape(std::string& out, unsigned code)
{
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04X", code);
    out += text;
}

} // namespace

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (size_t pos = 0; pos < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            appendEscape(out, c);
        } else if (c >= 0x80) {
            size_t length = utf8Length(text, pos);
            if (length == 0) {
                appendEscape(out, c); // not UTF-8: the byte as a Latin-1 character
            } else {
                out.append(text.substr(pos, length));
                pos += length;
                // Skips the ++pos below, because pos already moved past the whole sequence.
                continue;
            }
        } else {
            out += static_cast<char>(c);
        }
        ++pos;
    }
    out += '"';
    return out;
}

void JsonObject::key(std::string_view name)
{
    // A comma goes before every field except the first, so the finished text needs no trimming.
    if (!body_.empty()) {
        body_ += ',';
    }
    body_ += jsonString(name);
    body_ += ':';
}

JsonObject& JsonObject::add(std::string_view name, std::string_view value)
{
    key(name);
    body_ += jsonString(value);
    return *this;
}

JsonObject& JsonObject::add(std::string_view name, int64_t value)
{
    key(name);
    body_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::add(std::string_view name, uint64_t value)
{
    key(name);
    body_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::add(std::string_view name, double value)
{
    key(name);
    // JSON has no NaN or Infinity, so such values become null.
    if (!std::isfinite(value)) {
        body_ += "null";
        return *this;
    }
    char text[40];
    // Six significant digits: 12.5 prints as "12.5" and 1234567.0 as "1.23457e+06".
    std::snprintf(text, sizeof text, "%.6g", value);
    body_ += text;
    return *this;
}

JsonObject& JsonObject::add(std::string_view name, bool value)
{
    key(name);
    body_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::addRaw(std::string_view name, std::string_view json)
{
    key(name);
    // Inserted unchanged, so the caller must pass text that is already valid JSON.
    body_ += json;
    return *this;
}

} // namespace torv::cli
