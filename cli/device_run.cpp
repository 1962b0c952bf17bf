/*
 * Runs one device command on one port and reports it. run() opens a flash context whose
 * notifications go to queue_, connects (retrying an open refused for permissions for up to two
 * seconds), then posts the command. Each wait hands every progress record to takeRecord, and
 * stage_ decides whether the connect or the command handler gets it. The handlers print records,
 * keep the first failure cause through fail(), and collect figures such as the device checksum,
 * the end address and the finished program or verify passes. After the chain ends, runCommand adds
 * the verify mismatch frame, the security byte or the checksum comparison, and showResult prints
 * the final line and JSON.
 */
#include "cli/device_run.h"

#include "cli/phase_name.h"
#include "cli/port_access.h"
#include "cli/record_fields.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <thread>
#include <utility>

namespace torv::cli {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Process-wide Ctrl-C flag. The shown code never clears it, so once it is set every later wait
// sees an abort request.
std::atomic<bool> gInterrupt{false};
// Only a lock-free atomic may be touched from a signal handler, so the build fails if this one is
// not.
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// A freshly plugged adapter gets its group from udev a little after it
// appears: an open refused for permissions is tried again for this long.
constexpr auto kPermissionRetry = 2s;
// With the two-second retry window this gives roughly ten open attempts.
constexpr auto kPermissionRetryPause = 200ms;
// After an abort the worker ends its sequence at once; a worker that has
// not ended after this long is given up.
constexpr auto kAbortGrace = 10s;
// The device's largest data frame: a verify mismatch names the frame.
constexpr uint32_t kFrameBytes = 256;
// The get-security chain has ended when securityReady is read; a short
// bounded wait covers a flag that lands just after.
constexpr auto kSecurityReadyWait = 2s;

// The lines that answer a command's question: shown with --quiet too.
bool isAnswer(Command command, const ProgressRecord& record)
{
    // Matches on the command and on a prefix of the record text, so "CHECK SUM: [1A2B]" during
    // checksum counts as an answer line.
    static constexpr std::pair<Command, std::string_view> kAnswers[] = {
        {Command::Checksum, "CHECK SUM: ["},
        {Command::Signature, "Device name: "},
        {Command::Signature, "Device data: "},
        {Command::Signature, "Firmware Version: "},
    };
    std::string_view text(record.text);
    return std::any_of(std::begin(kAnswers), std::end(kAnswers), [&](const auto& answer) {
        return answer.first == command && text.starts_with(answer.second);
    });
}

bool isConnectResult(const ProgressRecord& record)
{
    // The connect result is the connect-phase OK record at 100% with empty text; the other connect
    // records carry text.
    return record.phase == PRR_PHASE_CONNECT && record.code == PRR_OK && record.percent == 100 &&
           record.text[0] == '\0';
}

std::string hexBytes(const uint8_t* bytes, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        char part[4];
        // Two uppercase hex digits per byte; part has room for the digits and the terminator.
        std::snprintf(part, sizeof part, "%02X", bytes[i]);
        // Bytes are joined by single spaces: {0x1F, 0xA2} gives "1F A2".
        text += (i == 0 ? "" : " ") + std::string(part);
    }
    return text;
}

// "1.23" from the version word B3 × 256 + B4 × 16 + B5.
std::string firmwareText(uint16_t version)
{
    char text[24];
    // 0x0123 gives "1.23": the high byte, then each low nibble printed in decimal, so a nibble
    // above 9 prints as two digits.
    std::snprintf(text, sizeof text, "%u.%u%u", version >> 8, (version >> 4) & 0xFu, version & 0xFu);
    return text;
}

std::string secondsText(double seconds)
{
    char text[32];
    // For example, 3.5 seconds gives "3.50 s".
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

} // namespace

void requestInterrupt()
{
    // Read by interruptRequested, which waitChainEnd polls as its abort request.
    gInterrupt.store(true);
}
bool interruptRequested()
{
    return gInterrupt.load();
}

DeviceRun::DeviceRun(Output& output, RunRequest request) : output_(output), request_(std::move(request))
{
    // Set before anything can fail, so every result and message names its port.
    result_.port = request_.port.label;
    // The setup's port number always comes from the target, whatever the request's setup held.
    request_.setup.port = static_cast<uint16_t>(request_.port.number);
}

DeviceRun::~DeviceRun()
{
    if (context_ != nullptr) {
        // Runs in the destructor body, before the members are destroyed, so queue_ still exists
        // while the context closes.
        PRRFlshClose(context_);
    }
}

RunResult DeviceRun::run()
{
    // Started before the open, so the reported seconds include the connect.
    runStart_ = Clock::now();
    context_ = PRRFlshOpen(queue_.target(), PRR_NOTIFY_FLASH, request_.port.label.c_str());
    // Without a context the result shows 0 seconds and "not connected".
    if (context_ == nullptr) {
        fail("the library could not create a flash context");
        showResult();
        return result_;
    }
    if (connect()) {
        // Checked between connect and command so that a Ctrl-C during the connect does not start
        // the command.
        if (interruptRequested()) {
            fail("interrupted");
        } else {
            runCommand();
        }
    }
    result_.seconds = secondsSince(runStart_);
    showResult();
    return result_;
}

double DeviceRun::secondsSince(Clock::time_point start) const
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void DeviceRun::fail(const std::string& cause)
{
    // The first cause wins; later calls only keep ok false. The earliest error is therefore the
    // one reported.
    if (result_.cause.empty()) {
        result_.cause = cause;
    }
    result_.ok = false;
}

bool DeviceRun::connect()
{
    auto deadline = Clock::now() + kPermissionRetry;
    for (;;) {
        // Cleared so that only this attempt's port open error decides the retry.
        heldPortError_.reset();
        if (connectOnce()) {
            return true;
        }
        // The library's worker writes portOpenErrno, hence the acquire load.
        int openErrno = __atomic_load_n(&context_->portOpenErrno, __ATOMIC_ACQUIRE);
        // Retries only if this attempt reported a port open error with EACCES, the deadline has
        // not passed and no interrupt is pending; EBUSY, for example, stops at once.
        bool retry =
            heldPortError_ && openErrno == EACCES && Clock::now() < deadline && !interruptRequested();
        if (!retry) {
            break;
        }
        std::this_thread::sleep_for(kPermissionRetryPause);
    }
    // The held error is shown only now, once no further attempt will follow.
    if (heldPortError_) {
        showRecord(*heldPortError_, true);
        fail(heldPortError_->text);
        showPortOpenCause();
    }
    // Since fail keeps the first cause, this text appears only when nothing failed earlier, such
    // as a chain that ended with neither a result nor an error.
    fail(interruptRequested() ? "interrupted" : "the connect ended without a result");
    return false;
}

bool DeviceRun::connectOnce()
{
    // Makes takeRecord route this chain's records to onConnectRecord.
    stage_ = Stage::Connect;
    // The idle count is taken before the reset, and waitChainEnd compares against it to find this
    // chain's end.
    uint32_t before = frontend::idleCount(context_);
    PRRFlshReset(context_, &request_.setup, request_.prm);
    if (!waitChainEnd(before)) {
        fail("interrupted; the connect had not ended " + std::to_string(kAbortGrace.count()) +
             " s after the abort, so the unit may need a restart before the next run");
        return false;
    }
    // connected is set only by onConnectRecord on the connect result.
    return result_.connected;
}

void DeviceRun::runCommand()
{
    stage_ = Stage::Command;
    // ok becomes true only here, so a run that never reaches the command stays failed, and any
    // command record that fails clears ok again.
    result_.ok = true;
    if (request_.command == Command::GetSecurity) {
        // Cleared before posting, so readSecurityByte waits for this command's flag and not for a
        // stale one.
        __atomic_store_n(&context_->securityReady, 0, __ATOMIC_RELEASE);
    }
    uint32_t before = frontend::idleCount(context_);
    commandStart_ = Clock::now();
    std::optional<frontend::DeviceCommand> command = deviceCommandOf(request_.command);
    if (!command) {
        fail("not a device command");
        return;
    }
    frontend::postDeviceCommand(context_, *command, request_.prm, &request_.range, request_.image);
    bool ended = waitChainEnd(before);
    // Passing nullptr counts only the passes that reached 100%; a partial pass is added below once
    // the worker is idle.
    result_.bytes = bytesSoFar(nullptr);
    if (!ended) {
        // The worker may still move bytes: only the finished passes count.
        fail("interrupted; the command had not ended " + std::to_string(kAbortGrace.count()) +
             " s after the abort, so the unit may need a restart before the next run");
        return;
    }
    // The last program or verify pass seen never reached OK at 100%. With 32768 stream bytes, a
    // finished program pass and a verify that broke after 4096 bytes sent, the total is 36864.
    bool brokenPass = lastStreamPhase_ >= 0 && finishedStreams_.count(lastStreamPhase_) == 0;
    if (!result_.ok && brokenPass) {
        // The worker is idle: the count of the broken or interrupted pass is final.
        result_.bytes += __atomic_load_n(&context_->bytesSent, __ATOMIC_ACQUIRE);
    }
    // Only a failure whose first failing phase was verify has a mismatch frame to show.
    if (failedPhase_ == PRR_PHASE_VERIFY) {
        showVerifyFrame();
    }
    // The security byte is read only after a successful get-security, and the checksum comparison
    // only when the file gave a checksum.
    if (request_.command == Command::GetSecurity && result_.ok) {
        readSecurityByte();
    }
    if (request_.fileChecksum && result_.ok) {
        compareChecksums();
    }
}

bool DeviceRun::movesData() const
{
    // Only these three commands stream data, so only they show a byte count and a rate.
    return request_.command == Command::Program || request_.command == Command::Verify ||
           request_.command == Command::Epv;
}

// The first frame that differed: the verify pass stops at it, so it is the
// last frame sent.
void DeviceRun::showVerifyFrame()
{
    // bytesSent counts from the stream's start and currentAddress is the next address. With next
    // 0x1300 and sent 0x300, the stream starts at 0x1000, the frame starts at 0x1000 +
    // 0x2FF/256*256 = 0x1200, and the message names 001200h-0012FFh.
    uint32_t sent = __atomic_load_n(&context_->bytesSent, __ATOMIC_ACQUIRE);
    uint32_t next = __atomic_load_n(&context_->currentAddress, __ATOMIC_ACQUIRE);
    // Nothing is shown without sent bytes, or when the subtraction below would wrap.
    if (sent == 0 || next < sent) {
        return;
    }
    uint32_t streamStart = next - sent;
    uint32_t frameStart = streamStart + (sent - 1) / kFrameBytes * kFrameBytes;
    mismatchAddress_ = frameStart;
    char text[160];
    std::snprintf(text, sizeof text,
                  "verify: the device's flash differs from the load file in %06Xh-%06Xh (the first frame "
                  "that differed)",
                  frameStart, next - 1);
    output_.error(result_.port, text);
}

void DeviceRun::compareChecksums()
{
    char text[160];
    // The file's checksum is printed even when the device gave none, so the two lines can be
    // compared by eye.
    std::snprintf(text, sizeof text, "File checksum: [%04X] over %s", *request_.fileChecksum,
                  request_.checksumSpan.c_str());
    output_.line(result_.port, text, true);
    if (!deviceChecksum_) {
        fail("the device reported no checksum");
        return;
    }
    // A mismatch becomes the run's cause with both values and the span.
    if (*deviceChecksum_ != *request_.fileChecksum) {
        std::snprintf(text, sizeof text, "the device's checksum %04X differs from the file's %04X over %s",
                      *deviceChecksum_, *request_.fileChecksum, request_.checksumSpan.c_str());
        output_.error(result_.port, text);
        fail(text);
        return;
    }
    output_.line(result_.port, "Checksums match.", true);
}

void DeviceRun::showHint(const ProgressRecord& record)
{
    // At most one hint is shown per run.
    if (hintShown_) {
        return;
    }
    std::string hint;
    bool silent = record.code == PRR_ERR_STATUS_TIMEOUT || record.code == PRR_ERR_READ_TIMEOUT ||
                  record.code == PRR_ERR_FLASH_TIMEOUT;
    // A timeout during the connect means no answer at all; timeouts during the command get no
    // hint.
    if (silent && stage_ == Stage::Connect) {
        hint = "nothing answered: check the unit's power, the cable and that the PRM file matches the device";
    } else if (request_.command == Command::Program &&
               (record.code == PRR_ERR_WRITE || record.code == PRR_ERR_INTERNAL_VERIFY)) {
        hint = "program writes only blank flash: run epv (erase, program, verify) or erase first";
    } else if (record.code == PRR_ERR_SIGNATURE) {
        // A signature mismatch prints its own message, which also sets hintShown_.
        showSignatureMismatch();
        return;
    } else {
        return;
    }
    hintShown_ = true;
    output_.error(result_.port, hint);
}

void DeviceRun::showSignatureMismatch()
{
    std::string expected;
    // Clamped to 0..PRR_MAX_ENTRIES so that a bad count cannot index past the entries array.
    int32_t count = std::clamp<int32_t>(request_.prm->entryCount, 0, PRR_MAX_ENTRIES);
    for (int32_t i = 0; i < count; ++i) {
        // Each entry's expected bytes come from its PRR_SLOT_16 slot. Two entries are joined as "A
        // or B".
        const PmtSignature& sig = request_.prm->entries[i].slots[PRR_SLOT_16].signature;
        const uint8_t bytes[] = {sig.vendor, sig.extcode, sig.spec, sig.devext};
        expected += (expected.empty() ? "" : " or ") + hexBytes(bytes, sizeof bytes);
    }
    uint8_t found[4];
    for (size_t i = 0; i < sizeof found; ++i) {
        // The worker writes signature, so each byte is read with an acquire load.
        found[i] = __atomic_load_n(&context_->signature[i], __ATOMIC_ACQUIRE);
    }
    hintShown_ = true;
    output_.error(result_.port, "the device's signature is " + hexBytes(found, sizeof found) +
                                    ", the PRM file expects " + expected +
                                    ": choose the PRM file of this device");
}

bool DeviceRun::waitChainEnd(uint32_t idleBefore)
{
    // Each record the wait delivers goes to takeRecord. Interrupts are polled as the abort
    // request. A false return is treated by the callers as a chain still running kAbortGrace after
    // the abort.
    frontend::ChainWait wait;
    wait.context = context_;
    wait.prm = request_.prm;
    wait.queue = &queue_;
    wait.onRecord = [this](const ProgressRecord& record) { takeRecord(record); };
    wait.abortRequested = interruptRequested;
    wait.abortGrace = kAbortGrace;
    return frontend::waitChainEnd(wait, idleBefore);
}

void DeviceRun::takeRecord(const ProgressRecord& record)
{
    if (stage_ == Stage::Connect) {
        onConnectRecord(record);
    } else {
        onCommandRecord(record);
    }
}

void DeviceRun::onConnectRecord(const ProgressRecord& record)
{
    // Only the connect result sets connected and the device name shown in the result.
    if (isConnectResult(record)) {
        result_.connected = true;
        result_.device = record.deviceName;
        showConnected(record);
        return;
    }
    if (record.code == PRR_ERR_PORT_OPEN) {
        // A port open error is neither shown nor failed yet, so an open that succeeds on a retry
        // leaves no trace of it.
        heldPortError_ = record; // shown once it is clear that the open is not tried again
        return;
    }
    // Non-OK records are marked important.
    showRecord(record, record.code != PRR_OK);
    if (record.code != PRR_OK) {
        fail(record.text);
        showHint(record);
    } else if (std::strcmp(record.text, PRR_TEXT_ABORTED) == 0) {
        fail("interrupted");
    }
}

void DeviceRun::takeChecksum(const ProgressRecord& record)
{
    unsigned value = 0;
    char close = 0;
    // Accepts "CHECK SUM: [" followed by up to four hex digits and ']'. "CHECK SUM: [1A2B]" gives
    // 0x1A2B, while "CHECK SUM: [1A2B3]" reads '3' into close and is rejected.
    if (record.code == PRR_OK && std::sscanf(record.text, "CHECK SUM: [%4x%c", &value, &close) == 2 &&
        close == ']') {
        deviceChecksum_ = static_cast<uint16_t>(value);
    }
}

void DeviceRun::onCommandRecord(const ProgressRecord& record)
{
    // A blank check reports "not blank" as an OK record, so it is caught by its text and fails the
    // run below.
    bool notBlank = request_.command == Command::Blank && std::strcmp(record.text, PRR_TEXT_NOT_BLANK) == 0;
    takeChecksum(record);
    unsigned end = 0;
    char extra = 0;
    // A count of exactly 1 means the hex parsed and the text ended there. "Device end addr: 7FFFF"
    // gives 0x7FFFF; trailing text makes the count 2 and is ignored.
    if (std::sscanf(record.text, "Device end addr: %8x%c", &end, &extra) == 1) {
        endAddress_ = end;
    }
    showRecord(record, record.code != PRR_OK || notBlank || isAnswer(request_.command, record));
    if (record.code != PRR_OK) {
        // Only the first failing phase is kept; showVerifyFrame depends on it.
        if (failedPhase_ < 0) {
            failedPhase_ = record.phase;
        }
        // A record with empty text still gives a cause such as "error code 7".
        fail(record.text[0] != '\0' ? std::string(record.text) : "error code " + std::to_string(record.code));
        showHint(record);
    } else if (notBlank) {
        fail(PRR_TEXT_NOT_BLANK);
    } else if (std::strcmp(record.text, PRR_TEXT_ABORTED) == 0) {
        fail("interrupted");
    }
    // Tracks the latest program or verify phase, including a failing one, for the broken pass
    // check in runCommand.
    bool stream = record.phase == PRR_PHASE_PROGRAM || record.phase == PRR_PHASE_VERIFY;
    if (stream) {
        lastStreamPhase_ = record.phase;
    }
    // A pass counts as finished only at OK and 100%.
    if (stream && record.code == PRR_OK && record.percent == 100) {
        finishedStreams_.insert(record.phase);
    }
    showProgress(record);
}

void DeviceRun::showProgress(const ProgressRecord& record)
{
    // phaseStart_ restarts at every phase change, so phaseSeconds counts from the phase's first
    // record.
    if (record.phase != progressPhase_) {
        progressPhase_ = record.phase;
        phaseStart_ = Clock::now();
    }
    ProgressState state;
    state.phase = phaseName(record.phase);
    state.percent = record.percent;
    // Includes the current pass's partial share.
    state.bytes = bytesSoFar(&record);
    state.seconds = secondsSince(commandStart_);
    state.phaseSeconds = secondsSince(phaseStart_);
    state.movesData = movesData();
    output_.progress(result_.port, state);
}

// The typed figures of the result: the checksums, the verify mismatch, the
// device's end address; each only when the run gave it.
void DeviceRun::addResultFigures(JsonObject& object) const
{
    // Each figure is added only when the run produced it.
    if (deviceChecksum_) {
        object.add("checksum", static_cast<unsigned>(*deviceChecksum_));
    }
    if (request_.fileChecksum) {
        object.add("fileChecksum", static_cast<unsigned>(*request_.fileChecksum));
    }
    if (mismatchAddress_) {
        object.add("mismatchAddress", *mismatchAddress_);
    }
    if (endAddress_) {
        object.add("endAddress", *endAddress_);
    }
    if (result_.securityByte) {
        object.add("securityByte", static_cast<unsigned>(*result_.securityByte));
    }
}

uint64_t DeviceRun::bytesSoFar(const ProgressRecord* latest) const
{
    // finishedStreams_ is a set, so each of program and verify counts once. With 32768 stream
    // bytes, a finished program pass and verify at 50%, the total is 32768 + 16384 = 49152.
    uint64_t bytes = finishedStreams_.size() * request_.streamBytes;
    if (latest != nullptr && (latest->phase == PRR_PHASE_PROGRAM || latest->phase == PRR_PHASE_VERIFY) &&
        finishedStreams_.count(latest->phase) == 0) {
        bytes += request_.streamBytes * static_cast<uint64_t>(latest->percent) / 100;
    }
    return bytes;
}

void DeviceRun::showRecord(const ProgressRecord& record, bool important)
{
    // The JSON record is always emitted; a text line follows only for non-empty text.
    output_.json(JsonKind::Record, result_.port, recordObject("flash", record), important);
    if (record.text[0] != '\0') {
        output_.line(result_.port, record.text, important);
    }
}

void DeviceRun::showConnected(const ProgressRecord& record)
{
    std::string signature = hexBytes(record.signatureBytes, sizeof record.signatureBytes);
    // Only the first firmware version word is shown.
    std::string firmware = firmwareText(record.firmwareVersion[0]);
    JsonObject object = recordObject("flash", record);
    object.add("deviceName", record.deviceName)
        .add("signatureBytes", signature)
        .addRaw("signature", byteArray({std::begin(record.signatureBytes), std::end(record.signatureBytes)}))
        .add("versionWord", static_cast<unsigned>(record.versionWord[0]))
        .add("firmwareVersion", static_cast<unsigned>(record.firmwareVersion[0]))
        .add("firmware", firmware);
    output_.json(JsonKind::Connect, result_.port, object);
    output_.line(result_.port, "Connected: " + std::string(record.deviceName) + "  signature " + signature +
                                   "  firmware " + firmware);
}

void DeviceRun::showPortOpenCause()
{
    int openErrno = __atomic_load_n(&context_->portOpenErrno, __ATOMIC_ACQUIRE);
    // Prefers the device file path and falls back to the port label.
    const std::string& device = request_.port.device.empty() ? request_.port.label : request_.port.device;
    std::string text;
    // EACCES and EPERM both count as permission problems.
    if (openErrno == EACCES || openErrno == EPERM) {
        std::string hint = permissionHintFor(request_.port.device.empty() ? device : request_.port.device);
        text = "permission denied on " + device + (hint.empty() ? std::string() : ": " + hint);
    } else if (openErrno == ENOENT || openErrno == ENODEV || openErrno == ENXIO) {
        text = "no such device: " + device + " (torv-cli ports lists the serial ports)";
    } else if (openErrno == EBUSY) {
        text = device + " is in use by another program";
    } else if (openErrno != 0) {
        text = device + ": " + std::strerror(openErrno);
    } else {
        // With no errno recorded there is nothing to add to the cause.
        return;
    }
    output_.error(result_.port, text);
    // The cause already holds the held record's text; the explanation is appended in parentheses.
    result_.cause += " (" + text + ")";
}

void DeviceRun::readSecurityByte()
{
    // Polls every 10 ms for up to two seconds.
    auto deadline = Clock::now() + kSecurityReadyWait;
    while (__atomic_load_n(&context_->securityReady, __ATOMIC_ACQUIRE) == 0) {
        if (Clock::now() >= deadline) {
            fail("the device did not report its security byte");
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    // The security byte is read from the signature array at its offset.
    uint8_t securityByte =
        __atomic_load_n(&context_->signature[PRR_SIGNATURE_SECURITY_OFFSET], __ATOMIC_ACQUIRE);
    result_.securityByte = securityByte;
    showSecurity(securityByte);
}

void DeviceRun::showSecurity(uint8_t securityByte)
{
    struct Protection {
        const char* key;
        const char* words;
        uint8_t bit;
    };
    static constexpr Protection kProtections[] = {
        {"disableChipErase", "disable chip erase", 0x01},
        {"disableBlockErase", "disable block erase", 0x02},
        {"disableProgram", "disable program", 0x04},
        {"disableBootBlock", "disable boot block cluster reprogramming", 0x10},
    };
    char byteText[8];
    std::snprintf(byteText, sizeof byteText, "%02Xh", securityByte);
    JsonObject object;
    object.add("source", "security").add("securityByte", static_cast<unsigned>(securityByte));
    output_.line(result_.port, std::string("Security byte: ") + byteText, true);
    for (const Protection& protection : kProtections) {
        // For example, 0xFA leaves 0x01 and 0x04 clear, so chip erase and program show "yes" while
        // block erase and boot block show "no".
        bool set = (securityByte & protection.bit) == 0; // a cleared bit sets the protection
        object.add(protection.key, set);
        output_.line(result_.port, std::string("  ") + protection.words + ": " + (set ? "yes" : "no"), true);
    }
    output_.json(JsonKind::Security, result_.port, object, true);
}

void DeviceRun::showResult()
{
    // A command that moves no data has no byte count or rate to show.
    std::string figures = movesData()
                              ? std::to_string(result_.bytes) + " bytes in " + secondsText(result_.seconds) +
                                    ", " + rateText(result_.bytes, result_.seconds)
                              : secondsText(result_.seconds);
    // A failed run shows its figures only if it connected; otherwise it shows ", not connected".
    std::string text = result_.ok ? "Result: OK, " + figures
                                  : "Result: FAILED (" + result_.cause + ")" +
                                        (result_.connected ? ", " + figures : std::string(", not connected"));
    // Guards against a division by zero seconds.
    double rate = result_.seconds > 0 ? static_cast<double>(result_.bytes) / result_.seconds : 0.0;
    JsonObject object;
    object.add("source", "result")
        .add("result", result_.ok ? "ok" : "failed")
        .add("cause", result_.cause)
        .add("connected", result_.connected)
        .add("device", result_.device)
        .add("bytes", static_cast<uint64_t>(result_.bytes))
        .add("seconds", result_.seconds)
        .add("bytesPerSecond", rate);
    addResultFigures(object);
    // Both the JSON and the text line are important, so the result always shows.
    output_.json(JsonKind::Result, result_.port, object, true);
    output_.line(result_.port, text, true);
}

} // namespace torv::cli
