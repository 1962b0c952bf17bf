// Identification step of the connect sequence: read the signature and the
// firmware version and check them against the PRM copy's communication
// entries. A device that does not fit gets 21 (signature, end address,
// geometry, name) or 22 (firmware) and ends the sequence.
#include "control/core/context_runtime.h"
#include "control/core/progress.h"
#include "control/core/protocol/exchanges.h"
#include "control/core/sequences/seq_connect_signature.h"
#include "control/core/sequences/seq_connect_steps.h"
#include "platform/tick_count.h"

#include <cstring>
#include <span>
#include <string_view>

namespace torv::connect {
namespace {

using namespace protocol;

constexpr int kWarningPercent = 50;
constexpr uint16_t kFourByteSignatureVersion = 1043;

signature::Bytes signatureBytes(const FlashContext& ctx)
{
    return signature::Bytes(ctx.signature);
}

bool validEntry(const FlashContext& ctx, int index)
{
    return index >= 0 && index < signature::usableEntries(ctx.prm);
}

const PmtSignature& entrySignature(const FlashContext& ctx, int index)
{
    return ctx.prm.entries[index].slots[PRR_SLOT_16].signature;
}

void warnUnknownSignature(FlashContext& ctx)
{
    const uint8_t* s = ctx.signature;
    if (ctx.prm.prmVersion >= kFourByteSignatureVersion) {
        writeProgress(ctx, 0, kWarningPercent, 100,
                      "WARNING: Invalid vendor|extcode|spec|devext [%02X][%02X][%02X][%02X]", s[0], s[1],
                      s[2], s[3]);
    } else {
        writeProgress(ctx, 0, kWarningPercent, 100, "WARNING: Invalid vendor|extcode|spec [%02X][%02X][%02X]",
                      s[0], s[1], s[2]);
    }
}

// The first entry whose signature fits becomes entryIndex, and the extended
// bit of the PRM copy follows the form the device reports.
bool matchSignature(FlashContext& ctx)
{
    const bool extended = signature::isExtendedForm(signatureBytes(ctx), ctx.prm.prmVersion);
    std::optional<int> match = signature::matchingEntry(ctx.prm, signatureBytes(ctx), extended);
    if (!match) {
        warnUnknownSignature(ctx);
        return false;
    }
    ctx.entryIndex = *match;
    if (extended) {
        ctx.prm.deviceFlags |= PRR_FLAG_EXTENDED_SIGNATURE;
    } else {
        ctx.prm.deviceFlags &= ~PRR_FLAG_EXTENDED_SIGNATURE;
    }
    return true;
}

bool endAddressMatches(const FlashContext& ctx, size_t p)
{
    return signature::endAddress(signatureBytes(ctx), p) == entrySignature(ctx, ctx.entryIndex).endAddress;
}

bool geometryMatches(const ContextRuntime& rt)
{
    const FlashContext& ctx = rt.context;
    if (ctx.prm.deviceFlags & (PRR_FLAG_NO_GEOMETRY | PRR_FLAG_EXTENDED_SIGNATURE)) {
        return true;
    }
    return signature::geometryMatches(signatureBytes(ctx), ctx.prm, rt.blockTable, rt.areaTable);
}

bool nameEquals(const FlashContext& ctx, int index, std::string_view name)
{
    const char* expected = entrySignature(ctx, index).deviceName;
    return std::string_view(expected, strnlen(expected, PRR_DEVICE_NAME_CHARS + 1)) == name;
}

// Entry 0 in use: every entry in order, the first with this name becomes
// entryIndex. Another entry in use: that entry's name only.
bool matchName(FlashContext& ctx, size_t p)
{
    signature::Name field = signature::nameField(signatureBytes(ctx), p);
    std::string_view name(field.data());
    if (ctx.entryIndex != 0) {
        return validEntry(ctx, ctx.entryIndex) && nameEquals(ctx, ctx.entryIndex, name);
    }
    for (int i = 0; i < signature::usableEntries(ctx.prm); ++i) {
        if (nameEquals(ctx, i, name)) {
            ctx.entryIndex = i;
            return true;
        }
    }
    return false;
}

bool firmwareAccepted(const FlashContext& ctx, int index)
{
    const EntryValues values = entryValues(ctx, index);
    return ctx.firmwareVersion == values.firmware[0] || ctx.firmwareVersion == values.firmware[1];
}

// As the name: entry 0 in use scans every entry, another entry only itself.
bool matchFirmware(FlashContext& ctx)
{
    if (ctx.entryIndex != 0) {
        return validEntry(ctx, ctx.entryIndex) && firmwareAccepted(ctx, ctx.entryIndex);
    }
    for (int i = 0; i < signature::usableEntries(ctx.prm); ++i) {
        if (firmwareAccepted(ctx, i)) {
            ctx.entryIndex = i;
            return true;
        }
    }
    return false;
}

void takeVersions(FlashContext& ctx)
{
    const uint8_t* b = ctx.versionReply;
    ctx.versionWord = static_cast<uint16_t>(b[0] * 256 + b[1] * 16 + b[2]);
    ctx.firmwareVersion = static_cast<uint16_t>(b[3] * 256 + b[4] * 16 + b[5]);
}

int failIdentification(FlashContext& ctx, int code)
{
    ctx.step = kDone;
    return code;
}

// The signature checks, in order: signature, end address, geometry, name.
bool deviceMatches(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    if (!matchSignature(ctx)) {
        return false;
    }
    const size_t p = signature::endAddressOffset(ctx.prm.deviceFlags);
    return endAddressMatches(ctx, p) && geometryMatches(rt) && matchName(ctx, p);
}

void takeDisplayName(FlashContext& ctx)
{
    const size_t p = signature::endAddressOffset(ctx.prm.deviceFlags);
    signature::Name name = signature::displayName(signatureBytes(ctx), p, ctx.prm.deviceFlags);
    static_assert(sizeof ctx.deviceName == name.size());
    std::memcpy(ctx.deviceName, name.data(), name.size());
}

} // namespace

int identifyStep(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    waitCommandGap(rt);
    if (int code = signatureRead(rt); code != PRR_OK) {
        return code;
    }
    ctx.lastExchange = platform::tickCount();
    if (!deviceMatches(rt)) {
        return failIdentification(ctx, PRR_ERR_SIGNATURE);
    }
    takeDisplayName(ctx);

    waitCommandGap(rt);
    if (int code = versionRead(rt); code != PRR_OK) {
        return code;
    }
    ctx.lastExchange = platform::tickCount();
    takeVersions(ctx);
    if (!matchFirmware(ctx)) {
        return failIdentification(ctx, PRR_ERR_VERSION);
    }
    ctx.retryCount = 0;
    ctx.step = kSequenceTable;
    return PRR_OK;
}

} // namespace torv::connect
