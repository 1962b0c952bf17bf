/*
 * Turns the operator's settings into the values the flash library takes: the option and security
 * bit masks, the connect record and the range selection. Text fields are read as decimal numbers
 * in a way that does not depend on the locale. Block indexes of -1 fall back to the PRM defaults,
 * or to 0 when there is no PRM record. Every function here only reads the settings, and the caller
 * decides when to build each value.
 */
#include "app/controller/device_settings.h"

#include <cctype>
#include <charconv>
#include <cstddef>

namespace torv::app {

namespace {

// Any nonzero stored flag sets the bit, not only 1.
uint8_t bit(int32_t flag, uint8_t value)
{
    return flag != 0 ? value : uint8_t{0};
}

// A set position passes through unchanged, while -1 takes the PRM default, or 0 when there is no
// PRM record.
uint32_t blockPosition(int32_t setting, uint8_t prmDefault, const PrmRecord* prm)
{
    if (setting != -1) {
        return static_cast<uint32_t>(setting);
    }
    return prm != nullptr ? prmDefault : 0;
}

} // namespace

// With all four flags off the result is 0, whatever the stored commandOptions byte holds.
uint8_t commandOptionsOf(const DeviceSettings& settings)
{
    return static_cast<uint8_t>(bit(settings.blankBeforeErase, PRR_OPT_BLANK_BEFORE_ERASE) |
                                bit(settings.verifyAfterProgram, PRR_OPT_VERIFY) |
                                bit(settings.securityAfterProgram, PRR_OPT_SECURITY) |
                                bit(settings.checksumAfterProgram, PRR_OPT_CHECKSUM));
}

uint8_t securityFlagsOf(const DeviceSettings& settings)
{
    return static_cast<uint8_t>(bit(settings.disableProgram, PRR_SEC_DISABLE_PROGRAM) |
                                bit(settings.disableBlockErase, PRR_SEC_DISABLE_BLOCK_ERASE) |
                                bit(settings.disableChipErase, PRR_SEC_DISABLE_CHIP_ERASE) |
                                bit(settings.disableBootBlock, PRR_SEC_DISABLE_BOOT_REWRITE));
}

double decimalValue(std::string_view text)
{
    size_t at = 0;
    // Leading white space is skipped, as the header promises.
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) {
        ++at;
    }
    bool negative = false;
    // The sign is taken here because from_chars accepts a leading '-' but not a '+'. Handling both
    // here makes "+2.5" and "-2.5" parse alike, and the sign is applied after parsing.
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // from_chars takes no '+' and no hexadecimal form in the general format:
    // exactly the decimal reading, independent of the locale.
    double value = 0.0;
    auto [end, error] =
        std::from_chars(text.data() + at, text.data() + text.size(), value, std::chars_format::general);
    // No digits, or an error such as a value out of range, gives 0.0. Text after the number is
    // ignored, so "12.5MHz" gives 12.5.
    if (error != std::errc{} || end == text.data() + at) {
        return 0.0;
    }
    return negative ? -value : value;
}

DeviceSetup buildDeviceSetup(const DeviceSettings& settings)
{
    DeviceSetup setup{};
    setup.frequency = decimalValue(settings.frequencyText);
    setup.multiplyRate = decimalValue(settings.multiplyText);
    // Ports outside 1 to 65535 give 0; for example, index -1 is COM0 and so gives port 0.
    const int64_t port = comNumber(settings.portIndex);
    setup.port = port >= 1 && port <= UINT16_MAX ? static_cast<uint16_t>(port) : 0;
    // The cast keeps only the low 8 bits of the stored speed index.
    setup.speedSelect = static_cast<uint8_t>(settings.speedIndex);
    setup.commandOptions = settings.commandOptions;
    setup.securityFlags = securityFlagsOf(settings);
    setup.resetWord = static_cast<uint32_t>(settings.resetMessage);
    return setup;
}

void fillRange(RangeSelection& range, const DeviceSettings& settings, const PrmRecord* prm)
{
    // An unknown mode, -1 included, leaves range.kind as it was.
    switch (settings.operationMode) {
    case kModeChip:
        range.kind = PRR_RANGE_CHIP;
        break;
    case kModeBlock:
        range.kind = PRR_RANGE_BLOCK;
        break;
    case kModeArea:
        range.kind = kRangeKindArea;
        break;
    default:
        break;
    }
    uint8_t defaultStart = prm != nullptr ? prm->defaultStartBlock : 0;
    uint8_t defaultEnd = prm != nullptr ? prm->defaultEndBlock : 0;
    range.startBlock = blockPosition(settings.startBlockIndex, defaultStart, prm);
    range.endBlock = blockPosition(settings.endBlockIndex, defaultEnd, prm);
    // The show-address setting is passed through as a 32-bit word.
    range.showAddressWord = static_cast<uint32_t>(settings.showAddress);
}

} // namespace torv::app
