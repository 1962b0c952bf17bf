// Progress records: the error table, the library-wide silent flag, the ring
// writer and PRRFlshGetProg.
#include "control/core/progress.h"

#include "platform/process_locks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace torv {
namespace {

// Each text's position is its error code: errorText hands out entry n for code n (0 to 24), so a
// new code needs its text at the matching position.
constexpr std::array<const char*, 25> kErrorTexts = {
    "No ERROR.",
    "ERROR: Not Initialized!",
    "ERROR: Illegal file type!",
    "ERROR: Illegal parameter!",
    "ERROR: Illegal PRM file!",
    "ERROR: Sequence error!",
    "ERROR: Can not ABORT, now!",
    "ERROR: Flash time out error!",
    "ERROR: COM port write error!",
    "ERROR: COM port open error!",
    "ERROR: COM port setting error!",
    "ERROR: Wait status timeout!",
    "ERROR: Retry status over!",
    "ERROR: Illegal status from device!",
    "ERROR: Not connect to device, please retry reset!",
    "ERROR: This device is not supporting this function!",
    "ERROR: Flash data sequence error!",
    "ERROR: Address of HEX & Setting is not correct error!",
    "ERROR: Flash write error!",
    "ERROR: Flash internal verify error!",
    "ERROR: Flash verify error!",
    "ERROR: Invalid Signature error!",
    "ERROR: Invalid Version error!",
    "ERROR: Time-Out Error of read from device!",
    "ERROR: COM port read error!",
};

// One flag for the whole library, not one per context.
std::atomic<bool> silent{false};

// The last slot wraps to 0, so writer and reader go round the same PRR_RING_SIZE slots.
uint32_t nextSlot(uint32_t index)
{
    return index + 1 >= PRR_RING_SIZE ? 0 : index + 1;
}

// Fills the slot at writeIndex under the lock, advances writeIndex, then posts
// one notice outside the lock (the target may call back into the library).
template <typename Fill> void appendRecord(FlashContext& ctx, Fill&& fill)
{
    {
        std::lock_guard lock(platform::flashContextLock());
        // A stored index can only be out of range if the record was damaged;
        // never write outside the ring.
        if (ctx.writeIndex >= PRR_RING_SIZE) {
            ctx.writeIndex = 0;
        }
        ProgressRecord& slot = ctx.progress[ctx.writeIndex];
        // Clearing first means fields that a fill does not set (signature bytes in a message
        // record, text in a connect record) read as zero, not as leftovers from the record this
        // slot held one lap earlier.
        slot = ProgressRecord{};
        fill(slot);
        ctx.writeIndex = nextSlot(ctx.writeIndex);
    }
    if (ctx.notifyWindow != nullptr && ctx.notifyWindow->post != nullptr) {
        ctx.notifyWindow->post(ctx.notifyWindow, ctx.notifyMessage, 0, 0);
    }
}

void writeRecordV(FlashContext& ctx, int code, int percent, int scale, const char* format, va_list args)
{
    // Silence drops message and error records alike. writeConnectResult goes straight to
    // appendRecord and is never silenced.
    if (silent.load(std::memory_order_acquire)) {
        return;
    }
    std::array<char, sizeof(ProgressRecord::text)> text{};
    if (format != nullptr) {
        // The text is cut to the buffer size minus one and always terminated. A null format leaves
        // all zeros, which is an empty text.
        std::vsnprintf(text.data(), text.size(), format, args);
    }
    appendRecord(ctx, [&](ProgressRecord& slot) {
        slot.phase = ctx.phase;
        slot.code = code;
        // Only the upper bound is clamped: 150 is stored as 100, but a negative percent is stored
        // unchanged.
        slot.percent = std::min(percent, 100);
        slot.scale = scale;
        // The whole buffer, zero tail included, is copied, so the slot's text ends in zeros.
        std::memcpy(slot.text, text.data(), text.size());
    });
}

} // namespace

const char* errorText(int code)
{
    // Negative codes and codes from 25 up get "", never an out-of-range read.
    if (code < 0 || static_cast<size_t>(code) >= kErrorTexts.size()) {
        return "";
    }
    return kErrorTexts[static_cast<size_t>(code)];
}

bool silentFlag()
{
    return silent.load(std::memory_order_acquire);
}

void setSilentFlag(bool on)
{
    silent.store(on, std::memory_order_release);
}

void writeProgress(FlashContext& ctx, int code, int percent, int scale, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writeRecordV(ctx, code, percent, scale, format, args);
    va_end(args);
}

void report(FlashContext& ctx, int percent, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Fixed code and scale: only the percent and the text vary.
    writeRecordV(ctx, PRR_OK, percent, 100, format, args);
    va_end(args);
}

void writeErrorRecord(FlashContext& ctx, int code)
{
    // Passing the table text through "%s" keeps any '%' in it from being read as a format
    // directive.
    writeProgress(ctx, code, 100, 100, "%s", errorText(code));
}

void writeConnectResult(FlashContext& ctx)
{
    appendRecord(ctx, [&](ProgressRecord& slot) {
        slot.phase = PRR_PHASE_CONNECT;
        slot.code = PRR_OK;
        slot.percent = 100;
        slot.scale = 100;
        std::memcpy(slot.signatureBytes, ctx.signature, sizeof slot.signatureBytes);
        static_assert(sizeof ctx.deviceName <= sizeof slot.deviceName);
        // The static_assert guarantees the copy fits. Both terminators are needed: the first ends
        // the slot's field, and the second cuts a name that fills ctx.deviceName with no
        // terminator at its last byte (with a 16-byte field, byte 15 becomes '\0').
        std::memcpy(slot.deviceName, ctx.deviceName, sizeof ctx.deviceName);
        slot.deviceName[sizeof slot.deviceName - 1] = '\0';
        slot.deviceName[sizeof ctx.deviceName - 1] = '\0';
        // Both entries of each pair carry the same value.
        slot.versionWord[0] = slot.versionWord[1] = ctx.versionWord;
        slot.firmwareVersion[0] = slot.firmwareVersion[1] = ctx.firmwareVersion;
    });
}

} // namespace torv

// The slot at readIndex is handed out and readIndex advances, with no comparison to writeIndex.
// The pointer leads into the context's ring, so a later write to that slot changes what it shows.
extern "C" TORV_API ProgressRecord* PRRFlshGetProg(FlashContext* context)
{
    if (context == nullptr) {
        return nullptr;
    }
    std::lock_guard lock(torv::platform::flashContextLock());
    // The same range guard as the writer's, so a damaged index restarts at slot 0.
    if (context->readIndex >= PRR_RING_SIZE) {
        context->readIndex = 0;
    }
    ProgressRecord* record = &context->progress[context->readIndex];
    context->readIndex = torv::nextSlot(context->readIndex);
    return record;
}
