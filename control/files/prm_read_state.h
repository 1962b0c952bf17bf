// What the PRM reader carries from line to line.
#pragma once

#include "control/files/prm_values.h"
#include "control/torvctl.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace torv::prm {

// How content lines of the current section are read.
enum class SectionMode { kKeywords, kSequenceTable, kDataTable, kBoot, kChecksum };

struct ReadState {
    PrmRecord& record;
    SectionMode mode = SectionMode::kKeywords;
    // One number shared by all numbered sections ([PRC n], [Commands n],
    // [STable n], [DTable n]).
    int32_t current = 0;
    size_t tableCounter = 0;
};

// True when `n` names one of the record's communication entries and tables.
inline bool entryNumber(int32_t n)
{
    return n >= 0 && n < PRR_MAX_ENTRIES;
}

// One keyword line; false when its rule fails the read.
bool readKeywordLine(ReadState& state, std::string_view text);
// The values of a PMT line (after the keyword) into the entry of `current`;
// false when the line fails the read.
bool readPmtValues(PrmRecord& record, int32_t current, ValueList& values);

} // namespace torv::prm
