// The worker loop of a flash context. While idle it blocks for a thread
// message and starts the command's sequence; while a sequence runs, each turn
// takes at most one message, runs the abort routine or polls the step routine
// once, and when the step waits for a deadline the worker sleeps until then or
// until the next message. When a sequence ends the port is closed (unless a
// connect has just finished) and the worker returns to idle.
#include "control/core/worker.h"

#include "control/core/context_runtime.h"
#include "control/core/progress.h"
#include "control/core/sequences/sequences.h"
#include "platform/process_locks.h"
#include "platform/tick_count.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace torv {
namespace {

constexpr uint32_t kAbortReadTimeoutMs = 2000;
constexpr uint32_t kCloseDelayMs = 30;

int deviceStart(ContextRuntime& rt, uint32_t message)
{
    switch (message) {
    case PRR_MSG_RESET:
        return connectStart(rt);
    case PRR_MSG_EPV:
        return autoprocedureStart(rt);
    case PRR_MSG_BLANK:
        return blankCheckStart(rt);
    case PRR_MSG_ERASE:
        return eraseMessage(rt);
    case PRR_MSG_PROGRAM:
        return programStart(rt);
    case PRR_MSG_VERIFY:
        return verifyStart(rt);
    case PRR_MSG_SECURITY:
        return securityStart(rt);
    case PRR_MSG_CHECKSUM:
        return checksumStart(rt);
    case PRR_MSG_SIGREAD:
    case PRR_MSG_GET_SECURITY:
        return signatureReadStart(rt);
    default:
        return PRR_OK;
    }
}

int deviceStep(ContextRuntime& rt, int32_t phase, bool getSecurity)
{
    switch (phase) {
    case PRR_PHASE_CONNECT:
        return connectStep(rt);
    case PRR_PHASE_BLANK:
        return blankCheckStep(rt);
    case PRR_PHASE_ERASE:
        return eraseStep(rt);
    case PRR_PHASE_PROGRAM:
        return programStep(rt);
    case PRR_PHASE_VERIFY:
        return verifyStep(rt);
    case PRR_PHASE_CHECKSUM:
        return checksumStep(rt);
    case PRR_PHASE_SECURITY:
        return securityStep(rt);
    case PRR_PHASE_SIGREAD:
        return signatureReadStep(rt, getSecurity);
    default:
        return PRR_ERR_SEQUENCE; // no sequence has this phase
    }
}

bool startsSequence(uint32_t message)
{
    return (message >= PRR_MSG_RESET && message <= PRR_MSG_SIGREAD) || message == PRR_MSG_GET_SECURITY;
}

class Worker {
public:
    Worker(ContextRuntime& rt, const SequenceTable& sequences)
        : rt_(rt), ctx_(rt.context), sequences_(sequences)
    {}

    void run()
    {
        setSilentFlag(false);
        std::atomic_ref<uint32_t>(ctx_.workerThreadId).store(static_cast<uint32_t>(gettid()));
        // phase 10, step 0 and abortRequested 0 were set at open, before this
        // thread started.
        while (!closing()) {
            if (ctx_.phase == PRR_PHASE_IDLE) {
                if (!waitAndDispatch()) {
                    return;
                }
            } else {
                if (!takeRunningMessage()) {
                    return;
                }
                int code = pollStep();
                if (code == PRR_ERR_READ_TIMEOUT && ctx_.phase == PRR_PHASE_CONNECT) {
                    code = tryNextEntries(code);
                }
                if (closing()) {
                    return;
                }
                if (code != PRR_OK && rt_.wake.raised()) {
                    // A wait or read cut short by an abort: the abort ends the
                    // sequence, not the cut-short exchange's error.
                    if (!abortCutShortStep()) {
                        return;
                    }
                    code = PRR_OK;
                }
                if (code != PRR_OK) {
                    endSequence(code);
                }
            }
            if (ctx_.step == 0) {
                returnToIdle();
            }
        }
    }

private:
    [[nodiscard]] bool closing() const { return rt_.closing.load(std::memory_order_acquire); }

    // Lowers an abort's wake signal. The close sets its flag before it raises
    // the signal, so a close that came meanwhile is raised again here.
    void clearAbortWake()
    {
        rt_.wake.clear();
        if (closing()) {
            rt_.wake.raise();
        }
    }

    // Idle: block for the next message and start what it asks for. False
    // when the context closes.
    bool waitAndDispatch()
    {
        auto message = rt_.queue.get(PRR_MSG_FIRST, PRR_MSG_LAST);
        if (!message || message->code == PRR_MSG_QUIT || closing()) {
            return false;
        }
        dispatch(message->code);
        return true;
    }

    void dispatch(uint32_t message)
    {
        // An abort raised after its sequence had already ended wakes nothing
        // of the next command.
        clearAbortWake();
        chainOpen_ = true;
        adoptParameters(message);
        rt_.getSecurityRequest = message == PRR_MSG_GET_SECURITY;
        int code = PRR_OK;
        if (message == PRR_MSG_ABORT) {
            report(ctx_, 100, "ABORT ok.");
        } else if (message == PRR_MSG_GET_SECURITY) {
            setSilentFlag(true);
            code = sequences_.start(rt_, message);
            setSilentFlag(false);
        } else if (startsSequence(message)) {
            if (message == PRR_MSG_VERIFY || message == PRR_MSG_CHECKSUM) {
                ctx_.standalone = 1;
            }
            code = sequences_.start(rt_, message);
        }
        if (code != PRR_OK) {
            // A start cut short by the closing of the context reports nothing.
            if (!closing()) {
                reportFailure(code);
            }
            ctx_.step = 0;
        }
        if (ctx_.phase == PRR_PHASE_IDLE) {
            ctx_.step = 0; // nothing to poll
        }
    }

    // Copies the parameters that came with `message` into the context.
    void adoptParameters(uint32_t message)
    {
        std::lock_guard lock(platform::flashContextLock());
        for (CommandParameters& params : rt_.pending.take(message, true)) {
            torv::adoptParameters(rt_, params);
        }
    }

    void dropParameters(uint32_t message)
    {
        std::lock_guard lock(platform::flashContextLock());
        rt_.pending.take(message, false);
    }

    // Running: take one message, waiting for it until the tick the last step
    // asked for. False when the context closes.
    bool takeRunningMessage()
    {
        std::optional<platform::Message> message;
        int32_t waitMs = 0;
        if (rt_.wakeAtTick) {
            waitMs = static_cast<int32_t>(*rt_.wakeAtTick - platform::tickCount());
        }
        rt_.wakeAtTick.reset();
        if (waitMs > 0) {
            message =
                rt_.queue.getUntil(PRR_MSG_FIRST, PRR_MSG_LAST,
                                   platform::MessageQueue::Clock::now() + std::chrono::milliseconds(waitMs));
        } else {
            message = rt_.queue.peek(PRR_MSG_FIRST, PRR_MSG_LAST);
        }
        if (!message) {
            return true;
        }
        return handleRunningMessage(*message);
    }

    // A message that came while a sequence runs: an abort is noted, anything
    // else is refused. False for the quit message.
    bool handleRunningMessage(const platform::Message& message)
    {
        if (message.code == PRR_MSG_QUIT) {
            return false;
        }
        dropParameters(message.code);
        if (message.code == PRR_MSG_ABORT) {
            ctx_.abortRequested = 1;
        } else {
            writeProgress(ctx_, PRR_ERR_SEQUENCE, 0, 0,
                          "ERROR: sequence error, please Aborted current sequence.");
        }
        return true;
    }

    // The step was cut short by the wake signal of an abort, whose message
    // was queued before the signal rose: take it and abort now. False when
    // the context closes.
    bool abortCutShortStep()
    {
        while (!ctx_.abortRequested) {
            auto message = rt_.queue.peek(PRR_MSG_FIRST, PRR_MSG_LAST);
            if (!message) {
                break;
            }
            if (!handleRunningMessage(*message)) {
                return false;
            }
        }
        abortSequence();
        return true;
    }

    // The abort check, then one call of the running phase's step routine.
    int pollStep()
    {
        if (ctx_.abortRequested) {
            abortSequence();
            return PRR_OK;
        }
        rt_.wakeAtTick.reset();
        return sequences_.step(rt_, ctx_.phase, ctx_.phase == PRR_PHASE_SIGREAD && rt_.getSecurityRequest);
    }

    void abortSequence()
    {
        if (rt_.link.isOpen()) {
            // Best effort: the abort ends the sequence whatever the line answers.
            rt_.link.purgeInput();
            static_cast<void>(rt_.link.setReadTimeout(kAbortReadTimeoutMs));
            static_cast<void>(rt_.link.setLine(9600));
        }
        ctx_.step = 0;
        ctx_.phase = PRR_PHASE_IDLE;
        report(ctx_, 100, PRR_TEXT_ABORTED);
        ctx_.abortRequested = 0;
        clearAbortWake();
    }

    // A connect that timed out tries the next communication entries: close,
    // reopen with the connect start, and poll again at once. Returns the
    // code that stands: PRR_ERR_READ_TIMEOUT when no entry is left, the start's code when the
    // reopen fails.
    int tryNextEntries(int code)
    {
        while (code == PRR_ERR_READ_TIMEOUT && ctx_.phase == PRR_PHASE_CONNECT && !closing()) {
            if (ctx_.entryIndex + 1 >= ctx_.prm.entryCount) {
                return code;
            }
            ++ctx_.entryIndex;
            closePort();
            code = sequences_.start(rt_, PRR_MSG_RESET);
            if (code != PRR_OK) {
                return code;
            }
            code = pollStep();
        }
        return code;
    }

    void endSequence(int code)
    {
        ctx_.standalone = 0;
        reportFailure(code);
        ctx_.step = 0;
        closePort();
    }

    // The error record of a failed start or step; a protect error has
    // already written its own.
    void reportFailure(int code)
    {
        if (code != PRR_ERR_PROTECT) {
            writeErrorRecord(ctx_, code);
        }
    }

    void closePort()
    {
        if (!rt_.link.isOpen()) {
            return;
        }
        static_cast<void>(rt_.link.lowerRts()); // the port closes either way
        rt_.link.close();
    }

    // The sequence has ended (or none was started). A finished connect keeps
    // its port open for the next command; any other ending closes it.
    void returnToIdle()
    {
        ctx_.autoMode = 0;
        ctx_.eraseAfterBlank = 0;
        ctx_.standalone = 0;
        rt_.wakeAtTick.reset();
        if (rt_.link.isOpen() && ctx_.phase != PRR_PHASE_CONNECT) {
            sleepMs(rt_, kCloseDelayMs);
            closePort();
        }
        ctx_.phase = PRR_PHASE_IDLE;
        if (chainOpen_) {
            chainOpen_ = false;
            std::atomic_ref<uint32_t>(ctx_.idleCount).fetch_add(1, std::memory_order_release);
        }
    }

    ContextRuntime& rt_;
    FlashContext& ctx_;
    const SequenceTable& sequences_;
    bool chainOpen_ = false; // a message was dispatched and its chain has not yet ended
};

} // namespace

SequenceTable deviceSequences()
{
    return SequenceTable{deviceStart, deviceStep};
}

void runWorker(ContextRuntime& rt, const SequenceTable& sequences)
{
    Worker(rt, sequences).run();
}

} // namespace torv
