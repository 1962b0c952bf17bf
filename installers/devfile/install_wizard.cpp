/*
 * Steps the install wizard through its pages over one InstallPlan that each step fills in: begin
 * takes the tool root, acceptSource the product description and default part ticks, the Kind page
 * the ticks, setDevFolder the device folder, prepareStart the file list from SETUP.INF. runCopy
 * then copies the files, and finishInstallation writes registrations, shortcuts and the uninstall
 * entry. result_ records how the run ended and drives the finish text, the button label and the
 * exit code.
 */
#include "installers/devfile/install_wizard.h"

#include "installers/devfile/medium_paths.h"
#include "installers/devfile/messages.h"
#include "installers/devfile/setup_list.h"
#include "platform/files/file_lookup.h"

namespace torv::zarlin {

InstallWizard::InstallWizard(DevfileContext& context, WizardSetup setup)
    : context_(context), setup_(std::move(setup))
{
    if (setup_.preset) {
        presetPath_ = *setup_.preset;
        // An empty preset is not interactive; without a preset the default true is kept.
        interactive_ = !presetPath_.empty() && presetPath_.front() == '$';
        if (interactive_) {
            presetPath_.erase(0, 1);
        }
    }
}

bool InstallWizard::begin()
{
    const auto root = context_.registry.rootDir();
    if (!root) {
        (void)context_.ask(BoxKind::stop, "", msg::noTools);
        result_ = InstallResult::cancelled;
        return false;
    }
    // Later steps place the default device folder and the file destinations under this root.
    plan_.root = *root;
    return true;
}

bool InstallWizard::acceptSource(const std::string& path)
{
    auto read = readDescription(path);
    // Messages from reading are shown first, even when the description is then refused.
    for (const auto& text : read.messages) {
        (void)context_.ui.showBox(BoxKind::plain, text);
    }
    if (!read.product) {
        (void)context_.ui.showBox(BoxKind::plain, path + "\n" + context_.text(msg::notFoundFile));
        return false;
    }
    plan_.product = std::move(*read.product);
    plan_.mediumFolder = std::filesystem::path(path).parent_path();
    // The ticks are reset from the parts' defaults each time a description is accepted, so
    // choosing another file discards earlier choices.
    plan_.selected.clear();
    for (const auto& part : plan_.product.parts) {
        plan_.selected.push_back(part.selected);
    }
    // The agreement is shown only in an interactive run and only when the description asks for
    // one; declining ends the wizard as cancelled.
    if (interactive_ && plan_.product.agree != 0 && !agreementAccepted()) {
        result_ = InstallResult::cancelled;
        return false;
    }
    return true;
}

bool InstallWizard::agreementAccepted()
{
    // The Japanese agreement file is looked for when the language offset is the Japanese one.
    const auto file = findAgreementFile(plan_.mediumFolder, context_.language == japaneseOffset);
    if (!file.path) {
        (void)context_.ui.showBox(BoxKind::plain, file.error);
        return false;
    }
    const auto text = readAgreement(*file.path);
    if (!text.text) {
        (void)context_.ui.showBox(BoxKind::plain, text.error);
        return false;
    }
    return context_.ui.showAgreement(*text.text);
}

void InstallWizard::togglePart(std::size_t part)
{
    // An out-of-range part is ignored.
    if (part >= plan_.selected.size()) {
        return;
    }
    const bool ticked = !plan_.selected[part];
    plan_.selected[part] = ticked;
    // Ticking an exclusive part unticks every other exclusive part; non-exclusive parts are
    // untouched. With A and B exclusive and A ticked, ticking B clears A.
    if (ticked && plan_.product.parts[part].exclusive) {
        for (std::size_t other = 0; other < plan_.selected.size(); ++other) {
            if (other != part && plan_.product.parts[other].exclusive) {
                plan_.selected[other] = false;
            }
        }
    }
}

bool InstallWizard::kindNextEnabled() const
{
    for (const bool ticked : plan_.selected) {
        if (ticked) {
            return true;
        }
    }
    return false;
}

std::string InstallWizard::proposedDevFolder()
{
    for (const auto& key : context_.registry.seriesKeys()) {
        // The first series key matching the product identifier without regard to case and having a
        // Dir wins.
        if (equalNoCase(key.series, plan_.product.identifier) && !key.dir.empty()) {
            return key.dir;
        }
    }
    return defaultDeviceFolder(plan_.root.string());
}

bool InstallWizard::prepareStart()
{
    const auto inf = platform::findFileAnyCase(plan_.mediumFolder, "SETUP.INF");
    // When no SETUP.INF is found in any case, the plain name is used so the failure message shows
    // a path.
    const auto path = inf.value_or(plan_.mediumFolder / "SETUP.INF");
    auto read = readFileList(path, plan_.product, plan_.selected, plan_.root, plan_.devFolder);
    if (!read.list) {
        (void)context_.ui.showBox(BoxKind::plain, "Failed to read " + path.string());
        result_ = InstallResult::cancelled;
        return false;
    }
    plan_.files = std::move(*read.list);
    // Every medium name of the file list is checked before anything is copied.
    if (auto unsafe = unsafeMediumName(plan_.product, &plan_.files)) {
        (void)context_.ui.showBox(BoxKind::plain, context_.text(msg::unsafeMedium) + "\n\n" + *unsafe);
        result_ = InstallResult::cancelled;
        return false;
    }
    return true;
}

std::string InstallWizard::summary() const
{
    std::string text = context_.text(msg::summaryHead);
    for (std::size_t part = 0; part < plan_.product.parts.size(); ++part) {
        if (plan_.selected[part]) {
            // partDestinations is indexed like the parts, as filled in by prepareStart.
            const auto& destination = plan_.files.partDestinations[part];
            text += "\r\n\r\n" + plan_.product.parts[part].name + "\r\n    " + destination.string();
        }
    }
    return text;
}

CopyOutcome InstallWizard::runCopy(CopyObserver& observer)
{
    if (!plan_.product.uninstaller.empty()) {
        // The uninstall log exists only when the product names an uninstaller, and it is created
        // before the copy so the copy can record into it.
        log_.emplace(plan_.root, plan_.product.name);
    }
    return copyProductFiles(plan_, observer, log_ ? &*log_ : nullptr, context_.language);
}

InstallResult InstallWizard::finishInstallation(const CopyOutcome& copy)
{
    if (copy.kind == CopyOutcome::Kind::cancelled) {
        result_ = InstallResult::cancelled;
        return result_;
    }
    if (copy.kind == CopyOutcome::Kind::failed) {
        (void)context_.ui.showBox(BoxKind::plain, copy.failedPath + "\n" + context_.text(msg::copyAborted));
        result_ = InstallResult::failed;
        return result_;
    }
    UninstallLog* log = log_ ? &*log_ : nullptr;
    // The steps run in order and the first failure skips the rest; the change notice is sent
    // whatever their outcome, since the files were already copied.
    const bool done =
        writeRegistrations(plan_, setup_.store, context_.series.hive(), setup_.folders, log) &&
        createShortcuts(plan_, setup_.store, context_.series.hive(), setup_.programsFolder, log) &&
        (log == nullptr || registerUninstall(plan_, setup_.store, *log));
    result_ = done ? InstallResult::success : InstallResult::failed;
    context_.notifyChange();
    return result_;
}

std::string InstallWizard::finishText() const
{
    switch (result_) {
    case InstallResult::success:
        return context_.text(msg::installDone);
    case InstallResult::failed:
        return context_.text(msg::installFailed);
    case InstallResult::cancelled:
    case InstallResult::none:
        break;
    }
    // A cancelled run and one that never reached the end share the interrupted text.
    return context_.text(msg::installInterrupted);
}

std::string InstallWizard::finishButton() const
{
    // After success the button keeps its default label.
    return result_ == InstallResult::success ? std::string() : context_.text(msg::exitLabel);
}

int InstallWizard::exitCode() const
{
    switch (result_) {
    case InstallResult::cancelled:
    case InstallResult::none:
        return 1;
    case InstallResult::failed:
        return 2;
    case InstallResult::success:
        break;
    }
    return 0;
}

} // namespace torv::zarlin
