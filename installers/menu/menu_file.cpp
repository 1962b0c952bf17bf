/*
 * Finds and parses the menu's setup files. readMenuSetup reads SETUP.INI in the base folder for
 * the tools folder name and resolves it. It then reads INSTALL.INI there, or else the language's
 * INSTALL_E.INI or INSTALL_J.INI, into MenuValues. A missing or unreadable file reads as empty
 * text and so gives empty values; only an unresolvable tools folder is reported, in toolsError.
 */
#include "installers/menu/menu_file.h"

#include "installers/package/raw_section.h"
#include "platform/files/atomic_file.h"
#include "platform/files/file_lookup.h"
#include "platform/profile/profile_document.h"
#include "platform/profile/profile_file.h"

namespace torv::menu {

namespace {

std::string readBytes(const std::optional<std::filesystem::path>& path)
{
    if (!path) {
        return {};
    }
    platform::FileBytes bytes = platform::readWholeFile(*path, platform::profileSizeLimit);
    // Any read status other than ok gives empty text, the same as a missing file.
    return bytes.status == platform::FileReadStatus::ok ? bytes.bytes : std::string();
}

} // namespace

std::string toolsFolderName(std::string_view setupIni)
{
    std::string name = platform::ProfileDocument::parse(setupIni).text("SETUP", "UTILDIR", "");
    // An empty or missing UTILDIR gives "UTIL".
    return name.empty() ? std::string("UTIL") : name;
}

std::string welcomeText(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        // Each output line ends in CRLF. "$" becomes an empty line, an unquoted line stays as it
        // is, and "text" loses its quotes. A line that opens with a quote but does not close with
        // one is dropped.
        if (line == "$") {
            text += "\r\n";
        } else if (line.empty() || line.front() != '"') {
            text += line + "\r\n";
        } else if (line.size() >= 2 && line.back() == '"') {
            text += line.substr(1, line.size() - 2) + "\r\n";
        }
    }
    return text;
}

MenuValues parseMenuFile(std::string_view bytes)
{
    platform::ProfileDocument doc = platform::ProfileDocument::parse(bytes);
    MenuValues values;
    values.installer = doc.text("CD", "INST", "");
    values.readme = doc.text("CD", "README", "");
    values.documents = doc.text("CD", "DOC", "");
    values.sample = doc.text("CD", "SAMPLE", "");
    values.link = doc.text("CD", "ODS", "");
    // The Hello section is taken from the raw bytes as lines rather than as key=value pairs.
    values.welcome = welcomeText(install::rawSectionLines(bytes, "Hello"));
    return values;
}

std::optional<std::filesystem::path> findMenuFile(const std::filesystem::path& toolsFolder,
                                                  platform::Language language)
{
    // A plain INSTALL.INI takes precedence over the language-specific file.
    if (auto plain = platform::findFileAnyCase(toolsFolder, "INSTALL.INI")) {
        return plain;
    }
    return platform::findFileAnyCase(toolsFolder, language == platform::Language::english ? "INSTALL_E.INI"
                                                                                          : "INSTALL_J.INI");
}

MenuSetup readMenuSetup(const std::filesystem::path& baseDir, platform::Language language)
{
    MenuSetup setup;
    std::string name = toolsFolderName(readBytes(platform::findFileAnyCase(baseDir, "SETUP.INI")));
    platform::DataPath tools = platform::resolveDataPath(baseDir, name);
    if (!tools.path) {
        setup.toolsError = "SETUP.INI: UTILDIR=" + name + ": " + tools.error;
        return setup;
    }
    setup.toolsFolder = *tools.path;
    setup.values = parseMenuFile(readBytes(findMenuFile(setup.toolsFolder, language)));
    return setup;
}

} // namespace torv::menu
