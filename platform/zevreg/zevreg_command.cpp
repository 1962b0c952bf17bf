/*
 * Turns zevreg's argument list into a request and runs it against a registry store. parseZevreg
 * checks the verb and the root key, then reads the switches one by one. runZevreg opens the store
 * read-only for query and writable otherwise, then hands it to runQuery, runAdd or runDelete. Each
 * of these prints its result lines to `out`, reports a failed store call through reportStatus on
 * `err`, and returns 0 or 1 as the exit status.
 */
#include "platform/zevreg/zevreg_command.h"

#include "platform/profile/profile_document.h"

#include <ostream>

namespace torv::platform {

namespace {

// Shared by a missing key or value and by a database that cannot be opened, so a script sees the
// same text for both.
const char* const notFoundText = "ERROR: The system was unable to find the specified registry key or value.";
const char* const doneText = "The operation completed successfully.";

// Matches "/NAME" or "-NAME" with the name in any case. The length must be exactly the name plus
// one, so for "v" both "/V" and "-v" match but "/ve" does not.
bool isSwitch(const std::string& arg, std::string_view name)
{
    return arg.size() == name.size() + 1 && (arg[0] == '/' || arg[0] == '-') &&
           foldCase(std::string_view(arg).substr(1)) == name;
}

// Splits at the first backslash: "HKCU\Software\Tools" gives the current-user hive and the key
// "Software\Tools", and a bare "HKLM" gives an empty key. The root is compared case-folded; any
// other root returns false and leaves hive unchanged.
bool splitRoot(const std::string& full, Hive& hive, std::string& key)
{
    std::size_t cut = full.find('\\');
    std::string root = foldCase(std::string_view(full).substr(0, cut));
    key = cut == std::string::npos ? std::string() : full.substr(cut + 1);
    if (root == "hklm" || root == "hkey_local_machine") {
        hive = Hive::localMachine;
        return true;
    }
    if (root == "hkcu" || root == "hkey_current_user") {
        hive = Hive::currentUser;
        return true;
    }
    return false;
}

// Builds the printed path from hiveName's text and the key as the store spells it, with no
// trailing backslash when the key is empty.
std::string fullPath(Hive hive, const std::string& spelled)
{
    std::string path(hiveName(hive));
    if (!spelled.empty()) {
        path += "\\" + spelled;
    }
    return path;
}

// Every value is printed as REG_SZ, the only type parseZevreg accepts; an empty name is shown as
// (Default).
void printValue(std::ostream& out, const RegistryValue& value)
{
    out << "    " << (value.name.empty() ? "(Default)" : value.name) << "    REG_SZ    " << value.data
        << '\n';
}

// Maps a store status to one error line and exit status 1. Only ok returns 0, and it prints
// nothing. notOurs and failed pass on the store's own lastError text.
int reportStatus(RegistryStatus status, const RegistryStore& store, std::ostream& err)
{
    switch (status) {
    case RegistryStatus::ok:
        return 0;
    case RegistryStatus::notFound:
    case RegistryStatus::cannotOpen:
        err << notFoundText << '\n';
        break;
    case RegistryStatus::badName:
        err << "ERROR: Invalid key name.\n";
        break;
    case RegistryStatus::notOurs:
    case RegistryStatus::failed:
        err << "ERROR: " << store.lastError() << '\n';
        break;
    }
    return 1;
}

int runQuery(const ZevregRequest& request, RegistryStore& store, std::ostream& out, std::ostream& err)
{
    // keySpelling runs first, so a missing key fails before any value is read. The printed path
    // then uses the stored spelling of the key, not the typed one.
    std::string spelled;
    RegistryStatus status = store.keySpelling(request.hive, request.key, spelled);
    if (status != RegistryStatus::ok) {
        return reportStatus(status, store, err);
    }
    std::vector<RegistryValue> values;
    std::vector<std::string> subkeys;
    if (request.name) {
        std::string data;
        status = store.readValue(request.hive, request.key, *request.name, data);
        if (status != RegistryStatus::ok) {
            return reportStatus(status, store, err);
        }
        values.push_back(RegistryValue{*request.name, data});
        // The stored spelling of the name.
        std::vector<RegistryValue> all;
        // The names are compared case-folded. If listing fails, the typed spelling is kept.
        if (store.values(request.hive, request.key, all) == RegistryStatus::ok) {
            for (const RegistryValue& value : all) {
                if (foldCase(value.name) == foldCase(*request.name)) {
                    values.front().name = value.name;
                }
            }
        }
    } else {
        // Without /v or /ve the whole key is listed: its values first, then one line per subkey,
        // each with the full key path in front.
        status = store.values(request.hive, request.key, values);
        if (status == RegistryStatus::ok) {
            status = store.subkeys(request.hive, request.key, subkeys);
        }
        if (status != RegistryStatus::ok) {
            return reportStatus(status, store, err);
        }
    }
    std::string path = fullPath(request.hive, spelled);
    out << path << '\n';
    for (const RegistryValue& value : values) {
        printValue(out, value);
    }
    for (const std::string& subkey : subkeys) {
        out << path << '\\' << subkey << '\n';
    }
    return 0;
}

int runAdd(const ZevregRequest& request, RegistryStore& store, std::ostream& out, std::ostream& err,
           const ZevregAsk& ask)
{
    RegistryStatus status = RegistryStatus::ok;
    // With neither /v, /ve nor /d, only the key is created. /d alone writes the default value,
    // because name falls back to the empty string; /v without /d writes an empty string.
    if (!request.name && !request.data) {
        status = store.createKey(request.hive, request.key);
    } else {
        std::string name = request.name.value_or("");
        std::string old;
        // The question is asked only when /f is absent and the value already reads back. A no, or
        // ask returning false, stops before anything is written.
        if (!request.force && store.readValue(request.hive, request.key, name, old) == RegistryStatus::ok &&
            !ask("Value " + (name.empty() ? std::string("(Default)") : name) +
                 " exists, overwrite(Yes/No)? ")) {
            err << "ERROR: The value exists and was not overwritten (/f overwrites it).\n";
            return 1;
        }
        status = store.writeValue(request.hive, request.key, name, request.data.value_or(""));
    }
    if (status != RegistryStatus::ok) {
        return reportStatus(status, store, err);
    }
    out << doneText << '\n';
    return 0;
}

int runDelete(const ZevregRequest& request, RegistryStore& store, std::ostream& out, std::ostream& err,
              const ZevregAsk& ask)
{
    std::string spelled;
    RegistryStatus status = store.keySpelling(request.hive, request.key, spelled);
    if (status != RegistryStatus::ok) {
        return reportStatus(status, store, err);
    }
    // The question names the value, or else the whole key by its stored full path.
    std::string question =
        request.name
            ? "Delete the registry value " +
                  (request.name->empty() ? std::string("(Default)") : *request.name) + " (Yes/No)? "
            : "Permanently delete the registry key " + fullPath(request.hive, spelled) + " (Yes/No)? ";
    if (!request.force && !ask(question)) {
        err << "ERROR: Nothing was deleted (/f deletes without a question).\n";
        return 1;
    }
    status = request.name ? store.deleteValue(request.hive, request.key, *request.name)
                          : store.deleteKey(request.hive, request.key);
    if (status != RegistryStatus::ok) {
        return reportStatus(status, store, err);
    }
    out << doneText << '\n';
    return 0;
}

} // namespace

// Arguments after the verb and key are read left to right. A second /v or /ve, a /v after /ve, a
// second /d, or a /d, /t or /f the verb does not take is reported as unexpected. So is a /v, /d or
// /t that is the last argument, with no value after it.
std::optional<ZevregRequest> parseZevreg(std::span<const std::string> args, std::string& error)
{
    if (args.size() < 2) {
        error = "a verb and a key are needed";
        return std::nullopt;
    }
    ZevregRequest request;
    // The verb is matched case-folded; "delete" becomes the remove verb.
    std::string verb = foldCase(args[0]);
    if (verb == "query") {
        request.verb = ZevregVerb::query;
    } else if (verb == "add") {
        request.verb = ZevregVerb::add;
    } else if (verb == "delete") {
        request.verb = ZevregVerb::remove;
    } else {
        error = "unknown verb \"" + args[0] + "\"";
        return std::nullopt;
    }
    if (!splitRoot(args[1], request.hive, request.key)) {
        error = "the key must start with HKLM\\ or HKCU\\";
        return std::nullopt;
    }
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool hasNext = i + 1 < args.size();
        if (isSwitch(arg, "v") && hasNext && !request.name) {
            request.name = args[++i];
        } else if (isSwitch(arg, "ve") && !request.name) {
            request.name = std::string();
        } else if (isSwitch(arg, "d") && hasNext && request.verb == ZevregVerb::add && !request.data) {
            request.data = args[++i];
        } else if (isSwitch(arg, "t") && hasNext && request.verb == ZevregVerb::add) {
            // /t only checks its argument: REG_SZ in any case passes, and nothing is stored in the
            // request.
            if (foldCase(args[++i]) != "reg_sz") {
                error = "only REG_SZ values are kept";
                return std::nullopt;
            }
        } else if (isSwitch(arg, "f") && request.verb != ZevregVerb::query) {
            request.force = true;
        } else {
            error = "unexpected \"" + arg + "\"";
            return std::nullopt;
        }
    }
    return request;
}

int runZevreg(const ZevregRequest& request, const std::filesystem::path& database, std::ostream& out,
              std::ostream& err, const ZevregAsk& ask)
{
    RegistryStore::Access access =
        request.verb == ZevregVerb::query ? RegistryStore::Access::read : RegistryStore::Access::write;
    RegistryStore::Opened opened = RegistryStore::open(database, access);
    // A database that cannot be opened for reading is reported with the same not-found text as a
    // missing key. A write open that fails prints the store's message instead.
    if (opened.status == RegistryStatus::cannotOpen && access == RegistryStore::Access::read) {
        err << notFoundText << '\n';
        return 1;
    }
    if (opened.status != RegistryStatus::ok) {
        err << "ERROR: " << opened.message << '\n';
        return 1;
    }
    // remove breaks out of the switch, and the call after it handles that case.
    switch (request.verb) {
    case ZevregVerb::query:
        return runQuery(request, *opened.store, out, err);
    case ZevregVerb::add:
        return runAdd(request, *opened.store, out, err, ask);
    case ZevregVerb::remove:
        break;
    }
    return runDelete(request, *opened.store, out, err, ask);
}

} // namespace torv::platform
