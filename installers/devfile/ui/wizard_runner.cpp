/*
 * Runs an InstallWizard to an exit code, showing either a bare progress dialog or the full wizard
 * dialog. begin() must succeed first. A preset description file then goes through acceptSource()
 * before anything is shown, and a refusal returns 1. Every other path returns the wizard's own
 * exitCode().
 */
#include "installers/devfile/ui/wizard_runner.h"

#include "installers/devfile/install_wizard.h"
#include "installers/devfile/ui/copy_progress.h"
#include "installers/devfile/ui/install_wizard_dialog.h"
#include "platform/folders/folders.h"

namespace torv::zarlin {

int runInstallWizard(DevfileContext& context, platform::RegistryStore& store,
                     const std::optional<std::string>& preset, QWidget* parent)
{
    InstallWizard wizard(context, WizardSetup{store,
                                              platform::programsMenuFolder(),
                                              {platform::windowsFolder(), systemFolderStandIn},
                                              preset});
    if (!wizard.begin()) {
        return wizard.exitCode();
    }
    if (preset && !wizard.acceptSource(wizard.presetPath())) {
        return 1;
    }
    if (wizard.fromCommandLine() && !wizard.interactive() && !wizard.kindPageShown()) {
        // Silent with one part: only the progress dialog is shown.
        wizard.setDevFolder(wizard.proposedDevFolder());
        if (!wizard.prepareStart()) {
            return wizard.exitCode();
        }
        CopyProgress progress(wizard, context.ui, context.language, parent);
        // Any result but success is reported in one plain box, because no wizard page is open to
        // show finishText().
        if (wizard.finishInstallation(progress.run()) != InstallResult::success) {
            (void)context.ui.showBox(BoxKind::plain, wizard.finishText());
        }
        return wizard.exitCode();
    }
    // Otherwise the modal dialog runs every page. Its exec() result is dropped, since the wizard
    // holds the exit code.
    InstallWizardDialog dialog(wizard, context.ui, context.language, parent);
    (void)dialog.exec();
    return wizard.exitCode();
}

} // namespace torv::zarlin
