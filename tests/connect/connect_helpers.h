// Shared helpers of the connect and signature-read tests: device variants,
// what the simulator received, and the records of one run.
#pragma once

#include "control/torvctl.h"
#include "sim/simulator.h"
#include "tests/support/flash_session.h"
#include "tests/support/prm_builder.h"
#include "tests/support/sim_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace torv::test {

inline constexpr uint32_t kLow = 9600;
inline constexpr uint32_t kHigh = 115200;

// A short-form device (signature 10 7F 03): its reply carries the block and
// area geometry, and the host starts at 9600.
inline PrmSpec shortFormDevice()
{
    PrmSpec spec;
    spec.entries[0].signature = {0x10, 0x7F, 0x03, 0x00};
    return spec;
}

// The commands the simulator received, as (code, line speed) pairs.
inline std::vector<std::pair<uint8_t, uint32_t>> commandsWithSpeed(const sim::Simulator& sim)
{
    std::vector<std::pair<uint8_t, uint32_t>> out;
    for (const auto& c : sim.commands()) {
        out.emplace_back(c.code, c.baud);
    }
    return out;
}

inline std::vector<uint8_t> commandCodes(const sim::Simulator& sim)
{
    std::vector<uint8_t> out;
    for (const auto& c : sim.commands()) {
        out.push_back(c.code);
    }
    return out;
}

inline size_t countCommand(const sim::Simulator& sim, uint8_t code)
{
    auto codes = commandCodes(sim);
    return static_cast<size_t>(std::count(codes.begin(), codes.end(), code));
}

// Records whose text is `text`.
inline std::vector<ProgressRecord> withText(const std::vector<ProgressRecord>& records,
                                            const std::string& text)
{
    std::vector<ProgressRecord> out;
    for (const auto& r : records) {
        if (text == r.text) {
            out.push_back(r);
        }
    }
    return out;
}

inline bool portOpen(const FlashContext* ctx)
{
    return __atomic_load_n(&ctx->port, __ATOMIC_ACQUIRE) >= 0;
}

inline int32_t phaseOf(const FlashContext* ctx)
{
    return __atomic_load_n(&ctx->phase, __ATOMIC_ACQUIRE);
}

// A rig whose simulator serves `spec` with the adjustments, and a session on
// it. Fails the test when the simulator does not start.
struct ConnectFixture {
    explicit ConnectFixture(const PrmSpec& spec = PrmSpec{},
                            const std::function<void(sim::Options&)>& adjust = nullptr)
        : rig(spec, adjust)
    {}
    ~ConnectFixture() { rig.expectNoViolations(); }

    std::vector<ProgressRecord> connect(DeviceSetup setup) { return session.connect(setup, rig.prm()); }
    std::vector<ProgressRecord> connect() { return connect(rig.setup()); }
    std::vector<ProgressRecord> run(const std::function<void()>& post) { return session.run(post); }

    SimRig rig;
    FlashSession session;
};

} // namespace torv::test
