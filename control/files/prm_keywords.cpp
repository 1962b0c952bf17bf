// Keyword lines of a PRM file: the keyword ends at "=", a blank or a tab and
// selects the rule that reads the line's values into the record.
#include "control/files/prm_read_state.h"
#include "control/files/prm_record.h"

#include <array>

namespace torv::prm {
namespace {

using Rule = bool (*)(ReadState&, ValueList&);

bool readFfver(ReadState& s, ValueList& v)
{
    storeText(v.next(), s.record.ffverText);
    return true;
}

// The version flag is only ever set here, never cleared, so a later FNAME line with a lower
// version leaves it set.
bool readFname(ReadState& s, ValueList& v)
{
    PrmRecord& r = s.record;
    storeText(v.next(), r.fnameText);
    store(r.prmVersion, h4(v.next()));
    storeText(v.next(), r.fnameSuffix);
    if (r.prmVersion >= 0x413) {
        r.deviceFlags |= PRR_FLAG_PRM_VERSION_4;
    }
    return true;
}

// All three values are taken before the check. A missing index defaults to 0xFF, which fails the
// range test, so an FLMD line without an index rejects the line.
bool readFlmd(ReadState& s, ValueList& v)
{
    uint32_t code = hex(v.next()).value_or(0);
    uint32_t index = hex(v.next()).value_or(0xFF);
    float value = static_cast<float>(d4(v.next()).value_or(0.0));
    if (index > 15) {
        return false;
    }
    FlmdEntry& entry = s.record.flmd[index];
    entry.flmdPresent = 1;
    entry.flmdCode = static_cast<uint8_t>(code);
    entry.flmdIndex = static_cast<uint8_t>(index);
    entry.flmdValue = value;
    return true;
}

// The count is the line's first value read as decimal, or 0 when that value is missing or
// unreadable.
bool readBlknum(ReadState& s, ValueList& v)
{
    return replaceTable(s.record.blockTable, s.record.blockCount, dec(v.next()).value_or(0));
}

bool readAranum(ReadState& s, ValueList& v)
{
    return replaceTable(s.record.areaTable, s.record.areaCount, dec(v.next()).value_or(0));
}

// One entry of a block or area table: the number must name an entry of the
// table; the end address is 0 when it is missing.
bool readRange(RangeEntry* table, int32_t count, ValueList& v)
{
    // The number must lie in [0, count): with count 4, number 4 is refused. Start is always reset
    // to 0, and only the end comes from the line.
    std::optional<int32_t> number = dec(v.next());
    uint32_t end = hex(v.next()).value_or(0);
    if (!table || !number || *number < 0 || *number >= count) {
        return false;
    }
    RangeEntry& entry = table[*number];
    entry.number = static_cast<uint16_t>(*number);
    entry.start = 0;
    entry.end = end;
    return true;
}

bool readBlk(ReadState& s, ValueList& v)
{
    return readRange(s.record.blockTable, s.record.blockCount, v);
}

bool readAra(ReadState& s, ValueList& v)
{
    // Unlike BLK, whose missing table makes readRange return false, an ARA line without a table
    // succeeds.
    if (!s.record.areaTable) {
        return true; // an area line without an area table is ignored
    }
    return readRange(s.record.areaTable, s.record.areaCount, v);
}

bool readDbgset(ReadState& s, ValueList& v)
{
    store(s.record.dbgsetValue, h2(v.next()));
    return true;
}

bool readPmt(ReadState& s, ValueList& v)
{
    return readPmtValues(s.record, s.current, v);
}

bool readTypset(ReadState& s, ValueList& v)
{
    PrmRecord& r = s.record;
    store(r.typsetCode, h2(v.next()));
    store(r.defaultMultiplyRate, d4(v.next()));
    store(r.typsetClock, d9(v.next()));
    store(r.typsetByte4, h2(v.next()));
    store(r.typsetByte5, h2(v.next()));
    store(r.typsetDecimal, d2(v.next()));
    store(r.defaultFrequency, d9(v.next()));
    store(r.typsetAddress1, h6(v.next()));
    store(r.typsetAddress2, h6(v.next()));
    // Only the top byte of the six-digit value is kept: 0x12ABCD gives 0x12.
    if (std::optional<uint32_t> six = h6(v.next())) {
        r.typsetByte10 = static_cast<uint8_t>(*six >> 16); // its first two hex digits
    }
    store(r.defaultStartBlock, dec(v.next()));
    store(r.defaultEndBlock, dec(v.next()));
    return true;
}

bool readOptset(ReadState& s, ValueList& v)
{
    PrmRecord& r = s.record;
    store(r.optsetByte1, h2(v.next()));
    store(r.optionBits, h2(v.next()));
    storeText(v.next(), r.optsetText1);
    storeText(v.next(), r.optsetText2);
    return true;
}

bool readVolset(ReadState& s, ValueList& v)
{
    PrmRecord& r = s.record;
    store(r.volset1, d4(v.next()));
    store(r.volset2, d4(v.next()));
    for (uint16_t& word : r.volsetWords) {
        store(word, h4(v.next()));
    }
    std::optional<std::string_view> tenth = v.next();
    // 0x9999 copies the value already read into entries[0]; a PMT line that comes after this
    // VOLSET line does not update volset10, so the order of lines in the file matters.
    if (h4(tenth).value_or(0) == 0x9999) {
        r.volset10 = r.entries[0].slots[PRR_SLOT_21].type21.d4; // as it stands now
    } else {
        store(r.volset10, d4(tenth));
    }
    return true;
}

bool readRanset(ReadState& s, ValueList& v)
{
    PrmRecord& r = s.record;
    store(r.ranset1, d9(v.next()));
    store(r.ranset2, d9(v.next()));
    store(r.ranset3, d9(v.next()));
    store(r.ranset4, d9(v.next()));
    // The fifth value goes to supportedCommands; the other eight are named by position.
    store(r.supportedCommands, h2(v.next()));
    store(r.ranset6, d4(v.next()));
    store(r.ranset7, d4(v.next()));
    store(r.ranset8, d4(v.next()));
    store(r.ranset9, d4(v.next()));
    return true;
}

bool readSum(ReadState& s, ValueList& v)
{
    store(s.record.sumValue, h8(v.next()));
    return true;
}

// For keywords that are recognised but whose values are not stored; such a line never fails.
bool acceptOnly(ReadState&, ValueList&)
{
    return true;
}

struct Keyword {
    std::string_view name;
    Rule rule;
};

// Names are compared whole, so "BLK" never matches a "BLKNUM" line, and the order of entries does
// not matter.
constexpr std::array<Keyword, 16> kKeywords = {{
    {"FFVER", readFfver},
    {"FNAME", readFname},
    {"FLMD", readFlmd},
    {"BLKNUM", readBlknum},
    {"BLK", readBlk},
    {"ARANUM", readAranum},
    {"ARA", readAra},
    {"DBGSET", readDbgset},
    {"PMT", readPmt},
    {"TYPSET", readTypset},
    {"OPTSET", readOptset},
    {"VOLSET", readVolset},
    {"RANSET", readRanset},
    {"SUM", readSum},
    {"FVCHK", acceptOnly},
    {"RESPRC", acceptOnly},
}};

} // namespace

bool readKeywordLine(ReadState& state, std::string_view text)
{
    // When no separator is found, npos is clamped to the length, making the whole line the
    // keyword. The values start at the separator itself, including any "=".
    size_t end = std::min(text.find_first_of("= \t"), text.size());
    std::string_view name = text.substr(0, end);
    for (const Keyword& keyword : kKeywords) {
        if (keyword.name == name) {
            ValueList values(text.substr(end));
            // The rule's result is the line's result: false rejects the line.
            return keyword.rule(state, values);
        }
    }
    return true; // an unknown keyword: the line is ignored
}

} // namespace torv::prm
