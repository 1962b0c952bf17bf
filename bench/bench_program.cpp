// Program and verify of 64 KiB through the simulator.
//
// With the line's byte timing at 115200 bit/s the wire protocol bounds the
// data rate: every 256 data bytes cost a 260-byte data frame and a 6-byte
// status, 266 bytes of 10 bits. The run is timed from the program command to
// the end of the verify (connect excluded) and compared with that bound; the
// host's CPU time (the worker thread and the thread that fetches the records;
// the simulator runs on threads of its own and is not counted) is compared
// with the wall time.
//
// Without byte timing the same run shows the software's own cost per frame.
#include "control/core/context_runtime.h"
#include "control/torvctl.h"
#include "sim/simulator.h"
#include "tests/support/load_files.h"
#include "tests/support/prm_builder.h"
#include "tests/support/temp_dir.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kImageBytes = 64 * 1024;
constexpr uint32_t kBlockSize = 0x400;
// Data bytes carried by one frame; the image is sent as 65536 / 256 = 256 frames per pass.
constexpr int kFrameBytes = 256;
// Line bytes per frame: a 260-byte data frame plus a 6-byte status. With 512 frames the bound is
// 512 × 266 × 10 / 115200 ≈ 11.82 s.
constexpr double kWireBytesPerFrame = 260 + 6;
constexpr double kBitsPerByte = 10;
constexpr double kLineRate = 115200;

// `ts` starts zeroed and the return value of `clock_gettime` is not checked, so a failing clock
// reads as 0 s.
double cpuSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Collects the records of a flash context and waits for its returns to idle.
class Recorder {
public:
    // `target_` is filled in before `PRRFlshOpen`, so any notice posted during the open already
    // reaches `onPost` with a valid owner.
    Recorder()
    {
        target_.base.post = &Recorder::onPost;
        target_.owner = this;
        ctx_ = PRRFlshOpen(&target_.base, PRR_NOTIFY_FLASH, "bench");
    }
    ~Recorder()
    {
        if (ctx_ != nullptr) {
            PRRFlshClose(ctx_);
        }
    }

    [[nodiscard]] FlashContext* ctx() const { return ctx_; }

    // Posts one command and waits until its chain has ended; returns the
    // records it wrote.
    template <typename Post> std::vector<ProgressRecord> run(Post post)
    {
        // The chain's end is detected as any change of `idleCount` from this value, read before
        // posting. A chain that ended before the first read would therefore not be seen.
        const uint32_t before = idle();
        post();
        std::unique_lock lock(mutex_);
        std::vector<ProgressRecord> records;
        const auto deadline = Clock::now() + std::chrono::minutes(2);
        for (;;) {
            // Each pending notice stands for one record, fetched here under `mutex_`. The second
            // fetch after the idle change collects records posted just before the chain ended.
            fetch(records);
            if (idle() != before) {
                fetch(records);
                return records;
            }
            if (Clock::now() > deadline) {
                std::fprintf(stderr, "bench_program: the command did not end in time\n");
                std::exit(1);
            }
            // Waiting at most 5 ms means a change of `idleCount`, which posts no notice, is still
            // seen promptly. A notice wakes the loop at once.
            notified_.wait_for(lock, std::chrono::milliseconds(5));
        }
    }

    [[nodiscard]] clockid_t workerClock() const
    {
        clockid_t clock{};
        // The CPU-time clock of the context's worker thread. It lets `programAndVerify` count the
        // worker's time even though that time is spent on another thread.
        pthread_getcpuclockid(torv::runtime(*ctx_).worker.native_handle(), &clock);
        return clock;
    }

private:
    // `base` is the first member, so the `PRRNotifyTarget*` handed to `onPost` can be cast back to
    // the enclosing `Target` and its owner.
    struct Target {
        PRRNotifyTarget base;
        Recorder* owner;
    };

    // Called on the notifying thread. It counts the notice under the lock and notifies after
    // releasing it, so the woken `run` can take the mutex at once.
    static void onPost(PRRNotifyTarget* self, uint32_t, uintptr_t, intptr_t)
    {
        auto* target = reinterpret_cast<Target*>(self);
        {
            std::lock_guard lock(target->owner->mutex_);
            target->owner->pending_ += 1;
        }
        target->owner->notified_.notify_one();
    }

    // `idleCount` is changed by another thread, so it is read through an atomic reference.
    [[nodiscard]] uint32_t idle() const { return std::atomic_ref<uint32_t>(ctx_->idleCount).load(); }

    // The caller must hold `mutex_`, because `pending_` is shared with `onPost`.
    void fetch(std::vector<ProgressRecord>& out)
    {
        for (; pending_ > 0; --pending_) {
            out.push_back(*PRRFlshGetProg(ctx_));
        }
    }

    Target target_{};
    FlashContext* ctx_ = nullptr;
    std::mutex mutex_;
    std::condition_variable notified_;
    size_t pending_ = 0;
};

struct Figures {
    double wallSeconds = 0;
    double hostCpuSeconds = 0;
    int frames = 0;
    bool ok = false;
};

// Reports only the first record whose code is not `PRR_OK`, then stops.
bool hasErrors(const std::vector<ProgressRecord>& records)
{
    for (const auto& r : records) {
        if (r.code != PRR_OK) {
            std::fprintf(stderr, "bench_program: error record %d: %s\n", r.code, r.text);
            return true;
        }
    }
    return false;
}

Figures programAndVerify(bool byteTiming)
{
    torv::test::TempDir dir;
    torv::test::PrmSpec spec;
    spec.blockSize = kBlockSize;
    // 65536 / 0x400 gives 64 blocks, so the last block is 63 and the single area and entry end at
    // 0xFFFF.
    spec.blockCount = static_cast<int>(kImageBytes / kBlockSize);
    spec.defaultEndBlock = spec.blockCount - 1;
    spec.areaEnds = {kImageBytes - 1};
    spec.entries[0].endAddress = kImageBytes - 1;
    const std::string prmPath = dir.write("device.prm", torv::test::prmText(spec));
    PrmRecord* prm = PRRReadPRM(prmPath.c_str(), 0);
    if (prm == nullptr) {
        std::fprintf(stderr, "bench_program: PRRReadPRM failed\n");
        std::exit(1);
    }
    const auto ports = dir.path() / "ports";
    std::filesystem::create_directories(ports);
    // Points `TORV_PORT_DIR` at the same folder the simulator serves through `options.portDir`.
    setenv("TORV_PORT_DIR", ports.c_str(), 1);

    torv::sim::Options options;
    options.portDir = ports.string();
    options.comNumber = 1;
    options.identity = torv::sim::identityFromPrm(*prm, 0);
    options.commandGapCode = prm->entries[0].slots[PRR_SLOT_0].words.h4[1];
    options.highSpeed = true;
    options.byteTiming = byteTiming;
    torv::sim::Simulator sim(options);
    std::string error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "bench_program: simulator: %s\n", error.c_str());
        std::exit(1);
    }

    const auto bytes = torv::test::patternBytes(kImageBytes, 0x5A);
    const std::string hexPath = dir.write("image.hex", torv::test::intelHex(0, bytes));
    Figures figures;
    {
        torv::test::LoadedImage image(hexPath);
        Recorder recorder;
        DeviceSetup setup{};
        setup.frequency = 10.0;
        setup.multiplyRate = 1.0;
        setup.port = 1;
        setup.commandOptions = PRR_OPT_VERIFY;
        // Connecting is done and checked here, outside the timed span.
        const auto connect = recorder.run([&] { PRRFlshReset(recorder.ctx(), &setup, prm); });
        if (hasErrors(connect)) {
            std::exit(1);
        }
        RangeSelection range{};
        range.kind = PRR_RANGE_BLOCK;
        range.startBlock = 0;
        range.endBlock = static_cast<uint32_t>(spec.blockCount - 1);

        const clockid_t worker = recorder.workerClock();
        // Host CPU is the worker thread plus this thread, which waits and fetches the records. The
        // simulator's threads are left out.
        const double cpu0 = cpuSeconds(worker) + cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const auto t0 = Clock::now();
        const auto records = recorder.run([&] { PRRFlshProg(recorder.ctx(), prm, &range, image.get(), 0); });
        const auto t1 = Clock::now();
        const double cpu1 = cpuSeconds(worker) + cpuSeconds(CLOCK_THREAD_CPUTIME_ID);

        figures.wallSeconds = std::chrono::duration<double>(t1 - t0).count();
        figures.hostCpuSeconds = cpu1 - cpu0;
        // One pass of 256 frames for programming and one for verifying: 2 × 256 = 512.
        figures.frames = 2 * static_cast<int>(kImageBytes / kFrameBytes);
        const auto flash = sim.flash();
        // Success needs no error record, no simulator violation, and the simulator's flash to
        // start with exactly the image bytes.
        figures.ok = !hasErrors(records) && sim.violations().empty() &&
                     std::equal(bytes.begin(), bytes.end(), flash.begin());
        for (const auto& v : sim.violations()) {
            std::fprintf(stderr, "bench_program: simulator: %s\n", v.c_str());
        }
    }
    sim.stop();
    PRRFreePRM(prm);
    // Cleared so that the next call starts from its own port folder.
    unsetenv("TORV_PORT_DIR");
    return figures;
}

} // namespace

int main()
{
    const Figures timed = programAndVerify(true);
    // The time the line needs for all frames at 10 bits per byte. Efficiency is this bound divided
    // by the measured time, so 1.0 means the wire was never idle.
    const double boundSeconds = timed.frames * kWireBytesPerFrame * kBitsPerByte / kLineRate;
    const double efficiency = boundSeconds / timed.wallSeconds;
    const double cpuShare = timed.hostCpuSeconds / timed.wallSeconds;
    std::printf("program + verify of %u KiB at 115200 bit/s with byte timing (%d frames)\n",
                kImageBytes / 1024, timed.frames);
    std::printf("  protocol bound      %8.3f s\n", boundSeconds);
    std::printf("  measured            %8.3f s  (%.1f%% of the bound's rate; goal >= 95%%)\n",
                timed.wallSeconds, efficiency * 100);
    std::printf("  host CPU            %8.3f s  (%.2f%% of the wall time; goal < 5%%)\n",
                timed.hostCpuSeconds, cpuShare * 100);
    std::printf("  result              %s\n", timed.ok ? "flash equals the image" : "FAILED");

    // The untimed run reports cost per frame and its correctness; only the timed run's figures are
    // judged against the goals below.
    const Figures fast = programAndVerify(false);
    std::printf("program + verify of %u KiB without byte timing (%d frames)\n", kImageBytes / 1024,
                fast.frames);
    std::printf("  wall                %8.3f s  (%.1f us per frame, simulator included)\n", fast.wallSeconds,
                fast.wallSeconds / fast.frames * 1e6);
    std::printf("  host CPU            %8.3f s  (%.1f us per frame)\n", fast.hostCpuSeconds,
                fast.hostCpuSeconds / fast.frames * 1e6);
    std::printf("  result              %s\n", fast.ok ? "flash equals the image" : "FAILED");

    // Both runs must be correct, the timed run must reach 95 % of the bound's rate, and host CPU
    // must stay under 5 % of its wall time.
    const bool goals = timed.ok && fast.ok && efficiency >= 0.95 && cpuShare < 0.05;
    std::printf("goals %s\n", goals ? "met" : "NOT met");
    return goals ? 0 : 1;
}
