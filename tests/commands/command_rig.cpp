/*
 * Runs each flash command against the simulator and returns every progress record the command's
 * chain wrote; the free helpers then search those records by text, percent and order. connect
 * opens the context with the setup's options and security flags and clears the simulator's command
 * list, so commandCodes and commandData show only what the next command sent; the port closes
 * after each command, so every command needs its own connect. Load images are written as Intel HEX
 * files in the rig's directory and owned by the rig, so the returned pointers stay valid for the
 * rig's lifetime.
 */
#include "tests/commands/command_rig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace torv::test {

// Only the kind is set; the block numbers stay zero from the value initialization.
RangeSelection chipRange()
{
    RangeSelection range{};
    range.kind = PRR_RANGE_CHIP;
    return range;
}

// Both block numbers are inclusive: blocks 0 to 1 of 0x400 bytes cover 0x000 to 0x7FF.
RangeSelection blockRange(uint32_t startBlock, uint32_t endBlock, uint8_t kind)
{
    RangeSelection range{};
    range.kind = kind;
    range.startBlock = startBlock;
    range.endBlock = endBlock;
    return range;
}

// Only the first entry's signature differs from the default spec.
PrmSpec shortFormDevice()
{
    PrmSpec spec;
    spec.entries[0].signature = {0x10, 0x7F, 0x03, 0x00};
    return spec;
}

// adjust edits the simulator's options before it starts, which is how tests arm faults or byte
// timing.
CommandRig::CommandRig(const PrmSpec& spec, const std::function<void(torv::sim::Options&)>& adjust)
    : rig_(spec, adjust)
{}

CommandRig::~CommandRig() = default;

void CommandRig::connect(uint8_t options, uint8_t securityFlags)
{
    // These ASSERTs return early from this void function, so a failed start or connect leaves the
    // command list as it was.
    ASSERT_TRUE(rig_.started());
    const DeviceSetup setup = rig_.setup(options, securityFlags);
    const Records records = session_.connect(setup, rig_.prm());
    ASSERT_NE(connectResult(records), nullptr) << "connect failed; errors: " << errorCodes(records).size();
    sim().clearCommands();
}

Records CommandRig::blank(const RangeSelection& range, int32_t wholeDevice)
{
    // Each entry point must accept the call with 0; its outcome, errors included, arrives only as
    // records, which run collects until the chain ends.
    return session_.run([&] { EXPECT_EQ(PRRFlshBlnk(ctx(), prm(), &range, wholeDevice), 0); });
}

Records CommandRig::erase(const RangeSelection& range, int32_t wholeDevice)
{
    return session_.run([&] { EXPECT_EQ(PRRFlshErase(ctx(), prm(), &range, wholeDevice), 0); });
}

Records CommandRig::program(const RangeSelection& range, LoadImage* image, int32_t wholeDevice)
{
    return session_.run([&] { EXPECT_EQ(PRRFlshProg(ctx(), prm(), &range, image, wholeDevice), 0); });
}

Records CommandRig::verify(const RangeSelection& range, LoadImage* image, int32_t wholeDevice)
{
    return session_.run([&] { EXPECT_EQ(PRRFlshVerify(ctx(), prm(), &range, image, wholeDevice), 0); });
}

Records CommandRig::checksum(const RangeSelection& range, LoadImage* image)
{
    return session_.run([&] { EXPECT_EQ(PRRFlshChecksum(ctx(), prm(), &range, image), 0); });
}

Records CommandRig::security()
{
    // Passes 0, 0 for the two extra arguments, so the flags come from the setup given to connect.
    return session_.run([&] { EXPECT_EQ(PRRFlshSecurity(ctx(), prm(), 0, 0), 0); });
}

Records CommandRig::autoprocedure(const RangeSelection& range, LoadImage* image, int32_t wholeDevice)
{
    return session_.run([&] { EXPECT_EQ(PRRFlshEPV(ctx(), prm(), &range, image, wholeDevice), 0); });
}

LoadImage* CommandRig::load(uint32_t address, std::span<const uint8_t> bytes)
{
    // A running counter gives each image its own file name, so an earlier image's file is never
    // overwritten.
    const std::string name = "image" + std::to_string(fileCount_++) + ".hex";
    const std::string path = rig_.dir().write(name, intelHex(address, bytes));
    // The LoadedImage is kept in images_ so the LoadImage it hands out outlives this call.
    images_.push_back(std::make_unique<LoadedImage>(path));
    EXPECT_TRUE(images_.back()->complete());
    return images_.back()->get();
}

std::vector<uint8_t> CommandRig::commandCodes()
{
    std::vector<uint8_t> codes;
    for (const auto& command : rig_.sim().commands()) {
        codes.push_back(command.code);
    }
    return codes;
}

// Fails the test unless exactly one command has this code; on none it returns empty data, on
// several the first one's.
std::vector<uint8_t> CommandRig::commandData(uint8_t code)
{
    std::vector<std::vector<uint8_t>> found;
    for (const auto& command : rig_.sim().commands()) {
        if (command.code == code) {
            found.push_back(command.data);
        }
    }
    EXPECT_EQ(found.size(), 1u) << "commands with code " << int{code};
    return found.empty() ? std::vector<uint8_t>{} : found.front();
}

size_t countText(const Records& records, const std::string& text)
{
    return static_cast<size_t>(std::count_if(records.begin(), records.end(),
                                             [&](const ProgressRecord& r) { return text == r.text; }));
}

std::vector<int> percentRecords(const Records& records, const std::string& prefix)
{
    std::vector<int> percents;
    for (const auto& r : records) {
        const std::string text = r.text;
        // rfind from position 0 is a starts-with test on prefix plus " <".
        if (text.rfind(prefix + " <", 0) == 0) {
            percents.push_back(r.percent);
            // The whole text must have the exact form, e.g. percent 30 with "Flash Programming"
            // must read "Flash Programming <30%>...".
            EXPECT_EQ(text, prefix + " <" + std::to_string(r.percent) + "%>...");
        }
    }
    return percents;
}

// Greedy match in one pass: each wanted text is looked for only after the previous one was found.
// Wanted {A, C} matches records A, B, C; wanted {C, A} does not.
bool inOrder(const Records& records, const std::vector<std::string>& wanted)
{
    size_t next = 0;
    for (const auto& r : records) {
        if (next < wanted.size() && wanted[next] == r.text) {
            ++next;
        }
    }
    return next == wanted.size();
}

} // namespace torv::test
