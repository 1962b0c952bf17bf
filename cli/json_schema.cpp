/*
 * Builds the one-line JSON objects that Output writes. kindName maps each JsonKind to its name,
 * and jsonLine puts the schema, kind, time and an optional port ahead of the body's fields in a
 * single object.
 */
#include "cli/json_schema.h"

#include "platform/time_stamp.h"

#include <array>
#include <utility>

namespace torv::cli {

std::string_view kindName(JsonKind kind)
{
    static constexpr std::array<std::pair<JsonKind, std::string_view>, 14> kNames{{
        {JsonKind::Version, "version"},
        {JsonKind::Record, "record"},
        {JsonKind::Load, "load"},
        {JsonKind::Connect, "connect"},
        {JsonKind::Security, "security"},
        {JsonKind::Result, "result"},
        {JsonKind::Summary, "summary"},
        {JsonKind::Error, "error"},
        {JsonKind::Warning, "warning"},
        {JsonKind::Frame, "frame"},
        {JsonKind::PrmInfo, "prm-info"},
        {JsonKind::HexInfo, "hex-info"},
        {JsonKind::Port, "port"},
        {JsonKind::DryRun, "dry-run"},
    }};
    for (const auto& [entry, name] : kNames) {
        if (entry == kind) {
            return name;
        }
    }
    // A kind missing from the table is named "unknown".
    return "unknown";
}

std::string jsonLine(JsonKind kind, std::string_view port, const JsonObject& body, std::string_view time)
{
    JsonObject head;
    head.add("schema", kJsonSchema)
        .add("kind", kindName(kind))
        .add("time", time.empty() ? platform::isoTimeNow() : std::string(time));
    if (!port.empty()) {
        head.add("port", port);
    }
    std::string text = head.text();
    std::string fields = body.text();
    // The body is spliced into the head by dropping the head's closing brace and the body's
    // opening one. For example, head {"schema":…} and body {"a":1} give {"schema":…,"a":1}. A body
    // of "{}" (size 2) adds nothing.
    if (fields.size() > 2) {
        text.pop_back();
        text += ',' + fields.substr(1);
    }
    return text;
}

} // namespace torv::cli
