// The port map: TORV_PORT_DIR, the user's port directory, the built-in table.
#include "control/core/serial_link.h"
#include "tests/serial/port_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace torv {
namespace {

namespace fs = std::filesystem;
using test::PortEnv;
using test::TempDir;

// The env member is constructed before SetUp changes anything and destroyed last, after the
// temporary config folder, so every test ends with the caller's variables back.
class PortMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A config directory without entries: only the built-in table applies.
        PortEnv::unset("TORV_PORT_DIR");
        // Pointing XDG_CONFIG_HOME at an empty temporary folder keeps the real user's port entries
        // out of the results.
        PortEnv::set("XDG_CONFIG_HOME", config.path().string());
        portDir = config.path() / "torv" / "ports";
        fs::create_directories(portDir);
    }
    void addEntry(unsigned n, const std::string& target)
    {
        // An entry is a symbolic link named COM<n>; its target need not exist.
        fs::create_symlink(target, portDir / ("COM" + std::to_string(n)));
    }

    PortEnv env;
    TempDir config;
    fs::path portDir;
};

// The table maps 1–32 to ttyS(n-1), 33–64 to ttyUSB(n-33) and 65–96 to ttyACM(n-65), so for
// example COM40 would be ttyUSB7; 0 and anything above 96 map to an empty path.
TEST_F(PortMapTest, BuiltInTable)
{
    struct Case {
        unsigned port;
        const char* device;
    } cases[] = {
        {1, "/dev/ttyS0"},
        {9, "/dev/ttyS8"},
        {10, "/dev/ttyS9"},
        {32, "/dev/ttyS31"},
        {33, "/dev/ttyUSB0"},
        {64, "/dev/ttyUSB31"},
        {65, "/dev/ttyACM0"},
        {96, "/dev/ttyACM31"},
        {97, ""},
        {0, ""},
        {65535, ""},
        {4294967295u, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(portDevicePath(c.port), c.device) << "COM" << c.port;
}

// With TORV_PORT_DIR set, the result is always that folder plus COM<n>, whether or not the file
// exists and whatever the user folder holds; only port 0 still gives an empty path.
TEST_F(PortMapTest, PortDirectoryIsTheOnlySourceWhenSet)
{
    TempDir ports;
    addEntry(3, "/dev/ttyUSB7"); // a user entry that must not win
    PortEnv::set("TORV_PORT_DIR", ports.path().string());
    EXPECT_EQ(portDevicePath(3), ports.file("COM3"));
    EXPECT_EQ(portDevicePath(1), ports.file("COM1")) << "even when the entry does not exist";
    EXPECT_EQ(portDevicePath(200), ports.file("COM200")) << "numbers beyond the table map too";
    EXPECT_EQ(portDevicePath(0), "");
}

TEST_F(PortMapTest, EmptyPortDirectoryCountsAsUnset)
{
    // An empty value falls through to the table: COM2 is ttyS1.
    PortEnv::set("TORV_PORT_DIR", "");
    EXPECT_EQ(portDevicePath(2), "/dev/ttyS1");
}

// An entry counts when the link itself exists, even dangling, and the result is the entry's path,
// not its target.
TEST_F(PortMapTest, UserEntryWinsOverTheTableWhenItExists)
{
    addEntry(3, "/dev/ttyUSB7");
    addEntry(40, "/nonexistent/device"); // dangling: still the entry
    EXPECT_EQ(portDevicePath(3), (portDir / "COM3").string());
    EXPECT_EQ(portDevicePath(40), (portDir / "COM40").string());
    EXPECT_EQ(portDevicePath(4), "/dev/ttyS3");
    addEntry(120, "/dev/ttyUSB0");
    EXPECT_EQ(portDevicePath(120), (portDir / "COM120").string()) << "an entry maps beyond the table";
}

// The user folder falls back to HOME/.config when XDG_CONFIG_HOME is unset, empty or relative;
// with neither usable, only the table is left, so COM7 becomes ttyS6.
TEST_F(PortMapTest, HomeConfigWhenXdgConfigHomeIsUnsetOrRelative)
{
    TempDir home;
    fs::create_directories(home.path() / ".config" / "torv" / "ports");
    fs::create_symlink("/dev/null", home.path() / ".config" / "torv" / "ports" / "COM7");
    PortEnv::set("HOME", home.path().string());
    const std::string expected = (home.path() / ".config/torv/ports/COM7").string();

    PortEnv::unset("XDG_CONFIG_HOME");
    EXPECT_EQ(portDevicePath(7), expected);
    PortEnv::set("XDG_CONFIG_HOME", "");
    EXPECT_EQ(portDevicePath(7), expected);
    PortEnv::set("XDG_CONFIG_HOME", "relative/dir");
    EXPECT_EQ(portDevicePath(7), expected);

    PortEnv::unset("HOME");
    PortEnv::unset("XDG_CONFIG_HOME");
    EXPECT_EQ(portDevicePath(7), "/dev/ttyS6");
}

} // namespace
} // namespace torv
