// A flash context with its runtime around a scripted pty peer published as
// COM1: the exchange routines run on the test thread, the peer plays the
// programmer's side. Time codes assume 10 MHz x 1.
#pragma once

#include "control/core/context_runtime.h"
#include "control/core/protocol/exchanges.h"
#include "tests/serial/port_env.h"
#include "tests/support/pty_peer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace torv::test {

inline constexpr uint16_t k200ms = 0x2004; // 2000000 cycles at 10 MHz
inline constexpr uint16_t k10ms = 0x1003;

class ExchangeRig : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.ok()) << "no pseudo-terminal";
        PortEnv::set("TORV_PORT_DIR", ports.path().string());
        ASSERT_TRUE(peer.publish(ports.path().string(), 1));
        ctx->setup.frequency = 10.0;
        ctx->setup.multiplyRate = 1.0;
        ctx->phase = PRR_PHASE_CONNECT;
        CommEntry& entry = ctx->prm.entries[0];
        entry.slots[PRR_SLOT_0].words.h4[1] = k10ms;   // command gap
        entry.slots[PRR_SLOT_0].words.h4[8] = k200ms;  // data reply
        entry.slots[PRR_SLOT_11].words.h4[1] = k200ms; // signature and version status
        rt = std::make_unique<ContextRuntime>(*ctx);
        ASSERT_EQ(rt->link.open(1), PRR_OK) << "errno " << rt->link.openErrno();
        ASSERT_EQ(rt->link.setLine(115200), PRR_OK);
    }
    void TearDown() override
    {
        auto problems = peer.finish();
        EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    }

    // Texts and percents of the records written so far.
    std::vector<std::pair<std::string, int>> records() const
    {
        std::vector<std::pair<std::string, int>> out;
        for (uint32_t i = 0; i < ctx->writeIndex; ++i) {
            out.emplace_back(ctx->progress[i].text, ctx->progress[i].percent);
        }
        return out;
    }

    PortEnv env;
    TempDir ports;
    PtyPeer peer;
    std::unique_ptr<FlashContext> ctx = std::make_unique<FlashContext>();
    std::unique_ptr<ContextRuntime> rt;
};

} // namespace torv::test
