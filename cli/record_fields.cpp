/*
 * Builds the JSON object for a progress record. recordObject adds the record's own fields, then
 * addTypedFields inspects the text and adds at most one typed field when the line matches a known
 * form. Parsing of numbers is strict, so a malformed number adds nothing rather than a partial
 * value.
 */
#include "cli/record_fields.h"

#include "cli/phase_name.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string_view>

namespace torv::cli {

namespace {

std::string trimmed(std::string_view text)
{
    // Only spaces are trimmed, and a text of spaces alone gives an empty string.
    size_t start = text.find_first_not_of(' ');
    size_t end = text.find_last_not_of(' ');
    return start == std::string_view::npos ? std::string() : std::string(text.substr(start, end - start + 1));
}

std::vector<uint8_t> hexList(std::string_view text)
{
    std::vector<uint8_t> bytes;
    std::istringstream in{std::string(text)};
    std::string word;
    while (in >> word) {
        unsigned value = 0;
        char extra = 0;
        // Each word must be exactly two hex digits, since sscanf returns 1 only when nothing
        // follows them; any bad word empties the whole list.
        if (word.size() != 2 || std::sscanf(word.c_str(), "%2x%c", &value, &extra) != 1) {
            return {};
        }
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

} // namespace

std::string byteArray(const std::vector<uint8_t>& bytes)
{
    std::string json = "[";
    for (size_t i = 0; i < bytes.size(); ++i) {
        json += (i == 0 ? "" : ",") + std::to_string(bytes[i]);
    }
    return json + "]";
}

void addTypedFields(JsonObject& object, const char* text)
{
    std::string_view line(text);
    unsigned value = 0;
    char close = 0;
    if (line.starts_with("Device name: ")) {
        object.add("deviceName", trimmed(line.substr(13)));
    } else if (line.starts_with("Device data: ")) {
        std::vector<uint8_t> bytes = hexList(line.substr(13));
        if (!bytes.empty()) {
            object.addRaw("signature", byteArray(bytes));
        }
    } else if (std::sscanf(text, "Device end addr: %8x%c", &value, &close) == 1) {
        object.add("endAddress", value);
    } else if (line.starts_with("Firmware Version: ")) {
        object.add("firmware", trimmed(line.substr(18)));
    } else if (std::sscanf(text, "CHECK SUM: [%4x%c", &value, &close) == 2 && close == ']') {
        object.add("checksum", value);
    }
}

JsonObject recordObject(const char* source, const ProgressRecord& record)
{
    JsonObject object;
    object.add("source", source)
        .add("text", record.text)
        .add("phase", record.phase)
        .add("phaseName", phaseName(record.phase))
        .add("code", record.code)
        .add("percent", record.percent)
        .add("scale", record.scale);
    // Typed fields are added after the record's own fields in the object.
    addTypedFields(object, record.text);
    return object;
}

} // namespace torv::cli
