/*
 * Copies and queues flash command parameters and later moves them into the context. copyPrm makes
 * a PrmCopy whose record points at its own tables. PendingCommands keeps entries in the order they
 * were pushed, merges consecutive options-only entries, and take removes the entry that matches a
 * message. adoptParameters moves the taken values and tables into the context and its runtime.
 */
#include "control/core/command_parameters.h"

#include "control/core/context_runtime.h"

#include <algorithm>

namespace torv {
namespace {

std::vector<RangeEntry> copyTable(const RangeEntry* table, int32_t count)
{
    // A null table or a count of zero or less gives an empty vector; tableOrNull then stores a
    // null pointer with count 0.
    if (table == nullptr || count <= 0) {
        return {};
    }
    return std::vector<RangeEntry>(table, table + count);
}

RangeEntry* tableOrNull(std::vector<RangeEntry>& table)
{
    return table.empty() ? nullptr : table.data();
}

} // namespace

std::unique_ptr<PrmCopy> copyPrm(const PrmRecord& prm)
{
    auto copy = std::make_unique<PrmCopy>();
    copy->record = prm;
    copy->blocks = copyTable(prm.blockTable, prm.blockCount);
    copy->areas = copyTable(prm.areaTable, prm.areaCount);
    // The counts are reset to the copied sizes, so a negative count becomes 0.
    copy->record.blockCount = static_cast<int32_t>(copy->blocks.size());
    copy->record.blockTable = tableOrNull(copy->blocks);
    copy->record.areaCount = static_cast<int32_t>(copy->areas.size());
    copy->record.areaTable = tableOrNull(copy->areas);
    // An entry count of -3 becomes 0, and one above PRR_MAX_ENTRIES becomes PRR_MAX_ENTRIES.
    copy->record.entryCount = std::clamp<int32_t>(prm.entryCount, 0, PRR_MAX_ENTRIES);
    return copy;
}

uint8_t securityByteFromFlags(uint8_t securityFlags)
{
    // Each flag clears one bit: chip erase bit 0, block erase bit 1, program bit 2 and boot
    // rewrite bit 4. Block erase plus program gives 0xFF & 0xFD & 0xFB = 0xF9.
    uint8_t byte = 0xFF;
    if (securityFlags & PRR_SEC_DISABLE_CHIP_ERASE) {
        byte = 0xFE;
    }
    if (securityFlags & PRR_SEC_DISABLE_BLOCK_ERASE) {
        byte &= 0xFD;
    }
    if (securityFlags & PRR_SEC_DISABLE_PROGRAM) {
        byte &= 0xFB;
    }
    if (securityFlags & PRR_SEC_DISABLE_BOOT_REWRITE) {
        byte &= 0xEF;
    }
    return byte;
}

void PendingCommands::push(CommandParameters params)
{
    bool optionsOnly = params.message == 0;
    // The newer options overwrite those of a trailing options-only entry: options 1 then 2 leave
    // one entry holding 2.
    if (optionsOnly && !entries_.empty() && entries_.back().message == 0) {
        entries_.back().options = params.options;
    } else {
        entries_.push_back(std::move(params));
    }
}

std::vector<CommandParameters> PendingCommands::take(uint32_t message, bool withEarlier)
{
    std::vector<CommandParameters> taken;
    // Options-only entries carry message 0 and are never taken on their own.
    if (message == 0) {
        return taken;
    }
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const CommandParameters& p) { return p.message == message; });
    if (it == entries_.end()) {
        return taken;
    }
    // With withEarlier, everything from the front up to and including the match is taken, oldest
    // first.
    auto first = withEarlier ? entries_.begin() : it;
    for (auto p = first; p != it + 1; ++p) {
        taken.push_back(std::move(*p));
    }
    entries_.erase(first, it + 1);
    return taken;
}

void adoptParameters(ContextRuntime& rt, CommandParameters& params)
{
    FlashContext& ctx = rt.context;
    // Only the values that are present override the context; absent ones keep the context's
    // current values.
    if (params.setup) {
        ctx.setup = *params.setup;
    }
    if (params.securityByte) {
        ctx.securityByte = *params.securityByte;
    }
    if (params.resetEntryIndex) {
        ctx.entryIndex = 0;
    }
    if (params.options) {
        ctx.options = *params.options;
    }
    if (params.range) {
        ctx.range = *params.range;
    }
    if (params.image) {
        ctx.image = *params.image;
    }
    if (params.wholeDevice) {
        ctx.wholeDevice = *params.wholeDevice;
    }
    if (params.prm) {
        // Moving a vector keeps its buffer, so the record's table pointers stay valid.
        rt.blockTable = std::move(params.prm->blocks);
        rt.areaTable = std::move(params.prm->areas);
        ctx.prm = params.prm->record;
        // The record's pointers are set to the runtime's vectors, or to null for an empty table.
        ctx.prm.blockTable = tableOrNull(rt.blockTable);
        ctx.prm.areaTable = tableOrNull(rt.areaTable);
        params.prm.reset();
    }
}

} // namespace torv
