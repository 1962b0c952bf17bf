// Fuzzes the PRM reader and its checks from memory: the input is read into a
// record and checksummed by the same line reader that PRRReadPRM and
// PRRChecksumPRM run over a file, then support-checked and freed. No file is
// written per input.
#include "control/files/prm_checksum.h"
#include "control/files/prm_reader.h"
#include "control/torvctl.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

using namespace torv::prm;

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// A table is absent exactly when it is empty, holds at most kMaxRangeEntries
// entries, and each entry starts one past the end of the one before it.
void checkTable(const RangeEntry* table, int32_t count)
{
    check(count >= 0 && count <= kMaxRangeEntries);
    check((count > 0) == (table != nullptr));
    for (int32_t i = 0; i < count; ++i) {
        check(i == 0 || table[i].start == table[i - 1].end + 1);
    }
}

void checkRecord(const PrmRecord& record)
{
    check(record.entryCount >= 1 && record.entryCount <= PRR_MAX_ENTRIES);
    checkTable(record.blockTable, record.blockCount);
    checkTable(record.areaTable, record.areaCount);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    LineReader recordLines(text);
    RecordPtr record = readRecord(recordLines);
    LineReader crcLines(text);
    std::optional<uint32_t> crc = linesCrc(crcLines);
    // Text in memory can always be read to its end.
    check(crc.has_value());
    if (record) {
        checkRecord(*record);
    }
    (void)PRRSupportCheckPRM(record.get());
    return 0;
}
