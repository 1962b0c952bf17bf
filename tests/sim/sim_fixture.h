// A simulator on a private port directory and the host's end of its line.
#pragma once

#include "host_line.h"
#include "sim/simulator.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>

namespace torv::simtest {

// A short-form device: 32 blocks of 0x400 bytes up to 0x7FFF, one area.
torv::sim::DeviceIdentity shortDevice();
// An extended-form, high-speed device (signature 10 7F 04 FE), same flash.
torv::sim::DeviceIdentity extendedDevice();

class SimTest : public ::testing::Test {
protected:
    [[nodiscard]] torv::sim::Options options(const torv::sim::DeviceIdentity& identity) const;
    // Starts the simulator and opens the host's line; fails the test if either fails.
    void start(torv::sim::Options options);
    void TearDown() override;

    // Connects (reset and frequency) at the speeds the device expects.
    void connect();
    // Reads one status frame of `k` bytes.
    std::vector<uint8_t> status(size_t k = 1) { return host->read(k + 4); }
    // Reads one data reply frame: 02 len data checksum end.
    std::vector<uint8_t> dataReply();
    // Violations so far, as one text for failure messages.
    [[nodiscard]] std::string violationText() const;

    torv::test::TempDir dir;
    std::unique_ptr<torv::sim::Simulator> sim;
    std::unique_ptr<HostLine> host;
    bool highSpeed = false;
};

} // namespace torv::simtest
