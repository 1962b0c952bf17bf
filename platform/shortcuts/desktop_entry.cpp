/*
 * Writes and removes start-menu shortcuts as desktop-entry files. createShortcut rejects names and
 * fields it cannot store, builds the text with desktopEntryText, whose Exec line comes from
 * desktopExec, and hands it to replaceFileAtomically. Exec text is built in two layers, argument
 * quoting first and string escaping second.
 */
#include "platform/shortcuts/desktop_entry.h"

#include "platform/files/atomic_file.h"

#include <system_error>

namespace torv::platform {

namespace {

bool safeName(std::string_view name)
{
    // The explicit length 4 keeps the NUL inside the set, since a plain literal would end before
    // it.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\r\n\0", 4)) == std::string_view::npos;
}

bool hasLineBreak(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// One argument of Exec, before the string escapes.
std::string quoteArgument(std::string_view argument)
{
    std::string doubled;
    for (char c : argument) {
        doubled += c;
        // Exec treats % as the start of a field code, and %% stands for a literal %.
        if (c == '%') {
            doubled += '%';
        }
    }
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    // Example: 50% becomes 50%% and stays bare; a b is quoted as "a b"; an empty argument is
    // quoted as "" so that it still counts as an argument.
    if (!doubled.empty() && doubled.find_first_of(reserved) == std::string::npos) {
        return doubled;
    }
    std::string quoted = "\"";
    for (char c : doubled) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

// The desktop-entry string escapes.
std::string escapeString(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\t') {
            escaped += "\\t";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::filesystem::path entryPath(const std::filesystem::path& programsFolder, std::string_view group,
                                std::string_view name)
{
    return programsFolder / std::string(group) / (std::string(name) + ".desktop");
}

} // namespace

std::string desktopExec(const std::filesystem::path& target, const std::vector<std::string>& arguments)
{
    std::string exec = quoteArgument(target.string());
    for (const std::string& argument : arguments) {
        exec += " " + quoteArgument(argument);
    }
    // Escaping runs after quoting, so a backslash inside an argument ends up as four: C:\x becomes
    // "C:\\x" and then "C:\\\\x".
    return escapeString(exec);
}

std::string desktopEntryText(const Shortcut& shortcut)
{
    std::string text = "[Desktop Entry]\nType=Application\nName=" + escapeString(shortcut.name) + "\n";
    text += "Exec=" + desktopExec(shortcut.target, shortcut.arguments) + "\n";
    if (!shortcut.folder.empty()) {
        text += "Path=" + escapeString(shortcut.folder.string()) + "\n";
    }
    if (!shortcut.icon.empty()) {
        text += "Icon=" + escapeString(shortcut.icon) + "\n";
    }
    text += "Terminal=false\n";
    return text;
}

bool createShortcut(const std::filesystem::path& programsFolder, const Shortcut& shortcut)
{
    // Every field is checked before anything is written, so a refused shortcut leaves no file
    // behind.
    if (!safeName(shortcut.group) || !safeName(shortcut.name) || hasLineBreak(shortcut.target.string()) ||
        hasLineBreak(shortcut.folder.string()) || hasLineBreak(shortcut.icon)) {
        return false;
    }
    for (const std::string& argument : shortcut.arguments) {
        if (hasLineBreak(argument)) {
            return false;
        }
    }
    return replaceFileAtomically(entryPath(programsFolder, shortcut.group, shortcut.name),
                                 desktopEntryText(shortcut));
}

bool removeShortcut(const std::filesystem::path& programsFolder, std::string_view group,
                    std::string_view name)
{
    if (!safeName(group) || !safeName(name)) {
        return false;
    }
    std::error_code error;
    // Removing a file that does not exist sets no error, so a missing shortcut still gives true.
    std::filesystem::remove(entryPath(programsFolder, group, name), error);
    if (error) {
        return false;
    }
    std::filesystem::path folder = programsFolder / std::string(group);
    // The group folder goes only when empty; a failure here is ignored, because the shortcut
    // itself is already gone.
    if (std::filesystem::is_empty(folder, error) && !error) {
        std::filesystem::remove(folder, error);
    }
    return true;
}

} // namespace torv::platform
