// The port map shared by the control library and the front ends: every
// combination of TORV_PORT_DIR, XDG_CONFIG_HOME and HOME as one table, the
// built-in table, and the names of map entries.
#include "platform/port_map.h"
#include "tests/serial/port_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace torv::platform {
namespace {

namespace fs = std::filesystem;
using test::PortEnv;
using test::TempDir;

// A variable of one case: nullopt unsets it; "@ports", "@config" and "@home"
// stand for the case's folders.
using Setting = std::optional<std::string>;

// expected uses the same "@" marks as the variables, and is expanded before comparison so the rows
// do not depend on the temporary folder.
struct EnvCase {
    const char* name;
    Setting portDir;
    Setting xdgConfigHome;
    Setting home;
    unsigned port;
    const char* expected; // with "@..." folders; "" when nothing maps the port
    PortSource source;
};

class PortMapEnvironment : public ::testing::Test {
protected:
    void SetUp() override
    {
        // COM3 has an entry in both user maps, COM40 a dangling one in the
        // XDG map, COM120 one beyond the table; COM5 has none.
        for (const fs::path& dir : {xdgMap(), homeMap()}) {
            fs::create_directories(dir);
            fs::create_symlink("/dev/null", dir / "COM3");
        }
        // COM40 points at a device that does not exist. COM120 is a number beyond the built-in
        // table.
        fs::create_symlink("/nonexistent/device", xdgMap() / "COM40");
        fs::create_symlink("/dev/null", xdgMap() / "COM120");
    }

    // These paths match the expectations written as "@config/torv/ports/..." and
    // "@home/.config/torv/ports/...".
    [[nodiscard]] fs::path xdgMap() const { return root.path() / "config" / "torv" / "ports"; }
    [[nodiscard]] fs::path homeMap() const { return root.path() / "home" / ".config" / "torv" / "ports"; }

    // Only a leading mark is replaced, since rfind(mark, 0) == 0 tests for a prefix. For example,
    // "@config/torv/ports/COM3" becomes <root>/config/torv/ports/COM3. Text without a mark, such
    // as "/dev/ttyS1" or "", comes back unchanged.
    [[nodiscard]] std::string expand(const std::string& text) const
    {
        const std::pair<std::string, std::string> folders[] = {
            {"@ports", (root.path() / "ports").string()},
            {"@config", (root.path() / "config").string()},
            {"@home", (root.path() / "home").string()},
        };
        for (const auto& [mark, folder] : folders) {
            if (text.rfind(mark, 0) == 0) {
                return folder + text.substr(mark.size());
            }
        }
        return text;
    }

    // An empty Setting sets the variable to an empty string rather than unsetting it, which the
    // "empty ..." rows rely on.
    void apply(const char* variable, const Setting& setting) const
    {
        if (setting) {
            PortEnv::set(variable, expand(*setting));
        } else {
            PortEnv::unset(variable);
        }
    }

    PortEnv env;
    TempDir root;
};

TEST_F(PortMapEnvironment, EveryVariableCombination)
{
    const Setting unset;
    const EnvCase cases[] = {
        {"port dir is the only source", "@ports", "@config", "@home", 3, "@ports/COM3", PortSource::PortDir},
        {"port dir entry need not exist", "@ports", unset, unset, 1, "@ports/COM1", PortSource::PortDir},
        {"port dir maps beyond the table", "@ports", unset, unset, 200, "@ports/COM200", PortSource::PortDir},
        {"port dir never maps COM0", "@ports", unset, unset, 0, "", PortSource::None},
        {"empty port dir counts as unset: user map", "", "@config", unset, 3, "@config/torv/ports/COM3",
         PortSource::ConfigMap},
        {"empty port dir counts as unset: table", "", "@config", unset, 2, "/dev/ttyS1", PortSource::BuiltIn},
        {"empty port dir, nothing else set", "", unset, unset, 2, "/dev/ttyS1", PortSource::BuiltIn},
        {"xdg map entry wins over the table", unset, "@config", "@home", 3, "@config/torv/ports/COM3",
         PortSource::ConfigMap},
        {"a dangling entry is still the entry", unset, "@config", unset, 40, "@config/torv/ports/COM40",
         PortSource::ConfigMap},
        {"a map entry maps beyond the table", unset, "@config", unset, 120, "@config/torv/ports/COM120",
         PortSource::ConfigMap},
        {"no entry: the table", unset, "@config", "@home", 5, "/dev/ttyS4", PortSource::BuiltIn},
        {"no xdg: the home map", unset, unset, "@home", 3, "@home/.config/torv/ports/COM3",
         PortSource::ConfigMap},
        {"empty xdg: the home map", unset, "", "@home", 3, "@home/.config/torv/ports/COM3",
         PortSource::ConfigMap},
        {"relative xdg is ignored", unset, "relative/dir", "@home", 3, "@home/.config/torv/ports/COM3",
         PortSource::ConfigMap},
        {"no xdg, empty home: the table", unset, unset, "", 3, "/dev/ttyS2", PortSource::BuiltIn},
        {"nothing set: the table", unset, unset, unset, 3, "/dev/ttyS2", PortSource::BuiltIn},
        {"nothing maps COM97", unset, unset, unset, 97, "", PortSource::None},
    };
    for (const EnvCase& c : cases) {
        apply("TORV_PORT_DIR", c.portDir);
        apply("XDG_CONFIG_HOME", c.xdgConfigHome);
        apply("HOME", c.home);
        const std::string expected = expand(c.expected);
        // Each row is checked twice: once through locatePort over the map read from the
        // environment, and once through portDevicePath.
        PortLocation location = locatePort(portMapFromEnvironment(), c.port);
        EXPECT_EQ(location.path, expected) << c.name;
        EXPECT_EQ(location.source, c.source) << c.name;
        EXPECT_EQ(portDevicePath(c.port), expected) << c.name << " (the library's view)";
    }
}

TEST(PortMap, BuiltInTable)
{
    const std::pair<unsigned, const char*> cases[] = {
        {1, "ttyS0"},     {9, "ttyS8"}, {32, "ttyS31"}, {33, "ttyUSB0"}, {64, "ttyUSB31"},  {65, "ttyACM0"},
        {96, "ttyACM31"}, {0, ""},      {97, ""},       {65535, ""},     {4294967295u, ""},
    };
    PortMap map;
    // devRoot replaces the device folder prefix, so the table's paths are built under /devroot. An
    // empty name yields an empty path.
    map.devRoot = "/devroot";
    for (const auto& [number, name] : cases) {
        EXPECT_EQ(builtInDeviceName(number), name) << number;
        PortLocation location = locatePort(map, number);
        EXPECT_EQ(location.path, *name == '\0' ? std::string() : "/devroot/" + std::string(name)) << number;
    }
}

TEST(PortMap, ComNumbersOfNames)
{
    const std::pair<const char*, std::optional<unsigned>> cases[] = {
        {"COM1", 1u},
        {"COM128", 128u},
        {"COM0", std::nullopt},
        {"COM01", std::nullopt},
        {"com1", std::nullopt},
        {"COM1x", std::nullopt},
        {"COM", std::nullopt},
        {"ttyS0", std::nullopt},
        {"COM99999999999", std::nullopt},
    };
    for (const auto& [name, number] : cases) {
        EXPECT_EQ(comNumberOfName(name), number) << name;
    }
}

TEST(PortMap, ComNumbersInAFolder)
{
    TempDir dir;
    // COM02 fails the leading-zero rule and README is no COM name. The result is sorted by number
    // as 2, 7, 12, not by name, where COM12 would precede COM2.
    for (const char* name : {"COM12", "COM2", "COM02", "README", "COM7"}) {
        fs::create_symlink("/dev/null", dir.path() / name);
    }
    EXPECT_EQ(comNumbersIn(dir.path().string()), (std::vector<unsigned>{2, 7, 12}));
    // A missing folder and an empty path both give an empty list.
    EXPECT_TRUE(comNumbersIn((dir.path() / "missing").string()).empty());
    EXPECT_TRUE(comNumbersIn("").empty());
}

} // namespace
} // namespace torv::platform
