/*
 * Simulates the device side of a serial flash-programming protocol. onFrame takes each decoded
 * host frame with its start time and bit rate, checks it against the protocol's rules, runs it
 * against the flash model and appends the answer frames to `out`. A broken rule never stops the
 * run: violation records it, with a cap, and passes it to the onViolation callback. Some commands
 * open a transfer whose data frames are routed by transfer_ and counted by frameIndex_, and every
 * later command closes it. Answers pass through emit, where queued faults keyed by command and
 * frame index can drop, alter, break or shorten them.
 */
#include "sim/device.h"

#include "sim/identity.h"
#include "sim/time_code.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace torv::sim {

namespace {

constexpr uint8_t kReset = 0x00;
constexpr uint8_t kFrequency = 0x90;
constexpr uint8_t kSequenceTable = 0x9E;
constexpr uint8_t kDataTable = 0x9F;
constexpr uint8_t kSignature = 0xC0;
constexpr uint8_t kVersion = 0xC5;
constexpr uint8_t kBlankCheck = 0x32;
constexpr uint8_t kChipErase = 0x20;
constexpr uint8_t kBlockErase = 0x22;
constexpr uint8_t kProgram = 0x40;
constexpr uint8_t kVerify = 0x13;
constexpr uint8_t kChecksum = 0xB0;
constexpr uint8_t kSecurity = 0xA0;

// Upper bound on a computed command gap, so no gap code or frequency can require a wait over ten
// seconds.
constexpr uint32_t kMaxCommandGapMs = 10000;
// Slack on the gap check: a command 9.5 ms after the last answer still passes a 10 ms gap, since
// 9.5 + 1 ≥ 10.
constexpr auto kGapTolerance = std::chrono::milliseconds(1);
// Cap on the violation texts kept; the onViolation callback still receives every one.
constexpr size_t kMaxViolations = 1000;

// Formats into a 256-byte buffer, so snprintf cuts any longer text to 255 characters.
std::string format(const char* pattern, auto... args)
{
    char text[256];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

// Commands the host resends at once, without the command gap, after a
// negative status.
bool resentAtOnce(uint8_t code)
{
    return code == kReset || code == kFrequency || code == kSequenceTable || code == kDataTable;
}

} // namespace

// Builds a status-only answer. Without st2, emit sends it as a one-byte status frame.
Device::Response Device::status(uint8_t st1, std::optional<uint8_t> st2)
{
    Response response;
    response.st1 = st1;
    response.st2 = st2;
    return response;
}

// After the initializers, speed_ is set to the reset speed, setIdentity sizes the flash model, and
// each configured fault is queued in the given order.
Device::Device(const Options& options) : options_(options), highSpeed_(options.highSpeed)
{
    speed_ = resetSpeed();
    setIdentity(options.identity);
    for (const Fault& fault : options.faults) {
        faults_.add(fault);
    }
}

void Device::setIdentity(const DeviceIdentity& identity)
{
    identity_ = identity;
    flash_.configure(identity.endAddress, identity.blockEnds);
}

// Keeps up to 1000 texts, then one marker line, then nothing more. The callback, when set, gets
// every text, including the ones not kept.
void Device::violation(std::string text)
{
    if (violations_.size() < kMaxViolations) {
        violations_.push_back(text);
    } else if (violations_.size() == kMaxViolations) {
        violations_.push_back("... further violations not kept");
    }
    if (options_.onViolation) {
        options_.onViolation(text);
    }
}

void Device::onFrame(const HostFrame& frame, Clock::time_point start, uint32_t baud, std::vector<Reply>& out)
{
    if (frame.kind == HostFrame::Kind::kPulse) {
        onPulse(baud);
        return;
    }
    // Any frame other than a pulse ends the run of reset pulses. Their count is taken for the
    // reset check and zeroed, even when this frame is then rejected for its speed.
    const int pulses = std::exchange(pulses_, 0);
    // A frame at a speed other than the one the device listens at gets a violation and no answer.
    if (baud != speed_) {
        violation(
            format("bytes at %u bit/s while the device listens at %u bit/s: taken as garbage", baud, speed_));
        return;
    }
    switch (frame.kind) {
    case HostFrame::Kind::kCommand:
        onCommand(frame, pulses, start, baud, out);
        break;
    case HostFrame::Kind::kData:
        onData(frame, out);
        break;
    // Frames the decoder could not read.
    default:
        onBroken(frame, baud, out);
        break;
    }
}

// A single 0x00 byte between frames: the host resets the device, which then
// listens at its reset speed and waits for the reset command.
void Device::onPulse(uint32_t baud)
{
    // A pulse at the wrong speed is reported, but it is still counted and still resets the device.
    if (baud != resetSpeed()) {
        violation(format("reset pulse at %u bit/s, the device resets to %u bit/s", baud, resetSpeed()));
    }
    // Pulses add up until the next frame; a first reset command needs at least two.
    ++pulses_;
    speed_ = resetSpeed();
    // The reset command, the frequency and any open transfer are all forgotten, and the
    // reset-retry allowance is withdrawn.
    resetSeen_ = false;
    resetRetryAllowed_ = false;
    mhz_ = 0.0;
    transfer_ = Transfer::kNone;
}

// A broken command frame gets a one-byte NAK. A broken data frame gets NAK only inside a transfer,
// plus an ACK second byte for program and verify, whose answers are two-byte statuses. Any other
// broken frame gets no answer.
void Device::onBroken(const HostFrame& frame, uint32_t baud, std::vector<Reply>& out)
{
    violation(frame.problem);
    if (frame.wasCommand) {
        out.push_back({statusFrame(kStatusNak), baud});
    } else if (frame.wasData && transfer_ != Transfer::kNone) {
        bool twoBytes = transfer_ == Transfer::kProgram || transfer_ == Transfer::kVerify;
        out.push_back({twoBytes ? statusFrame(kStatusNak, kStatusAck) : statusFrame(kStatusNak), baud});
    }
}

void Device::onCommand(const HostFrame& frame, int pulses, Clock::time_point start, uint32_t baud,
                       std::vector<Reply>& out)
{
    const uint8_t code = frame.code;
    // The history keeps the newest kMaxCommands commands and drops the oldest first.
    if (commands_.size() >= kMaxCommands) {
        commands_.erase(commands_.begin());
    }
    commands_.push_back({code, frame.data, baud});

    // A retry is the same reset, frequency or table command sent again after it was last answered
    // with anything but ACK. An unanswered command is recorded as status 0x00.
    bool retry = resentAtOnce(code) && code == lastCommand_ && lastCommandStatus_ != kStatusAck;
    // The two pulses are not needed for a retry, or for a reset that follows a reset answered with
    // a non-ACK status.
    if (code == kReset && pulses < 2 && !retry && !resetRetryAllowed_) {
        violation("reset command without the two reset pulses before it");
    }
    if (code != kReset && !retry) {
        checkCommandGap(code, frame.data, start);
    }
    // A reset may cut a transfer short without complaint; any other command doing so is a
    // violation. Either way the transfer is dropped.
    if (transfer_ != Transfer::kNone && code != kReset) {
        violation(format("command 0x%02X while the transfer of command 0x%02X is unfinished", code,
                         transferCommand_));
    }
    transfer_ = Transfer::kNone;
    checkCommandOrder(code);

    // At low speed, the frequency command switches the device to 115200 bit/s at once, so its
    // answer goes out at that speed. A non-ACK answer switches it back further down.
    if (code == kFrequency && !highSpeed_) {
        speed_ = 115200; // the device answers the frequency command at the high speed
    }

    Response response;
    // A wrong data length gets the parameter status before any injected status or execution, so
    // the command has no effect.
    if (!checkLength(code, frame.data.size())) {
        response.st1 = kStatusParameter;
    } else if (auto injected = injectedStatus(code, kCommandFrame, false)) {
        response = *injected;
    } else {
        response = execute(code, frame.data);
    }
    // A refused command never leaves a transfer open.
    if (response.st1 != kStatusAck) {
        transfer_ = Transfer::kNone;
    }

    uint8_t sent = response.st1;
    size_t before = out.size();
    emit(response, code, kCommandFrame, out);
    // emit may send nothing because of a no-answer fault; comparing the sizes tells whether an
    // answer went out.
    bool answered = out.size() > before;

    lastCommand_ = code;
    lastCommandStatus_ = answered ? sent : 0x00;
    if (code == kReset) {
        // Only a reset that was answered with a non-ACK status lets the next reset come without
        // pulses.
        resetRetryAllowed_ = answered && sent != kStatusAck;
    }
    if (code == kFrequency && answered && sent != kStatusAck) {
        speed_ = resetSpeed(); // the host starts over at the reset speed
    }
}

// Reset is always allowed. Any other command needs a reset before it, and every command but
// frequency also needs a frequency set since that reset. Only the first missing step is reported.
void Device::checkCommandOrder(uint8_t code)
{
    if (code == kReset) {
        return;
    }
    if (!resetSeen_) {
        violation(format("command 0x%02X before the reset command", code));
        return;
    }
    if (code != kFrequency && mhz_ <= 0.0) {
        violation(format("command 0x%02X before the oscillating frequency command", code));
    }
}

// Nothing is checked before the first answer. For the frequency command, the new frequency in its
// data sets the gap, and the current one is used if the data is not a valid frequency.
void Device::checkCommandGap(uint8_t code, std::span<const uint8_t> data, Clock::time_point start)
{
    if (!lastAnswerEnd_) {
        return;
    }
    double mhz = mhz_;
    if (code == kFrequency) {
        mhz = frequencyFromData(data).value_or(mhz_);
    }
    uint32_t gapMs =
        std::min(clockTimeMs(options_.commandGapCode, mhz, options_.multiplyRate), kMaxCommandGapMs);
    auto gap = std::chrono::milliseconds(gapMs);
    auto elapsed = start - *lastAnswerEnd_;
    // A zero gap turns the check off. With a 5 ms gap, a command 3 ms after the answer fails,
    // since 3 + 1 < 5.
    if (gapMs == 0 || elapsed + kGapTolerance >= gap) {
        return;
    }
    double elapsedMs = std::chrono::duration<double, std::milli>(elapsed).count();
    violation(format("command 0x%02X %.1f ms after the last answer: the command gap is %u ms", code,
                     elapsedMs, gapMs));
}

// Blank check, block erase and chip erase take a 6-byte start and end address on extended devices.
// Otherwise blank check and block erase take a 1-byte block number, and chip erase takes nothing.
// An unknown code is a violation and returns false, so onCommand answers with the parameter
// status.
bool Device::checkLength(uint8_t code, size_t size)
{
    size_t expected = 0;
    switch (code) {
    case kReset:
    case kSequenceTable:
    case kDataTable:
    case kSignature:
    case kVersion:
        expected = 0;
        break;
    case kFrequency:
        expected = 4;
        break;
    case kBlankCheck:
    case kBlockErase:
        expected = identity_.extended ? 6 : 1;
        break;
    case kChipErase:
        expected = identity_.extended ? 6 : 0;
        break;
    case kProgram:
    case kVerify:
    case kChecksum:
        expected = 6;
        break;
    case kSecurity:
        expected = 2;
        break;
    default:
        violation(format("unknown command 0x%02X", code));
        return false;
    }
    if (size == expected) {
        return true;
    }
    violation(format("command 0x%02X with %zu data bytes, expected %zu%s", code, size, expected,
                     identity_.extended ? " (extended form)" : ""));
    return false;
}

Device::Response Device::execute(uint8_t code, std::span<const uint8_t> data)
{
    switch (code) {
    case kReset:
        return reset();
    case kFrequency:
        return frequency(data);
    case kSequenceTable:
        return startTable(Transfer::kSequenceTable);
    case kDataTable:
        return startTable(Transfer::kDataTable);
    case kSignature:
        return signature();
    case kVersion:
        return version();
    case kBlankCheck:
        return blankCheck(data);
    case kChipErase:
        return chipErase(data);
    case kBlockErase:
        return blockErase(data);
    case kProgram:
        return program(data);
    case kVerify:
        return verify(data);
    case kChecksum:
        return checksum(data);
    case kSecurity:
        return security(data);
    default:
        return status(kStatusParameter);
    }
}

// After a reset, a new frequency command must come before any other command.
Device::Response Device::reset()
{
    resetSeen_ = true;
    mhz_ = 0.0;
    return {};
}

Device::Response Device::frequency(std::span<const uint8_t> data)
{
    // checkLength admitted only four data bytes, so data[0] to data[3] are present. A rejected
    // value keeps the old frequency.
    auto mhz = frequencyFromData(data);
    if (!mhz) {
        violation(format("frequency data %02X %02X %02X %02X is not a frequency of 0.01 to 100 MHz", data[0],
                         data[1], data[2], data[3]));
        return status(kStatusParameter);
    }
    mhz_ = *mhz;
    return {};
}

// A table command only opens the transfer; the table arrives in data frames. The data table buffer
// is emptied because its frames are appended, while the sequence table is replaced whole by its
// one frame.
Device::Response Device::startTable(Transfer kind)
{
    transfer_ = kind;
    transferCommand_ = kind == Transfer::kSequenceTable ? kSequenceTable : kDataTable;
    frameIndex_ = 0;
    if (kind == Transfer::kDataTable) {
        dataTable_.clear();
    }
    return {};
}

Device::Response Device::signature()
{
    Response response;
    response.data = signatureData(identity_);
    return response;
}

Device::Response Device::version()
{
    Response response;
    response.data = std::vector<uint8_t>(identity_.version.begin(), identity_.version.end());
    return response;
}

// Two inclusive 24-bit big-endian addresses: the bytes 00 10 00 00 1F FF give 0x001000 to
// 0x001FFF. A range the flash model does not hold is refused.
std::optional<AddressRange> Device::addressRange(std::span<const uint8_t> data)
{
    AddressRange range{static_cast<uint32_t>(data[0] << 16 | data[1] << 8 | data[2]),
                       static_cast<uint32_t>(data[3] << 16 | data[4] << 8 | data[5])};
    if (!flash_.holds(range)) {
        return std::nullopt;
    }
    return range;
}

// The range of a blank check or erase: a block number (short form), nothing
// (short chip erase: the whole flash) or a start and end address.
std::optional<AddressRange> Device::commandRange(uint8_t code, std::span<const uint8_t> data)
{
    if (data.size() == 6) {
        return addressRange(data);
    }
    if (data.empty() && code == kChipErase) {
        return AddressRange{0, flash_.endAddress()};
    }
    if (data.size() == 1) {
        return flash_.block(data[0]);
    }
    return std::nullopt;
}

// When protectedBit(4) is set, addresses from 0 to the end of the boot block are guarded. The boot
// block number is clamped to the last block, so with boot block 3, any range touching block 3's
// end or below is refused.
bool Device::bootProtected(const AddressRange& range) const
{
    if (!protectedBit(4) || flash_.blockCount() == 0) {
        return false;
    }
    unsigned last = std::min<unsigned>(identity_.bootBlock, static_cast<unsigned>(flash_.blockCount() - 1));
    auto bootEnd = flash_.block(last);
    return bootEnd && range.overlaps(AddressRange{0, bootEnd->end});
}

Device::Response Device::blankCheck(std::span<const uint8_t> data)
{
    auto range = commandRange(kBlankCheck, data);
    if (!range) {
        return status(kStatusParameter);
    }
    // A blank check that finds data answers with the not-blank status; it does not fail the
    // command.
    return status(flash_.blank(*range) ? kStatusAck : kStatusNotBlank);
}

Device::Response Device::chipErase(std::span<const uint8_t> data)
{
    auto range = commandRange(kChipErase, data);
    if (!range) {
        return status(kStatusParameter);
    }
    // Chip erase is stopped by protectedBit(0), block erase by protectedBit(1) and program by
    // protectedBit(2). All three also honour boot protection for the range.
    if (protectedBit(0) || bootProtected(*range)) {
        return status(kStatusProtect);
    }
    flash_.erase(*range);
    return {};
}

Device::Response Device::blockErase(std::span<const uint8_t> data)
{
    auto range = commandRange(kBlockErase, data);
    if (!range) {
        return status(kStatusParameter);
    }
    if (protectedBit(1) || bootProtected(*range)) {
        return status(kStatusProtect);
    }
    flash_.erase(*range);
    return {};
}

// Program only checks the range and opens the transfer; the data frames do the writing, from
// nextAddress_ up to endAddress_ inclusive.
Device::Response Device::program(std::span<const uint8_t> data)
{
    auto range = addressRange(data);
    if (!range) {
        return status(kStatusParameter);
    }
    if (protectedBit(2) || bootProtected(*range)) {
        return status(kStatusProtect);
    }
    transfer_ = Transfer::kProgram;
    transferCommand_ = kProgram;
    frameIndex_ = 0;
    nextAddress_ = range->start;
    endAddress_ = range->end;
    // Write failures are collected over all frames and reported once, in the final status.
    writeFailed_ = false;
    return {};
}

Device::Response Device::verify(std::span<const uint8_t> data)
{
    auto range = addressRange(data);
    if (!range) {
        return status(kStatusParameter);
    }
    transfer_ = Transfer::kVerify;
    transferCommand_ = kVerify;
    frameIndex_ = 0;
    nextAddress_ = range->start;
    endAddress_ = range->end;
    Response response;
    // Devices of the W31C0 family answer the verify command with a two-byte
    // status; the host reads it by its length byte.
    if (identity_.name.rfind("W31C0", 0) == 0) {
        response.st2 = kStatusAck;
    }
    return response;
}

Device::Response Device::checksum(std::span<const uint8_t> data)
{
    auto range = addressRange(data);
    if (!range) {
        return status(kStatusParameter);
    }
    // The 16-bit sum goes out high byte first, as a two-byte data reply after the ACK.
    uint16_t sum = flash_.checksum(*range);
    Response response;
    response.data = std::vector<uint8_t>{static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum)};
    return response;
}

Device::Response Device::security(std::span<const uint8_t> data)
{
    // Both command bytes must be zero; the settings arrive in the transfer's one data frame.
    if (data[0] != 0 || data[1] != 0) {
        violation(format("security command data %02X %02X, expected 00 00", data[0], data[1]));
        return status(kStatusParameter);
    }
    transfer_ = Transfer::kSecurity;
    transferCommand_ = kSecurity;
    frameIndex_ = 0;
    return {};
}

void Device::onData(const HostFrame& frame, std::vector<Reply>& out)
{
    if (transfer_ == Transfer::kNone) {
        violation(format("data frame of %zu bytes without a transfer in progress", frame.data.size()));
        return;
    }
    const uint8_t command = transferCommand_;
    // The frame index is not advanced when an injected status answers, so the resent frame has the
    // same index and runs normally.
    const int index = frameIndex_;
    const bool twoBytes = transfer_ == Transfer::kProgram || transfer_ == Transfer::kVerify;
    if (auto injected = injectedStatus(command, index, twoBytes)) {
        emit(*injected, command, index, out); // not taken: the host sends the frame again
        return;
    }
    Response response;
    switch (transfer_) {
    case Transfer::kSequenceTable:
        response = sequenceTableFrame(frame);
        break;
    case Transfer::kDataTable:
        response = dataTableFrame(frame);
        break;
    case Transfer::kProgram:
        response = programFrame(frame);
        break;
    case Transfer::kVerify:
        response = verifyFrame(frame);
        break;
    case Transfer::kSecurity:
        response = securityFrame(frame);
        break;
    case Transfer::kNone:
        break;
    }
    emit(response, command, index, out);
}

// A frame of the wrong size, or with the wrong last flag, ends the transfer, and the caller
// answers with the parameter status.
bool Device::expectFrame(const HostFrame& frame, size_t size, bool last, const char* what)
{
    if (frame.data.size() == size && frame.last == last) {
        return true;
    }
    violation(format("%s: data frame of %zu bytes%s, expected %zu bytes%s", what, frame.data.size(),
                     frame.last ? " (last)" : " (more follow)", size, last ? " (last)" : " (more follow)"));
    transfer_ = Transfer::kNone;
    return false;
}

Device::Response Device::sequenceTableFrame(const HostFrame& frame)
{
    // The sequence table is exactly one last frame of 120 bytes.
    if (!expectFrame(frame, 120, true, "sequence table")) {
        return status(kStatusParameter);
    }
    sequenceTable_ = frame.data;
    transfer_ = Transfer::kNone;
    return {};
}

Device::Response Device::dataTableFrame(const HostFrame& frame)
{
    bool first = frameIndex_ == 0;
    // The data table is two frames: 256 bytes with more to follow, then a last frame of 104,
    // making 360 bytes in all.
    if (!expectFrame(frame, first ? 256 : 104, !first, "data table")) {
        return status(kStatusParameter);
    }
    dataTable_.insert(dataTable_.end(), frame.data.begin(), frame.data.end());
    ++frameIndex_;
    if (!first) {
        transfer_ = Transfer::kNone;
    }
    return {};
}

Device::Response Device::programFrame(const HostFrame& frame)
{
    // Frames are 256 bytes, except for a shorter last one. From 0x1000 to 0x12FF (768 bytes) there
    // are three full frames, the third marked last; from 0x1000 to 0x107F there is one last frame
    // of 128 bytes.
    uint32_t remaining = endAddress_ - nextAddress_ + 1;
    uint32_t size = std::min<uint32_t>(remaining, 256);
    bool last = size == remaining;
    if (!expectFrame(frame, size, last, "program")) {
        return status(kStatusParameter, kStatusParameter);
    }
    // After a failed write the transfer goes on, and each frame still gets ACK in its second byte;
    // the last frame's final status reports the failure.
    if (!flash_.program(nextAddress_, frame.data)) {
        writeFailed_ = true;
    }
    nextAddress_ += size;
    ++frameIndex_;
    Response response;
    response.st2 = kStatusAck;
    if (last) {
        transfer_ = Transfer::kNone;
        response.finalStatus = writeFailed_ ? kStatusWriteFailed : kStatusAck;
    }
    return response;
}

Device::Response Device::verifyFrame(const HostFrame& frame)
{
    uint32_t remaining = endAddress_ - nextAddress_ + 1;
    uint32_t size = std::min<uint32_t>(remaining, 256);
    bool last = size == remaining;
    if (!expectFrame(frame, size, last, "verify")) {
        return status(kStatusParameter, kStatusParameter);
    }
    Response response;
    response.st2 = kStatusAck;
    // A mismatch is reported in the second status byte and ends the transfer at once, so later
    // frames are not checked.
    if (!flash_.matches(nextAddress_, frame.data)) {
        response.st2 = kStatusVerifyMismatch;
        transfer_ = Transfer::kNone;
        return response;
    }
    nextAddress_ += size;
    ++frameIndex_;
    if (last) {
        transfer_ = Transfer::kNone;
    }
    return response;
}

Device::Response Device::securityFrame(const HostFrame& frame)
{
    if (!expectFrame(frame, 2, true, "security")) {
        return status(kStatusParameter);
    }
    bool bootWasProtected = protectedBit(4);
    // ANDing only clears bits: with 0xFF stored and 0xFB sent, the byte becomes 0xFB, and a later
    // 0xFF leaves it at 0xFB.
    identity_.securityByte &= frame.data[0]; // protections can only be added
    // Once boot protection was on before this frame, the boot block can no longer be changed.
    if (!bootWasProtected) {
        identity_.bootBlock = frame.data[1];
    }
    transfer_ = Transfer::kNone;
    Response response;
    response.finalStatus = kStatusAck;
    return response;
}

std::optional<Device::Response> Device::injectedStatus(uint8_t command, int frame, bool twoBytes)
{
    // A negative-status fault is used before a wrong-status one; each is consumed when taken.
    auto fault = faults_.take(FaultKind::kNegativeStatus, command, frame);
    if (!fault) {
        fault = faults_.take(FaultKind::kWrongStatus, command, frame);
    }
    if (!fault) {
        return std::nullopt;
    }
    Response response = status(fault->status);
    // For two-byte answers the second byte is ACK, so only the first byte carries the injected
    // value.
    if (twoBytes) {
        response.st2 = kStatusAck;
    }
    return response;
}

void Device::emit(Response response, uint8_t command, int frame, std::vector<Reply>& out)
{
    // A no-answer fault drops the status, the data and the final status together.
    if (faults_.take(FaultKind::kNoAnswer, command, frame)) {
        return;
    }
    if (response.st2) {
        if (auto second = faults_.take(FaultKind::kSecondStatus, command, frame)) {
            response.st2 = second->status;
        }
    }
    // A single broken-frame fault covers the status frame and every data frame of this answer.
    auto broken = faults_.take(FaultKind::kBrokenFrame, command, frame);
    send(response.st2 ? statusFrame(response.st1, *response.st2) : statusFrame(response.st1), broken, out);
    // Data and the final status follow only when every status byte is ACK.
    if (response.st1 != kStatusAck || (response.st2 && *response.st2 != kStatusAck)) {
        return;
    }
    if (response.data) {
        for (auto& reply : dataReply(*response.data, command, frame)) {
            if (broken) {
                // A broken data frame also gets its last byte zeroed, on top of the change made in
                // send.
                reply.back() = 0x00;
            }
            send(std::move(reply), broken, out);
        }
    }
    if (response.finalStatus) {
        emitFinal(*response.finalStatus, command, out);
    }
}

void Device::emitFinal(uint8_t status, uint8_t command, std::vector<Reply>& out)
{
    // The final status has its own fault slot, kFinalStatus. An injected status is consumed here
    // even when a no-answer fault then drops the frame.
    if (auto injected = injectedStatus(command, kFinalStatus, false)) {
        status = injected->st1;
    }
    if (faults_.take(FaultKind::kNoAnswer, command, kFinalStatus)) {
        return;
    }
    auto broken = faults_.take(FaultKind::kBrokenFrame, command, kFinalStatus);
    send(statusFrame(status), broken, out);
}

void Device::send(std::vector<uint8_t> bytes, std::optional<Fault> broken, std::vector<Reply>& out)
{
    if (broken) {
        // Flipping bits in the second-to-last byte keeps the frame length but changes its content.
        bytes[bytes.size() - 2] ^= 0x5A;
    }
    // Each reply is tagged with the speed in force when it is sent, which is how the frequency
    // answer leaves at the speed set in onCommand.
    out.push_back({std::move(bytes), speed_});
}

// The frames of a data reply: the signature in one frame, other replies in
// one frame or (split version) frames of 3 bytes; an early end stops after
// part of the bytes with the end mark of a last frame.
std::vector<std::vector<uint8_t>> Device::dataReply(std::span<const uint8_t> data, uint8_t command, int frame)
{
    // The early-end fault is taken once per data reply, whatever the number of frames.
    bool early = faults_.take(FaultKind::kEarlyEnd, command, frame).has_value();
    std::vector<std::vector<uint8_t>> frames;
    if (command == kSignature) {
        frames.push_back(dataReplyFrame(data, true));
        if (early) {
            // The signature keeps its full length, but its last byte becomes the end-of-block
            // mark.
            frames.back().back() = kEndOfBlock;
        }
        return frames;
    }
    if (early) {
        // A third of the data, and at least one byte: 10 bytes become one last frame of 3.
        frames.push_back(dataReplyFrame(data.first(std::max<size_t>(1, data.size() / 3)), true));
        return frames;
    }
    // Only the version reply can be split, into 3-byte pieces when splitVersion is set. A 10-byte
    // version gives frames of 3, 3, 3 and 1, with only the 1-byte frame marked last.
    size_t piece = command == kVersion && options_.splitVersion ? 3 : 256;
    for (size_t at = 0; at < data.size(); at += piece) {
        size_t n = std::min(piece, data.size() - at);
        frames.push_back(dataReplyFrame(data.subspan(at, n), at + n >= data.size()));
    }
    return frames;
}

} // namespace torv::sim
