// Allocation of a PrmRecord and its block and area tables: one zero-filled
// block each, released together by freeRecord (PRRFreePRM).
#pragma once

#include "control/torvctl.h"

#include <cstdint>
#include <memory>

namespace torv::prm {

// Most entries a block or area table may have: block and area numbers are
// single bytes on the wire, so a larger count cannot describe a device.
inline constexpr int32_t kMaxRangeEntries = 256;

void freeRecord(PrmRecord* record);

struct RecordDeleter {
    void operator()(PrmRecord* record) const { freeRecord(record); }
};
using RecordPtr = std::unique_ptr<PrmRecord, RecordDeleter>;

// A zero-filled record, or null when memory runs out.
RecordPtr newRecord();

// Replaces a table by a fresh zero-filled one of `count` entries (none for
// 0), releasing the earlier table. False, with the table absent and the count
// 0, for a count outside 0..kMaxRangeEntries or when memory runs out.
bool replaceTable(RangeEntry*& table, int32_t& tableCount, int32_t count);

} // namespace torv::prm
