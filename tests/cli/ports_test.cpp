// COM numbers and device files: --port plans (private port
// folder for device paths) and the port list with its sysfs details.
#include "cli/port_args.h"
#include "frontend/port_list.h"
#include "platform/port_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <pty.h>
#include <unistd.h>

namespace torv::cli {
namespace {

using frontend::listPorts;
using frontend::PortEntry;
using frontend::SystemRoots;

namespace fs = std::filesystem;

// Makes a fresh folder with mkdtemp, which replaces the XXXXXX in the writable pattern, and
// removes the whole tree when destroyed; file() and link() first create any missing parent
// folders.
struct TempTree {
    fs::path root;
    TempTree()
    {
        std::string pattern = (fs::temp_directory_path() / "torv-cli-test-XXXXXX").string();
        root = mkdtemp(pattern.data());
    }
    ~TempTree() { fs::remove_all(root); }
    [[nodiscard]] std::string path(const std::string& relative) const { return (root / relative).string(); }
    void file(const std::string& relative, const std::string& text = "") const
    {
        fs::create_directories(fs::path(path(relative)).parent_path());
        // The temporary stream is closed at the end of the statement, so the text is on disk when
        // file() returns.
        std::ofstream(path(relative)) << text;
    }
    void link(const std::string& relative, const std::string& target) const
    {
        fs::create_directories(fs::path(path(relative)).parent_path());
        // The target is stored as given, so a relative target such as ../../ttyUSB0 is resolved
        // from the link's own folder.
        fs::create_symlink(target, path(relative));
    }
};

// A pseudo-terminal stands in for a serial device.
struct Pty {
    int master = -1, slave = -1;
    std::string name;
    Pty()
    {
        char buffer[128];
        // On failure name stays empty, which a test can check before using the pty.
        if (openpty(&master, &slave, buffer, nullptr, nullptr) == 0) {
            name = buffer;
        }
    }
    ~Pty()
    {
        close(master);
        close(slave);
    }
};

TEST(PortPlan, NumbersKeepTheirPortsWithoutAPrivateFolder)
{
    TempTree t;
    PortMap map;
    map.portDir = t.path("ports");
    // Only numbers, bare or as COMn, are given, so every label becomes COMn and no private folder
    // is made.
    PortPlan plan = planPorts({"1", "COM4"}, map);
    ASSERT_TRUE(plan.ok) << plan.error;
    EXPECT_FALSE(plan.privateDir);
    ASSERT_EQ(plan.targets.size(), 2u);
    EXPECT_EQ(plan.targets[0].label, "COM1");
    EXPECT_EQ(plan.targets[0].number, 1u);
    EXPECT_EQ(plan.targets[1].label, "COM4");
    EXPECT_EQ(plan.targets[1].number, 4u);
}

TEST(PortPlan, DevicePathsGetFreeNumbersInAPrivateFolder)
{
    TempTree t;
    // mapped backs the existing ports/COM1 link; given is named by its device path.
    Pty mapped, given;
    ASSERT_FALSE(mapped.name.empty());
    t.link("ports/COM1", mapped.name);
    PortMap map;
    map.portDir = t.path("ports");
    std::string privatePath;
    {
        // A device path takes the lowest free number, and the private folder gets a COMn link for
        // every target, the numbered one included.
        PortPlan plan = planPorts({given.name, "1"}, map);
        ASSERT_TRUE(plan.ok) << plan.error;
        ASSERT_TRUE(plan.privateDir);
        // The path is copied out because the plan, and the folder with it, is gone after this
        // block.
        privatePath = plan.privateDir->path();
        ASSERT_EQ(plan.targets.size(), 2u);
        EXPECT_EQ(plan.targets[0].label, given.name);
        EXPECT_EQ(plan.targets[0].number, 2u); // 1 is taken by the numbered port
        EXPECT_EQ(plan.targets[1].number, 1u);
        EXPECT_EQ(fs::read_symlink(privatePath + "/COM2"), given.name);
        EXPECT_EQ(fs::read_symlink(privatePath + "/COM1"), mapped.name); // the numbered port comes along
    }
    EXPECT_FALSE(fs::exists(privatePath)); // removed with the plan
}

TEST(PortPlan, RefusedArguments)
{
    TempTree t;
    Pty pty;
    t.link("ports/COM1", pty.name);
    PortMap map;
    map.portDir = t.path("ports");
    struct Case {
        std::vector<std::string> ports;
        const char* cause;
    };
    // Duplicates are found by number (2 and COM2) and by the device a port leads to, so 1 and the
    // pty clash through ports/COM1; every refusal leaves targets empty.
    const std::vector<Case> cases = {
        {{"2", "COM2"}, "given twice"},
        {{t.path("missing")}, "no such serial device"},
        {{t.path("ports")}, "no such serial device"}, // a folder is no device
        {{pty.name, pty.name}, "given twice"},
        {{"1", pty.name}, "given twice"}, // COM1 leads to the same pty
        {{"COMX"}, "expected a COM number"},
    };
    for (const Case& c : cases) {
        PortPlan plan = planPorts(c.ports, map);
        EXPECT_FALSE(plan.ok);
        EXPECT_NE(plan.error.find(c.cause), std::string::npos) << plan.error;
        EXPECT_TRUE(plan.targets.empty());
    }
}

// A fake sysfs and /dev: a USB adapter (ttyUSB0), a UART with a chip
// (ttyS1), a UART slot without one (ttyS0), a tty without a device (ttyS2).
struct FakeSystem : TempTree {
    // roots points listPorts at the fake sys and dev, and map looks for devices under that same
    // dev and for COMn links under config; the USB attributes sit on the device folder two levels
    // above the tty node, reached from sys/class/tty through the device link.
    SystemRoots roots;
    PortMap map;
    FakeSystem()
    {
        roots.sys = path("sys");
        roots.dev = path("dev");
        map.devRoot = roots.dev;
        map.configDir = path("config");
        std::string usb = "sys/devices/pci0/usb1/1-2";
        file(usb + "/idVendor", "0403\n");
        file(usb + "/idProduct", "6001\n");
        file(usb + "/manufacturer", "FTDI\n");
        file(usb + "/product", "FT232R USB UART\n");
        file(usb + "/serial", "A10K3XYZ\n");
        file(usb + "/1-2:1.0/ttyUSB0/uevent");
        link("sys/class/tty/ttyUSB0/device", path(usb + "/1-2:1.0/ttyUSB0"));
        file("sys/devices/platform/serial8250/tty/ttyS0/uevent");
        link("sys/class/tty/ttyS0/device", path("sys/devices/platform/serial8250/tty/ttyS0"));
        file("sys/class/tty/ttyS0/type", "0\n");
        file("sys/devices/pnp0/00:01/tty/ttyS1/uevent");
        link("sys/class/tty/ttyS1/device", path("sys/devices/pnp0/00:01/tty/ttyS1"));
        file("sys/class/tty/ttyS1/type", "4\n");
        file("sys/class/tty/ttyS2/uevent");
        for (const char* device : {"ttyS0", "ttyS1", "ttyS2", "ttyUSB0"}) {
            file(std::string("dev/") + device);
        }
        link("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0", "../../ttyUSB0");
    }
};

TEST(PortList, RealPortsWithUsbDetailsAndStableNames)
{
    FakeSystem s;
    // Only ttyS1 and ttyUSB0 are listed, in ascending number; the UART slot without a chip and the
    // tty without a device are left out, sysfs values lose their trailing newline, and byId is the
    // path of the by-id link.
    std::vector<PortEntry> entries = listPorts(s.map, s.roots);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].number, 2u);
    EXPECT_EQ(entries[0].device, s.path("dev/ttyS1"));
    EXPECT_FALSE(entries[0].usb);
    EXPECT_EQ(entries[0].byId, "");
    EXPECT_EQ(entries[1].number, 33u);
    EXPECT_EQ(entries[1].device, s.path("dev/ttyUSB0"));
    ASSERT_TRUE(entries[1].usb);
    EXPECT_EQ(entries[1].usb->vendorId, "0403");
    EXPECT_EQ(entries[1].usb->productId, "6001");
    EXPECT_EQ(entries[1].usb->manufacturer, "FTDI");
    EXPECT_EQ(entries[1].usb->product, "FT232R USB UART");
    EXPECT_EQ(entries[1].usb->serial, "A10K3XYZ");
    EXPECT_EQ(entries[1].byId, s.path("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0"));
}

TEST(PortList, MapEntriesAreListedWhenTheirDeviceExists)
{
    FakeSystem s;
    // COM5 lists ttyUSB0 a second time, with its map path and the USB details from sysfs, while
    // COM6 is dropped because its target is missing.
    s.link("config/COM5", s.path("dev/ttyUSB0"));
    s.link("config/COM6", s.path("dev/ttyUSB7")); // dangling
    s.link("config/COM1", s.path("dev/ttyS2"));   // overrides the table; a map entry needs no sysfs device
    std::vector<PortEntry> entries = listPorts(s.map, s.roots);
    std::vector<unsigned> numbers;
    for (const PortEntry& entry : entries) {
        numbers.push_back(entry.number);
    }
    // Entries come sorted by number, so entries[0] is COM1 and entries[2] is COM5.
    EXPECT_EQ(numbers, (std::vector<unsigned>{1, 2, 5, 33}));
    EXPECT_EQ(entries[0].source, PortSource::ConfigMap);
    EXPECT_EQ(entries[0].device, s.path("dev/ttyS2"));
    EXPECT_EQ(entries[2].mapPath, s.path("config/COM5"));
    ASSERT_TRUE(entries[2].usb);
    EXPECT_EQ(entries[2].usb->serial, "A10K3XYZ");
}

TEST(PortList, PortDirListsOnlyItsOwnEntries)
{
    FakeSystem s;
    Pty pty;
    s.link("ports/COM3", pty.name);
    // With a port folder set, only its COMn links with an existing target are listed: the dangling
    // COM4, the README and every sysfs port are left out.
    s.link("ports/COM4", s.path("dev/gone"));
    s.file("ports/README");
    s.map.portDir = s.path("ports");
    std::vector<PortEntry> entries = listPorts(s.map, s.roots);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].number, 3u);
    EXPECT_EQ(entries[0].device, pty.name);
    EXPECT_EQ(entries[0].source, PortSource::PortDir);
}

} // namespace
} // namespace torv::cli
