/*
 * Supports end-to-end CLI tests. startRig builds a SimRig and requires that it started.
 * addSimulator starts more simulators in the same port directory, configured from the rig's PRM
 * file. cli runs torv-cli with the rig's PRM and port 1 put before the caller's arguments. Every
 * helper except TearDown dereferences rig_, so startRig must run first. TearDown checks and stops
 * the extra simulators before the rig itself.
 */
#include "tests/cli/cli_fixture.h"

namespace torv::cli_test {

void CliDeviceTest::startRig(const torv::test::PrmSpec& spec,
                             const std::function<void(torv::sim::Options&)>& adjust)
{
    rig_ = std::make_unique<torv::test::SimRig>(spec, adjust);
    // A fatal assertion in a helper returns only from startRig, so the calling test keeps running
    // unless it checks for failures itself.
    ASSERT_TRUE(rig_->started());
}

std::string CliDeviceTest::portDir() const
{
    return (rig_->dir().path() / "ports").string();
}

torv::sim::Simulator& CliDeviceTest::addSimulator(unsigned number,
                                                  const std::function<void(torv::sim::Options&)>& adjust)
{
    const PrmRecord& prm = *rig_->prm();
    torv::sim::Options options;
    options.portDir = portDir();
    options.comNumber = number;
    options.identity = torv::sim::identityFromPrm(prm, 0);
    // The command gap and identity come from the first PRM entry, the same source for every
    // simulator added.
    options.commandGapCode = prm.entries[0].slots[PRR_SLOT_0].words.h4[1];
    const PmtSignature& sig = prm.entries[0].slots[PRR_SLOT_16].signature;
    // High speed is set only when all three signature fields match these values.
    options.highSpeed = sig.extcode == 0x7F && sig.spec == 0x04 && sig.devext == 0xFE;
    // Runs after the PRM-derived defaults, so it can override any of them.
    if (adjust) {
        adjust(options);
    }
    // Held through unique_ptr, so the returned reference stays valid as extra_ grows, until
    // TearDown clears it.
    extra_.push_back(std::make_unique<torv::sim::Simulator>(options));
    std::string error;
    // EXPECT rather than ASSERT, so a failed start is reported but the reference is still
    // returned.
    EXPECT_TRUE(extra_.back()->start(&error)) << error;
    return *extra_.back();
}

std::string CliDeviceTest::hexFile(const std::string& name, uint32_t address,
                                   const std::vector<uint8_t>& bytes)
{
    return rig_->dir().write(name, torv::test::intelHex(address, bytes));
}

std::string CliDeviceTest::writeFile(const std::string& name, const std::string& text)
{
    return rig_->dir().write(name, text);
}

CliRun CliDeviceTest::cli(const std::vector<std::string>& arguments, const CliRunOptions& options)
{
    // Fixed options come first; any --prm or --port in `arguments` follows them.
    std::vector<std::string> all{"--prm", rig_->prmPath(), "--port", "1"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runCli(all, options);
}

void CliDeviceTest::TearDown()
{
    // Violations are collected before stop so none are lost when a simulator shuts down.
    for (auto& sim : extra_) {
        for (const std::string& violation : sim->violations()) {
            ADD_FAILURE() << "simulator: " << violation;
        }
        sim->stop();
    }
    extra_.clear();
    // rig_ is null when startRig was never called.
    if (rig_) {
        rig_->expectNoViolations();
    }
    rig_.reset();
}

std::string describe(const CliRun& run)
{
    return "exit " + std::to_string(run.status) + "\n--- stdout\n" + run.out + "--- stderr\n" + run.err;
}

} // namespace torv::cli_test
