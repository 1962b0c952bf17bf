// The package installer's window model and its Install run, without any
// toolkit: the window shows what this object holds and forwards the user's
// actions; boxes, minimising and waits go through InstallWindow.
#pragma once

#include "installers/package/install_list.h"
#include "installers/package/install_window.h"
#include "installers/package/package_setup.h"
#include "platform/language/language.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace torv::install {

struct InstallerOptions {
    std::filesystem::path baseDir; // the program folder
    platform::Language language = platform::Language::english;
    std::vector<std::string> arguments; // the command line after the program name
    std::filesystem::path statusFile;   // ZEVCDINS.INI
    std::filesystem::path tempFolder;   // where "ZevSetup.tmp" is removed
    HandshakeTiming timing;
};

// The defaults: program folder, Windows folder, the temporary folder.
[[nodiscard]] InstallerOptions defaultOptions(std::vector<std::string> arguments);

class Installer {
public:
    Installer(InstallWindow& window, InstallerOptions options);

    // Reads the install list (showing its messages) and fills the model.
    void open();

    // The model.
    [[nodiscard]] const InstallList& list() const { return list_; }
    [[nodiscard]] int offset() const;
    [[nodiscard]] std::string text(int id) const;
    [[nodiscard]] const std::vector<bool>& ticks() const { return shown_; }
    [[nodiscard]] bool deviceGroupTicked() const { return deviceGroup_; }
    [[nodiscard]] bool deviceGroupEnabled() const { return !list_.deviceProducts.empty(); }
    [[nodiscard]] bool toolGroupTicked() const { return toolGroup_; }
    [[nodiscard]] bool toolGroupEnabled() const { return !list_.products.empty(); }
    [[nodiscard]] int chosenDevice() const { return chosenDevice_; }
    [[nodiscard]] int selectedTool() const { return selectedTool_; }
    [[nodiscard]] const std::string& explanation() const { return explanation_; }
    [[nodiscard]] const std::string& destination() const { return destination_; }
    [[nodiscard]] const std::string& drive() const { return drive_; }
    [[nodiscard]] std::string availableText() const;
    [[nodiscard]] std::string requiredText() const;
    [[nodiscard]] std::uint64_t requiredKb() const;
    [[nodiscard]] bool installEnabled() const;
    [[nodiscard]] bool noToolInstalledYet() const { return noToolYet_; }
    // Sorted device names for Device search.
    [[nodiscard]] std::vector<std::string> searchNames() const;

    // The user's actions.
    void setTicks(const std::vector<bool>& wanted);
    void setTick(int index, bool ticked);
    void selectTool(int index);
    void chooseDevice(int index);
    void setDeviceGroup(bool ticked);
    void setToolGroup(bool ticked);
    void setDestination(const std::string& destination);
    void searchDevice(const std::string& name);
    void install();

private:
    struct RunState {
        bool failed = false;
        bool secondRun = false;
        std::string restartList;
    };

    [[nodiscard]] BoxAnswer ask(BoxKind kind, const std::string& text);
    [[nodiscard]] bool checksPass();
    [[nodiscard]] bool confirm();
    void runTools(RunState& run);
    [[nodiscard]] bool runPackage(std::size_t first, std::size_t end, const StatusFile& status,
                                  RunState& run);
    void runDeviceFile(RunState& run);
    void finish(const RunState& run);
    void updateToolRoot();

    InstallWindow& window_;
    InstallerOptions options_;
    InstallList list_;
    std::vector<bool> shown_;
    bool deviceGroup_ = false;
    bool toolGroup_ = false;
    int chosenDevice_ = -1;
    int selectedTool_ = -1;
    bool noToolYet_ = true;
    bool nothingToInstall_ = false;
    std::string explanation_;
    std::string destination_;
    std::string drive_;
    std::uint64_t freeKb_ = 0;
};

} // namespace torv::install
