// PRRReadPRM and PRRFreePRM: the PRM file, line by line, into one PrmRecord.
#include "control/files/prm_reader.h"
#include "control/files/prm_checksum.h"
#include "control/files/prm_lines.h"
#include "control/files/prm_read_state.h"
#include "control/torvctl.h"

#include <algorithm>
#include <array>

namespace torv::prm {
namespace {

struct Section {
    std::string_view name;
    SectionMode mode;
    bool numbered;
};

constexpr std::array<Section, 10> kSections = {{
    {"[KestraneParameterFile", SectionMode::kKeywords, false},
    {"[PRC", SectionMode::kKeywords, true},
    {"[Commands", SectionMode::kKeywords, true},
    {"[CustomerSetting", SectionMode::kKeywords, false},
    {"[RangeSetting", SectionMode::kKeywords, false},
    {"[STable", SectionMode::kSequenceTable, true},
    {"[DTable", SectionMode::kDataTable, true},
    {"[Boot", SectionMode::kBoot, false},
    {"[CHECKSUM", SectionMode::kChecksum, false},
    {"[EOF", SectionMode::kKeywords, false},
}};

// The number after a numbered section's name: after blanks or tabs, up to a
// blank, tab or "]". Nothing when the header gives none.
std::optional<int32_t> headerNumber(std::string_view afterName)
{
    size_t start = afterName.find_first_not_of(" \t");
    if (start == std::string_view::npos || afterName[start] == ']') {
        return std::nullopt;
    }
    std::string_view rest = afterName.substr(start);
    return decValue(rest.substr(0, rest.find_first_of(" \t]")));
}

void readHeader(ReadState& state, std::string_view text)
{
    std::string_view name = sectionName(text);
    auto section =
        std::find_if(kSections.begin(), kSections.end(), [&](const Section& s) { return s.name == name; });
    if (section == kSections.end()) {
        return; // an unknown header changes nothing
    }
    state.mode = section->mode;
    if (section->numbered) {
        if (std::optional<int32_t> number = headerNumber(text.substr(name.size()))) {
            state.current = *number;
        }
    }
    if (section->mode == SectionMode::kSequenceTable || section->mode == SectionMode::kDataTable) {
        state.tableCounter = 0;
    }
}

// Table bytes: pairs of hex digits after the first two characters; a pair
// holding anything else is skipped. Bytes past the table's end, or for a
// number outside 0 to 7, are dropped.
void readTableLine(ReadState& state, std::string_view text)
{
    std::span<uint8_t> table;
    if (entryNumber(state.current)) {
        if (state.mode == SectionMode::kSequenceTable) {
            table = state.record.sequenceTables[state.current];
        } else {
            table = state.record.dataTables[state.current];
        }
    }
    for (size_t i = 2; i + 2 <= text.size(); i += 2) {
        char high = text[i];
        char low = text[i + 1];
        if (!isHexDigit(high) || !isHexDigit(low)) {
            continue;
        }
        if (state.tableCounter < table.size()) {
            table[state.tableCounter] = static_cast<uint8_t>(hexDigit(high) << 4 | hexDigit(low));
        }
        ++state.tableCounter;
    }
}

bool readContentLine(ReadState& state, std::string_view text)
{
    switch (state.mode) {
    case SectionMode::kKeywords:
        return readKeywordLine(state, text);
    case SectionMode::kSequenceTable:
    case SectionMode::kDataTable:
        readTableLine(state, text);
        return true;
    case SectionMode::kBoot:
        return true; // boot bytes are not kept
    case SectionMode::kChecksum:
        readChecksumLine(text);
        return true;
    }
    return true;
}

// Each table entry starts one past the end of the entry before it.
void deriveStarts(RangeEntry* table, int32_t count)
{
    for (int32_t i = 1; table && i < count; ++i) {
        table[i].start = table[i - 1].end + 1;
    }
}

void applyFlagRules(PrmRecord& r)
{
    for (int32_t i = 0; i < r.entryCount; ++i) {
        const PmtSignature& sig = r.entries[i].slots[PRR_SLOT_16].signature;
        if (sig.extcode == 0x7F &&
            (sig.spec == 0x02 || sig.spec == 0x04 || (sig.spec == 0x01 && sig.devext == 0xFE))) {
            r.deviceFlags |= PRR_FLAG_EXTENDED_SIGNATURE;
        }
        if ((sig.extcode == 0xEF || sig.extcode == 0x4F) && sig.spec == 0x40) {
            r.deviceFlags |= PRR_FLAG_EXTCODE_40;
        }
    }
    if (r.supportedCommands & 0x20) {
        r.deviceFlags |= PRR_FLAG_MASK_NAME | PRR_FLAG_NO_GEOMETRY;
    }
}

void finishRecord(ReadState& state)
{
    PrmRecord& r = state.record;
    deriveStarts(r.blockTable, r.blockCount);
    deriveStarts(r.areaTable, r.areaCount);
    // The last number met decides the entry count, held to the entries the
    // record has.
    r.entryCount = static_cast<int32_t>(std::clamp<int64_t>(int64_t{state.current} + 1, 1, PRR_MAX_ENTRIES));
    applyFlagRules(r);
}

} // namespace

RecordPtr readRecord(LineReader& lines)
{
    if (!lines.ok()) {
        return nullptr;
    }
    RecordPtr record = newRecord();
    if (!record) {
        return nullptr;
    }
    ReadState state{*record};
    std::string_view line;
    while (lines.next(line)) {
        std::string_view text = lineText(line);
        if (skippedLine(text)) {
            continue;
        }
        text = skipIndent(text);
        if (text.front() == '[') {
            readHeader(state, text);
        } else if (!readContentLine(state, text)) {
            return nullptr;
        }
    }
    if (lines.failed()) {
        return nullptr;
    }
    finishRecord(state);
    return record;
}

} // namespace torv::prm

extern "C" TORV_API PrmRecord* PRRReadPRM(const char* path, uint32_t /*flag*/)
{
    torv::prm::LineReader lines(path);
    return torv::prm::readRecord(lines).release();
}

extern "C" TORV_API void PRRFreePRM(PrmRecord* record)
{
    torv::prm::freeRecord(record);
}
