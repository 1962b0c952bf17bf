// Exchange routines of the wire protocol, run by the worker on its context:
// send a command or data frame, read status and data reply frames, keep the
// command gap, the signature and version reads, and the retry rule.
#include "control/core/protocol/exchanges.h"
#include "control/core/context_runtime.h"
#include "control/core/progress.h"
#include "platform/tick_count.h"

#include <algorithm>
#include <cstring>

namespace torv::protocol {
namespace {

constexpr uint32_t kMaxCommandGapMs = 10000;
constexpr size_t kDataSignature = 256;
constexpr size_t kVersionBytes = 6;

size_t frameLength(uint8_t lengthByte)
{
    return lengthByte == 0 ? kMaxDataFrame : lengthByte;
}

// Every read of an exchange gives up after 300 ms per byte plus the clock
// time of the exchange's time code.
int armReadTimeout(ContextRuntime& rt, uint16_t timeCode)
{
    return rt.link.setReadTimeout(clockMs(rt.context, timeCode));
}

// A data reply frame after its first two bytes (02, length with 0 = 256):
// data, checksum, end mark.
struct ReplyFrame {
    std::array<uint8_t, kMaxDataFrame + 2> body{};
    uint8_t lengthByte = 0;
    size_t length = 0;
    [[nodiscard]] uint8_t endMark() const { return body[length + 1]; }
    // The checksum covers the length byte and the data.
    [[nodiscard]] bool checksumMatches() const
    {
        uint8_t sum = lengthByte;
        for (size_t i = 0; i <= length; ++i) {
            sum = static_cast<uint8_t>(sum + body[i]);
        }
        return sum == 0;
    }
};

// Reads one whole data reply frame, whatever its length byte says. A frame
// that does not begin with 02 or whose checksum is wrong is no answer:
// PRR_ERR_DATA_SEQUENCE, and what is left on the line is discarded.
int readReplyFrame(ContextRuntime& rt, ReplyFrame& frame)
{
    std::array<uint8_t, 2> head{};
    if (int code = rt.link.read(head); code != PRR_OK) {
        return code;
    }
    if (head[0] != kStx) {
        rt.link.purgeInput();
        return PRR_ERR_DATA_SEQUENCE;
    }
    frame.lengthByte = head[1];
    frame.length = frameLength(head[1]);
    if (int code = rt.link.read(std::span(frame.body).first(frame.length + 2)); code != PRR_OK) {
        return code;
    }
    if (!frame.checksumMatches()) {
        rt.link.purgeInput();
        return PRR_ERR_DATA_SEQUENCE;
    }
    return PRR_OK;
}

// A status frame is 02, k, the k status bytes, checksum, 03. Anything else
// (a late answer to an earlier frame, a line fault) is out of step.
bool wellFormedStatus(std::span<const uint8_t> frame, size_t k)
{
    if (frame.size() != k + 4 || frame[0] != kStx || frame[1] != k || frame[k + 3] != kEtx) {
        return false;
    }
    return frameChecksum(frame.subspan(1, k + 1)) == frame[k + 2];
}

// Sends an identification command and reads its one-byte status: 0 on
// acknowledge; a negative status is not retried (PRR_ERR_RETRY_OVER).
int identificationStatus(ContextRuntime& rt, uint8_t command)
{
    if (int code = sendCommand(rt, command); code != PRR_OK) {
        return code;
    }
    Status status;
    if (int code = readStatus(rt, 1, entryValues(rt.context).idStatus, status); code != PRR_OK) {
        return code;
    }
    if (status.st1 == kAck) {
        return PRR_OK;
    }
    return isNegative(status.st1) ? PRR_ERR_RETRY_OVER : PRR_ERR_ILLEGAL_STATUS;
}

} // namespace

int sendCommand(ContextRuntime& rt, uint8_t code, std::span<const uint8_t> data)
{
    std::array<uint8_t, 5 + kMaxCommandData> frame{};
    size_t length = buildCommandFrame(code, data, frame);
    if (length == 0) {
        return PRR_ERR_PARAMETER;
    }
    return rt.link.write(std::span(frame).first(length));
}

int sendData(ContextRuntime& rt, std::span<const uint8_t> data, bool last)
{
    std::array<uint8_t, kMaxFrameBytes> frame{};
    size_t length = buildDataFrame(data, last, frame);
    if (length == 0) {
        return PRR_ERR_PARAMETER;
    }
    return rt.link.write(std::span(frame).first(length));
}

int readStatus(ContextRuntime& rt, int k, uint16_t timeCode, Status& out)
{
    if (k != 1 && k != 2) {
        return PRR_ERR_PARAMETER;
    }
    if (int code = armReadTimeout(rt, timeCode); code != PRR_OK) {
        return code;
    }
    std::array<uint8_t, 6> frame{};
    const auto received = std::span(frame).first(static_cast<size_t>(k) + 4);
    if (int code = rt.link.read(received); code != PRR_OK) {
        return code;
    }
    if (!wellFormedStatus(received, static_cast<size_t>(k))) {
        rt.link.purgeInput();
        return PRR_ERR_ILLEGAL_STATUS;
    }
    out.st1 = frame[2];
    out.st2 = k == 2 ? frame[3] : 0;
    return PRR_OK;
}

int readStatusVariable(ContextRuntime& rt, uint16_t timeCode, Status& out)
{
    if (int code = armReadTimeout(rt, timeCode); code != PRR_OK) {
        return code;
    }
    std::array<uint8_t, 2> head{};
    if (int code = rt.link.read(head); code != PRR_OK) {
        return code;
    }
    uint8_t length = head[1];
    if (head[0] != kStx || (length != 1 && length != 2)) {
        rt.link.purgeInput();
        return PRR_ERR_ILLEGAL_STATUS;
    }
    std::array<uint8_t, 6> frame{head[0], head[1]}; // then status bytes, checksum, end mark
    const auto received = std::span(frame).first(length + 4u);
    if (int code = rt.link.read(received.subspan(2)); code != PRR_OK) {
        return code;
    }
    if (!wellFormedStatus(received, length)) {
        rt.link.purgeInput();
        return PRR_ERR_ILLEGAL_STATUS;
    }
    const auto rest = received.subspan(2);
    out.st1 = rest[0];
    out.st2 = length == 2 ? rest[1] : rest[0];
    return PRR_OK;
}

int readDataFrame(ContextRuntime& rt, std::span<uint8_t, 256> buffer, uint16_t timeCode, size_t& length)
{
    if (int code = armReadTimeout(rt, timeCode); code != PRR_OK) {
        return code;
    }
    ReplyFrame frame;
    if (int code = readReplyFrame(rt, frame); code != PRR_OK) {
        return code;
    }
    std::copy_n(frame.body.begin(), frame.length, buffer.begin());
    length = frame.length;
    return frame.endMark() == kEtx ? PRR_OK : PRR_ERR_DATA_SEQUENCE;
}

int readData(ContextRuntime& rt, std::span<uint8_t> buffer, uint16_t timeCode)
{
    if (int code = armReadTimeout(rt, timeCode); code != PRR_OK) {
        return code;
    }
    size_t received = 0;
    while (received < buffer.size()) {
        ReplyFrame frame;
        if (int code = readReplyFrame(rt, frame); code != PRR_OK) {
            return code;
        }
        size_t taken = std::min(frame.length, buffer.size() - received);
        std::copy_n(frame.body.begin(), taken, buffer.begin() + static_cast<std::ptrdiff_t>(received));
        received += taken;
        if (received < buffer.size() && frame.endMark() == kEtx) {
            return PRR_ERR_DATA_SEQUENCE;
        }
    }
    return PRR_OK;
}

void waitCommandGap(ContextRuntime& rt)
{
    uint32_t gap = std::min(clockMs(rt.context, entryValues(rt.context).commandGap), kMaxCommandGapMs);
    uint32_t wait = platform::ticksRemaining(rt.context.lastExchange, gap, platform::tickCount());
    if (wait > 0) {
        sleepMs(rt, wait);
    }
}

int signatureRead(ContextRuntime& rt)
{
    if (int code = identificationStatus(rt, kCmdSignature); code != PRR_OK) {
        return code;
    }
    FlashContext& ctx = rt.context;
    std::memset(ctx.signature, 0, sizeof ctx.signature);
    size_t length = 0;
    return readDataFrame(rt, std::span<uint8_t, kDataSignature>(ctx.signature), entryValues(ctx).dataReply,
                         length);
}

int versionRead(ContextRuntime& rt)
{
    if (int code = identificationStatus(rt, kCmdVersion); code != PRR_OK) {
        return code;
    }
    FlashContext& ctx = rt.context;
    return readData(rt, std::span<uint8_t, kVersionBytes>(ctx.versionReply), entryValues(ctx).dataReply);
}

Retry countRetry(ContextRuntime& rt, uint16_t limit, int percent, const RetryNotes& notes)
{
    if (limit == kUnlimited) {
        return Retry::kAgain;
    }
    FlashContext& ctx = rt.context;
    if (ctx.retryCount == 0 && notes.announce) {
        report(ctx, percent, "retrying...");
    }
    ctx.retryCount += 1;
    if (ctx.retryCount >= limit) {
        if (notes.limitNote != nullptr) {
            report(ctx, notes.limitNotePercent, "%s", notes.limitNote);
        }
        report(ctx, 100, "retry count <%d>", ctx.retryCount);
        return Retry::kExhausted;
    }
    rt.link.purgeInput();
    return Retry::kAgain;
}

} // namespace torv::protocol
