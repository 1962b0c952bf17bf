// Flash context life: PRRFlshOpen, PRRFlshClose, and the waiting helpers of
// the sequences.
#include "control/core/context.h"

#include "control/core/context_runtime.h"
#include "platform/process_locks.h"
#include "platform/tick_count.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace torv {

FlashContext* openContext(PRRNotifyTarget* notifyWindow, uint32_t notifyMessage, const char* label,
                          SequenceTable sequences)
{
    try {
        auto ctx = std::make_unique<FlashContext>(); // value-initialised: zero-filled
        if (label != nullptr) {
            std::strncpy(ctx->label, label, sizeof ctx->label - 1);
        }
        ctx->notifyWindow = notifyWindow;
        ctx->notifyMessage = notifyMessage;
        ctx->port = -1;
        ctx->readIndex = 0;
        ctx->writeIndex = 0;
        ctx->phase = PRR_PHASE_IDLE;
        ctx->step = 0;
        ctx->abortRequested = 0;

        auto rt = std::make_unique<ContextRuntime>(*ctx);
        ctx->workerThread = rt.get();
        ctx->event = &rt->wake;
        ctx->lock = &platform::flashContextLock();
        // Before the worker starts: from then on only the worker uses the link.
        rt->link.setTrace(FrameTrace::fromEnvironment(ctx->label));
        ContextRuntime* worker = rt.get();
        rt->worker = std::thread([worker, table = std::move(sequences)] { runWorker(*worker, table); });
        ctx->workerThread = rt.release(); // owned through workerThread until PRRFlshClose
        return ctx.release();
    } catch (...) {
        // Nothing was started, or the thread could not be created: the
        // unique_ptrs free what was made.
        return nullptr;
    }
}

bool waitedSince(ContextRuntime& rt, uint32_t since, uint32_t ms)
{
    uint32_t now = platform::tickCount();
    if (platform::ticksPassed(since, ms, now)) {
        return true;
    }
    uint32_t at = now + platform::ticksRemaining(since, ms, now);
    if (!rt.wakeAtTick || static_cast<int32_t>(at - *rt.wakeAtTick) < 0) {
        rt.wakeAtTick = at;
    }
    return false;
}

bool sleepMs(ContextRuntime& rt, uint32_t ms)
{
    return rt.wake.sleepFor(std::chrono::milliseconds(ms));
}

} // namespace torv

extern "C" TORV_API FlashContext* PRRFlshOpen(PRRNotifyTarget* notifyWindow, uint32_t notifyMessage,
                                              const char* label)
{
    return torv::openContext(notifyWindow, notifyMessage, label, torv::deviceSequences());
}

extern "C" TORV_API int32_t PRRFlshClose(FlashContext* context)
{
    if (context == nullptr) {
        return 1;
    }
    auto* rt = static_cast<torv::ContextRuntime*>(context->workerThread);
    // Closing from the worker's own thread (a notify target calling back)
    // could never join it: refuse instead of hanging.
    if (rt != nullptr && rt->worker.get_id() == std::this_thread::get_id()) {
        return 1;
    }
    std::unique_ptr<FlashContext> owned(context);
    std::unique_ptr<torv::ContextRuntime> runtime(rt);
    if (runtime) {
        // Cut any wait or serial read short, then end the worker.
        runtime->closing.store(true, std::memory_order_release);
        runtime->wake.raise();
        runtime->queue.post({PRR_MSG_QUIT, 0, 0});
        runtime->queue.close();
        if (runtime->worker.joinable()) {
            runtime->worker.join();
        }
        runtime.reset(); // the serial link closes a port left open
    }
    context->workerThread = nullptr;
    return PRR_OK;
}
