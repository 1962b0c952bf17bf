// A connected device for the command tests: the simulator on a private port,
// a flash context that collects its records, load images made from bytes,
// and one call per command that waits until the command's whole chain has
// ended.
#pragma once

#include "control/torvctl.h"
#include "sim/simulator.h"
#include "tests/support/flash_session.h"
#include "tests/support/load_files.h"
#include "tests/support/prm_builder.h"
#include "tests/support/sim_rig.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace torv::test {

using Records = std::vector<ProgressRecord>;

RangeSelection chipRange();
RangeSelection blockRange(uint32_t startBlock, uint32_t endBlock, uint8_t kind = PRR_RANGE_BLOCK);

// A PRM whose device answers the signature in the short form (block number
// commands, geometry in the signature reply); 9600 then 115200.
PrmSpec shortFormDevice();

class CommandRig {
public:
    explicit CommandRig(const PrmSpec& spec = PrmSpec{},
                        const std::function<void(torv::sim::Options&)>& adjust = nullptr);
    ~CommandRig();

    torv::sim::Simulator& sim() { return rig_.sim(); }
    FlashSession& session() { return session_; }
    FlashContext* ctx() { return session_.ctx(); }
    const PrmRecord* prm() const { return rig_.prm(); }

    // PRRFlshReset with these options and security flags; the test fails
    // unless it ends with the connect result record. The simulator's command
    // list is cleared afterwards, so that it shows the next command only.
    void connect(uint8_t options = 0, uint8_t securityFlags = 0);

    Records blank(const RangeSelection& range, int32_t wholeDevice = 0);
    Records erase(const RangeSelection& range, int32_t wholeDevice = 0);
    Records program(const RangeSelection& range, LoadImage* image, int32_t wholeDevice = 0);
    Records verify(const RangeSelection& range, LoadImage* image, int32_t wholeDevice = 0);
    Records checksum(const RangeSelection& range, LoadImage* image);
    Records security();
    Records autoprocedure(const RangeSelection& range, LoadImage* image, int32_t wholeDevice = 0);

    // An Intel HEX load file of `bytes` at `address`, read to completion.
    LoadImage* load(uint32_t address, std::span<const uint8_t> bytes);

    // Command codes the simulator received since the last connect.
    std::vector<uint8_t> commandCodes();
    // The data of the one command with this code (fails the test unless
    // exactly one arrived).
    std::vector<uint8_t> commandData(uint8_t code);

    void expectNoViolations() const { rig_.expectNoViolations(); }

private:
    SimRig rig_;
    FlashSession session_;
    std::vector<std::unique_ptr<LoadedImage>> images_;
    int fileCount_ = 0;
};

// Records with this text.
size_t countText(const Records& records, const std::string& text);
// The percents of the "... <%d%%>..." records with this prefix, in order.
std::vector<int> percentRecords(const Records& records, const std::string& prefix);
// True when `wanted` appear in `records` in this order (others may lie between).
bool inOrder(const Records& records, const std::vector<std::string>& wanted);

} // namespace torv::test
