// torv's command flow: start-up, the nine device commands with their
// connect, the library's notices (one record per notice), the load-file and
// setup commands, the Connect toggle and shutdown. It runs on one thread;
// the library's threads reach it only through its notice queues.
#pragma once

#include "app/controller/controller_window.h"
#include "app/controller/device_settings.h"
#include "app/controller/log_buffer.h"
#include "app/controller/panel_texts.h"
#include "app/controller/setup_sheet.h"

#include "frontend/input_files.h"
#include "frontend/notice_queue.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace torv::app {

enum class PendingCommand : uint32_t {
    None = 0,
    Blank = 1,
    Erase = 2,
    Program = 3,
    Verify = 4,
    Security = 5,
    Checksum = 6,
    Epv = 7,
    Signature = 8,
    GetSecurity = 9,
};

struct ControllerPaths {
    std::filesystem::path settingsFile;  // TORV.INI
    std::string programFolder;           // ends with a separator
    std::optional<std::string> prmPath;  // --prm: in place of the stored path
    std::optional<std::string> loadPath; // --load
};

// TORV.INI in the Windows folder and the program's own folder.
[[nodiscard]] ControllerPaths defaultPaths();

struct FlashClose {
    void operator()(FlashContext* context) const { PRRFlshClose(context); }
};
using FlashHandle = std::unique_ptr<FlashContext, FlashClose>;

class ProgrammerController {
public:
    ProgrammerController(ControllerWindow& window, ControllerPaths paths);
    ~ProgrammerController();
    ProgrammerController(const ProgrammerController&) = delete;
    ProgrammerController& operator=(const ProgrammerController&) = delete;

    void startUp();
    void onCommand(PendingCommand command);
    void onLoadFileCommand();
    void onSetupCommand();
    void onConnectToggle();
    // One record per notice.
    void onFlashNotice();
    void onLoadNotice();
    // Settings written, then the PRM record, the load image and the flash
    // context released in that order. Runs once; the destructor calls it.
    void shutDown();

    // Hands every waiting notice to onFlashNotice or onLoadNotice; waits up
    // to `timeout` for the first. Returns how many were handled.
    size_t handleNotices(std::chrono::milliseconds timeout);

    // Called on a library thread after each notice has been queued: the
    // window layer posts itself a queued call of handleNotices(0) from here.
    // It must be thread-safe. Only before startUp: false (and no change)
    // once library threads may post.
    [[nodiscard]] bool setNoticeWake(std::function<void()> wake);

    // Read-only views for the window layer and tests.
    [[nodiscard]] const DeviceSettings& settings() const { return settings_; }
    [[nodiscard]] const PanelTexts& panel() const { return panel_; }
    [[nodiscard]] const LogBuffer& log() const { return log_; }
    [[nodiscard]] PendingCommand pendingCommand() const { return pending_; }
    [[nodiscard]] bool connectToggle() const { return connectToggle_; }
    [[nodiscard]] bool flashOpened() const { return flashOpened_; }
    [[nodiscard]] bool loadFileRead() const { return loadFileRead_; }
    [[nodiscard]] bool prmLoadedAtStartUp() const { return prmLoadedAtStartUp_; }
    [[nodiscard]] const PrmRecord* prmRecord() const { return prm_.get(); }
    [[nodiscard]] const LoadImage* loadImage() const { return load_.get(); }
    [[nodiscard]] FlashContext* flashContext() const { return flash_.get(); }
    [[nodiscard]] const RangeSelection& range() const { return range_; }
    [[nodiscard]] const std::string& programFolder() const { return paths_.programFolder; }
    // After shutDown: whether TORV.INI was written (a warning box said so
    // when it was not).
    [[nodiscard]] bool settingsSaved() const { return settingsSaved_; }

    // How long Get Security waits for the device's security byte.
    std::chrono::milliseconds securityWait{5000};

private:
    void appendLog(std::string_view line);
    void clearLog();
    void refreshPanel(uint32_t parts);
    void pushPanel();
    void startUpPrmRead(const std::string& path);
    void openLoadFile(const std::string& path);
    void connectStep();
    void runPendingCommand(PendingCommand command);
    void getSecurityWait();
    void openSetupSheet(int startPage);
    void prepareSheet(SetupSheet& sheet, int startPage);
    void applySheet(const SetupSheet& sheet);
    bool applyCheck(bool failed, const char* message, bool resetsIndex);

    ControllerWindow& window_;
    ControllerPaths paths_;
    DeviceSettings settings_;
    PanelTexts panel_;
    LogBuffer log_;
    bool logCleared_ = false;

    std::function<void()> wake_;
    frontend::NoticeQueue flashQueue_; // outlives the context
    std::unique_ptr<frontend::NoticeQueue> loadQueue_;
    frontend::PrmHandle prm_;
    frontend::LoadHandle load_;
    FlashHandle flash_;
    std::optional<ProgressRecord> lastFlashRecord_;
    std::optional<LoadProgressRecord> lastLoadRecord_;

    PendingCommand pending_ = PendingCommand::None;
    RangeSelection range_{};
    int32_t wholeDeviceFlag_ = 0;
    bool flashOpened_ = false;
    bool loadFileRead_ = false;
    bool prmLoadedAtStartUp_ = false;
    bool connectToggle_ = false;
    bool started_ = false;
    bool shutDown_ = false;
    bool settingsSaved_ = false;
};

} // namespace torv::app
