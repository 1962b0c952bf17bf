/*
 * Reads one section of the profile file and turns its keys into command-line options.
 * profileArguments loads the file and finds the section by a case-insensitive name. For each key
 * it looks up the table entry, converts the value according to the entry's kind, and appends the
 * result unless the command line already gave that option. The key table also feeds the list of
 * known keys in messages and profileKeys. Any error returns with no arguments at all.
 */
#include "cli/profiles.h"

#include "platform/folders/folders.h"
#include "platform/profile/profile_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace torv::cli {

namespace {

// Value adds the option and the value as given, List adds the option once per item, and Flag adds
// the bare option only when the value is true.
enum class KeyKind { Value, List, Flag };

struct ProfileKey {
    std::string_view key;
    std::string_view option;
    KeyKind kind;
};

// Every option of a device command; the key is the option without "--".
constexpr std::array<ProfileKey, 14> kKeys{{
    {"prm", "--prm", KeyKind::Value},
    {"port", "--port", KeyKind::List},
    {"freq", "--freq", KeyKind::Value},
    {"multiply", "--multiply", KeyKind::Value},
    {"range", "--range", KeyKind::Value},
    {"options", "--options", KeyKind::Value},
    {"security", "--security", KeyKind::Value},
    {"format", "--format", KeyKind::Value},
    {"offset", "--offset", KeyKind::Value},
    {"log", "--log", KeyKind::Value},
    {"json", "--json", KeyKind::Flag},
    {"quiet", "--quiet", KeyKind::Flag},
    {"verbose", "--verbose", KeyKind::Flag},
    {"dry-run", "--dry-run", KeyKind::Flag},
}};

// The cast to unsigned char keeps tolower defined for bytes above 127.
std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// Matches key names case-insensitively, so "Freq" finds freq; any other name gives null.
const ProfileKey* keyNamed(std::string_view name)
{
    std::string folded = lowered(name);
    for (const ProfileKey& entry : kKeys) {
        if (entry.key == folded) {
            return &entry;
        }
    }
    return nullptr;
}

// An empty or unrecognised value gives nullopt, which appendKey reports as an error.
std::optional<bool> flagValue(std::string_view value)
{
    std::string folded = lowered(value);
    if (folded == "true" || folded == "yes" || folded == "on" || folded == "1") {
        return true;
    }
    if (folded == "false" || folded == "no" || folded == "off" || folded == "0") {
        return false;
    }
    return std::nullopt;
}

// Commas, spaces and tabs all separate items, and empty items are dropped: "1, 2" and "1,,2" both
// give 1 and 2, and an empty value gives none.
std::vector<std::string> listItems(std::string_view text)
{
    std::vector<std::string> items;
    std::string item;
    for (char c : text) {
        if (c == ',' || c == ' ' || c == '\t') {
            if (!item.empty()) {
                items.push_back(item);
            }
            item.clear();
        } else {
            item += c;
        }
    }
    if (!item.empty()) {
        items.push_back(item);
    }
    return items;
}

std::string knownKeys()
{
    std::string known;
    for (const ProfileKey& entry : kKeys) {
        known += (known.empty() ? "" : ", ") + std::string(entry.key);
    }
    return known;
}

// The arguments of one key; false with `error` set for a bad value.
bool appendKey(const ProfileKey& entry, const std::string& value, std::vector<std::string>& arguments,
               std::string& error)
{
    switch (entry.kind) {
    case KeyKind::Flag: {
        std::optional<bool> on = flagValue(value);
        if (!on) {
            error = "\"" + value + "\" is no yes/no value (true, false, yes, no, on, off, 1, 0)";
            return false;
        }
        if (*on) {
            arguments.emplace_back(entry.option);
        }
        return true;
    }
    // Example: port = 1, 2 gives --port 1 --port 2.
    case KeyKind::List:
        for (const std::string& item : listItems(value)) {
            arguments.emplace_back(entry.option);
            arguments.push_back(item);
        }
        return true;
    case KeyKind::Value:
        // An empty value still yields the option followed by an empty argument.
        arguments.emplace_back(entry.option);
        arguments.push_back(value);
        return true;
    }
    // Reached only if entry.kind holds a value outside the enum.
    return true;
}

} // namespace

std::filesystem::path profileFilePath()
{
    return platform::configHome() / "torv" / "torv-cli.ini";
}

std::vector<std::string_view> profileKeys()
{
    std::vector<std::string_view> keys;
    for (const ProfileKey& entry : kKeys) {
        keys.push_back(entry.key);
    }
    return keys;
}

ProfileArguments profileArguments(const std::filesystem::path& file, std::string_view name,
                                  const std::function<bool(std::string_view)>& onCommandLine)
{
    ProfileArguments result;
    const std::string where = "profile " + std::string(name) + " (" + file.string() + ")";
    platform::ProfileLoad load = platform::loadProfile(file);
    // Every status other than ok and missing is reported as unreadable.
    if (load.status != platform::ProfileStatus::ok) {
        result.error =
            where + ": " +
            (load.status == platform::ProfileStatus::missing ? "no such file" : "the file cannot be read");
        return result;
    }
    const std::vector<std::string> sections = load.document.sections();
    // Section names compare case-insensitively, but the keys are then read with the name as given.
    bool found = std::any_of(sections.begin(), sections.end(),
                             [&](const std::string& section) { return lowered(section) == lowered(name); });
    if (!found) {
        result.error = where + ": no section [" + std::string(name) + "]";
        return result;
    }
    for (const std::string& key : load.document.keys(name)) {
        const ProfileKey* entry = keyNamed(key);
        if (entry == nullptr) {
            result.error = where + ": unknown key \"" + key + "\" (known: " + knownKeys() + ")";
            result.arguments.clear();
            return result;
        }
        std::string value = load.document.text(name, key, "");
        std::string error;
        std::vector<std::string> arguments;
        // The value is checked before onCommandLine is asked, so a bad value fails the profile
        // even when the command line gives that option.
        if (!appendKey(*entry, value, arguments, error)) {
            result.error = where + ": " + key + ": " + error;
            result.arguments.clear();
            return result;
        }
        // A key is skipped as a whole: when the command line gave a list key's option once, every
        // item of that key is left out.
        if (!onCommandLine(entry->option)) {
            result.arguments.insert(result.arguments.end(), arguments.begin(), arguments.end());
        }
    }
    return result;
}

} // namespace torv::cli
