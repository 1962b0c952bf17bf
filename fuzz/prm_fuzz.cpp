// Fuzzes the PRM reader and its checks: the input is written to a file, read
// with PRRReadPRM, checksummed, support-checked and freed.
#include "control/torvctl.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& inputPath()
{
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/prm_fuzz-" + std::to_string(getpid()) + ".prm";
    }();
    return path;
}

bool writeInput(const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(inputPath().c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!writeInput(data, size))
        return 0;
    PrmRecord* record = PRRReadPRM(inputPath().c_str(), 0);
    PRRChecksumPRM(inputPath().c_str(), 0);
    if (record) {
        if (record->entryCount < 1 || record->entryCount > PRR_MAX_ENTRIES)
            std::abort();
        if (record->blockCount < 0 || record->blockCount > 256 ||
            (record->blockCount > 0) != (record->blockTable != nullptr))
            std::abort();
        if (record->areaCount < 0 || record->areaCount > 256 ||
            (record->areaCount > 0) != (record->areaTable != nullptr))
            std::abort();
        // Touch every table entry so that a short allocation shows.
        uint32_t sum = 0;
        for (int32_t i = 0; i < record->blockCount; ++i)
            sum += record->blockTable[i].start + record->blockTable[i].end;
        for (int32_t i = 0; i < record->areaCount; ++i)
            sum += record->areaTable[i].start + record->areaTable[i].end;
        (void)sum;
    }
    PRRSupportCheckPRM(record);
    PRRFreePRM(record);
    std::remove(inputPath().c_str());
    return 0;
}
