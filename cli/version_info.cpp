/*
 * Builds the --version output, as text or as one JSON line, from the program version, the
 * library's interface version and the schema number.
 */
#include "cli/version_info.h"

#include "cli/json_schema.h"
#include "control/torvctl.h"

#include <cstdio>

namespace torv::cli {

namespace {

std::string libraryVersionText()
{
    char text[16];
    // The library version is printed in upper-case hex without padding: 0x102 gives "102".
    std::snprintf(text, sizeof text, "%X", PRRGetVersion());
    return text;
}

} // namespace

std::string programVersion()
{
    return TORV_VERSION;
}

std::string versionText()
{
    return "torv-cli " + programVersion() + "\nlibtorvctl interface " + libraryVersionText() +
           "\nJSON schema " + std::to_string(kJsonSchema) + "\n";
}

std::string versionJson()
{
    JsonObject object;
    object.add("program", "torv-cli")
        .add("version", programVersion())
        .add("libraryVersion", libraryVersionText())
        .add("jsonSchema", kJsonSchema);
    return jsonLine(JsonKind::Version, "", object) + "\n";
}

} // namespace torv::cli
