/*
 * Allocates a PrmRecord and its block and area tables with calloc, so every byte starts at zero,
 * and releases them with free, tables before the record.
 */
#include "control/files/prm_record.h"

#include <cstdlib>

namespace torv::prm {

void freeRecord(PrmRecord* record)
{
    if (!record) {
        return;
    }
    std::free(record->blockTable);
    std::free(record->areaTable);
    std::free(record);
}

RecordPtr newRecord()
{
    return RecordPtr(static_cast<PrmRecord*>(std::calloc(1, sizeof(PrmRecord))));
}

bool replaceTable(RangeEntry*& table, int32_t& tableCount, int32_t count)
{
    // The old table is released first, so any failure below leaves no table and a count of 0.
    std::free(table);
    table = nullptr;
    tableCount = 0;
    if (count < 0 || count > kMaxRangeEntries) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    table = static_cast<RangeEntry*>(std::calloc(static_cast<size_t>(count), sizeof(RangeEntry)));
    if (!table) {
        return false;
    }
    tableCount = count;
    return true;
}

} // namespace torv::prm
