// The setup sheet through the controller: opening with the settings, the
// pages' events, the page read of a PRM file and the apply's checks. No
// device is needed: the sheet never connects.
#include "app/controller/programmer_controller.h"
#include "app/controller/settings_file.h"
#include "tests/app/recording_window.h"
#include "tests/support/prm_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace torv::app {
namespace {

// Each entry text starts with its COM number. The tests expect COM12 to stand for port index 11,
// one less than that number.
const std::vector<std::string> kPorts{"COM12 /dev/ttyS11", "COM3 /dev/ttyS2"};

class SheetRun : public ::testing::Test {
protected:
    // SetUp writes the PRM files the tests read, each made to succeed or to fail in its own way;
    // each test then builds its controller through start() from an INI it writes.
    void SetUp() override
    {
        // The file built from the default spec has a device with 32 blocks, as the tests below
        // rely on.
        prmPath = dir.write("dev.prm", torv::test::prmText({}));
        torv::test::PrmSpec areaOnly;
        areaOnly.supportedCommands = 0x04;
        areaOnly.defaultOptions = 0x0B;
        // This spec is the one the page-read test reads into Area mode with the options and flags
        // that test checks.
        areaOnly.securityDefaults = 0x03;
        areaPrmPath = dir.write("area.prm", torv::test::prmText(areaOnly));
        std::string changed = torv::test::prmText({});
        // One changed letter in the device name is enough for the checksum error that both the
        // page read and the start-up read report.
        changed[changed.find("KT7F0032")] = 'Q';
        changedPrmPath = dir.write("changed.prm", changed);
        // This file is not a PRM file at all.
        textPrmPath = dir.write("text.prm", "hello\r\n");
        torv::test::PrmSpec otherDevice;
        // This signature belongs to a device the controller does not support.
        otherDevice.entries[0].signature = {0x10, 0x7F, 0x04, 0x11};
        unsupportedPrmPath = dir.write("other.prm", torv::test::prmText(otherDevice));
    }

    ProgrammerController& start(const std::string& ini)
    {
        dir.write("TORV.INI", ini);
        ControllerPaths paths{dir.file("TORV.INI"), dir.path().string() + "/", {}, {}};
        controller = std::make_unique<ProgrammerController>(window, paths);
        controller->startUp();
        return *controller;
    }

    [[nodiscard]] std::string storedPrm() const
    {
        // Index 0 selects the first entry of the PRM file.
        return "[Parameter File]\nName=" + prmPath + "\nIndex=0\n";
    }

    // The sheet opens on the Standard page with two ports listed; `edit`
    // plays the operator, and the sheet closes with OK.
    void runSheet(const std::function<void(SetupSheet&)>& edit, bool ok = true)
    {
        // The script runs inside onSetupCommand below, so the captured reference to edit is used
        // only while edit is alive; the script's return value is the sheet's OK or Cancel.
        window.sheetScript = [&edit, ok](SetupSheet& sheet, int) {
            // The ports are filled before the Standard page is created, so its port selection can
            // find the stored port among them.
            sheet.standard.ports = kPorts;
            sheet.createStandardPage();
            edit(sheet);
            return ok;
        };
        controller->onSetupCommand();
    }

    torv::test::TempDir dir;
    std::string prmPath, areaPrmPath, changedPrmPath, textPrmPath, unsupportedPrmPath;
    test::RecordingWindow window;
    std::unique_ptr<ProgrammerController> controller;
};

TEST_F(SheetRun, OpeningFillsGapsFromTheStartUpPrmAndSelectsTheStoredPort)
{
    ProgrammerController& c = start(storedPrm() + "[COMM Device]\nPort=11\n");
    ASSERT_NE(c.prmRecord(), nullptr);
    EXPECT_EQ(c.panel().port, "COM12");
    StandardPage seen;
    // Closing with Cancel leaves the settings as they were, and the copy shows what the opening
    // filled in.
    runSheet([&seen](SetupSheet& sheet) { seen = sheet.standard; }, false);
    EXPECT_EQ(seen.frequencyText, "10.00");
    EXPECT_EQ(seen.multiplyText, "1.00");
    EXPECT_EQ(seen.startBlockIndex, 0);
    // The 32 blocks of the default PRM give an end index of 31 and 32 start-list entries numbered
    // in three digits.
    EXPECT_EQ(seen.endBlockIndex, 31);
    EXPECT_EQ(seen.selEndText, "00001F");
    EXPECT_EQ(seen.fileField, "dev.prm");
    EXPECT_EQ(seen.portSelection, 0) << "COM12 is the entry of port index 11";
    EXPECT_EQ(seen.prmListPosition, 0);
    ASSERT_EQ(seen.startList.size(), 32U);
    EXPECT_EQ(seen.startList[1], "001");
    EXPECT_TRUE(seen.blockControlsEnabled) << "only Chip disables the block lists";
    EXPECT_EQ(window.lines.back(), "Cancel Device Setup.");
}

TEST_F(SheetRun, WithoutAPrmTheSheetStartsFromThePrmFolderPattern)
{
    ProgrammerController& c = start("[COMM Device]\nPort=2\n");
    EXPECT_EQ(c.prmRecord(), nullptr);
    StandardPage seen;
    runSheet([&seen](SetupSheet& sheet) { seen = sheet.standard; }, false);
    // With no PRM record, the path is a pattern in the program folder's PRM subfolder, so the file
    // field stays empty.
    EXPECT_EQ(seen.path, dir.path().string() + "/PRM/*.prm");
    EXPECT_EQ(seen.fileField, "") << "a pattern shows an empty field";
    EXPECT_EQ(seen.frequencyText, "");
    EXPECT_TRUE(seen.startList.empty());
    // Port index 2 is COM3, the second entry.
    EXPECT_EQ(seen.portSelection, 1);
}

TEST_F(SheetRun, AStoredPortIndexAtTheIntLimitSelectsNoEntry)
{
    start("[COMM Device]\nPort=2147483647\n");
    StandardPage seen;
    runSheet([&seen](SetupSheet& sheet) { seen = sheet.standard; }, false);
    EXPECT_FALSE(seen.ports.empty());
    // No entry is selected, although two ports are listed.
    EXPECT_EQ(seen.portSelection, -1);
}

TEST_F(SheetRun, CancelKeepsTheSettingsButThePageStillTakesThePort)
{
    ProgrammerController& c = start(storedPrm() + "[COMM Device]\nPort=11\n");
    StandardPage after;
    window.sheetScript = [&after](SetupSheet& sheet, int) {
        sheet.standard.ports = kPorts;
        sheet.createStandardPage();
        // Choosing the COM3 entry and closing the page sets the page's port index to 2, yet the
        // sheet's Cancel keeps index 11 in the settings.
        sheet.portSelected(1);
        sheet.closeStandardPage();
        after = sheet.standard;
        return false;
    };
    c.onSetupCommand();
    EXPECT_EQ(after.portIndex, 2);
    EXPECT_EQ(c.settings().portIndex, 11);
}

TEST_F(SheetRun, ApplyStopsAtTheFirstFailingCheck)
{
    // The checks run in the order of the cases: port, speed, frequency, multiply rate, mode, PRM.
    // A field already checked is stored before a later check fails: "no speed" keeps port index 2,
    // "no multiply rate" keeps the frequency "abc", "no mode" keeps the verify option, and the PRM
    // case keeps Block mode.
    struct Case {
        const char* what;
        std::function<void(SetupSheet&)> edit;
        const char* box; // nullptr: the apply succeeds
        int32_t prmIndex;
        int32_t portIndex;
        const char* frequency; // the opening fills an empty one from the PRM file
        int32_t operationMode;
        uint8_t commandOptions;
    } cases[] = {
        {"no port", [](SetupSheet& s) { s.portSelected(-1); }, "None Select Port ComboBox. Retry Please.", -1,
         11, "10.00", -1, 0},
        {"no speed",
         [](SetupSheet& s) {
             s.portSelected(1);
             s.standard.speedIndex = -1;
         },
         "None Select Speed ComboBox. Retry Please.", -1, 2, "10.00", -1, 0},
        {"no frequency",
         [](SetupSheet& s) {
             s.portSelected(1);
             s.standard.frequencyText.clear();
         },
         "None Input Frequency Value. Retry Please.", -1, 2, "10.00", -1, 0},
        {"no multiply rate",
         [](SetupSheet& s) {
             s.standard.frequencyText = "abc";
             s.standard.multiplyText.clear();
         },
         "None Input Multiply Rate Value. Retry Please.", -1, 11, "abc", -1, 0},
        {"no mode",
         [](SetupSheet& s) {
             s.standard.operationMode = -1;
             s.advance.verifyAfterProgram = 1;
         },
         "None Input Check Chip/Block/Area. Retry Please.", -1, 11, "10.00", -1, PRR_OPT_VERIFY},
        {"PRM lost in a failed page read",
         [this](SetupSheet& s) {
             s.standard.path = changedPrmPath;
             EXPECT_FALSE(s.pageRead(changedPrmPath));
             s.standard.operationMode = kModeBlock;
         },
         "None Input Parameter File. Retry Please.", 0, 11, "10.00", kModeBlock, 0},
        {"all set", [](SetupSheet& s) { s.modeClicked(kModeChip); }, nullptr, 0, 11, "10.00", kModeChip, 0},
    };
    for (const Case& k : cases) {
        // Each case starts from a new controller and window, so boxes and settings from the
        // previous case do not carry over.
        controller.reset();
        window = test::RecordingWindow{};
        ProgrammerController& c = start(storedPrm() + "[COMM Device]\nPort=11\n");
        runSheet(k.edit);
        std::vector<test::RecordedBox> warnings;
        // Only warnings count, because a failed page read, as in the PRM case, also shows its own
        // Plain box.
        std::copy_if(window.boxes.begin(), window.boxes.end(), std::back_inserter(warnings),
                     [](const test::RecordedBox& b) { return b.kind == BoxKind::Warning; });
        if (k.box != nullptr) {
            ASSERT_EQ(warnings.size(), 1U) << k.what;
            EXPECT_EQ(warnings[0].text, k.box) << k.what;
            // "PRM File Read OK." as the last line marks a successful apply.
            EXPECT_NE(window.lines.back(), "PRM File Read OK.") << k.what;
        } else {
            EXPECT_TRUE(warnings.empty()) << k.what;
            EXPECT_EQ(window.lines.back(), "PRM File Read OK.") << k.what;
            EXPECT_EQ(c.settings().prmPath, prmPath) << k.what;
            EXPECT_EQ(c.panel().range, "Chip") << k.what;
        }
        EXPECT_EQ(c.settings().prmIndex, k.prmIndex) << k.what;
        EXPECT_EQ(c.settings().portIndex, k.portIndex) << k.what;
        EXPECT_EQ(c.settings().frequencyText, k.frequency) << k.what;
        EXPECT_EQ(c.settings().operationMode, k.operationMode) << k.what;
        EXPECT_EQ(c.settings().commandOptions, k.commandOptions) << k.what;
    }
}

TEST_F(SheetRun, PageReadFailuresShowTheirBoxAndDropThePrmRecord)
{
    // Each failed page read shows a Plain box, empties the file field but keeps the block lists,
    // and leaves no PRM record. The checksum text differs from the one the start-up read logs.
    struct Case {
        std::string path;
        const char* message;
    } cases[] = {
        {dir.file("missing.prm"), "ParameterFile Read Error"},
        {textPrmPath, "ParameterFile Read Error"}, // no PRM file at all, not an unsupported device
        {unsupportedPrmPath, "Not support device."},
        {changedPrmPath, "This PRM File CHECKSUM Error"},
    };
    for (const Case& k : cases) {
        controller.reset();
        window = test::RecordingWindow{};
        ProgrammerController& c = start(storedPrm());
        StandardPage after;
        // The file dialog answers with the case's path.
        window.files.emplace_back(k.path);
        runSheet(
            [&after](SetupSheet& s) {
                s.prmFileReadClicked();
                after = s.standard;
            },
            false);
        ASSERT_EQ(window.boxes.size(), 1U) << k.path;
        EXPECT_EQ(window.boxes[0].text, k.message);
        EXPECT_EQ(window.boxes[0].kind, BoxKind::Plain);
        EXPECT_EQ(after.fileField, "");
        EXPECT_EQ(after.startList.size(), 32U) << "the lists keep their contents";
        EXPECT_EQ(c.prmRecord(), nullptr) << "the old record was freed first";
        // The file dialog offers *.prm as its default extension.
        EXPECT_EQ(window.fileRequests.at(0).defaultExtension, "*.prm");
    }
}

TEST_F(SheetRun, APageReadResetsModesClockAndTheAdvancePage)
{
    // A good page read overwrites what was typed on both pages with the PRM's values: Area as the
    // only enabled mode, the PRM's frequency, and the Advance page's options and flags. The sheet
    // closes with OK, so the settings then take the new PRM and its options.
    ProgrammerController& c = start(storedPrm() + "[COMM Device]\nPort=11\n");
    StandardPage standard;
    AdvancePage advance;
    window.files.emplace_back(areaPrmPath);
    runSheet([&](SetupSheet& s) {
        s.createAdvancePage();
        s.advance.verifyAfterProgram = 0;
        s.standard.frequencyText = "typed";
        s.prmFileReadClicked();
        standard = s.standard;
        advance = s.advance;
    });
    EXPECT_EQ(standard.fileField, "area.prm");
    EXPECT_EQ(standard.operationMode, kModeArea);
    EXPECT_FALSE(standard.chipEnabled);
    EXPECT_FALSE(standard.blockEnabled);
    EXPECT_TRUE(standard.areaEnabled);
    EXPECT_TRUE(standard.blockControlsEnabled) << "Area keeps the block lists usable";
    EXPECT_EQ(standard.frequencyText, "10.00");
    EXPECT_EQ(advance.blankBeforeErase, 1);
    EXPECT_EQ(advance.verifyAfterProgram, 1);
    EXPECT_EQ(advance.checksumAfterProgram, 1);
    EXPECT_EQ(advance.disableProgram, 1);
    EXPECT_EQ(advance.disableBlockErase, 1);
    EXPECT_TRUE(advance.reloadFromPrm);
    EXPECT_EQ(c.settings().prmPath, areaPrmPath);
    EXPECT_EQ(c.settings().commandOptions, PRR_OPT_BLANK_BEFORE_ERASE | PRR_OPT_VERIFY | PRR_OPT_CHECKSUM);
    EXPECT_EQ(c.panel().prmName, c.prmRecord()->fnameText);
}

TEST_F(SheetRun, ShowAddressRefillsTheListsAndIrreversibleFlagsAsk)
{
    start(storedPrm());
    // The first question gets Cancel and the second gets Ok; any later question gets Ok because
    // the queue is then empty.
    window.answers = {BoxAnswer::Cancel, BoxAnswer::Ok};
    StandardPage standard;
    AdvancePage advance;
    runSheet(
        [&](SetupSheet& s) {
            // With showAddress, the lists show six-digit hex addresses instead of block numbers.
            s.showAddressClicked(true);
            standard = s.standard;
            s.createAdvancePage();
            s.disableChipEraseClicked(true);  // Cancel: stays off
            s.disableBootBlockClicked(true);  // OK: on
            // Clearing a flag asks nothing, so only three questions are asked.
            s.disableBootBlockClicked(false); // no question
            s.disableBootBlockClicked(true);  // answers run out: OK
            advance = s.advance;
        },
        false);
    EXPECT_EQ(standard.startList.at(0), "000000");
    EXPECT_EQ(standard.endList.at(0), "0003FF");
    EXPECT_EQ(advance.disableChipErase, 0);
    EXPECT_EQ(advance.disableBootBlock, 1);
    ASSERT_EQ(window.boxes.size(), 3U);
    EXPECT_EQ(window.boxes[0].text, kChipEraseQuestion);
    EXPECT_EQ(window.boxes[1].text, kBootBlockQuestion);
    EXPECT_EQ(window.boxes[0].kind, BoxKind::Confirm);
}

TEST_F(SheetRun, EitherPagesResetBoxSetsTheResetMessage)
{
    // Each apply stores the value from whichever page's reset box was last clicked, so the second
    // run turns the message off again.
    ProgrammerController& c = start(storedPrm() + "[COMM Device]\nPort=11\n[Operation Mode]\nSupValue=0\n");
    runSheet([](SetupSheet& s) { s.advanceResetClicked(true); });
    EXPECT_EQ(c.settings().resetMessage, 1);
    runSheet([](SetupSheet& s) { s.standardResetClicked(false); });
    EXPECT_EQ(c.settings().resetMessage, 0);
}

TEST_F(SheetRun, ShutDownWritesEveryKeyAndKeepsVisibleReset)
{
    ProgrammerController& c = start(storedPrm() + "[Device Setup]\nVisibleReset=1\n[COMM Device]\nSpeed=0\n");
    EXPECT_EQ(c.panel().port, "COM0") << "no port set and a PRM read at start-up";
    // shutDown saves every key, marks the settings as saved and releases the flash context.
    c.shutDown();
    EXPECT_TRUE(c.settingsSaved());
    std::string path = dir.file("TORV.INI");
    // Speed=0 in the file is written back as 3, while VisibleReset is kept as it was edited.
    EXPECT_EQ(platform::readProfileInt(path, "COMM Device", "Speed", -9), 3);
    EXPECT_EQ(platform::readProfileInt(path, "Device Setup", "VisibleReset", -9), 1);
    // The Operation Mode keys are written in this order.
    EXPECT_EQ(platform::readProfileKeys(path, "Operation Mode"),
              (std::vector<std::string>{"SupValue", "ShowAddr", "ShowStart", "ShowEnd", "SelectProg",
                                        "SelStart", "SelEnd"}));
    EXPECT_EQ(platform::readProfileInt(path, "Option Mode", "Auto", -9), 0);
    EXPECT_EQ(c.flashContext(), nullptr) << "the handles are released";
}

TEST_F(SheetRun, StartUpPrmFailuresLogOneLine)
{
    // A failed start-up read logs one line and leaves no record, while the panel still shows the
    // stored file name. The checksum line differs from the box that the page read shows.
    struct Case {
        std::string path;
        const char* line;
    } cases[] = {
        {dir.file("missing.prm"), "ParameterFile Read Error"},
        {textPrmPath, "ParameterFile Read Error"}, // no PRM file at all, not an unsupported device
        {unsupportedPrmPath, "Not support device."},
        {changedPrmPath, "ParameterFile CHECKSUM Error"},
    };
    for (const Case& k : cases) {
        controller.reset();
        window = test::RecordingWindow{};
        ProgrammerController& c = start("[Parameter File]\nName=" + k.path + "\n");
        EXPECT_EQ(c.prmRecord(), nullptr);
        EXPECT_EQ(window.lines.back(), k.line);
        EXPECT_EQ(c.panel().prmName, fileNameOf(k.path)) << "the stored name, as it is";
    }
}

} // namespace
} // namespace torv::app
