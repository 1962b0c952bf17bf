// One JSON object on one line, built field by field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torv::cli {

// The text as a JSON string literal (quotes included). Valid UTF-8 passes
// through; control characters and bytes that are not UTF-8 are escaped, so
// the result is always valid JSON.
std::string jsonString(std::string_view text);

class JsonObject {
public:
    JsonObject& add(std::string_view key, std::string_view value);
    JsonObject& add(std::string_view key, const char* value) { return add(key, std::string_view(value)); }
    JsonObject& add(std::string_view key, int64_t value);
    JsonObject& add(std::string_view key, int value) { return add(key, static_cast<int64_t>(value)); }
    JsonObject& add(std::string_view key, uint64_t value);
    JsonObject& add(std::string_view key, unsigned value) { return add(key, static_cast<uint64_t>(value)); }
    JsonObject& add(std::string_view key, double value);
    JsonObject& add(std::string_view key, bool value);
    // A value that is already JSON (an array, an object).
    JsonObject& addRaw(std::string_view key, std::string_view json);
    [[nodiscard]] std::string text() const { return "{" + body_ + "}"; }

private:
    void key(std::string_view key);
    std::string body_;
};

// The fields that flash and load progress records share, in their order.
template <typename Record> JsonObject recordJson(std::string_view source, const Record& record)
{
    JsonObject object;
    object.add("source", source)
        .add("text", record.text)
        .add("phase", record.phase)
        .add("code", record.code)
        .add("percent", record.percent)
        .add("scale", record.scale);
    return object;
}

} // namespace torv::cli
