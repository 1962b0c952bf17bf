// End-to-end fixture: the simulator on a private port directory (COM1,
// TORV_PORT_DIR set, inherited by torv-cli), more simulators for gang runs,
// load files, and torv-cli runs with --prm and --port filled in.
#pragma once

#include "sim/simulator.h"
#include "tests/cli/cli_process.h"
#include "tests/support/load_files.h"
#include "tests/support/prm_builder.h"
#include "tests/support/sim_rig.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace torv::cli_test {

class CliDeviceTest : public ::testing::Test {
protected:
    // Starts the rig (COM1); `adjust` may change the simulator's options.
    void startRig(const torv::test::PrmSpec& spec = {},
                  const std::function<void(torv::sim::Options&)>& adjust = nullptr);
    torv::test::SimRig& rig() { return *rig_; }
    torv::sim::Simulator& sim() { return rig_->sim(); }
    [[nodiscard]] std::string portDir() const;

    // Another simulator of the same device as COM<number> in the rig's port folder.
    torv::sim::Simulator& addSimulator(unsigned number,
                                       const std::function<void(torv::sim::Options&)>& adjust = nullptr);

    // An Intel HEX file in the rig's folder.
    std::string hexFile(const std::string& name, uint32_t address, const std::vector<uint8_t>& bytes);
    std::string writeFile(const std::string& name, const std::string& text);

    // torv-cli --prm <rig's PRM> --port 1 <arguments>
    CliRun cli(const std::vector<std::string>& arguments, const CliRunOptions& options = {});

    void TearDown() override;

private:
    std::unique_ptr<torv::test::SimRig> rig_;
    std::vector<std::unique_ptr<torv::sim::Simulator>> extra_;
};

// The output for a failed expectation.
std::string describe(const CliRun& run);

} // namespace torv::cli_test
