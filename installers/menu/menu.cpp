/*
 * Builds the menu's state from the options and the setup files, which are read once in the
 * constructor, and carries out the button actions. value() maps each button to its setup string,
 * and visibility, the dialog variant and both actions rest on those strings. Every failure reaches
 * the user through MenuWindow::showError, and started installers are kept in started_.
 */
#include "installers/menu/menu.h"

#include "installers/menu/menu_texts.h"
#include "installers/package/package_setup.h"
#include "platform/files/file_lookup.h"
#include "platform/folders/folders.h"

namespace torv::menu {

MenuOptions defaultMenuOptions(std::vector<std::string> arguments)
{
    MenuOptions options;
    // The language is chosen from the arguments before they are moved into the options.
    options.language = platform::chooseLanguage(arguments);
    options.baseDir = platform::programFolder();
    options.arguments = std::move(arguments);
    return options;
}

// setup_'s initializer reads options_, which works because options_ is declared before setup_.
Menu::Menu(MenuWindow& window, MenuOptions options)
    : window_(window), options_(std::move(options)),
      setup_(readMenuSetup(options_.baseDir, options_.language))
{}

int Menu::offset() const
{
    return options_.language == platform::Language::english ? englishOffset : japaneseOffset;
}

std::string Menu::text(int id) const
{
    return std::string(menuText(id, offset()));
}

int Menu::dialogId() const
{
    // Adds 1 when no sample is given, plus the language offset; e.g. an empty SAMPLE value gives
    // 103 plus the offset.
    return 102 + (setup_.values.sample.empty() ? 1 : 0) + offset();
}

const std::string& Menu::value(MenuButton button) const
{
    switch (button) {
    case MenuButton::readme:
        return setup_.values.readme;
    case MenuButton::installer:
        return setup_.values.installer;
    case MenuButton::documents:
        return setup_.values.documents;
    case MenuButton::sample:
        return setup_.values.sample;
    case MenuButton::link:
        break;
    }
    // link, and any value outside the enum, falls through to the link string.
    return setup_.values.link;
}

bool Menu::visible(MenuButton button) const
{
    return !value(button).empty();
}

void Menu::startInstaller()
{
    std::string shown = (options_.baseDir / setup_.values.installer).string();
    // An unresolved tools folder or an empty INST value is reported without trying to start
    // anything.
    if (setup_.toolsFolder.empty() || setup_.values.installer.empty()) {
        window_.showError(std::string(installerFailedText) + shown);
        return;
    }
    platform::DataPath program = platform::resolveDataPath(setup_.toolsFolder, setup_.values.installer);
    if (!program.path) {
        window_.showError(std::string(installerFailedText) + shown + "\n" + program.error);
        return;
    }
    // findProgram searches the resolved folder for the named program; when it finds nothing, the
    // resolved path is used as it is.
    std::optional<std::filesystem::path> found =
        install::findProgram(program.path->parent_path(), program.path->filename().string());
    std::vector<std::string> argv{found ? found->string() : program.path->string()};
    // Every menu argument follows the program path, and the child starts in baseDir.
    argv.insert(argv.end(), options_.arguments.begin(), options_.arguments.end());
    platform::ChildProcess child = platform::ChildProcess::start(argv, options_.baseDir);
    if (!child.started()) {
        window_.showError(std::string(installerFailedText) + shown);
        return;
    }
    // The child is kept, not waited for.
    started_.push_back(std::move(child));
}

void Menu::openDocument(MenuButton button)
{
    const std::string& document = value(button);
    if (document.empty()) {
        return;
    }
    platform::DataPath path = platform::resolveDataPath(options_.baseDir, document);
    if (!path.path) {
        window_.showError("INSTALL.INI: " + document + ": " + path.error);
        return;
    }
    // The result of opening is dropped, so a failure to open the document is not shown.
    static_cast<void>(platform::openDocument(*path.path));
}

} // namespace torv::menu
