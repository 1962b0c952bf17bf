// Parameters that the flash exports hand over to the worker. An export copies
// what it is given (the PRM record with deep copies of its block and area
// tables) into one entry, queued under the context lock together with its
// thread message. The worker takes the entry when it takes the message: while
// idle it copies the entry into the context before the command starts; while
// a sequence runs the command is refused and its entry dropped, so nothing a
// running sequence uses ever changes under it, and the caller may free its
// own records right after the call.
#pragma once

#include "control/torvctl.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace torv {

struct ContextRuntime;

// A PRM record whose block and area tables point into its own vectors.
struct PrmCopy {
    PrmRecord record{};
    std::vector<RangeEntry> blocks;
    std::vector<RangeEntry> areas;
};

// Copies `prm` and its tables: a null table or a negative count counts as
// empty, and the entry count is kept within the entries array.
std::unique_ptr<PrmCopy> copyPrm(const PrmRecord& prm);

// The security byte sent with the security command: starts at 0xFF, and each
// requested protection clears its device bit.
uint8_t securityByteFromFlags(uint8_t securityFlags);

struct CommandParameters {
    uint32_t message = 0; // the thread message it came with; 0: none (options only)
    std::optional<DeviceSetup> setup;
    std::optional<uint8_t> securityByte;
    bool resetEntryIndex = false;
    std::optional<uint8_t> options;
    std::optional<RangeSelection> range;
    std::optional<LoadImage*> image;
    std::optional<int32_t> wholeDevice;
    std::unique_ptr<PrmCopy> prm;
};

// Entries in the order the exports made them. Guarded by the flash context
// lock; the export posts its message while it still holds the lock, so the
// order of entries is the order of messages.
class PendingCommands {
public:
    // Queues an entry. Options-only entries that follow each other are merged,
    // so a caller that only sets options cannot grow the queue.
    void push(CommandParameters params);
    // Removes the entry of `message` (the first with that code). With
    // `withEarlier`, the entries queued before it (options only) are removed
    // too; all are returned oldest first. Empty when no entry has that code.
    std::vector<CommandParameters> take(uint32_t message, bool withEarlier);
    [[nodiscard]] size_t size() const { return entries_.size(); }

private:
    std::deque<CommandParameters> entries_;
};

// Copies taken parameters into the context and its runtime (the worker, under
// the context lock).
void adoptParameters(ContextRuntime& rt, CommandParameters& params);

} // namespace torv
