// The flash command exports. Each copies what it is given into one parameter
// entry and, under the context lock, queues the entry and posts its thread
// message; the worker takes both together (command_parameters.h). None waits
// for the command.
#include "control/core/command_parameters.h"
#include "control/core/context_runtime.h"
#include "platform/process_locks.h"

#include <mutex>

namespace torv {
namespace {

int submit(FlashContext& ctx, CommandParameters params)
{
    ContextRuntime& rt = runtime(ctx);
    uint32_t message = params.message;
    std::lock_guard lock(platform::flashContextLock());
    if (message != 0 && !rt.queue.post({message, 0, 0})) {
        return PRR_OK; // the context is closing: nothing will run
    }
    rt.pending.push(std::move(params));
    return PRR_OK;
}

// Builds the entry outside the lock (the PRM copy is the expensive part) and
// submits it. PRR_ERR_NOT_INITIALIZED for a null context, and also when memory for the copy ran out,
// since the command was not posted.
template <typename Build>
int32_t postCommand(FlashContext* ctx, uint32_t message, const PrmRecord* prm, Build&& build)
{
    if (ctx == nullptr) {
        return 1;
    }
    try {
        CommandParameters params;
        params.message = message;
        if (prm != nullptr) {
            params.prm = copyPrm(*prm);
        }
        build(params);
        return submit(*ctx, std::move(params));
    } catch (...) {
        return 1;
    }
}

void noMore(CommandParameters&) {}

// range and wholeDevice; a null range keeps the previous one.
auto rangeAndWhole(const RangeSelection* range, int32_t wholeDevice)
{
    return [=](CommandParameters& p) {
        if (range != nullptr) {
            p.range = *range;
        }
        p.wholeDevice = wholeDevice;
    };
}

} // namespace
} // namespace torv

using torv::CommandParameters;
using torv::postCommand;

extern "C" {

TORV_API int32_t PRRFlshReset(FlashContext* context, const DeviceSetup* setup, const PrmRecord* prm)
{
    return postCommand(context, PRR_MSG_RESET, prm, [&](CommandParameters& p) {
        p.resetEntryIndex = true;
        if (setup == nullptr) {
            return;
        }
        p.setup = *setup;
        p.securityByte = torv::securityByteFromFlags(setup->securityFlags);
        p.options = setup->commandOptions;
    });
}

TORV_API int32_t PRRFlshCmdOpt(FlashContext* context, uint32_t options)
{
    return postCommand(context, 0, nullptr,
                       [&](CommandParameters& p) { p.options = static_cast<uint8_t>(options & 0xFF); });
}

TORV_API int32_t PRRFlshEPV(FlashContext* context, const PrmRecord* prm, const RangeSelection* range,
                            LoadImage* image, int32_t wholeDevice)
{
    return postCommand(context, PRR_MSG_EPV, prm, [&](CommandParameters& p) {
        torv::rangeAndWhole(range, wholeDevice)(p);
        p.image = image;
    });
}

TORV_API int32_t PRRFlshBlnk(FlashContext* context, const PrmRecord* prm, const RangeSelection* range,
                             int32_t wholeDevice)
{
    return postCommand(context, PRR_MSG_BLANK, prm, torv::rangeAndWhole(range, wholeDevice));
}

TORV_API int32_t PRRFlshErase(FlashContext* context, const PrmRecord* prm, const RangeSelection* range,
                              int32_t wholeDevice)
{
    return postCommand(context, PRR_MSG_ERASE, prm, torv::rangeAndWhole(range, wholeDevice));
}

TORV_API int32_t PRRFlshProg(FlashContext* context, const PrmRecord* prm, const RangeSelection* range,
                             LoadImage* image, int32_t wholeDevice)
{
    return postCommand(context, PRR_MSG_PROGRAM, prm, [&](CommandParameters& p) {
        torv::rangeAndWhole(range, wholeDevice)(p);
        p.image = image;
    });
}

TORV_API int32_t PRRFlshVerify(FlashContext* context, const PrmRecord* prm, const RangeSelection* range,
                               LoadImage* image, int32_t wholeDevice)
{
    return postCommand(context, PRR_MSG_VERIFY, prm, [&](CommandParameters& p) {
        torv::rangeAndWhole(range, wholeDevice)(p);
        p.image = image;
    });
}

TORV_API int32_t PRRFlshSecurity(FlashContext* context, const PrmRecord* prm, uint32_t, uint32_t)
{
    return postCommand(context, PRR_MSG_SECURITY, prm, torv::noMore);
}

TORV_API int32_t PRRFlshChecksum(FlashContext* context, const PrmRecord* prm, const RangeSelection* range,
                                 LoadImage* image)
{
    return postCommand(context, PRR_MSG_CHECKSUM, prm, [&](CommandParameters& p) {
        if (range != nullptr) {
            p.range = *range;
        }
        p.image = image;
    });
}

TORV_API int32_t PRRFlshSigread(FlashContext* context, const PrmRecord* prm)
{
    return postCommand(context, PRR_MSG_SIGREAD, prm, torv::noMore);
}

TORV_API int32_t PRRFlshAbort(FlashContext* context, const PrmRecord* prm)
{
    int32_t code = postCommand(context, PRR_MSG_ABORT, prm, torv::noMore);
    if (code == PRR_OK && context->workerThread != nullptr) {
        // Posted first, raised second: a worker woken by the signal finds the
        // abort message already queued.
        torv::runtime(*context).wake.raise();
    }
    return code;
}

TORV_API int32_t PRRGetSecurity(FlashContext* context, const PrmRecord* prm)
{
    return postCommand(context, PRR_MSG_GET_SECURITY, prm, torv::noMore);
}

} // extern "C"
