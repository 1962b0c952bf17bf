// zevreg: the registry store's command-line tool for scripts, package setup
// programs and tests. "query", "add" and "delete" with the switches /v NAME,
// /ve (the default value), /d DATA, /t REG_SZ and /f.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>

#include "platform/registry/registry_store.h"

namespace torv::platform {

enum class ZevregVerb { query, add, remove };

struct ZevregRequest {
    ZevregVerb verb = ZevregVerb::query;
    Hive hive = Hive::localMachine;
    std::string key;                 // below the hive, "\" between names
    std::optional<std::string> name; // a value name ("" for /ve), or none for the whole key
    std::optional<std::string> data; // /d
    bool force = false;              // /f
};

// Parses the arguments after the program name; on bad syntax returns nothing
// and sets `error` to the reason.
[[nodiscard]] std::optional<ZevregRequest> parseZevreg(std::span<const std::string> args, std::string& error);

// Asks a Yes/No question; true for yes. Used by add and delete without /f.
using ZevregAsk = std::function<bool(const std::string& question)>;

// Runs a request against the database at `database`; prints results to `out`
// and "ERROR: ..." lines to `err`. Returns the exit status: 0 or 1.
[[nodiscard]] int runZevreg(const ZevregRequest& request, const std::filesystem::path& database,
                            std::ostream& out, std::ostream& err, const ZevregAsk& ask);

} // namespace torv::platform
