// Panel texts, the log buffer, the DeviceSetup conversion and port numbers.
#include "app/controller/device_settings.h"
#include "app/controller/log_buffer.h"
#include "app/controller/panel_texts.h"
#include "app/controller/setup_sheet.h"

#include <gtest/gtest.h>

#include <array>

namespace torv::app {
namespace {

// Two blocks cover 0x000 to 0x7FF. Block mode shows block numbers in three digits, or, with
// showAddress, the start address of the first block and the end address of the last. An end index
// of 7 lies past the two-entry table and prints question marks. Area mode returns the text it is
// given, and Chip mode returns a fixed word.
TEST(PanelTexts, RangeRuleAndBlocksPastTheTable)
{
    std::array<RangeEntry, 2> blocks{{{0, 0x0, 0x3FF}, {1, 0x400, 0x7FF}}};
    PrmRecord prm{};
    prm.blockCount = 2;
    prm.blockTable = blocks.data();
    prm.defaultStartBlock = 0;
    prm.defaultEndBlock = 1;
    DeviceSettings s;
    s.operationMode = kModeBlock;
    EXPECT_EQ(rangeText("x", s, &prm), "Block 000-001");
    s.showAddress = 1;
    EXPECT_EQ(rangeText("x", s, &prm), "Block 000000h-0007FFh");
    s.endBlockIndex = 7;
    EXPECT_EQ(rangeText("x", s, &prm), "Block 000000h-??????h");
    s.operationMode = kModeArea;
    EXPECT_EQ(rangeText("kept", s, &prm), "kept");
    s.operationMode = kModeChip;
    EXPECT_EQ(rangeText("kept", s, &prm), "Chip");
    // Speed index 0 is padded to six characters, and index 4 is past the table and gives an empty
    // text.
    EXPECT_EQ(speedText(0), "9600  ");
    EXPECT_EQ(speedText(3), "115200");
    EXPECT_EQ(speedText(4), "");
}

TEST(LogBuffer, LinesJoinWithCrLfAndAClearEmpties)
{
    // Lines are joined with CR LF, so an empty line between two others still adds its separator,
    // while an empty line alone after a clear adds nothing.
    LogBuffer log;
    log.append("a");
    log.append("");
    log.append("b");
    EXPECT_EQ(log.text(), "a\r\n\r\nb");
    log.clear();
    log.append("");
    EXPECT_EQ(log.text(), "");
}

TEST(DeviceSetupRecord, DecimalTextsAndBits)
{
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"10", 10.0}, {"  -2.5e1x", -25.0}, {"abc", 0.0}, {"", 0.0}, {"0x10", 0.0}, {"+4.", 4.0}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(decimalValue(c.text), c.value) << c.text;
    }
    DeviceSettings s;
    s.portIndex = 2;
    s.speedIndex = 3;
    s.frequencyText = "8";
    s.multiplyText = "abc";
    s.disableChipErase = 1;
    s.disableBootBlock = 1;
    s.commandOptions = 5;
    DeviceSetup setup = buildDeviceSetup(s);
    // The record's port is the stored index plus one, so index 2 becomes 3. The multiply text
    // "abc" reads as 0.
    EXPECT_EQ(setup.port, 3);
    EXPECT_DOUBLE_EQ(setup.frequency, 8.0);
    EXPECT_DOUBLE_EQ(setup.multiplyRate, 0.0);
    EXPECT_EQ(setup.securityFlags, PRR_SEC_DISABLE_CHIP_ERASE | PRR_SEC_DISABLE_BOOT_REWRITE);
    EXPECT_EQ(setup.commandOptions, 5);
}

// TORV.INI may hold any 32-bit port index: the record carries only 1 to
// 65535 (0 otherwise) and the panel shows the stored number as it is.
TEST(DeviceSetupRecord, PortIndexAtTheEndsOfItsRange)
{
    struct Case {
        int32_t index;
        uint16_t port;
        const char* panel;
    } cases[] = {
        {0, 1, "COM1"},  {65534, 65535, "COM65535"},      {65535, 0, "COM65536"},
        {-1, 0, "COM0"}, {INT32_MAX, 0, "COM2147483648"}, {INT32_MIN, 0, "COM-2147483647"},
    };
    // The panel number is the index plus one without wrapping: INT32_MAX shows 2147483648 and
    // INT32_MIN shows -2147483647.
    for (const Case& c : cases) {
        DeviceSettings s;
        s.portIndex = c.index;
        EXPECT_EQ(buildDeviceSetup(s).port, c.port) << c.index;
        PanelTexts panel;
        refreshConnection(panel, s, nullptr);
        EXPECT_EQ(panel.port, c.panel) << c.index;
    }
}

TEST(PortNumbers, AutomaticBaseAfterThreeCharacters)
{
    // The number after "COM" takes its base from its prefix, 0x for hex and a leading 0 for octal,
    // and ends at the first character that is not a digit. Text with no digits gives no number.
    EXPECT_EQ(portNumberOf("COM12 /dev/ttyS11"), 12);
    EXPECT_EQ(portNumberOf("COM0x1A"), 26);
    EXPECT_EQ(portNumberOf("COM010"), 8);
    EXPECT_EQ(portNumberOf("COM"), std::nullopt);
    EXPECT_EQ(portNumberOf("COMx"), std::nullopt);
}

} // namespace
} // namespace torv::app
