/*
 * Provides the two device identities the simulator tests use and the SimTest steps built around
 * them. options() puts the simulator's port directory inside the test's temporary directory and
 * picks high speed from the identity. start() hands the options to a Simulator, then opens the
 * host's end on the COM link it publishes, and connect() and the frame readers then talk over that
 * line. TearDown closes the host's end before it stops the simulator.
 */
#include "sim_fixture.h"

namespace torv::simtest {

torv::sim::DeviceIdentity shortDevice()
{
    torv::sim::DeviceIdentity id;
    id.signature = {0x10, 0x7F, 0x03, 0x00};
    id.extended = false;
    id.name = "KT7F0032";
    id.endAddress = 0x7FFF;
    // Block ends run 0x3FF, 0x7FF and so on up to 0x7FFF in steps of 0x400, which gives 32 blocks,
    // the last ending at endAddress.
    for (uint32_t end = 0x3FF; end <= 0x7FFF; end += 0x400) {
        id.blockEnds.push_back(end);
    }
    id.areaEnds = {0x7FFF};
    id.version = {0, 1, 0, 1, 2, 3};
    return id;
}

torv::sim::DeviceIdentity extendedDevice()
{
    torv::sim::DeviceIdentity id = shortDevice();
    id.signature = {0x10, 0x7F, 0x04, 0xFE};
    id.extended = true;
    id.bootBlock = 1;
    return id;
}

torv::sim::Options SimTest::options(const torv::sim::DeviceIdentity& identity) const
{
    torv::sim::Options o;
    o.portDir = (dir.path() / "ports").string();
    o.comNumber = 3;
    o.identity = identity;
    // Only an extended identity with signature bytes 04 FE runs at high speed, so extendedDevice()
    // does and shortDevice() does not.
    o.highSpeed = identity.extended && identity.signature[2] == 0x04 && identity.signature[3] == 0xFE;
    return o;
}

void SimTest::start(torv::sim::Options o)
{
    highSpeed = o.highSpeed;
    // The link path is built before `o` is moved into the Simulator, after which `o` is moved-from
    // and cannot be relied on.
    std::string link = o.portDir + "/COM" + std::to_string(o.comNumber);
    sim = std::make_unique<torv::sim::Simulator>(std::move(o));
    std::string error;
    ASSERT_TRUE(sim->start(&error)) << error;
    host = std::make_unique<HostLine>(link);
    ASSERT_TRUE(host->isOpen());
    // A high-speed device is talked to at 115200 from the start, which is why connect() passes
    // !highSpeed.
    if (highSpeed) {
        host->setSpeed(115200);
    }
}

void SimTest::TearDown()
{
    // The host's end is closed before the simulator stops.
    host.reset();
    if (sim) {
        sim->stop();
    }
}

void SimTest::connect()
{
    ASSERT_TRUE(host->connect(*sim, !highSpeed)) << violationText();
}

std::vector<uint8_t> SimTest::dataReply()
{
    std::vector<uint8_t> frame = host->read(2);
    // A short read is returned as it is, so the caller's comparison fails instead of the read
    // going on.
    if (frame.size() < 2) {
        return frame;
    }
    // A length byte of 0 stands for 256 data bytes, and the checksum and end mark add 2: a 6-byte
    // reply reads 8 more bytes, 10 in all.
    size_t length = frame[1] == 0 ? 256 : frame[1];
    std::vector<uint8_t> rest = host->read(length + 2);
    frame.insert(frame.end(), rest.begin(), rest.end());
    return frame;
}

std::string SimTest::violationText() const
{
    std::string text;
    if (sim) {
        for (const auto& v : sim->violations()) {
            text += v + "\n";
        }
    }
    return text;
}

} // namespace torv::simtest
