// One device command on one port, the way the application runs it:
// PRRFlshOpen, PRRFlshReset with the DeviceSetup, wait until the connect
// chain has ended, then the command's export, and wait until the command's
// whole chain has ended (frontend/device_command.h), showing every record.
#pragma once

#include "cli/command_table.h"
#include "cli/output.h"
#include "cli/port_args.h"
#include "control/torvctl.h"
#include "frontend/device_command.h"
#include "frontend/notice_queue.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace torv::cli {

struct RunRequest {
    Command command = Command::Signature;
    const PrmRecord* prm = nullptr;
    DeviceSetup setup{}; // the port number is taken from `port`
    RangeSelection range{};
    LoadImage* image = nullptr;
    uint64_t streamBytes = 0; // bytes of one program or verify pass over the range
    PortTarget port;
    // checksum with a load file: the checksum the file gives over the range.
    std::optional<uint16_t> fileChecksum;
    std::string checksumSpan; // "000000h-007FFFh"
};

struct RunResult {
    std::string port;
    bool connected = false;
    std::string device; // display name from the connect result
    bool ok = false;
    std::string cause; // why it failed
    uint64_t bytes = 0;
    double seconds = 0; // the whole run: connect and command
    std::optional<uint8_t> securityByte;
};

// Ctrl-C: every run aborts its running sequence (PRRFlshAbort) and ends.
void requestInterrupt();
bool interruptRequested();

class DeviceRun {
public:
    DeviceRun(Output& output, RunRequest request);
    ~DeviceRun(); // PRRFlshClose
    DeviceRun(const DeviceRun&) = delete;
    DeviceRun& operator=(const DeviceRun&) = delete;

    RunResult run();

private:
    enum class Stage { Connect, Command };

    bool connect();
    bool connectOnce();
    void runCommand();
    bool waitChainEnd(uint32_t idleBefore);
    void takeRecord(const ProgressRecord& record);
    void onConnectRecord(const ProgressRecord& record);
    void onCommandRecord(const ProgressRecord& record);
    void takeChecksum(const ProgressRecord& record);
    void showRecord(const ProgressRecord& record, bool important);
    void showProgress(const ProgressRecord& record);
    void addResultFigures(JsonObject& object) const;
    void showConnected(const ProgressRecord& record);
    void showPortOpenCause();
    void readSecurityByte();
    void showSecurity(uint8_t securityByte);
    void showResult();
    void fail(const std::string& cause);
    void showHint(const ProgressRecord& record);
    void showSignatureMismatch();
    void showVerifyFrame();
    void compareChecksums();
    [[nodiscard]] bool movesData() const;
    uint64_t bytesSoFar(const ProgressRecord* latest) const;
    [[nodiscard]] double secondsSince(std::chrono::steady_clock::time_point start) const;

    Output& output_;
    RunRequest request_;
    frontend::NoticeQueue queue_; // the context's notify target: outlives the context
    FlashContext* context_ = nullptr;
    RunResult result_;
    Stage stage_ = Stage::Connect;
    std::optional<ProgressRecord> heldPortError_; // a port open error, shown unless the open is tried again
    std::set<int> finishedStreams_;               // program (3) and verify (4) passes that completed
    int failedPhase_ = -1;
    std::chrono::steady_clock::time_point commandStart_{};
    std::chrono::steady_clock::time_point runStart_{};
    int lastStreamPhase_ = -1;               // the program or verify pass seen last
    std::optional<uint16_t> deviceChecksum_; // from "CHECK SUM: [....]"
    bool hintShown_ = false;
    std::optional<uint32_t> mismatchAddress_; // the first frame of a verify that differed
    std::optional<uint32_t> endAddress_;      // from "Device end addr: ..."
    int progressPhase_ = -1;
    std::chrono::steady_clock::time_point phaseStart_{};
};

} // namespace torv::cli
