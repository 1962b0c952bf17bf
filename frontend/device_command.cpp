/*
 * Maps each DeviceCommand to the library export that starts it, then follows the chain the worker
 * runs after the post. A caller reads idleCount before postDeviceCommand and passes that value to
 * waitChainEnd. waitChainEnd takes notices from the context's queue in 20 ms slices and hands each
 * flash progress record to onRecord. It stops once the idle count moves, or once an abort's grace
 * time has run out.
 */
#include "frontend/device_command.h"

namespace torv::frontend {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long one wait on the queue lasts before the idle count and the abort request are checked
// again.
constexpr auto kNoticeSlice = 20ms;

void takeRecord(const ChainWait& wait)
{
    // Works on a copy, so the forced terminators below change only the copy; the last byte of each
    // text array is set to '\0' so onRecord always gets bounded strings, even when every byte of
    // the array holds text.
    ProgressRecord record = *PRRFlshGetProg(wait.context);
    record.text[sizeof record.text - 1] = '\0';
    record.deviceName[sizeof record.deviceName - 1] = '\0';
    if (wait.onRecord) {
        wait.onRecord(record);
    }
}

void takeQueued(const ChainWait& wait)
{
    // A drain that does not block: it ends at the first empty poll, and any notice other than
    // PRR_NOTIFY_FLASH is dropped.
    while (std::optional<uint32_t> message = wait.queue->poll()) {
        if (*message == PRR_NOTIFY_FLASH) {
            takeRecord(wait);
        }
    }
}

} // namespace

bool usesRange(DeviceCommand command)
{
    switch (command) {
    case DeviceCommand::Blank:
    case DeviceCommand::Erase:
    case DeviceCommand::Program:
    case DeviceCommand::Verify:
    case DeviceCommand::Checksum:
    case DeviceCommand::Epv:
        return true;
    case DeviceCommand::Security:
    case DeviceCommand::Signature:
    case DeviceCommand::GetSecurity:
        return false;
    }
    // Reached only for a value outside the enumerators, which is then treated as taking no range.
    return false;
}

bool writesSecurity(DeviceCommand command, uint8_t commandOptions)
{
    if (command == DeviceCommand::Security) {
        return true;
    }
    // For example, Program with the PRR_OPT_SECURITY bit set gives true, while Verify with the
    // same bit gives false.
    bool programs = command == DeviceCommand::Program || command == DeviceCommand::Epv;
    return programs && (commandOptions & PRR_OPT_SECURITY) != 0;
}

void postDeviceCommand(FlashContext* context, DeviceCommand command, const PrmRecord* prm,
                       RangeSelection* range, LoadImage* image)
{
    switch (command) {
    case DeviceCommand::Blank:
        PRRFlshBlnk(context, prm, range, 0);
        break;
    case DeviceCommand::Erase:
        PRRFlshErase(context, prm, range, 0);
        break;
    case DeviceCommand::Program:
        PRRFlshProg(context, prm, range, image, 0);
        break;
    case DeviceCommand::Verify:
        PRRFlshVerify(context, prm, range, image, 0);
        break;
    case DeviceCommand::Checksum:
        PRRFlshChecksum(context, prm, range, image);
        break;
    case DeviceCommand::Security:
        // Security ignores `range` and uses the PRM's default start and end blocks; Signature and
        // GetSecurity below pass neither a range nor an image.
        PRRFlshSecurity(context, prm, prm->defaultStartBlock, prm->defaultEndBlock);
        break;
    case DeviceCommand::Epv:
        PRRFlshEPV(context, prm, range, image, 0);
        break;
    case DeviceCommand::Signature:
        PRRFlshSigread(context, prm);
        break;
    case DeviceCommand::GetSecurity:
        PRRGetSecurity(context, prm);
        break;
    }
}

uint32_t idleCount(const FlashContext* context)
{
    // An acquire load: anything the worker wrote before a release store of the count is visible
    // here once the new count is seen.
    return __atomic_load_n(&context->idleCount, __ATOMIC_ACQUIRE);
}

bool waitChainEnd(const ChainWait& wait, uint32_t idleBefore)
{
    bool abortSent = false;
    Clock::time_point abortTime{};
    for (;;) {
        // Any notice restarts the loop, so the idle and abort checks run only after a whole slice
        // passes with no notice.
        if (std::optional<uint32_t> message = wait.queue->wait(kNoticeSlice)) {
            if (*message == PRR_NOTIFY_FLASH) {
                takeRecord(wait);
            }
            continue;
        }
        if (idleCount(wait.context) != idleBefore) {
            // The chain's last record was posted before the count grew.
            takeQueued(wait);
            return true;
        }
        // The abort is sent at most once; after it, records are still taken until the chain ends
        // or the grace time runs out.
        if (!abortSent && wait.abortRequested && wait.abortRequested()) {
            PRRFlshAbort(wait.context, wait.prm);
            abortSent = true;
            abortTime = Clock::now();
        }
        // The grace time is measured from when the abort was sent, not from the start of the wait.
        if (abortSent && Clock::now() - abortTime > wait.abortGrace) {
            return false;
        }
    }
}

} // namespace torv::frontend
