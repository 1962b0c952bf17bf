// Signature-read sequence (phase 7): reads the device's signature and shows it
// as text, or, for a get-security request, silently hands the signature (and
// with it the device's security byte, PRR_SIGNATURE_SECURITY_OFFSET) to the application. The
// signature is shown as the device reports it: it is not checked against the
// PRM here.
#include "control/core/context_runtime.h"
#include "control/core/progress.h"
#include "control/core/protocol/exchanges.h"
#include "control/core/sequences/seq_connect_signature.h"
#include "control/core/sequences/sequences.h"
#include "platform/tick_count.h"

#include <atomic>

namespace torv {
namespace {

using namespace protocol;

enum SignatureStep : int32_t {
    kDone = 0,
    kShow = 1,
};

signature::Bytes signatureBytes(const FlashContext& ctx)
{
    return signature::Bytes(ctx.signature);
}

void reportIdentity(FlashContext& ctx, size_t p, bool extended)
{
    const uint8_t* s = ctx.signature;
    signature::Name name = signature::displayName(signatureBytes(ctx), p, ctx.prm.deviceFlags);
    report(ctx, 20, "Device name: %s", name.data());
    if (extended) {
        report(ctx, 30, "Device data:  %02X %02X %02X %02X", s[0], s[1], s[2], s[3]);
    } else {
        report(ctx, 30, "Device data:  %02X %02X %02X", s[0], s[1], s[2]);
    }
}

void reportGeometry(FlashContext& ctx, size_t p, bool extended)
{
    if (ctx.prm.deviceFlags & PRR_FLAG_NO_GEOMETRY) {
        return;
    }
    report(ctx, 40, "Device end addr: %08X", signature::endAddress(signatureBytes(ctx), p));
    if (extended) {
        return;
    }
    const int blocks = ctx.signature[signature::kBlockCountByte];
    report(ctx, 50, "Block/Areas:   %d", blocks);
    if (blocks != ctx.prm.blockCount) {
        report(ctx, 60, "WARNING: Invalid Block/Areas [%d]", blocks);
    }
}

void reportSecurity(FlashContext& ctx)
{
    report(ctx, 70, "Security Flag: %04X", ctx.signature[signature::kSecurityByte]);
    report(ctx, 80, "Boot Block Number: %03X", ctx.signature[signature::kBootBlockByte]);
}

int finish(ContextRuntime& rt)
{
    rt.context.step = kDone;
    rt.link.purgeInput();
    return PRR_OK;
}

// Get security: no records; the application polls securityReady and then
// reads the signature's byte PRR_SIGNATURE_SECURITY_OFFSET.
int handOverSecurity(ContextRuntime& rt)
{
    finish(rt);
    std::atomic_ref<int32_t>(rt.context.securityReady).store(1, std::memory_order_release);
    return PRR_OK;
}

int showSignature(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    const bool extended = (ctx.prm.deviceFlags & PRR_FLAG_EXTENDED_SIGNATURE) != 0;
    const size_t p = signature::endAddressOffset(ctx.prm.deviceFlags);
    reportIdentity(ctx, p, extended);
    reportGeometry(ctx, p, extended);
    if (extended) {
        reportSecurity(ctx);
    }

    waitCommandGap(rt);
    if (int code = versionRead(rt); code != PRR_OK) {
        return code;
    }
    ctx.lastExchange = platform::tickCount();
    const uint8_t* b = ctx.versionReply;
    report(ctx, 100, "Firmware Version: %d.%d%d", b[3], b[4], b[5]);
    return finish(rt);
}

} // namespace

int signatureReadStart(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    if (!rt.link.isOpen()) {
        return PRR_ERR_NOT_CONNECTED;
    }
    waitCommandGap(rt);
    report(ctx, 0, "Reading Flash Signature...");
    if (int code = signatureRead(rt); code != PRR_OK) {
        return code;
    }
    ctx.phase = PRR_PHASE_SIGREAD;
    ctx.step = kShow;
    ctx.lastExchange = platform::tickCount();
    ctx.retryCount = 0;
    return PRR_OK;
}

int signatureReadStep(ContextRuntime& rt, bool getSecurity)
{
    if (rt.context.step != kShow) {
        return finish(rt);
    }
    return getSecurity ? handOverSecurity(rt) : showSignature(rt);
}

} // namespace torv
