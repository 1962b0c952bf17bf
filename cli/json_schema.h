// The machine interface of --json: every object torv-cli prints is one line
// that starts with the schema version, its kind and the time it was written
// (ISO 8601, UTC), then the port for the objects of a device run, then the
// kind's own fields. The man page documents every kind and field; a change
// that removes or retypes a field raises kJsonSchema.
#pragma once

#include "cli/json_text.h"

#include <string>
#include <string_view>

namespace torv::cli {

inline constexpr int kJsonSchema = 1;

enum class JsonKind {
    Version,  // --version
    Record,   // a progress record of a device command
    Load,     // a progress record of the load-file reader
    Connect,  // the connect result: device name, signature, firmware
    Security, // get-security: the security byte and its protections
    Result,   // the end of the run on one port
    Summary,  // the end of a run on several ports
    Error,
    Warning,
    Frame,   // -v: bytes sent or received on a port
    PrmInfo, // prm-info
    HexInfo, // hex-info
    Port,    // ports: one serial port
    DryRun,  // --dry-run: what the run would do
};

[[nodiscard]] std::string_view kindName(JsonKind kind);

// The object's line: schema, kind, time (now, unless `time` is given), the
// port (when not empty), then `body`'s fields.
[[nodiscard]] std::string jsonLine(JsonKind kind, std::string_view port, const JsonObject& body,
                                   std::string_view time = {});

} // namespace torv::cli
