/*
 * Builds the device's status and data reply frames, and parses the host's stream with a
 * byte-at-a-time state machine. Feed dispatches on step_ through start, length, body, checksum and
 * end, gathering the length byte and body in covered_ for the checksum. A pulse, a complete frame
 * or a broken piece is returned; broken() and a good end mark both return the reader to kStart.
 */
#include "sim/wire.h"

#include <cstdio>

namespace torv::sim {

namespace {

std::string hexByte(uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

} // namespace

uint8_t frameChecksum(std::span<const uint8_t> bytes)
{
    unsigned sum = 0;
    for (uint8_t b : bytes) {
        sum += b;
    }
    // Bytes 01 06 sum to 7, giving 0xF9; a sum of 0 mod 256 gives 0x100, which the cast turns into
    // 0x00.
    return static_cast<uint8_t>(0x100 - (sum & 0xFF));
}

std::vector<uint8_t> statusFrame(uint8_t st1)
{
    std::vector<uint8_t> frame{kStartOfText, 1, st1};
    // The checksum covers the length byte and statuses, not the start mark.
    frame.push_back(frameChecksum(std::span(frame).subspan(1)));
    frame.push_back(kEndOfText);
    return frame;
}

std::vector<uint8_t> statusFrame(uint8_t st1, uint8_t st2)
{
    std::vector<uint8_t> frame{kStartOfText, 2, st1, st2};
    frame.push_back(frameChecksum(std::span(frame).subspan(1)));
    frame.push_back(kEndOfText);
    return frame;
}

std::vector<uint8_t> dataReplyFrame(std::span<const uint8_t> data, bool last)
{
    std::vector<uint8_t> frame;
    frame.reserve(data.size() + 4);
    frame.push_back(kStartOfText);
    // 256 data bytes are sent with length byte 0, the value the reader maps to 256.
    frame.push_back(static_cast<uint8_t>(data.size() & 0xFF));
    for (uint8_t b : data) {
        frame.push_back(b);
    }
    frame.push_back(frameChecksum(std::span(frame).subspan(1)));
    // A frame that is not the last ends with 0x17 instead of 0x03.
    frame.push_back(last ? kEndOfText : kEndOfBlock);
    return frame;
}

void FrameReader::reset()
{
    step_ = Step::kStart;
    covered_.clear();
}

std::optional<HostFrame> FrameReader::feed(uint8_t byte)
{
    switch (step_) {
    case Step::kStart:
        return onStart(byte);
    case Step::kLength:
        return onLength(byte);
    case Step::kBody:
        return onBody(byte);
    case Step::kChecksum:
        return onChecksum(byte);
    case Step::kEnd:
        return onEnd(byte);
    }
    return std::nullopt;
}

HostFrame FrameReader::broken(std::string problem)
{
    HostFrame frame;
    frame.kind = HostFrame::Kind::kBroken;
    frame.wasData = dataFrame_;
    frame.wasCommand = !dataFrame_;
    frame.problem = std::move(problem);
    reset();
    return frame;
}

std::optional<HostFrame> FrameReader::onStart(uint8_t byte)
{
    // A 0x00 between frames is a reset pulse; the reader stays at kStart.
    if (byte == 0x00) {
        HostFrame pulse;
        pulse.kind = HostFrame::Kind::kPulse;
        return pulse;
    }
    // A stray byte is reported without changing state, and neither wasData nor wasCommand is set.
    if (byte != kStartOfHeader && byte != kStartOfText) {
        HostFrame stray;
        stray.kind = HostFrame::Kind::kBroken;
        stray.problem = "byte " + hexByte(byte) + " outside a frame";
        return stray;
    }
    dataFrame_ = byte == kStartOfText;
    covered_.clear();
    step_ = Step::kLength;
    return std::nullopt;
}

std::optional<HostFrame> FrameReader::onLength(uint8_t byte)
{
    // Only data frames read 0 as 256; a command frame needs at least its code byte.
    if (!dataFrame_ && byte == 0) {
        return broken("command frame with length 0");
    }
    length_ = dataFrame_ && byte == 0 ? 256 : byte;
    covered_.push_back(byte);
    step_ = Step::kBody;
    return std::nullopt;
}

std::optional<HostFrame> FrameReader::onBody(uint8_t byte)
{
    covered_.push_back(byte);
    // covered_ holds the length byte plus length_ body bytes, so length 3 completes after four
    // bytes.
    if (covered_.size() == length_ + 1) {
        step_ = Step::kChecksum;
    }
    return std::nullopt;
}

std::optional<HostFrame> FrameReader::onChecksum(uint8_t byte)
{
    checksumSeen_ = byte;
    // The verdict is held until the end mark, so the whole frame is consumed before it is
    // reported.
    checksumOk_ = byte == frameChecksum(covered_);
    step_ = Step::kEnd;
    return std::nullopt;
}

std::optional<HostFrame> FrameReader::onEnd(uint8_t byte)
{
    const char* what = dataFrame_ ? "data frame" : "command frame";
    if (!checksumOk_) {
        return broken(std::string(what) + ": checksum " + hexByte(checksumSeen_) + ", expected " +
                      hexByte(frameChecksum(covered_)));
    }
    bool endOk = byte == kEndOfText || (dataFrame_ && byte == kEndOfBlock);
    if (!endOk) {
        return broken(std::string(what) + ": end mark " + hexByte(byte) +
                      (dataFrame_ ? ", expected 0x03 or 0x17" : ", expected 0x03"));
    }
    HostFrame frame;
    if (dataFrame_) {
        frame.kind = HostFrame::Kind::kData;
        frame.data.assign(covered_.begin() + 1, covered_.end());
        frame.last = byte == kEndOfText;
    } else {
        frame.kind = HostFrame::Kind::kCommand;
        // covered_[0] is the length byte, so the code sits at index 1 and its data follows.
        frame.code = covered_[1];
        frame.data.assign(covered_.begin() + 2, covered_.end());
    }
    reset();
    return frame;
}

} // namespace torv::sim
