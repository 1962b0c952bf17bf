// The start-up menu without any toolkit: which dialog variant and buttons
// show, the welcome text, and what each button starts. The window reaches
// the user only through MenuWindow.
#pragma once

#include "installers/menu/menu_file.h"
#include "platform/language/language.h"
#include "platform/process/process.h"

#include <filesystem>
#include <string>
#include <vector>

namespace torv::menu {

class MenuWindow {
public:
    virtual ~MenuWindow() = default;
    // An OK box with the stop icon.
    virtual void showError(const std::string& text) = 0;
};

enum class MenuButton { readme, installer, documents, sample, link };

struct MenuOptions {
    std::filesystem::path baseDir;
    platform::Language language = platform::Language::english;
    std::vector<std::string> arguments; // the command line as given, passed on to the installer
};

[[nodiscard]] MenuOptions defaultMenuOptions(std::vector<std::string> arguments);

class Menu {
public:
    Menu(MenuWindow& window, MenuOptions options);

    [[nodiscard]] int offset() const;
    [[nodiscard]] std::string text(int id) const;
    // 102, 103, 10102 or 10103.
    [[nodiscard]] int dialogId() const;
    [[nodiscard]] bool visible(MenuButton button) const;
    [[nodiscard]] const std::string& welcome() const { return setup_.values.welcome; }
    [[nodiscard]] const MenuSetup& setup() const { return setup_; }

    // Starts the installer (not waited for); a failure is shown.
    void startInstaller();
    // Opens a document with the desktop's program for it.
    void openDocument(MenuButton button);

private:
    [[nodiscard]] const std::string& value(MenuButton button) const;

    MenuWindow& window_;
    MenuOptions options_;
    MenuSetup setup_;
    std::vector<platform::ChildProcess> started_;
};

} // namespace torv::menu
