/*
 * Drives the programmer from the operator's commands. At start-up it loads the settings, opens the
 * flash context and reads the PRM and load files. For each command it checks the preconditions and
 * then resets the device through PRRFlshReset. The library reports progress through two notice
 * queues, one for the flash context and one per load image. handleNotices drains them, and
 * onFlashNotice runs the pending command once a connect notice arrives complete and successful.
 * The log, panel texts and settings are shared state that is pushed to the window after changes.
 * setNoticeWake works only before startUp, and shutDown saves the settings once.
 */
#include "app/controller/programmer_controller.h"

#include "app/controller/settings_file.h"

#include "platform/folders/folders.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace torv::app {

namespace {

// Each row holds a command, whether it needs a load image, its log line, and the warnings shown
// for a missing PRM record or load file.
struct CommandRow {
    PendingCommand command;
    bool needsLoad;
    const char* logLine;
    const char* prmMessage;
    const char* loadMessage;
};

// Rows that do not need a load image have an empty load message, which onCommand never shows.
constexpr std::array<CommandRow, 9> kCommands{{
    {PendingCommand::Blank, false, ">>COMMAND: Blank Check", "Please Read a PRM File for BlankCheck.", ""},
    {PendingCommand::Erase, false, ">>COMMAND: Erase", "Please Read a PRM File for Erase.", ""},
    {PendingCommand::Program, true, ">>COMMAND: Program", "Please Read a PRM File for Program.",
     "Please Read a LoadFile for Program."},
    {PendingCommand::Verify, true, ">>COMMAND: Verify", "Please Read a PRM File for Verify.",
     "Please Read a LoadFile for Verify."},
    {PendingCommand::Security, false, ">>COMMAND: Security", "Please Read a PRM File for SecurityRead.", ""},
    {PendingCommand::Checksum, true, ">>COMMAND: Checksum", "Please Read a PRM File for Checksum.",
     "Please Read a LoadFile for Checksum."},
    {PendingCommand::Epv, true, ">>COMMAND: AutoProcedure(Epv)", "Please Read a PRM File for EPV.",
     "Please Read a LoadFile for EPV."},
    {PendingCommand::Signature, false, ">>COMMAND: Signature Read",
     "Please Read a PRM File for SignatureRead.", ""},
    {PendingCommand::GetSecurity, false, ">>COMMAND: Get Security",
     "Please Read a PRM File for Security Read.", ""},
}};

// A linear search. PendingCommand::None has no row, so it gives null, which both callers treat as
// nothing to run.
const CommandRow* rowOf(PendingCommand command)
{
    for (const CommandRow& row : kCommands) {
        if (row.command == command) {
            return &row;
        }
    }
    return nullptr;
}

constexpr int kProgressFull = 100;
constexpr int32_t kSpeedUnset = -1;
// The highest index allowed is 65534, which is COM65535.
constexpr int32_t kPortIndexLimit = UINT16_MAX; // port numbers 1 to 65535

bool securityReady(const FlashContext* context)
{
    // Reads with acquire ordering, to match the release store that clears the flag in onCommand.
    return __atomic_load_n(&context->securityReady, __ATOMIC_ACQUIRE) != 0;
}

} // namespace

ControllerPaths defaultPaths()
{
    ControllerPaths paths;
    paths.settingsFile = settingsFilePath();
    paths.programFolder = platform::programFolder().string();
    if (paths.programFolder.empty() || paths.programFolder.back() != '/') {
        paths.programFolder += '/';
    }
    return paths;
}

ProgrammerController::ProgrammerController(ControllerWindow& window, ControllerPaths paths)
    : window_(window), paths_(std::move(paths))
{}

ProgrammerController::~ProgrammerController()
{
    // This saves the settings and releases the records only if startUp ran and shutDown has not.
    shutDown();
}

void ProgrammerController::appendLog(std::string_view line)
{
    std::string_view addition = log_.append(line);
    // After a clear, the first line tells the window to replace its shown text; the flag is then
    // reset.
    window_.appendLog(LogAppend{line, addition, logCleared_});
    logCleared_ = false;
}

void ProgrammerController::clearLog()
{
    // The window is not told here; it learns of the clear with the next appended line.
    log_.clear();
    logCleared_ = true;
}

void ProgrammerController::refreshPanel(uint32_t parts)
{
    // The device part is skipped until a first flash progress record exists.
    if ((parts & kPanelDevice) != 0 && lastFlashRecord_) {
        refreshDevice(panel_, *lastFlashRecord_);
    }
    if ((parts & kPanelPrmFile) != 0) {
        refreshPrmFile(panel_, prm_.get());
    }
    if ((parts & kPanelLoadFile) != 0) {
        refreshLoadFile(panel_, load_.get(), lastLoadRecord_ ? &*lastLoadRecord_ : nullptr);
    }
    if ((parts & kPanelConnection) != 0) {
        refreshConnection(panel_, settings_, prm_.get());
    }
    // Every refresh ends by pushing the whole panel.
    pushPanel();
}

void ProgrammerController::pushPanel()
{
    // Frequency and multiply are copied from the settings just before each push.
    panel_.frequency = settings_.frequencyText;
    panel_.multiply = settings_.multiplyText;
    window_.showPanel(panel_);
}

void ProgrammerController::startUp()
{
    // Only the first call does anything.
    if (started_) {
        return;
    }
    started_ = true;
    window_.setProgress(0);
    settings_ = loadSettings(paths_.settingsFile);
    // Paths given to the controller override the stored ones.
    if (paths_.prmPath) {
        settings_.prmPath = *paths_.prmPath;
    }
    if (paths_.loadPath) {
        settings_.loadPath = *paths_.loadPath;
    }
    wholeDeviceFlag_ = 0;
    panel_.loadName = fileNameOf(settings_.loadPath);
    panel_.prmName = fileNameOf(settings_.prmPath);
    pushPanel();
    (void)PRRGetVersion();
    appendLog(">> FlashOpenning....");
    // Flash notices reach flashQueue_. If the open fails, flash_ stays empty, so onCommand refuses
    // every later command.
    flash_.reset(PRRFlshOpen(flashQueue_.target(), PRR_NOTIFY_FLASH, nullptr));
    flashOpened_ = flash_ != nullptr;
    appendLog(flashOpened_ ? "Flash Open OK" : "Flash Open Error");
    if (!settings_.prmPath.empty()) {
        startUpPrmRead(settings_.prmPath);
    }
    if (!settings_.loadPath.empty()) {
        openLoadFile(settings_.loadPath);
        if (load_) {
            appendLog(">> LoadFile Reading....");
        }
    }
    pushPanel();
}

void ProgrammerController::startUpPrmRead(const std::string& path)
{
    // The old record is dropped first, so a failed read leaves no PRM record.
    prm_.reset();
    appendLog(">> ParameterFile Reading....");
    frontend::PrmChecks checks = frontend::readPrm(path);
    if (!checks.prm) {
        appendLog(frontend::kPrmReadError);
        return;
    }
    if (!checks.supported) {
        appendLog(frontend::kPrmNotSupported);
        return;
    }
    if (!checks.checksumOk) {
        appendLog(frontend::kPrmChecksumError);
        return;
    }
    // A record is kept only if it was read, is supported and has a correct checksum.
    prm_ = std::move(checks.prm);
    prmLoadedAtStartUp_ = true;
    appendLog("Success Read ParameterFile.");
    fillRange(range_, settings_, prm_.get());
    refreshPanel(kPanelDevice | kPanelPrmFile | kPanelConnection);
}

void ProgrammerController::openLoadFile(const std::string& path)
{
    // The old image goes first, then its queue: a stale notice never reaches
    // the new image's ring.
    load_.reset();
    lastLoadRecord_.reset();
    loadFileRead_ = false;
    window_.setProgress(0);
    // Each image gets a new queue with the stored wake.
    loadQueue_ = std::make_unique<frontend::NoticeQueue>();
    loadQueue_->setWake(wake_);
    load_.reset(PRRHexOpen(path.c_str(), loadQueue_->target(), PRR_NOTIFY_LOAD, nullptr));
}

void ProgrammerController::onCommand(PendingCommand command)
{
    const CommandRow* row = rowOf(command);
    if (row == nullptr) {
        return;
    }
    // The checks run in order: the flash context and PRM record, then the load image for rows that
    // need one. A refusal logs the command, shows a warning and clears the pending command.
    if (!flash_ || !prm_) {
        appendLog(row->logLine);
        (void)window_.showBox(row->prmMessage, BoxKind::Warning);
        appendLog("PRM File is not Read.");
        pending_ = PendingCommand::None;
        return;
    }
    if (row->needsLoad && !load_) {
        appendLog(row->logLine);
        (void)window_.showBox(row->loadMessage, BoxKind::Warning);
        appendLog("Load File is not Read.");
        pending_ = PendingCommand::None;
        return;
    }
    pending_ = command;
    // The log is cleared before the connect, so the command's log starts with its first notice.
    clearLog();
    if (command == PendingCommand::GetSecurity) {
        // Clearing the flag before the connect makes getSecurityWait wait for a fresh report
        // rather than an old one.
        __atomic_store_n(&flash_->securityReady, 0, __ATOMIC_RELEASE);
    }
    connectStep();
    if (command == PendingCommand::GetSecurity) {
        getSecurityWait();
    }
}

void ProgrammerController::connectStep()
{
    // A stored index that gives no COM number of the record's 16 bits counts
    // as unset: cut to 16 bits it would name another port.
    if (settings_.portIndex < 0 || settings_.portIndex >= kPortIndexLimit) {
        appendLog("Error : Set CommPort Please.");
        return;
    }
    if (settings_.speedIndex == kSpeedUnset) {
        appendLog("Error : Set CommSpeed Please.");
        return;
    }
    // The record is built only after the port and speed checks pass. A reset message of exactly 1
    // asks the operator to reset the target first.
    DeviceSetup setup = buildDeviceSetup(settings_);
    if (settings_.resetMessage == 1) {
        (void)window_.showBox("Please Reset The Target.", BoxKind::Warning);
    }
    (void)PRRFlshReset(flash_.get(), &setup, prm_.get());
}

void ProgrammerController::getSecurityWait()
{
    // Waits at most securityWait, alternating the window's events with notice handling in slices
    // of up to 10 ms; 3 ms left gives a 3 ms slice. The wait ends early when the flag is set or
    // the flash context is gone.
    auto deadline = std::chrono::steady_clock::now() + securityWait;
    constexpr std::chrono::milliseconds kSlice{10};
    while (std::chrono::steady_clock::now() < deadline && flash_ && !securityReady(flash_.get())) {
        window_.pumpEvents();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        (void)handleNotices(std::clamp(left, std::chrono::milliseconds{0}, kSlice));
    }
    // A timeout opens nothing; only a reported flag opens the Advance page.
    if (flash_ && securityReady(flash_.get())) {
        openSetupSheet(kAdvancePage);
    }
}

void ProgrammerController::runPendingCommand(PendingCommand command)
{
    // The library calls' return values are ignored here, because their progress arrives as
    // notices.
    FlashContext* context = flash_.get();
    const PrmRecord* prm = prm_.get();
    LoadImage* image = load_.get();
    switch (command) {
    case PendingCommand::None:
        break;
    case PendingCommand::Blank:
        (void)PRRFlshBlnk(context, prm, &range_, wholeDeviceFlag_);
        break;
    case PendingCommand::Erase:
        (void)PRRFlshErase(context, prm, &range_, wholeDeviceFlag_);
        break;
    case PendingCommand::Program:
        (void)PRRFlshProg(context, prm, &range_, image, wholeDeviceFlag_);
        break;
    case PendingCommand::Verify:
        (void)PRRFlshVerify(context, prm, &range_, image, wholeDeviceFlag_);
        break;
    case PendingCommand::Security:
        (void)PRRFlshSecurity(context, prm, prm->defaultStartBlock, prm->defaultEndBlock);
        break;
    case PendingCommand::Checksum:
        (void)PRRFlshChecksum(context, prm, &range_, image);
        break;
    case PendingCommand::Epv:
        (void)PRRFlshEPV(context, prm, &range_, image, wholeDeviceFlag_);
        break;
    case PendingCommand::Signature:
        (void)PRRFlshSigread(context, prm);
        break;
    case PendingCommand::GetSecurity:
        (void)PRRGetSecurity(context, prm);
        break;
    }
}

void ProgrammerController::onFlashNotice()
{
    if (!flash_) {
        return;
    }
    const ProgressRecord* fetched = PRRFlshGetProg(flash_.get());
    if (fetched == nullptr) {
        return;
    }
    ProgressRecord record = *fetched;
    // The copy's strings are ended at their last byte, so logging and fieldText stay inside the
    // arrays.
    record.text[sizeof record.text - 1] = '\0';
    record.deviceName[sizeof record.deviceName - 1] = '\0';
    lastFlashRecord_ = record;
    appendLog(record.text);
    window_.setProgress(record.percent);
    // Notices outside the connect phase only log and move the bar, and a success at 100 of 100
    // resets it to 0.
    if (record.phase != PRR_PHASE_CONNECT) {
        if (record.percent == kProgressFull && record.scale == kProgressFull && record.code == PRR_OK) {
            window_.setProgress(0);
        }
        return;
    }
    // A connect notice acts only when percent and scale are both 100.
    if (record.percent != kProgressFull || record.scale != kProgressFull) {
        return;
    }
    int32_t code = record.code;
    if (code != PRR_OK) {
        (void)window_.showBox("Please Setup The Device.", BoxKind::Error);
        return;
    }
    refreshPanel(kPanelDevice);
    PendingCommand command = pending_;
    if (const CommandRow* row = rowOf(command); row != nullptr) {
        appendLog(row->logLine);
        window_.setProgress(0);
        // A failed page read in the setup sheet (opened during the Get
        // Security wait) may have dropped the PRM record since the command
        // was chosen: no command runs without one.
        if (prm_) {
            runPendingCommand(command);
        } else {
            appendLog("PRM File is not Read.");
        }
    }
    // After a successful connect the pending command is cleared, whether or not a row matched.
    pending_ = PendingCommand::None;
    window_.setProgress(0);
}

void ProgrammerController::onLoadNotice()
{
    if (!load_) {
        return;
    }
    const LoadProgressRecord* fetched = PRRHexGetProg(load_.get());
    if (fetched == nullptr) {
        return;
    }
    LoadProgressRecord record = *fetched;
    record.text[sizeof record.text - 1] = '\0';
    lastLoadRecord_ = record;
    window_.setProgress(record.percent);
    int32_t code = record.code;
    // An error code logs the load-file error and leaves loadFileRead_ false.
    if (code != PRR_OK) {
        appendLog(frontend::kLoadFileError);
        window_.setProgress(0);
        return;
    }
    // Only the final stage at 100 percent marks the file as read.
    if (record.phase == frontend::kLoadFinalStage && record.percent == kProgressFull) {
        appendLog(record.text);
        window_.setProgress(0);
        refreshPanel(kPanelLoadFile);
        loadFileRead_ = true;
        pushPanel();
    }
}

// Drains all ready load notices and then one flash notice, repeating until nothing is ready. If
// nothing was ready on the first pass, it waits once, up to `timeout`, in 2 ms flash waits while
// polling the load queue. It then handles the first notice to arrive and drains again. A zero
// timeout with nothing ready returns 0.
size_t ProgrammerController::handleNotices(std::chrono::milliseconds timeout)
{
    size_t handled = 0;
    bool waited = false;
    for (;;) {
        bool any = false;
        if (loadQueue_) {
            while (loadQueue_->poll()) {
                onLoadNotice();
                ++handled;
                any = true;
            }
        }
        if (flashQueue_.poll()) {
            onFlashNotice();
            ++handled;
            any = true;
            // Starting over drains load notices raised during that flash notice before the next
            // flash notice is taken.
            continue;
        }
        if (any || handled > 0 || waited) {
            return handled;
        }
        waited = true;
        // Wait on the flash queue, in short slices so that load notices are
        // not held back.
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (loadQueue_ && loadQueue_->poll()) {
                onLoadNotice();
                ++handled;
                break;
            }
            if (flashQueue_.wait(std::chrono::milliseconds{2})) {
                onFlashNotice();
                ++handled;
                break;
            }
        }
    }
}

bool ProgrammerController::setNoticeWake(std::function<void()> wake)
{
    // Once startUp has run, the wake can no longer be changed.
    if (started_) {
        return false;
    }
    // The wake is also kept for the load queues that openLoadFile creates later.
    wake_ = std::move(wake);
    flashQueue_.setWake(wake_);
    return true;
}

void ProgrammerController::onLoadFileCommand()
{
    appendLog(">>COMMAND: LoadFile Open");
    FileRequest request;
    request.defaultExtension = "*.rec;*.s;*.hex";
    request.filters = {{"S-rec / Hex files (*.rec;*.s;*.hex)", "*.rec;*.s;*.hex"},
                       {"All Files (*.*)", "*.*"}};
    // The dialog opens at the last load path, or at the program folder when there is none.
    request.initialPath = settings_.loadPath.empty() ? paths_.programFolder : settings_.loadPath;
    std::optional<std::string> chosen = window_.chooseFile(request);
    if (!chosen) {
        appendLog("Cancel Load File.");
        return;
    }
    // The path is stored before opening, so it is saved even if reading the file fails.
    settings_.loadPath = *chosen;
    openLoadFile(*chosen);
}

void ProgrammerController::onSetupCommand()
{
    appendLog(">>COMMAND: Device Setup");
    openSetupSheet(kStandardPage);
}

void ProgrammerController::onConnectToggle()
{
    appendLog(">COMMAND: Connect");
    // Only the check mark changes; nothing connects here.
    connectToggle_ = !connectToggle_;
    window_.showConnectCheck(connectToggle_);
}

void ProgrammerController::shutDown()
{
    // A repeated call, or a call before startUp, only marks the shutdown.
    if (shutDown_ || !started_) {
        shutDown_ = true;
        return;
    }
    shutDown_ = true;
    platform::ProfileStatus status = saveSettings(paths_.settingsFile, settings_);
    if (status != platform::ProfileStatus::ok) {
        (void)window_.showBox("The settings could not be saved to " + paths_.settingsFile.string() + ".",
                              BoxKind::Warning);
    }
    // Records whether the settings reached the file.
    settingsSaved_ = status == platform::ProfileStatus::ok;
    // The PRM and load records are released before the flash context.
    prm_.reset();
    load_.reset();
    flash_.reset();
}

} // namespace torv::app
