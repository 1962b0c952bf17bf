/*
 * Turns a PRM record and a user's SetupRequest into one SetupChoice. chooseSetup runs the clock
 * step, then the security-flag step, then the range step (only for a command that uses a range),
 * and stops at the first step that fails. That step leaves its error text and field in the shared
 * choice. Allowed spans come from the record's RANSET values clipped to the library's limits, and
 * defaults pass through sheetValue so they equal what the sheet shows. streamBytes turns a chosen
 * range into a byte count through the block table.
 */
#include "frontend/setup_defaults.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace torv::frontend {

namespace {

// The default security flags take only these four bits of optionBits. The two in kIrreversibleBits
// are the ones chooseFlags will not take from defaults alone.
constexpr uint8_t kSecurityDefaultBits = PRR_SEC_DISABLE_PROGRAM | PRR_SEC_DISABLE_BLOCK_ERASE |
                                         PRR_SEC_DISABLE_CHIP_ERASE | PRR_SEC_DISABLE_BOOT_REWRITE;
constexpr uint8_t kIrreversibleBits = PRR_SEC_DISABLE_CHIP_ERASE | PRR_SEC_DISABLE_BOOT_REWRITE;

std::string hexByte(unsigned value)
{
    char text[8];
    // Masking to one byte keeps the text at two hex digits; for example, 0x107 prints as "07h".
    std::snprintf(text, sizeof text, "%02Xh", value & 0xFFu);
    return text;
}

const char* kindName(uint8_t kind)
{
    switch (kind) {
    case PRR_RANGE_CHIP:
        return "chip";
    case PRR_RANGE_BLOCK:
        return "block";
    default:
        return "area";
    }
}

// Bit of supportedCommands that allows a range kind.
uint8_t allowBit(uint8_t kind)
{
    // Chip maps to bit 0 and block to bit 1; any other kind counts as area, bit 2.
    return kind == PRR_RANGE_CHIP ? 0x1 : kind == PRR_RANGE_BLOCK ? 0x2 : 0x4;
}

bool chooseRange(const PrmRecord& prm, const SetupRequest& request, SetupChoice& choice)
{
    uint8_t allowed = prm.supportedCommands & 0x7;
    RangeRequest arg;
    if (request.range) {
        arg = *request.range;
        // A requested kind that the file does not allow is refused, not swapped for an allowed
        // one.
        if ((allowed & allowBit(arg.kind)) == 0) {
            choice.field = SetupField::Range;
            choice.error = std::string("the PRM file does not allow the range kind ") + kindName(arg.kind) +
                           " (supportedCommands " + hexByte(prm.supportedCommands) + ")";
            return false;
        }
    } else if (allowed & 0x1) {
        arg.kind = PRR_RANGE_CHIP;
    } else if (allowed & 0x2) {
        arg.kind = PRR_RANGE_BLOCK;
    } else if (allowed & 0x4) {
        arg.kind = kRangeArea;
    } else {
        choice.error = "the PRM file allows no range kind (chip, block or area; supportedCommands " +
                       hexByte(prm.supportedCommands) + ")";
        return false;
    }
    choice.range.kind = arg.kind;
    // Each missing block end falls back to the file's default on its own, so a request may give
    // just one end.
    choice.range.startBlock = arg.startBlock.value_or(prm.defaultStartBlock);
    choice.range.endBlock = arg.endBlock.value_or(prm.defaultEndBlock);
    // A chip range is accepted without any block checks; streamBytes ignores its blocks and spans
    // the whole table.
    if (arg.kind == PRR_RANGE_CHIP) {
        return true;
    }
    if (choice.range.startBlock > choice.range.endBlock) {
        choice.error = "the block range " + std::to_string(choice.range.startBlock) + "-" +
                       std::to_string(choice.range.endBlock) + " ends before it starts; choose the blocks";
        choice.field = SetupField::Range;
        return false;
    }
    // A file without blocks refuses every block or area range, and the cast is reached only once
    // blockCount is positive. For example, with 2 blocks, an endBlock of 2 is refused.
    if (prm.blockCount <= 0 || choice.range.endBlock >= static_cast<uint32_t>(prm.blockCount)) {
        choice.field = SetupField::Range;
        choice.error = "the block range " + std::to_string(choice.range.startBlock) + "-" +
                       std::to_string(choice.range.endBlock) + " lies outside the PRM file's " +
                       std::to_string(prm.blockCount < 0 ? 0 : prm.blockCount) + " blocks";
        return false;
    }
    return true;
}

std::string numberText(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// A value the user gave, checked against the allowed span; NaN and infinity
// are never inside it.
bool withinLimits(std::optional<double> value, ValueLimits limits, SetupField field, const char* what,
                  const char* unit, SetupChoice& choice)
{
    // A value the request leaves empty is not checked here; its default is checked later by
    // chooseClock.
    if (!value || (*value >= limits.min && *value <= limits.max)) {
        return true;
    }
    char given[40];
    std::snprintf(given, sizeof given, "%g", *value);
    choice.field = field;
    choice.error = std::string("the ") + what + " " + given + unit + " lies outside the allowed " +
                   numberText(limits.min) + " to " + numberText(limits.max) + unit;
    return false;
}

bool chooseClock(const PrmRecord& prm, const SetupRequest& request, SetupChoice& choice)
{
    // The requested values are checked before any default is taken, so an out-of-span request
    // reports its own field.
    if (!withinLimits(request.frequency, frequencyLimits(prm), SetupField::Frequency, "frequency", " MHz",
                      choice) ||
        !withinLimits(request.multiplyRate, multiplyLimits(prm), SetupField::MultiplyRate, "multiply rate",
                      "", choice)) {
        return false;
    }
    choice.setup.frequency = request.frequency.value_or(sheetValue(prm.defaultFrequency));
    choice.setup.multiplyRate = request.multiplyRate.value_or(sheetValue(prm.defaultMultiplyRate));
    // A default frequency is held to the fixed 0.01–100 span, not to the file's RANSET span; the
    // negated test also rejects NaN.
    if (!request.frequency && !(choice.setup.frequency >= 0.01 && choice.setup.frequency <= 100.0)) {
        choice.error = "the PRM file's default frequency is not usable; give a frequency";
        choice.field = SetupField::Frequency;
        return false;
    }
    if (!request.multiplyRate && !(choice.setup.multiplyRate > 0.0)) {
        choice.error = "the PRM file gives no multiply rate; give a multiply rate";
        choice.field = SetupField::MultiplyRate;
        return false;
    }
    return true;
}

bool chooseFlags(const PrmRecord& prm, const SetupRequest& request, SetupChoice& choice)
{
    choice.setup.commandOptions = request.commandOptions.value_or(defaultCommandOptions(prm));
    choice.setup.securityFlags = request.securityFlags.value_or(defaultSecurityFlags(prm));
    // Only bits that came from the defaults count. A request that names the security flags passes,
    // even with the irreversible bits set.
    uint8_t fromDefaults = request.securityFlags ? 0 : (choice.setup.securityFlags & kIrreversibleBits);
    // The refusal applies only when the command and its options would write the security flags.
    if (fromDefaults != 0 && writesSecurity(request.command, choice.setup.commandOptions)) {
        std::string names;
        if (fromDefaults & PRR_SEC_DISABLE_CHIP_ERASE) {
            names = "chip-erase";
        }
        if (fromDefaults & PRR_SEC_DISABLE_BOOT_REWRITE) {
            names += names.empty() ? "boot-block" : ",boot-block";
        }
        choice.error = "the PRM file's default security flags disable " + names +
                       ", which cannot be undone on the device; confirm them by choosing them (" + names +
                       ") or choose other flags";
        choice.field = SetupField::SecurityFlags;
        return false;
    }
    return true;
}

} // namespace

namespace {

// The PRM file's span when it gives a usable one, else `fallback`.
ValueLimits limitsOf(double first, double second, ValueLimits fallback)
{
    double low = std::min(first, second);
    double high = std::max(first, second);
    // A span that is not finite or does not lie above zero is replaced whole by the fallback.
    if (!std::isfinite(low) || !std::isfinite(high) || low <= 0.0) {
        return fallback;
    }
    // The file's span is clipped into the fallback; for example, RANSET values 200 and 5 give 5 to
    // 100.
    return {std::max(low, fallback.min), std::min(high, fallback.max)};
}

} // namespace

ValueLimits frequencyLimits(const PrmRecord& prm)
{
    return limitsOf(prm.ranset1, prm.ranset2, kFrequencyLimits);
}

ValueLimits multiplyLimits(const PrmRecord& prm)
{
    return limitsOf(prm.ranset3, prm.ranset4, kMultiplyLimits);
}

double sheetValue(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    // The round trip through "%.2f" text makes the default equal what the sheet reads back; for
    // example, 8.004 becomes 8.00.
    return std::strtod(text, nullptr);
}

uint8_t defaultCommandOptions(const PrmRecord& prm)
{
    return static_cast<uint8_t>(prm.optsetByte1 & 0x0F);
}

uint8_t defaultSecurityFlags(const PrmRecord& prm)
{
    return static_cast<uint8_t>(prm.optionBits & kSecurityDefaultBits);
}

SetupChoice chooseSetup(const PrmRecord& prm, const SetupRequest& request)
{
    SetupChoice choice;
    // Clock errors take precedence over flag errors, and both take precedence over range errors.
    if (!chooseClock(prm, request, choice) || !chooseFlags(prm, request, choice)) {
        return choice;
    }
    if (usesRange(request.command) && !chooseRange(prm, request, choice)) {
        return choice;
    }
    choice.ok = true;
    return choice;
}

uint64_t streamBytes(const PrmRecord& prm, const RangeSelection& range)
{
    if (prm.blockCount <= 0 || prm.blockTable == nullptr) {
        return 0;
    }
    uint32_t count = static_cast<uint32_t>(prm.blockCount);
    uint32_t first = range.kind == PRR_RANGE_CHIP ? 0 : range.startBlock;
    // A chip range covers block 0 through the last block of the table.
    uint32_t last = range.kind == PRR_RANGE_CHIP ? count - 1 : range.endBlock;
    if (first > last || last >= count) {
        return 0;
    }
    uint32_t start = prm.blockTable[first].start;
    uint32_t end = prm.blockTable[last].end;
    // Block ends are inclusive, hence the +1; for example, blocks 0000–03FF and 0400–07FF give
    // 0x800 bytes for the chip.
    return end < start ? 0 : static_cast<uint64_t>(end) - start + 1;
}

} // namespace torv::frontend
