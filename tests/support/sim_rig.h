// A simulated programmer on a private port directory: writes the PRM file of
// a PrmSpec, reads it with PRRReadPRM, starts torv-sim's simulator with the
// identity of the PRM's first entry as COM1, and points TORV_PORT_DIR at the
// directory for this process.
#pragma once

#include "control/torvctl.h"
#include "sim/simulator.h"
#include "tests/support/prm_builder.h"
#include "tests/support/temp_dir.h"

#include <functional>
#include <memory>
#include <string>

namespace torv::test {

class SimRig {
public:
    // `adjust` may change the simulator's options before it starts.
    explicit SimRig(const PrmSpec& spec = PrmSpec{},
                    const std::function<void(torv::sim::Options&)>& adjust = nullptr);
    ~SimRig();
    SimRig(const SimRig&) = delete;
    SimRig& operator=(const SimRig&) = delete;

    [[nodiscard]] bool started() const { return started_; }
    [[nodiscard]] const PrmRecord* prm() const { return prm_; }
    [[nodiscard]] const std::string& prmPath() const { return prmPath_; }
    torv::sim::Simulator& sim() { return *sim_; }
    [[nodiscard]] const TempDir& dir() const { return dir_; }

    // A DeviceSetup for COM1 at 10 MHz x 1.
    [[nodiscard]] DeviceSetup setup(uint8_t commandOptions = 0, uint8_t securityFlags = 0) const;
    // Fails the running test when the simulator saw a protocol violation.
    void expectNoViolations() const;

private:
    TempDir dir_;
    std::string prmPath_;
    PrmRecord* prm_ = nullptr;
    std::unique_ptr<torv::sim::Simulator> sim_;
    bool started_ = false;
};

} // namespace torv::test
