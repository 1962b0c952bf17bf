// TORV.INI: defaults, the recomputed options, the fixed speed, the keys
// written at exit and the hand-edited VisibleReset kept.
#include "app/controller/settings_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace torv::app {
namespace {

TEST(SettingsFile, AMissingFileGivesTheFirstRunDefaults)
{
    torv::test::TempDir dir;
    DeviceSettings s = loadSettings(dir.file("TORV.INI"));
    EXPECT_EQ(s.prmPath, "");
    EXPECT_EQ(s.portIndex, -1);
    EXPECT_EQ(s.speedIndex, 3);
    EXPECT_EQ(s.commandOptions, 0);
    EXPECT_EQ(s.disableChipErase + s.disableBlockErase + s.disableProgram + s.disableBootBlock, 0);
}

TEST(SettingsFile, StoredValueAndSpeedNeverCount)
{
    // The stored Value is not read: the options come from the individual keys, so only Sum=1 gives
    // the checksum option. Speed=0 is read and written back as 3. The hand-edited VisibleReset
    // survives both the load and the save, and the save writes Install=1.
    torv::test::TempDir dir;
    std::string path =
        dir.write("TORV.INI", "[Command Options]\nValue=3\nBlk=0\nVeri=0\nSec=0\nSum=1\n"
                              "[COMM Device]\nSpeed=0\nPort=x\n[Device Setup]\nVisibleReset=1\n");
    DeviceSettings s = loadSettings(path);
    EXPECT_EQ(s.commandOptions, PRR_OPT_CHECKSUM);
    EXPECT_EQ(s.speedIndex, 3);
    EXPECT_EQ(s.portIndex, 0) << "text that is no number reads as 0";
    EXPECT_EQ(s.visibleReset, 1);
    ASSERT_EQ(saveSettings(path, s), platform::ProfileStatus::ok);
    EXPECT_EQ(platform::readProfileInt(path, "COMM Device", "Speed", -9), 3);
    EXPECT_EQ(platform::readProfileInt(path, "Device Setup", "VisibleReset", -9), 1);
    EXPECT_EQ(platform::readProfileInt(path, "TORV", "Install", -9), 1);
}

TEST(SettingsFile, EveryKeyRoundTrips)
{
    torv::test::TempDir dir;
    std::string path = dir.file("TORV.INI");
    DeviceSettings s;
    s.loadPath = "/w/prog.hex";
    s.prmPath = "/w/dev.prm";
    s.prmIndex = 0;
    s.portIndex = 11;
    s.speedIndex = 3;
    s.frequencyText = "8.00";
    s.multiplyText = "2.50";
    s.operationMode = 1;
    s.startBlockIndex = 2;
    s.endBlockIndex = 5;
    s.showAddress = 1;
    s.selectiveProgram = 1;
    s.selStartText = "000000";
    s.selEndText = "0003FF";
    s.verifyAfterProgram = 1;
    s.disableBlockErase = 1;
    s.resetMessage = 1;
    // The options are computed from the settings before saving. Of the flags set here, only
    // verifyAfterProgram adds an option, which is why the loaded value is PRR_OPT_VERIFY alone.
    s.commandOptions = commandOptionsOf(s);
    ASSERT_EQ(saveSettings(path, s), platform::ProfileStatus::ok);
    EXPECT_EQ(platform::readProfileString(path, "Supply Oscillator", "Multipy", ""), "2.50");
    // The sections are written in this fixed order.
    EXPECT_EQ(platform::readProfileSections(path),
              (std::vector<std::string>{"TORV", "Load File", "Parameter File", "COMM Device",
                                        "Supply Oscillator", "Operation Mode", "Command Options",
                                        "Security Flags", "Device Setup", "Option Mode"}));
    DeviceSettings back = loadSettings(path);
    EXPECT_EQ(back.loadPath, s.loadPath);
    EXPECT_EQ(back.prmPath, s.prmPath);
    EXPECT_EQ(back.portIndex, 11);
    EXPECT_EQ(back.operationMode, 1);
    EXPECT_EQ(back.startBlockIndex, 2);
    EXPECT_EQ(back.endBlockIndex, 5);
    EXPECT_EQ(back.selEndText, "0003FF");
    EXPECT_EQ(back.commandOptions, PRR_OPT_VERIFY);
    EXPECT_EQ(back.disableBlockErase, 1);
    EXPECT_EQ(back.resetMessage, 1);
}

TEST(SettingsFile, ATextWithALineBreakIsReportedNotLost)
{
    torv::test::TempDir dir;
    DeviceSettings s;
    // A value with a line break could start a new section in the file, so the save reports a
    // status other than ok instead.
    s.frequencyText = "1\n[TORV]";
    EXPECT_NE(saveSettings(dir.file("TORV.INI"), s), platform::ProfileStatus::ok);
}

} // namespace
} // namespace torv::app
