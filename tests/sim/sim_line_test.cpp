// The line itself: byte timing, the published link, the flash file.
#include "sim_fixture.h"

#include <filesystem>
#include <fstream>

namespace torv::simtest {
namespace {

using Clock = std::chrono::steady_clock;

class Line : public SimTest {};

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

TEST_F(Line, ByteTimingHoldsBothDirectionsToTheLineRate)
{
    auto o = options(shortDevice());
    o.byteTiming = true;
    start(o);
    host->send({0x00});
    host->send({0x00});
    // 5 bytes in and 5 bytes out at 9600 bit/s: 10 x 1.04 ms at the least.
    auto t0 = Clock::now();
    host->send(commandFrame(0x00));
    EXPECT_EQ(status(), status1(0x06));
    EXPECT_GE(msSince(t0), 9.5);

    host->command(*sim, 0x90, {0x01, 0x00, 0x00, 0x05});
    // The frequency's status waits for the host's switch, and the signature
    // follows it: 5 + 5 + 5 + 121 bytes of 86.8 us each at 115200, 11.8 ms.
    t0 = Clock::now();
    host->setSpeed(115200);
    ASSERT_EQ(status(), status1(0x06));
    host->send(commandFrame(0xC0));
    EXPECT_EQ(status(), status1(0x06));
    EXPECT_EQ(dataReply().size(), 121u);
    EXPECT_GE(msSince(t0), 11.0);
    EXPECT_EQ(sim->violations(), std::vector<std::string>{});
}

// The serving thread wakes up late for every data frame: the frames still
// arrive whole and in order, and the line rate stays a floor. That the delays
// fall inside each frame's own time on the line instead of adding to it is
// checked on the line clock with made-up times (line_timing_test), where a
// loaded machine cannot change the result.
TEST_F(Line, ByteTimingAbsorbsLateWakeUps)
{
    auto o = options(extendedDevice()); // 115200 from the reset on
    o.byteTiming = true;
    start(o);
    // Timed from before the first byte: every frame that follows an answer is
    // counted from that answer's end, so the chain of line times starts at
    // the reset pulse. Timed from a later status, the host's own delay in
    // taking it would be absorbed too and the floor would not hold.
    const auto t0 = Clock::now();
    connect();
    constexpr size_t kFrames = 16;
    std::vector<uint8_t> bytes(kFrames * 256);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    host->send(commandFrame(0x40, address6(0, static_cast<uint32_t>(bytes.size() - 1))));
    ASSERT_EQ(status(), status1(0x06));

    for (size_t frame = 0; frame < kFrames; ++frame) {
        sim->delayNextRead(20ms); // most of the frame's 22.6 ms
        host->send(dataFrame(std::span(bytes).subspan(frame * 256, 256), frame + 1 == kFrames));
        ASSERT_EQ(status(2), status2(0x06, 0x06)) << frame;
    }
    const double elapsed = msSince(t0);
    ASSERT_EQ(status(), status1(0x06));

    // 266 bytes of 86.8 us a frame: 369 ms at the least, however late either
    // side wakes up.
    EXPECT_GE(elapsed, 360.0);
    auto flash = sim->flash();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), flash.begin()));
    EXPECT_EQ(sim->violations(), std::vector<std::string>{});
}

TEST_F(Line, PublishedLinkReplacesAStaleOneAndGoesAtStop)
{
    auto o = options(shortDevice());
    std::filesystem::create_directories(o.portDir);
    std::string link = o.portDir + "/COM3";
    std::filesystem::create_symlink("/nonexistent/tty", link);
    start(o);
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim->devicePath());
    host.reset();
    sim->stop();
    EXPECT_FALSE(std::filesystem::is_symlink(link));
}

TEST_F(Line, HostCanCloseAndReopenThePort)
{
    start(options(shortDevice()));
    for (int round = 0; round < 3; ++round) {
        host = std::make_unique<HostLine>(dir.path().string() + "/ports/COM3");
        ASSERT_TRUE(host->isOpen()) << round;
        host->send({0x00});
        host->send({0x00});
        host->send(commandFrame(0x00));
        EXPECT_EQ(status(), status1(0x06));
    }
    EXPECT_EQ(sim->violations(), std::vector<std::string>{});
}

TEST_F(Line, FlashIsLoadedAtStartAndSavedAtStop)
{
    std::vector<uint8_t> initial(100);
    for (size_t i = 0; i < initial.size(); ++i) {
        initial[i] = static_cast<uint8_t>(i);
    }
    std::string flashFile = dir.write("in.bin", std::string(initial.begin(), initial.end()));
    auto o = options(shortDevice());
    o.flashFile = flashFile;
    o.saveFile = dir.file("out.bin");
    start(o);
    auto flash = sim->flash();
    ASSERT_EQ(flash.size(), 0x8000u);
    EXPECT_EQ(std::vector<uint8_t>(flash.begin(), flash.begin() + 100), initial);
    EXPECT_EQ(flash[100], 0xFF);

    connect();
    host->send(commandFrame(0x40, address6(0x200, 0x201)));
    ASSERT_EQ(status(), status1(0x06));
    host->send(dataFrame(std::vector<uint8_t>{0xAB, 0xCD}, true));
    ASSERT_EQ(status(2), status2(0x06, 0x06));
    ASSERT_EQ(status(), status1(0x06));
    host.reset();
    sim->stop();

    std::ifstream in(dir.file("out.bin"), std::ios::binary);
    std::vector<uint8_t> saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(saved.size(), 0x8000u);
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.begin() + 100), initial);
    EXPECT_EQ(saved[0x200], 0xAB);
    EXPECT_EQ(saved[0x201], 0xCD);
    EXPECT_EQ(saved[0x202], 0xFF);
}

TEST_F(Line, StartFailsWithAReason)
{
    struct Case {
        const char* name;
        std::string flashFile;
        std::string portDir;
        const char* text;
    };
    const Case cases[] = {
        {"missing flash file", "/nonexistent/flash.bin", (dir.path() / "ports").string(), "cannot read"},
        {"port directory is a file", "", dir.write("plain", "x") + "/sub", "symlink"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = options(shortDevice());
        o.flashFile = c.flashFile;
        o.portDir = c.portDir;
        torv::sim::Simulator s(o);
        std::string error;
        EXPECT_FALSE(s.start(&error));
        EXPECT_NE(error.find(c.text), std::string::npos) << error;
    }
}

} // namespace
} // namespace torv::simtest
