// The exchange routines against a scripted peer: exact bytes on the wire,
// status and data reply frames, the retry rule and the command gap.
#include "control/core/protocol/exchanges.h"
#include "platform/tick_count.h"
#include "tests/protocol/exchange_rig.h"

#include <sys/ioctl.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace torv::protocol {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::expect;
using test::k10ms;
using test::k200ms;
using test::reply;
using Clock = std::chrono::steady_clock;
using Records = std::vector<std::pair<std::string, int>>;

// 02, length, payload, checksum, end mark. `lengthByte` overrides the length.
Bytes framed(const Bytes& payload, uint8_t endMark, int lengthByte = -1)
{
    // Reserves room for the frame's four fixed bytes around the payload: the start mark, the
    // length, the checksum and the end mark.
    Bytes frame;
    frame.reserve(payload.size() + 4);
    frame.push_back(kStx);
    // The length is cut to eight bits, so a 256-byte payload carries a length byte of 0; a
    // non-negative lengthByte replaces it, which lets a test write a length that does not match
    // the payload.
    frame.push_back(static_cast<uint8_t>(lengthByte >= 0 ? lengthByte : static_cast<int>(payload.size())));
    for (uint8_t byte : payload) {
        frame.push_back(byte);
    }
    // The checksum covers the length byte and the payload but not the start mark, because
    // subspan(1) skips index 0.
    frame.push_back(frameChecksum(std::span(frame).subspan(1)));
    frame.push_back(endMark);
    return frame;
}

// A status frame always ends with ETX; only data reply frames can end with ETB.
Bytes statusFrame(const Bytes& status)
{
    return framed(status, kEtx);
}

// A data reply frame; `lengthByte` overrides the length (0 = 256).
Bytes replyFrame(const Bytes& data, uint8_t endMark, int lengthByte = -1)
{
    return framed(data, endMark, lengthByte);
}

// Joins the parts in order, so several frames can go to the link as one scripted reply.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Fills n bytes with first, first+1 and so on, wrapping past 0xFF; counting(19) gives 0x30 to
// 0x42, and counting(256, 0) gives 0x00 to 0xFF.
Bytes counting(size_t n, uint8_t first = 0x30)
{
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(first + i);
    }
    return bytes;
}

// Uses the steady clock, so a change of wall time cannot upset the timing checks; the result is
// cut to whole milliseconds.
long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// These are built once at static initialisation and then shared by several tests.
const Bytes kAckFrame = statusFrame({kAck});
const Bytes kNakFrame = statusFrame({kNak15});

class Exchanges : public test::ExchangeRig {};

TEST_F(Exchanges, CommandAndDataFramesGoOutExactly)
{
    // The script lists only the writes that should reach the peer, in order; the refused program
    // command and the empty data frame have no step, so any bytes from them would be checked
    // against the next expected write and fail. In the first frame the length is 0x05, for the
    // code and four data bytes, and 0x05+0x90+0x08+0x04+0x5F = 0x100, which is zero in eight bits.
    peer.play({expect({0x01, 0x05, 0x90, 0x08, 0x00, 0x00, 0x04, 0x5F, 0x03}),
               expect({0x01, 0x01, 0x00, 0xFF, 0x03}), expect({0x02, 0x02, 0xFE, 0x03, 0xFD, 0x03}),
               expect(concat({{0x02, 0x00}, counting(256, 0), {0x80, 0x17}}))});
    const uint8_t frequency[] = {0x08, 0x00, 0x00, 0x04};
    EXPECT_EQ(sendCommand(*rt, kCmdFrequency, frequency), PRR_OK);
    const uint8_t seven[7] = {};
    // Seven data bytes are one more than a command frame can take, so the call fails before
    // anything is written.
    EXPECT_EQ(sendCommand(*rt, kCmdProgram, seven), PRR_ERR_PARAMETER) << "nothing is sent";
    EXPECT_EQ(sendCommand(*rt, kCmdReset), PRR_OK);
    const uint8_t security[] = {0xFE, 0x03};
    // true marks the last frame and gives end mark 03; the 256-byte frame below passes false and
    // so ends with 17.
    EXPECT_EQ(sendData(*rt, security, true), PRR_OK);
    EXPECT_EQ(sendData(*rt, {}, true), PRR_ERR_PARAMETER) << "nothing is sent";
    Bytes full = counting(256, 0);
    EXPECT_EQ(sendData(*rt, full, false), PRR_OK);
}

TEST_F(Exchanges, StatusFramesOfOneAndTwoBytes)
{
    // Only three replies are scripted, because the fourth call, with k = 3, is refused before it
    // reads anything.
    peer.play({reply(kAckFrame), reply(statusFrame({kNak15, kAck})), reply(statusFrame({0x10}))});
    Status status;
    ASSERT_EQ(readStatus(*rt, 1, k200ms, status), PRR_OK);
    EXPECT_EQ(status.st1, kAck);
    // The link's read time-out constant is set to the milliseconds of the time code passed to each
    // call: 200 here and 10 for the next read.
    EXPECT_EQ(rt->link.readTimeoutConstant(), 200u) << "the read time-out follows the time code";
    ASSERT_EQ(readStatus(*rt, 2, k10ms, status), PRR_OK);
    EXPECT_EQ(status.st1, kNak15);
    EXPECT_EQ(status.st2, kAck);
    EXPECT_EQ(rt->link.readTimeoutConstant(), 10u);
    ASSERT_EQ(readStatus(*rt, 1, k200ms, status), PRR_OK);
    EXPECT_EQ(status.st1, kProtect);
    EXPECT_EQ(readStatus(*rt, 3, k200ms, status), PRR_ERR_PARAMETER);
}

TEST_F(Exchanges, StatusReadTimesOutWhenTheFrameIsShort)
{
    // The frame stops after the start mark and the length byte, so the read never gets its
    // remaining three bytes.
    peer.play({reply({0x02, 0x01})});
    Status status;
    auto start = Clock::now();
    EXPECT_EQ(readStatus(*rt, 1, k200ms, status), PRR_ERR_READ_TIMEOUT);
    // The lower bound shows that the read waits much longer than the 200 ms time code alone before
    // it gives up.
    EXPECT_GE(msSince(start), 1500) << "300 x 5 + 200 ms";
}

TEST_F(Exchanges, VariableLengthStatus)
{
    // The four frames have lengths 1, 2, 2 and 3, one for each case below and in the same order.
    peer.play({reply(statusFrame({kAck})), reply(statusFrame({kAck, kAck})),
               reply(statusFrame({kNak07, kAck})), reply(statusFrame({kAck, kAck, kAck}))});
    struct Case {
        int code;
        uint8_t st1, st2;
    } cases[] = {
        {PRR_OK, kAck, kAck}, // a length of 1 repeats ST1
        {PRR_OK, kAck, kAck},
        {PRR_OK, kNak07, kAck},
        {PRR_ERR_ILLEGAL_STATUS, 0, 0}, // three status bytes: no such frame
    };
    // ASSERT stops the loop at the first wrong code, since every later read would then be out of
    // step with the script.
    for (const Case& c : cases) {
        Status status;
        ASSERT_EQ(readStatusVariable(*rt, k200ms, status), c.code);
        if (c.code == PRR_OK) {
            EXPECT_EQ(status.st1, c.st1);
            EXPECT_EQ(status.st2, c.st2);
        }
    }
}

TEST_F(Exchanges, OneDataReplyFrame)
{
    Bytes data = counting(19);
    peer.play({reply(replyFrame(data, kEtx)), reply(replyFrame(data, kEtb)),
               reply(replyFrame(counting(256, 0), kEtx, 0))});
    std::array<uint8_t, 256> buffer;
    // The 0xEE fill shows which bytes the read writes; only the first length bytes may change.
    buffer.fill(0xEE);
    size_t length = 0;
    ASSERT_EQ(readDataFrame(*rt, buffer, k200ms, length), PRR_OK);
    EXPECT_EQ(length, 19u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer.begin()));
    EXPECT_EQ(buffer[19], 0xEE) << "nothing written past the frame's data";

    // A single-frame read accepts only ETX as the end mark; a frame that ends with ETB fails even
    // though its checksum is good.
    EXPECT_EQ(readDataFrame(*rt, buffer, k200ms, length), PRR_ERR_DATA_SEQUENCE) << "end mark 17";

    ASSERT_EQ(readDataFrame(*rt, buffer, k200ms, length), PRR_OK);
    EXPECT_EQ(length, 256u) << "length byte 0";
    // The third frame carries counting(256, 0), so its last byte, 0xFF, lands at index 255.
    EXPECT_EQ(buffer[255], 0xFF);
}

TEST_F(Exchanges, MultiFrameDataReads)
{
    struct Case {
        const char* what;
        Bytes wire;
        int code;
        Bytes data;
    } cases[] = {
        {"4 + 2 bytes",
         concat({replyFrame({1, 2, 3, 4}, kEtb), replyFrame({5, 6}, kEtx)}),
         PRR_OK,
         {1, 2, 3, 4, 5, 6}},
        {"the first frame ends early", replyFrame({1, 2}, kEtx), PRR_ERR_DATA_SEQUENCE, {}},
        {"a frame longer than what is missing", replyFrame(counting(10), kEtx), PRR_OK, counting(6)},
        {"the last needed frame ends with 17", replyFrame(counting(6), kEtb), PRR_OK, counting(6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<test::PeerStep> script{reply(c.wire)};
        if (c.code == PRR_OK) { // a status frame after the data shows where the reply ended
            script.push_back(reply(kAckFrame));
        }
        peer.play(script);
        // Two guard bytes on each side surround a six-byte window at indices 2 to 7, so a write
        // past either end of the window shows up as a changed 0xEE.
        std::array<uint8_t, 10> guarded;
        guarded.fill(0xEE);
        auto six = std::span(guarded).subspan(2, 6);
        // readData must fill exactly six bytes. In the "longer" case the first six of the ten
        // bytes are kept and the other four are read and dropped; an ETB on the frame that
        // completes the six is still accepted.
        EXPECT_EQ(readData(*rt, six, k200ms), c.code);
        EXPECT_EQ(guarded[0], 0xEE);
        EXPECT_EQ(guarded[1], 0xEE);
        EXPECT_EQ(guarded[8], 0xEE) << "nothing written past the caller's buffer";
        EXPECT_EQ(guarded[9], 0xEE);
        if (c.code == PRR_OK) {
            EXPECT_EQ(Bytes(six.begin(), six.end()), c.data);
            Status status;
            // This status read works only if the data read took every byte of its frame, the
            // surplus included; any left-over byte would be taken as the start of the status
            // frame.
            EXPECT_EQ(readStatus(*rt, 1, k200ms, status), PRR_OK);
            EXPECT_EQ(status.st1, kAck) << "the whole reply was consumed, surplus included";
        }
        // finish() must report nothing for each case before the next script is played.
        EXPECT_TRUE(peer.finish().empty());
    }
}

TEST_F(Exchanges, SignatureRead)
{
    // The signature is 19 bytes long: four fixed bytes followed by 0x30 to 0x3E.
    Bytes signature = concat({{0x10, 0x7F, 0x04, 0xFE}, counting(15)});
    const Bytes command{0x01, 0x01, 0xC0, 0x3F, 0x03};
    // signatureRead sends the command, expects a one-byte ACK status, and then reads one data
    // frame.
    peer.play({expect(command), reply(kAckFrame), reply(replyFrame(signature, kEtx))});
    // ctx->signature is pre-filled with 0xAA; after the read, every byte past the 19 copied ones
    // up to index 255 must be zero, so the whole buffer is cleared first.
    std::memset(ctx->signature, 0xAA, sizeof ctx->signature);
    ASSERT_EQ(signatureRead(*rt), PRR_OK);
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), ctx->signature));
    EXPECT_EQ(ctx->signature[signature.size()], 0) << "no stale bytes of an earlier reply";
    EXPECT_EQ(ctx->signature[255], 0);
}

TEST_F(Exchanges, SignatureReadFailures)
{
    const Bytes command{0x01, 0x01, 0xC0, 0x3F, 0x03};
    struct Case {
        const char* what;
        Bytes wire;
        int code;
    } cases[] = {
        {"negative status, no retry", statusFrame({kNak07}), PRR_ERR_RETRY_OVER},
        {"0x15", kNakFrame, PRR_ERR_RETRY_OVER},
        {"unknown status", statusFrame({0x55}), PRR_ERR_ILLEGAL_STATUS},
        {"data frame ends with 17", concat({kAckFrame, replyFrame({0x10, 0x7F, 0x04}, kEtb)}),
         PRR_ERR_DATA_SEQUENCE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peer.play({expect(command), reply(c.wire)});
        EXPECT_EQ(signatureRead(*rt), c.code);
        EXPECT_TRUE(peer.finish().empty());
    }
}

// A frame out of step (a late answer to an earlier frame) or damaged on the
// line is never taken as the answer: whatever its status byte, the read
// fails and the rest of the line is discarded.
TEST_F(Exchanges, DamagedOrOutOfStepStatusFramesAreRefused)
{
    // Command 0x32 with no data: 0x01+0x32+0xCD = 0x100.
    const Bytes command{0x01, 0x01, 0x32, 0xCD, 0x03};
    const Bytes good = statusFrame({kAck});
    // Copies the good frame and replaces the one byte at index at, so each case below damages a
    // single field.
    auto changed = [&good](size_t at, uint8_t value) {
        Bytes frame = good;
        frame[at] = value;
        return frame;
    };
    struct Case {
        const char* what;
        int k;
        Bytes wire;
        int code;
    } cases[] = {
        {"a good frame", 1, good, PRR_OK},
        {"start mark 17", 1, changed(0, kEtb), PRR_ERR_ILLEGAL_STATUS},
        {"length 2 where 1 is expected", 1, changed(1, 2), PRR_ERR_ILLEGAL_STATUS},
        {"checksum off by one", 1, changed(3, static_cast<uint8_t>(good[3] + 1)), PRR_ERR_ILLEGAL_STATUS},
        {"end mark 17", 1, changed(4, kEtb), PRR_ERR_ILLEGAL_STATUS},
        {"the tail of a data frame", 1, {0x30, 0x31, 0x32, 0xAA, 0x03}, PRR_ERR_ILLEGAL_STATUS},
        {"two-byte frame with a bad checksum", 2, concat({Bytes{0x02, 0x02, 0x06, 0x06, 0x00, 0x03}}),
         PRR_ERR_ILLEGAL_STATUS},
        {"a good two-byte frame", 2, statusFrame({kAck, kAck}), PRR_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peer.play({expect(command), reply(c.wire)});
        // The command always goes out; only the status read afterwards differs from case to case.
        ASSERT_EQ(sendCommand(*rt, 0x32), PRR_OK);
        Status status;
        EXPECT_EQ(readStatus(*rt, c.k, k200ms, status), c.code);
        EXPECT_TRUE(peer.finish().empty());
    }
}

TEST_F(Exchanges, DamagedVariableLengthStatusIsRefused)
{
    Bytes badChecksum = statusFrame({kAck, kAck});
    // Index 4 is the checksum of a two-byte status frame (02 02 s1 s2 cs 03).
    badChecksum[4] ^= 0x5A;
    Bytes badStart = statusFrame({kAck});
    // 0x06 takes the place of the start mark 02, as if the frame's first byte had been lost.
    badStart[0] = 0x06;
    for (const Bytes& wire : {badChecksum, badStart}) {
        peer.play({reply(wire)});
        Status status;
        EXPECT_EQ(readStatusVariable(*rt, k200ms, status), PRR_ERR_ILLEGAL_STATUS);
        EXPECT_TRUE(peer.finish().empty());
    }
}

// A data reply with a wrong checksum is a line fault, not the device's
// answer: the signature, version and checksum reads fail with 16.
TEST_F(Exchanges, DataRepliesWithAWrongChecksumAreRefused)
{
    Bytes signature = concat({{0x10, 0x7F, 0x04, 0xFE}, counting(15)});
    Bytes damaged = replyFrame(signature, kEtx);
    // size() - 2 is the checksum, the byte just before the end mark.
    damaged[damaged.size() - 2] ^= 0x5A;
    peer.play({expect({0x01, 0x01, 0xC0, 0x3F, 0x03}), reply(kAckFrame), reply(damaged)});
    EXPECT_EQ(signatureRead(*rt), PRR_ERR_DATA_SEQUENCE);
    EXPECT_TRUE(peer.finish().empty());

    Bytes version = replyFrame({0, 1, 0, 1, 2, 3}, kEtx);
    version[version.size() - 2] ^= 0x01;
    // Version command C5 with no data: 0x01+0xC5+0x3A = 0x100.
    peer.play({expect({0x01, 0x01, 0xC5, 0x3A, 0x03}), reply(kAckFrame), reply(version)});
    EXPECT_EQ(versionRead(*rt), PRR_ERR_DATA_SEQUENCE);
    EXPECT_TRUE(peer.finish().empty());

    Bytes sum = replyFrame({0x12, 0x34}, kEtx);
    sum[0] = 0x06; // no start mark: out of step
    peer.play({reply(sum)});
    std::array<uint8_t, 2> buffer{};
    // The two-byte buffer matches the frame's length, so the only fault is the missing start mark.
    EXPECT_EQ(readData(*rt, buffer, k200ms), PRR_ERR_DATA_SEQUENCE);
    EXPECT_TRUE(peer.finish().empty());
}

TEST_F(Exchanges, VersionReadCollectsSixBytesAcrossFrames)
{
    const Bytes command{0x01, 0x01, 0xC5, 0x3A, 0x03};
    // The reply comes as two three-byte frames, ETB and then ETX, and versionRead must join them
    // into its six bytes.
    peer.play({expect(command), reply(kAckFrame), reply(replyFrame({0x01, 0x02, 0x03}, kEtb)),
               reply(replyFrame({0x01, 0x02, 0x03}, kEtx))});
    ASSERT_EQ(versionRead(*rt), PRR_OK);
    // ctx->versionReply holds the six bytes in the order they came on the wire.
    EXPECT_EQ(Bytes(ctx->versionReply, ctx->versionReply + 6), (Bytes{1, 2, 3, 1, 2, 3}));
}

// A data frame exchange as the sequences run it: send, read the two status
// bytes, and on a negative status resend the same frame under the retry rule.
int frameExchange(ContextRuntime& rt, std::span<const uint8_t> frame, uint16_t limit,
                  const RetryNotes& notes = {})
{
    // Each pass sends the same frame again. The loop ends on an ACK, on a status that is neither
    // ACK nor negative, on a send or read error, or when countRetry reports the limit reached.
    for (;;) {
        if (int code = sendData(rt, frame, true); code != PRR_OK) {
            return code;
        }
        Status status;
        if (int code = readStatus(rt, 2, k200ms, status); code != PRR_OK) {
            return code;
        }
        if (status.st1 == kAck) {
            return PRR_OK;
        }
        if (!isNegative(status.st1)) {
            return PRR_ERR_ILLEGAL_STATUS;
        }
        // 40 is the number recorded with the "retrying..." announcement, as the expected records
        // below show.
        if (countRetry(rt, limit, 40, notes) == Retry::kExhausted) {
            return PRR_ERR_RETRY_OVER;
        }
    }
}

TEST_F(Exchanges, RetryResendsTheSameFrameUntilTheLimit)
{
    const Bytes data = counting(200);
    // With kEtx this is byte for byte what sendData(rt, data, true) writes, so every scripted
    // expect checks that each resend is unchanged.
    const Bytes onWire = replyFrame(data, kEtx); // what sendData puts out
    const Bytes nak2 = statusFrame({kNak15, kAck});
    const Bytes nak07 = statusFrame({kNak07, kAck});
    const Bytes ack2 = statusFrame({kAck, kAck});
    struct Case {
        const char* what;
        uint16_t limit;
        RetryNotes notes;
        std::vector<test::PeerStep> script;
        int code;
        int retryCount;
        Records records;
    } cases[] = {
        {"two retries below a limit of 3",
         3,
         {},
         {expect(onWire), reply(nak2), expect(onWire), reply(nak07), expect(onWire), reply(ack2)},
         PRR_OK,
         2,
         {{"retrying...", 40}}},
        {"a limit of 2 is reached on the second",
         2,
         {},
         {expect(onWire), reply(nak2), expect(onWire), reply(nak2)},
         PRR_ERR_RETRY_OVER,
         2,
         {{"retrying...", 40}, {"retry count <2>", 100}}},
        {"unlimited: nothing counted or written",
         kUnlimited,
         {},
         {expect(onWire), reply(nak2), expect(onWire), reply(nak2), expect(onWire), reply(nak2),
          expect(onWire), reply(ack2)},
         PRR_OK,
         0,
         {}},
        {"limit note before the count, no announcement",
         1,
         {false, "Writing Sequence Table...", 70},
         {expect(onWire), reply(nak2)},
         PRR_ERR_RETRY_OVER,
         1,
         {{"Writing Sequence Table...", 70}, {"retry count <1>", 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The context outlives the cases, so its counters are reset before each one.
        ctx->retryCount = 0;
        ctx->writeIndex = 0;
        peer.play(c.script);
        EXPECT_EQ(frameExchange(*rt, data, c.limit, c.notes), c.code);
        EXPECT_TRUE(peer.finish().empty()) << "every resend is byte-identical";
        // retryCount rises by one for each negative status within a limit: 2 for the first two
        // cases and 1 for the last; with kUnlimited it stays 0.
        EXPECT_EQ(ctx->retryCount, c.retryCount);
        // A limit is met when the count reaches it. The "retry count <n>" record follows, and with
        // notes set its text and number take the place of the "retrying..." announcement.
        EXPECT_EQ(records(), c.records);
        // No case may touch the first progress entry.
        EXPECT_EQ(ctx->progress[0].code, 0);
    }
}

TEST_F(Exchanges, RetryPurgesStaleInputBeforeTheResend)
{
    // One NAK frame is followed by three stray bytes, which stay queued after the status read.
    peer.play({reply(concat({kNakFrame, {0x99, 0x98, 0x97}}))});
    Status status;
    ASSERT_EQ(readStatus(*rt, 1, k200ms, status), PRR_OK);
    ASSERT_EQ(status.st1, kNak15);
    int queued = 0;
    // The peer's bytes arrive asynchronously, so this polls FIONREAD for up to 10 s until all
    // three are waiting on the link's descriptor.
    for (auto deadline = Clock::now() + 10s; queued < 3 && Clock::now() < deadline;) {
        ASSERT_EQ(::ioctl(rt->link.fd(), FIONREAD, &queued), 0);
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(queued, 3);
    // With no note number, countRetry still returns kAgain below the limit of 5 and must empty the
    // input queue before any resend.
    EXPECT_EQ(countRetry(*rt, 5, 0), Retry::kAgain);
    ASSERT_EQ(::ioctl(rt->link.fd(), FIONREAD, &queued), 0);
    EXPECT_EQ(queued, 0);
}

TEST_F(Exchanges, CommandGapIsMeasuredFromTheLastExchange)
{
    // The gap comes from this time code, k200ms, so the wait is about 200 ms counted from
    // lastExchange.
    ctx->prm.entries[0].slots[PRR_SLOT_0].words.h4[1] = k200ms;
    ctx->lastExchange = platform::tickCount();
    auto start = Clock::now();
    waitCommandGap(*rt);
    EXPECT_GE(msSince(start), 195);
    EXPECT_LT(msSince(start), 3000);

    // lastExchange is put 5000 ticks back, long past the 200 ms gap, so the call returns almost at
    // once.
    ctx->lastExchange = platform::tickCount() - 5000;
    start = Clock::now();
    waitCommandGap(*rt);
    EXPECT_LT(msSince(start), 150) << "the gap has long passed";
}

TEST_F(Exchanges, CommandGapIsCappedAtTenSeconds)
{
    ctx->prm.entries[0].slots[PRR_SLOT_0].words.h4[1] = 0x2006; // 20 s at 10 MHz
    // 9800 ticks have already passed, so a wait capped at 10 s has only about 200 ms left, while
    // the 20 s code would still leave more than 10 s.
    ctx->lastExchange = platform::tickCount() - 9800;
    auto start = Clock::now();
    waitCommandGap(*rt);
    EXPECT_GE(msSince(start), 150);
    EXPECT_LT(msSince(start), 5000);
}

TEST_F(Exchanges, ClosingTheContextCutsTheCommandGapShort)
{
    ctx->prm.entries[0].slots[PRR_SLOT_0].words.h4[1] = 0x2006;
    ctx->lastExchange = platform::tickCount();
    // Raising the wake from another thread after 100 ms must end the wait well before the 10 s
    // cap.
    std::thread closer([this] {
        std::this_thread::sleep_for(100ms);
        rt->wake.raise();
    });
    auto start = Clock::now();
    waitCommandGap(*rt);
    EXPECT_LT(msSince(start), 5000);
    closer.join();
}

} // namespace
} // namespace torv::protocol
