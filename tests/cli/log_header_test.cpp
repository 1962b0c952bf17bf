// The log's header: its lines from the run's facts, the command line as a
// shell takes it back, the PRM file's CRC and the USB serial number of a
// port; lines logged before the header follow it.
#include "cli/output.h"
#include "cli/run_log.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace torv::cli {
namespace {

namespace fs = std::filesystem;

// A file below the folder, its folders made first.
void writeFile(const test::TempDir& dir, const std::string& relative, const std::string& text = "")
{
    // Parent folders are made first so nested paths, such as the sysfs tree below, can be written
    // in one call.
    fs::create_directories(fs::path(dir.file(relative)).parent_path());
    dir.write(relative, text);
}

TEST(LogHeader, ListsTheFactsOfTheRun)
{
    // The expected lines show the formatting: the CRC as eight uppercase hex digits (0x0012ABCD
    // gives 0012ABCD), the checksum as 8F0A, an empty USB serial left out, and a device equal to
    // its label listed once.
    RunFacts facts;
    facts.commandLine = "torv-cli --prm dev.prm --port 1 program app.hex";
    facts.prmPath = "dev.prm";
    facts.prmCrc = 0x0012ABCD;
    facts.loadPath = "app.hex";
    facts.loadChecksum = 0x8F0A;
    facts.ports = {{"COM1", "/dev/ttyUSB0", "A10K3XYZ"},
                   {"COM2", "/dev/ttyS1", ""},
                   {"/dev/ttyACM0", "/dev/ttyACM0", ""}};
    std::vector<std::string> expected = {
        std::string("==== torv-cli ") + TORV_PROJECT_VERSION + " run",
        "command line: torv-cli --prm dev.prm --port 1 program app.hex",
        "prm file: dev.prm  crc32 0012ABCD",
        "load file: app.hex  checksum 8F0A",
        "port: COM1  /dev/ttyUSB0  usb serial A10K3XYZ",
        "port: COM2  /dev/ttyS1",
        "port: /dev/ttyACM0",
    };
    EXPECT_EQ(logHeader(facts), expected);
}

TEST(LogHeader, LeavesOutWhatTheRunDoesNotHave)
{
    RunFacts facts;
    facts.commandLine = "torv-cli ports";
    // With only a command line the header has two lines: the title and the command line.
    EXPECT_EQ(logHeader(facts).size(), 2u);
    facts.prmPath = "missing.prm"; // unreadable: no CRC
    facts.loadPath = "bad.hex";    // not read: no checksum
    std::vector<std::string> lines = logHeader(facts);
    // The PRM line says "(unreadable)" when there is no CRC, while a load file without a checksum
    // is listed bare.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "prm file: missing.prm  (unreadable)");
    EXPECT_EQ(lines[3], "load file: bad.hex");
}

TEST(LogHeader, CommandLineIsQuotedWhereAShellNeedsIt)
{
    // Plain words stay as they are; a space or an empty argument is put in single quotes; a single
    // quote inside closes the quotes, adds an escaped quote and reopens them, so it's.hex becomes
    // 'it'\''s.hex'; commas need no quotes.
    struct Case {
        std::vector<const char*> argv;
        const char* text;
    } cases[] = {
        {{"torv-cli", "--port", "/dev/ttyUSB0", "program", "app.hex"},
         "torv-cli --port /dev/ttyUSB0 program app.hex"},
        {{"torv-cli", "--log", "my run.log"}, "torv-cli --log 'my run.log'"},
        {{"torv-cli", "it's.hex"}, "torv-cli 'it'\\''s.hex'"},
        {{"torv-cli", ""}, "torv-cli ''"},
        {{"torv-cli", "--options", "blank,verify"}, "torv-cli --options blank,verify"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(commandLineText(static_cast<int>(c.argv.size()), c.argv.data()), c.text);
    }
}

TEST(LogHeader, FileCrcIsTheCrc32OfItsBytes)
{
    test::TempDir t;
    writeFile(t, "check.txt", "123456789");
    // The empty file's CRC is 0, and a missing file gives no value at all.
    EXPECT_EQ(fileCrc32(t.file("check.txt")), 0xCBF43926u); // the CRC-32 check value
    writeFile(t, "empty.txt");
    EXPECT_EQ(fileCrc32(t.file("empty.txt")), 0u);
    EXPECT_FALSE(fileCrc32(t.file("missing.txt")));
}

TEST(LogHeader, UsbSerialNumberComesFromSysfsWhenThePortHasOne)
{
    // Builds a small sysfs under the temp folder: a USB device with vendor, product and serial
    // files and a ttyUSB0 interface below it, linked from class/tty, and a ttyS0 platform port
    // with no USB device above it.
    test::TempDir t;
    std::string usb = "sys/devices/pci0/usb1/1-2";
    writeFile(t, usb + "/idVendor", "0403\n");
    writeFile(t, usb + "/idProduct", "6001\n");
    writeFile(t, usb + "/serial", "A10K3XYZ\n");
    writeFile(t, usb + "/1-2:1.0/ttyUSB0/uevent");
    fs::create_directories(t.file("sys/class/tty/ttyUSB0"));
    fs::create_symlink(t.file(usb + "/1-2:1.0/ttyUSB0"), t.file("sys/class/tty/ttyUSB0/device"));
    writeFile(t, "sys/devices/platform/serial8250/tty/ttyS0/uevent");
    fs::create_directories(t.file("sys/class/tty/ttyS0"));
    fs::create_symlink(t.file("sys/devices/platform/serial8250/tty/ttyS0"),
                       t.file("sys/class/tty/ttyS0/device"));
    frontend::SystemRoots roots{t.file("sys"), t.file("dev")};

    LogPort adapter = logPortOf("COM33", "/dev/ttyUSB0", roots);
    EXPECT_EQ(adapter.label, "COM33");
    EXPECT_EQ(adapter.device, "/dev/ttyUSB0");
    EXPECT_EQ(adapter.usbSerial, "A10K3XYZ");
    // The platform port has no USB serial, and an empty device path gives neither a device nor a
    // serial.
    EXPECT_EQ(logPortOf("COM1", "/dev/ttyS0", roots).usbSerial, "");
    LogPort unmapped = logPortOf("COM9", "", roots);
    EXPECT_EQ(unmapped.device, "");
    EXPECT_EQ(unmapped.usbSerial, "");
}

TEST(LogHeader, LinesLoggedBeforeTheHeaderFollowIt)
{
    test::TempDir t;
    OutputMode mode;
    mode.logPath = t.file("run.log");
    std::ostringstream out;
    std::ostringstream err;
    Output output(mode, out, err);
    // From here on log lines are held until writeLogHeader, so the header comes first in the file.
    output.holdLog();
    output.line("", "Load file read.");
    output.writeLogHeader({"==== header", "load file: app.hex  checksum 1234"});
    output.line("", "Result: OK");
    std::ifstream file(mode.logPath);
    std::vector<std::string> texts;
    std::vector<std::string> times;
    // Every log line is a UTC timestamp with milliseconds, a space, then the text.
    static const std::regex kStamped(R"((\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z) (.*))");
    for (std::string line; std::getline(file, line);) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, kStamped)) << line;
        times.push_back(match[1]);
        texts.push_back(match[2]);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"==== header", "load file: app.hex  checksum 1234",
                                               "Load file read.", "Result: OK"}));
    ASSERT_EQ(times.size(), 4u);
    // Fixed-width ISO timestamps sort as strings in time order, so this checks that the header is
    // not stamped later than the first held line.
    EXPECT_LE(times[0], times[2]) << "the header has the time the run started";
    EXPECT_EQ(out.str(), "Load file read.\nResult: OK\n") << "the terminal is never held back";
}

} // namespace
} // namespace torv::cli
