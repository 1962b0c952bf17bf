// The install wizard's flow without the toolkit: the pages Src (description
// file), Kind (parts), Dest (common device-file folder), Start (summary) and
// Finish (result), their button rules, and the installation itself. The Qt
// wizard shows the pages and calls these steps; tests drive them directly.
#pragma once

#include "installers/devfile/devfile_context.h"
#include "installers/devfile/product_install.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace torv::zarlin {

enum class InstallResult { none, success, failed, cancelled };

struct WizardSetup {
    platform::RegistryStore& store;
    std::filesystem::path programsFolder;
    ExpansionFolders folders;
    // From /X: the preset description file; a leading "$" makes the run
    // interactive. Nothing when started from the main window.
    std::optional<std::string> preset;
};

class InstallWizard {
public:
    InstallWizard(DevfileContext& context, WizardSetup setup);

    // The tool root must be registered (message 11 otherwise).
    [[nodiscard]] bool begin();
    [[nodiscard]] bool fromCommandLine() const { return setup_.preset.has_value(); }
    [[nodiscard]] bool interactive() const { return interactive_; }
    [[nodiscard]] const std::string& presetPath() const { return presetPath_; }

    // Src: reads the description file (the path, "\n" and message 101 when
    // it is refused), then, interactive only, the agreement. False: stay on
    // the page, or the wizard ended as cancelled (see cancelled()).
    [[nodiscard]] bool acceptSource(const std::string& path);
    [[nodiscard]] bool cancelled() const { return result_ == InstallResult::cancelled; }
    [[nodiscard]] const ProductDescription& product() const { return plan_.product; }

    // Kind: shown for more than one part.
    [[nodiscard]] bool kindPageShown() const { return plan_.product.parts.size() > 1; }
    void togglePart(std::size_t part);
    [[nodiscard]] const std::vector<bool>& selected() const { return plan_.selected; }
    [[nodiscard]] bool kindNextEnabled() const;
    [[nodiscard]] bool kindBackEnabled() const { return !fromCommandLine(); }

    // Dest: the series' registered Dir, else RootDir + "/DEV".
    [[nodiscard]] std::string proposedDevFolder();
    void setDevFolder(const std::string& folder) { plan_.devFolder = folder; }
    [[nodiscard]] bool destBackEnabled() const { return !(fromCommandLine() && !kindPageShown()); }

    // Start: reads SETUP.INF and checks every medium name; false ends the
    // wizard as cancelled after the message.
    [[nodiscard]] bool prepareStart();
    [[nodiscard]] std::string summary() const;

    // Finish: the installation; `observer` is called from the caller's
    // worker thread for the copy part (see runCopy) and here for the rest.
    [[nodiscard]] CopyOutcome runCopy(CopyObserver& observer);
    InstallResult finishInstallation(const CopyOutcome& copy);
    [[nodiscard]] InstallResult result() const { return result_; }
    [[nodiscard]] std::string finishText() const;
    [[nodiscard]] std::string finishButton() const; // "Exit" after a failure or cancellation
    [[nodiscard]] const InstallPlan& plan() const { return plan_; }
    // /X: 1 cancelled, 2 failed, 0 otherwise.
    [[nodiscard]] int exitCode() const;

private:
    [[nodiscard]] bool agreementAccepted();

    DevfileContext& context_;
    WizardSetup setup_;
    bool interactive_ = true;
    std::string presetPath_;
    InstallPlan plan_;
    std::optional<UninstallLog> log_;
    InstallResult result_ = InstallResult::none;
};

} // namespace torv::zarlin
