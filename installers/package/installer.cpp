/*
 * Runs the installer's logic behind an `InstallWindow`. `open` reads the install list and sets the
 * model: `shown_` holds one tick per product, `chosenDevice_` is −1 when no device is chosen, and
 * there are the two group flags, the destination and its free space, and the explanation text. The
 * window's setters change that model and call `refresh`. `install` checks and confirms, minimises,
 * runs each ticked package's setup program through the status file, then the device-file program,
 * and finishes with a restart question or a finished box. `open` must come first, because every
 * vector the other methods index is sized there.
 */
#include "installers/package/installer.h"

#include "installers/package/install_texts.h"
#include "installers/package/tool_list.h"
#include "installers/package/tool_root.h"
#include "platform/files/disk_space.h"
#include "platform/files/file_lookup.h"
#include "platform/folders/folders.h"
#include "platform/process/process.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace torv::install {

InstallerOptions defaultOptions(std::vector<std::string> arguments)
{
    InstallerOptions options;
    options.language = platform::chooseLanguage(arguments);
    options.baseDir = platform::programFolder();
    options.arguments = std::move(arguments);
    options.statusFile = StatusFile::defaultPath();
    std::error_code error;
    // With an error code, a failure leaves the path empty, and `finish` then skips deleting the
    // temporary file.
    options.tempFolder = std::filesystem::temp_directory_path(error);
    return options;
}

Installer::Installer(InstallWindow& window, InstallerOptions options)
    : window_(window), options_(std::move(options))
{}

int Installer::offset() const
{
    return options_.language == platform::Language::english ? englishOffset : japaneseOffset;
}

std::string Installer::text(int id) const
{
    return std::string(installText(id, offset()));
}

void Installer::open()
{
    list_ = readInstallList(options_.baseDir, options_.language);
    // Every message, including the final "ReadIni Error", gets its own stop box, in order.
    for (const std::string& message : list_.messages) {
        static_cast<void>(window_.showBox(BoxKind::stop, message));
    }
    shown_.clear();
    for (const ToolProduct& product : list_.products) {
        shown_.push_back(product.ticked);
    }
    // The first device is chosen only when TK asked for it and at least one device product exists.
    chosenDevice_ = list_.preselectFirstDevice && !list_.deviceProducts.empty() ? 0 : -1;
    deviceGroup_ = !list_.deviceProducts.empty();
    toolGroup_ = !list_.products.empty();
    // For example, no tool products but a ZARLIN with two device products still leaves something
    // to install.
    nothingToInstall_ = list_.products.empty() && (!list_.deviceLayout() || list_.deviceProducts.empty());
    if (nothingToInstall_) {
        explanation_ = text(textNoProduct);
    }
    ToolRoot root = lookUpToolRoot(list_.toolRoot);
    noToolYet_ = !root.registered;
    // `setDestination` also measures the free space and refreshes the window.
    setDestination(root.folder);
}

void Installer::updateToolRoot()
{
    noToolYet_ = !lookUpToolRoot(list_.toolRoot).registered;
}

std::string Installer::availableText() const
{
    return formatKb(freeKb_);
}

std::uint64_t Installer::requiredKb() const
{
    // For example, a chosen device with the device group on plus 500 KB of ticked tools gives 2048
    // + 500 = 2548.
    std::uint64_t kb = deviceGroup_ && chosenDevice_ >= 0 ? deviceFileKb : 0;
    if (toolGroup_) {
        kb += toolsSizeKb(list_.products, shown_);
    }
    return kb;
}

std::string Installer::requiredText() const
{
    return formatKb(requiredKb());
}

bool Installer::installEnabled() const
{
    return !nothingToInstall_ && requiredKb() != 0 && freeKb_ != 0;
}

std::vector<std::string> Installer::searchNames() const
{
    std::vector<std::string> names;
    for (const DeviceIndexEntry& entry : list_.deviceIndex) {
        names.push_back(entry.name);
    }
    std::sort(names.begin(), names.end());
    // Several device products can list the same device, so the sorted names are de-duplicated.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

void Installer::setTicks(const std::vector<bool>& wanted)
{
    shown_ = applyTickChanges(list_.products, shown_, wanted);
    window_.refresh();
}

void Installer::setTick(int index, bool ticked)
{
    // An out-of-range index changes nothing and does not refresh the window.
    if (index < 0 || static_cast<std::size_t>(index) >= shown_.size()) {
        return;
    }
    std::vector<bool> wanted = shown_;
    wanted[static_cast<std::size_t>(index)] = ticked;
    setTicks(wanted);
}

void Installer::selectTool(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= list_.products.size()) {
        selectedTool_ = -1;
        return;
    }
    selectedTool_ = index;
    const ToolProduct& product = list_.products[static_cast<std::size_t>(index)];
    // A product without an explanation leaves the previous explanation text in place.
    if (!product.explanation.empty()) {
        explanation_ = "< " + product.name + " >\r\n" + product.explanation;
    }
    window_.refresh();
}

void Installer::chooseDevice(int index)
{
    // Any out-of-range index, such as −1, clears the choice and the explanation.
    if (index < 0 || static_cast<std::size_t>(index) >= list_.deviceProducts.size()) {
        chosenDevice_ = -1;
        explanation_.clear();
    } else {
        chosenDevice_ = index;
        const DeviceProduct& product = list_.deviceProducts[static_cast<std::size_t>(index)];
        explanation_ =
            "< " + product.displayName + " >\r\n" + text(textSupportedDevices) + product.deviceText;
    }
    window_.refresh();
}

void Installer::setDeviceGroup(bool ticked)
{
    deviceGroup_ = ticked;
    explanation_.clear();
    window_.refresh();
}

void Installer::setToolGroup(bool ticked)
{
    toolGroup_ = ticked;
    if (!ticked) {
        // Turning the tool group off also drops the selected tool.
        selectedTool_ = -1;
    }
    explanation_.clear();
    window_.refresh();
}

void Installer::setDestination(const std::string& destination)
{
    destination_ = destination;
    platform::DiskSpace space = platform::diskSpaceOf(destination);
    drive_ = space.networkPath ? std::string() : space.drive.string();
    // The shift divides by 1024, so 1048576 free bytes gives 1024.
    freeKb_ = space.freeBytes >> 10;
    window_.refresh();
}

void Installer::searchDevice(const std::string& name)
{
    for (const DeviceIndexEntry& entry : list_.deviceIndex) {
        // The first entry with the name wins; an unknown name changes nothing and does not refresh
        // the window.
        if (entry.name == name) {
            chooseDevice(entry.product);
            return;
        }
    }
}

BoxAnswer Installer::ask(BoxKind kind, const std::string& message)
{
    // The window may be minimised during a run, so it is restored before every box.
    window_.restore();
    return window_.showBox(kind, message);
}

bool Installer::checksPass()
{
    // Device-file checks apply only to a device layout with the device group on. Tools must
    // already be registered or be ticked now, and a device must be chosen. The space check applies
    // in every case.
    if (list_.deviceLayout() && deviceGroup_) {
        bool toolTicked = toolGroup_ && std::find(shown_.begin(), shown_.end(), true) != shown_.end();
        if (noToolYet_ && !toolTicked) {
            static_cast<void>(ask(BoxKind::plain, text(textNoToolsForDeviceFile)));
            return false;
        }
        if (chosenDevice_ < 0) {
            static_cast<void>(ask(BoxKind::plain, text(textNoDeviceFileChosen)));
            return false;
        }
    }
    if (freeKb_ < requiredKb()) {
        static_cast<void>(ask(BoxKind::question, text(textNoDiskSpace)));
        return false;
    }
    return true;
}

bool Installer::confirm()
{
    bool devices = list_.deviceLayout() && deviceGroup_;
    // Both groups give the "both" text, the device group alone the device-file text, and anything
    // else the tools text.
    int id = toolGroup_ && devices ? textConfirmBoth : (devices ? textConfirmDeviceFile : textConfirmTools);
    return ask(BoxKind::okCancel, text(id)) == BoxAnswer::ok;
}

bool Installer::runPackage(std::size_t first, std::size_t end, const StatusFile& status, RunState& run)
{
    // The ticks of this package's products only, positions `first` up to `end`.
    std::vector<bool> ticks(shown_.begin() + static_cast<std::ptrdiff_t>(first),
                            shown_.begin() + static_cast<std::ptrdiff_t>(end));
    const ToolProduct& head = list_.products[first];
    bool any = std::find(ticks.begin(), ticks.end(), true) != ticks.end();
    // The product ticks are written even when none is ticked; the mode is written only when the
    // setup will run.
    if (!status.writeProducts(ticks) || (any && !status.writeMode(list_.base, destination_, head.menu))) {
        static_cast<void>(ask(BoxKind::stop, status.path().string() + ": cannot be written"));
        return false;
    }
    if (any) {
        std::optional<std::filesystem::path> program = findProgram(head.folder, "SETUP.EXE");
        std::vector<std::string> argv{program ? program->string() : (head.folder / "SETUP.EXE").string()};
        // The arguments depend on whether an earlier package already reported an install.
        for (std::string& arg : packageSetupArguments(run.secondRun)) {
            argv.push_back(std::move(arg));
        }
        SetupRun setup = runPackageSetup(argv, options_.baseDir, status, window_, options_.timing);
        if (setup.outcome == SetupOutcome::notStarted) {
            static_cast<void>(ask(BoxKind::stop, std::string(setupExecutionErrorText)));
            return false;
        }
        if (setup.outcome == SetupOutcome::gaveUp) {
            static_cast<void>(ask(BoxKind::plain, text(labelGaveUp) + "\n" + text(textInterrupted)));
            return false;
        }
        StatusFile::Result result = status.result();
        // Once any package reports an install, `secondRun` stays true for the rest of the run.
        run.secondRun = run.secondRun || result.installed;
        if (!result.done) {
            static_cast<void>(ask(BoxKind::plain, text(textInterrupted)));
            return false;
        }
        for (const std::string& reboot : result.reboots) {
            // Each reboot entry becomes a line; a non-empty list makes `finish` ask about
            // restarting.
            run.restartList += reboot + "\n";
        }
    }
    // The status file is removed after every package, ticked or not, before the next one writes
    // it; a failed removal is ignored.
    static_cast<void>(status.remove());
    return true;
}

void Installer::runTools(RunState& run)
{
    for (std::size_t i = 0; i < list_.products.size(); ++i) {
        // The shown ticks are copied into the list so the products keep what this run used.
        list_.products[i].ticked = shown_[i];
    }
    StatusFile status(options_.statusFile);
    // Any leftover status file is cleared before the first package.
    static_cast<void>(status.remove());
    std::size_t first = 0;
    while (first < list_.products.size()) {
        std::size_t end = first + 1;
        // A package is a run of consecutive products with the same number. For example, packages
        // [3, 3, 5] run positions 0–1, then 2.
        while (end < list_.products.size() && list_.products[end].package == list_.products[first].package) {
            ++end;
        }
        if (!runPackage(first, end, status, run)) {
            run.failed = true;
            return;
        }
        first = end;
    }
}

void Installer::runDeviceFile(RunState& run)
{
    if (noToolYet_) {
        // If the tool root is still not registered after the tools ran, the device file is
        // skipped. This is not a failure, so the finished box still follows.
        static_cast<void>(ask(BoxKind::plain, text(textDeviceFileSkipped)));
        return;
    }
    std::string shownPath = (options_.baseDir / list_.zarlin).string();
    platform::DataPath resolved = platform::resolveDataPath(options_.baseDir, list_.zarlin);
    std::optional<std::filesystem::path> program;
    if (resolved.path) {
        program = findProgram(resolved.path->parent_path(), resolved.path->filename().string());
    }
    std::vector<std::string> argv{program ? program->string() : shownPath};
    for (std::string arg : options_.arguments) {
        // Each byte of every argument goes through `std::toupper`, and the "/X" argument naming
        // the description file comes last.
        std::transform(arg.begin(), arg.end(), arg.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        argv.push_back(std::move(arg));
    }
    // `install` calls this only with `chosenDevice_` ≥ 0, so the index is in range.
    const DeviceProduct& product = list_.deviceProducts[static_cast<std::size_t>(chosenDevice_)];
    argv.push_back("/X" + product.descriptionFile.string());
    if (!program) {
        static_cast<void>(ask(BoxKind::stop, shownPath + std::string(executionErrorSuffix)));
        run.failed = true;
        return;
    }
    platform::ChildProcess child = platform::ChildProcess::start(argv, options_.baseDir);
    if (!child.started()) {
        static_cast<void>(ask(BoxKind::stop, shownPath + std::string(executionErrorSuffix)));
        run.failed = true;
        return;
    }
    // A non-zero exit code is reported as an interrupted installation.
    if (child.wait() != 0) {
        static_cast<void>(ask(BoxKind::plain, text(textInterrupted)));
        run.failed = true;
    }
}

void Installer::finish(const RunState& run)
{
    if (!run.restartList.empty()) {
        // A restart is offered only when some package asked for one; otherwise the finished box
        // appears unless the run failed.
        if (ask(BoxKind::yesNo, text(textRestartQuestion)) == BoxAnswer::yes) {
            platform::ProgramRun restart = platform::requestRestart();
            if (!restart.started || restart.exitCode != 0) {
                static_cast<void>(ask(BoxKind::stop, std::string(rebootErrorText)));
            }
        }
    } else if (!run.failed) {
        static_cast<void>(ask(BoxKind::information, text(textFinished)));
    }
    std::error_code error;
    if (!options_.tempFolder.empty()) {
        // The temporary file is removed whatever the outcome; an error is ignored.
        std::filesystem::remove(options_.tempFolder / "ZevSetup.tmp", error);
    }
}

void Installer::install()
{
    // A failed check or a cancelled confirmation returns before the window is minimised.
    if (!checksPass() || !confirm()) {
        return;
    }
    window_.minimise();
    RunState run;
    if (toolGroup_) {
        runTools(run);
    }
    if (!run.failed) {
        // The tool root is looked up again after the tools, so tools installed in this run let the
        // device file proceed.
        updateToolRoot();
    }
    // The device file runs only in a device layout, with its group on, a device chosen and no
    // earlier failure.
    if (list_.deviceLayout() && !run.failed && deviceGroup_ && chosenDevice_ >= 0) {
        runDeviceFile(run);
    }
    finish(run);
    // The window comes back even when the run ended without a box.
    window_.restore();
    window_.refresh();
}

} // namespace torv::install
