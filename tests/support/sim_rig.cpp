/*
 * Builds a simulated programmer for one test: writes the PRM text of a spec into a private
 * directory, parses it with `PRRReadPRM`, creates a `ports` directory there and points
 * `TORV_PORT_DIR` at it. The simulator's options come from the parsed record's first entry,
 * `adjust` may then override them, and the simulator is started as COM1. If parsing fails, the
 * constructor reports a test failure and returns early, leaving `sim_` null and `started()` false.
 * The destructor stops the simulator, frees the record and unsets the variable.
 */
#include "tests/support/sim_rig.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace torv::test {

SimRig::SimRig(const PrmSpec& spec, const std::function<void(torv::sim::Options&)>& adjust)
{
    prmPath_ = dir_.write("device.prm", prmText(spec));
    prm_ = PRRReadPRM(prmPath_.c_str(), 0);
    if (!prm_) {
        ADD_FAILURE() << "PRRReadPRM failed on the test PRM file";
        return;
    }
    std::filesystem::create_directories(dir_.path() / "ports");
    // The variable is process-wide; the third argument overwrites any value left by an earlier
    // rig.
    setenv("TORV_PORT_DIR", (dir_.path() / "ports").c_str(), 1);

    torv::sim::Options options;
    options.portDir = (dir_.path() / "ports").string();
    options.comNumber = 1;
    options.identity = torv::sim::identityFromPrm(*prm_, 0);
    // The simulator is given the command-gap time code exactly as the parsed PRM holds it.
    options.commandGapCode = prm_->entries[0].slots[PRR_SLOT_0].words.h4[1];
    const PmtSignature& sig = prm_->entries[0].slots[PRR_SLOT_16].signature;
    // Only the extcode, spec and devext bytes decide; the vendor byte is not checked, so 10 7F 04
    // FE is high speed and 10 7F 04 7C is not.
    options.highSpeed = sig.extcode == 0x7F && sig.spec == 0x04 && sig.devext == 0xFE;
    if (adjust) {
        adjust(options);
    }
    sim_ = std::make_unique<torv::sim::Simulator>(options);
    std::string error;
    started_ = sim_->start(&error);
    if (!started_) {
        ADD_FAILURE() << "simulator did not start: " << error;
    }
}

SimRig::~SimRig()
{
    if (sim_) {
        sim_->stop();
    }
    PRRFreePRM(prm_);
    unsetenv("TORV_PORT_DIR");
}

DeviceSetup SimRig::setup(uint8_t commandOptions, uint8_t securityFlags) const
{
    // Frequency 10.0 and multiply rate 1.0 match the defaults written into the PRM file, so the
    // device and the settings agree.
    DeviceSetup s{};
    s.frequency = 10.0;
    s.multiplyRate = 1.0;
    s.port = 1;
    s.commandOptions = commandOptions;
    s.securityFlags = securityFlags;
    return s;
}

void SimRig::expectNoViolations() const
{
    if (!sim_) {
        return;
    }
    // Each recorded violation becomes its own test failure.
    for (const auto& v : sim_->violations()) {
        ADD_FAILURE() << "simulator: " << v;
    }
}

} // namespace torv::test
