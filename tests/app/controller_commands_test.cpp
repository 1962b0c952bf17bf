// The command flow end to end against the simulator: cold start, each
// device command to its last record, the preconditions, the connect step's
// early stops and a connect failure, Get Security and its wait.
#include "app/controller/programmer_controller.h"
#include "frontend/device_command.h"
#include "platform/profile/profile_file.h"
#include "tests/app/recording_window.h"
#include "tests/support/load_files.h"
#include "tests/support/sim_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace torv::app {
namespace {

using namespace std::chrono_literals;

// Exact whole-line match anywhere in the recorded lines, for checks where a line's position in the
// log does not matter.
bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each test gets its own simulator rig, temporary folder and recording window, and the controller
// is built only by start() or by the test itself. The controller is declared last, so it is
// destroyed first, before the window, the files and the rig it was built against.
class ControllerRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so no test runs against a simulator that
        // did not start.
        ASSERT_TRUE(rig.started());
        // 0x800 pattern bytes at address 0 make a load area of 000000h to 0007FFh, which is the
        // text the start-up test expects on the panel.
        std::vector<uint8_t> bytes = torv::test::patternBytes(0x800);
        loadPath = files.write("prog.hex", torv::test::intelHex(0, bytes));
    }

    // The extra text goes last, so a test can append whole sections. With withPort false, the
    // test's own text decides whether a [COMM Device] Port key appears and what it holds.
    void writeIni(const std::string& extra, bool withPort = true)
    {
        std::string text = "[Parameter File]\nName=" + rig.prmPath() + "\n";
        text += withPort ? "[COMM Device]\nPort=0\n" : "";
        text += "[Supply Oscillator]\nFreq=10\nMultipy=1\n[Operation Mode]\nSupValue=0\n" + extra;
        files.write("TORV.INI", text);
    }

    // startUp logs the flash open and the PRM read before it returns. The load file reader
    // finishes later, and its end is seen only through handleNotices.
    ProgrammerController& start()
    {
        ControllerPaths paths;
        paths.settingsFile = files.file("TORV.INI");
        paths.programFolder = files.path().string() + "/";
        controller = std::make_unique<ProgrammerController>(window, paths);
        controller->startUp();
        return *controller;
    }

    // Handles notices until `done` holds or 30 s have passed.
    bool runUntil(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            (void)controller->handleNotices(20ms);
        }
        (void)controller->handleNotices(0ms);
        return true;
    }

    // Runs a command through its connect and its own chain.
    bool runCommand(PendingCommand command)
    {
        FlashContext* context = controller->flashContext();
        // Each finished phase adds one to the idle count. A successful command needs two, its
        // connect and its own chain, while a failed connect stops at one. The unsigned difference
        // stays right even if the count wraps.
        uint32_t before = frontend::idleCount(context);
        controller->onCommand(command);
        return runUntil([&] { return frontend::idleCount(context) - before >= 2; });
    }

    torv::test::SimRig rig;
    torv::test::TempDir files;
    std::string loadPath;
    test::RecordingWindow window;
    std::unique_ptr<ProgrammerController> controller;
};

TEST_F(ControllerRun, StartUpReadsThePrmFileAndTheLoadFile)
{
    // The start-up lines come in a fixed order, and the panel is shown again with new texts once
    // the load file reader ends.
    writeIni("[Load File]\nName=" + loadPath + "\n");
    ProgrammerController& c = start();
    EXPECT_TRUE(c.flashOpened());
    ASSERT_NE(c.prmRecord(), nullptr);
    EXPECT_TRUE(c.prmLoadedAtStartUp());
    EXPECT_EQ(window.lines.at(0), ">> FlashOpenning....");
    EXPECT_EQ(window.lines.at(1), "Flash Open OK");
    EXPECT_EQ(window.lines.at(2), ">> ParameterFile Reading....");
    EXPECT_EQ(window.lines.at(3), "Success Read ParameterFile.");
    EXPECT_EQ(window.lines.at(4), ">> LoadFile Reading....");
    EXPECT_EQ(window.panels.front().loadName, "prog.hex")
        << "before the reader ends: the stored name as it is";
    ASSERT_TRUE(runUntil([&] { return c.loadFileRead(); }));
    // After the read, the name appears in capitals. Port index 0 shows as COM1, and the default
    // speed index 3 shows as 115200.
    EXPECT_EQ(c.panel().loadName, "PROG.HEX");
    EXPECT_EQ(c.panel().loadArea, "000000h-0007FFh");
    EXPECT_EQ(c.panel().port, "COM1");
    EXPECT_EQ(c.panel().speed, "115200");
    EXPECT_EQ(c.panel().range, "Chip");
}

TEST_F(ControllerRun, EveryDeviceCommandRunsFromAColdStartToItsLastRecord)
{
    struct Case {
        PendingCommand command;
        const char* logLine;
    } cases[] = {
        {PendingCommand::Blank, ">>COMMAND: Blank Check"},
        {PendingCommand::Erase, ">>COMMAND: Erase"},
        {PendingCommand::Program, ">>COMMAND: Program"},
        {PendingCommand::Verify, ">>COMMAND: Verify"},
        {PendingCommand::Checksum, ">>COMMAND: Checksum"},
        {PendingCommand::Epv, ">>COMMAND: AutoProcedure(Epv)"},
        {PendingCommand::Signature, ">>COMMAND: Signature Read"},
        {PendingCommand::Security, ">>COMMAND: Security"},
    };
    writeIni("[Load File]\nName=" + loadPath + "\n");
    ProgrammerController& c = start();
    ASSERT_TRUE(runUntil([&] { return c.loadFileRead(); }));
    // All commands run on one controller in turn, so each must leave it ready for the next: the
    // pending command back to None and the progress back to 0.
    for (const Case& k : cases) {
        ASSERT_TRUE(runCommand(k.command)) << k.logLine;
        EXPECT_EQ(c.pendingCommand(), PendingCommand::None);
        // The log holds only this command's lines: the connect result's empty
        // text adds nothing to the cleared log, then come the command's line
        // and its records; the window shows exactly the log's text.
        std::string expected = std::string(k.logLine) + "\r\n";
        EXPECT_EQ(c.log().text().substr(0, expected.size()), expected);
        EXPECT_EQ(window.shown, c.log().text());
        EXPECT_GT(c.log().text().size(), expected.size()) << k.logLine;
        // The streamed text is built only when the expectation fails, so front() is reached only
        // when a box exists.
        EXPECT_TRUE(window.boxes.empty()) << window.boxes.front().text;
        EXPECT_EQ(window.progress.back(), 0) << k.logLine;
    }
    // These panel fields come from the simulated device after the commands above have talked to
    // it.
    EXPECT_EQ(c.panel().deviceName, "KT7F0032");
    EXPECT_EQ(c.panel().vendor, "10h");
    EXPECT_EQ(c.panel().extCode, "7F04FEh");
    rig.expectNoViolations();
}

TEST_F(ControllerRun, PreconditionsShowTheirMessages)
{
    struct Case {
        PendingCommand command;
        const char* logLine;
        const char* message;
    } cases[] = {
        {PendingCommand::Program, ">>COMMAND: Program", "Please Read a LoadFile for Program."},
        {PendingCommand::Verify, ">>COMMAND: Verify", "Please Read a LoadFile for Verify."},
        {PendingCommand::Checksum, ">>COMMAND: Checksum", "Please Read a LoadFile for Checksum."},
        {PendingCommand::Epv, ">>COMMAND: AutoProcedure(Epv)", "Please Read a LoadFile for EPV."},
    };
    // No load file key is written, so every command that needs an image stops at that
    // precondition.
    writeIni("");
    ProgrammerController& c = start();
    for (const Case& k : cases) {
        // The boxes and lines are cleared for each case, so each case sees only its own box and
        // lines.
        window.boxes.clear();
        window.lines.clear();
        c.onCommand(k.command);
        ASSERT_EQ(window.boxes.size(), 1U);
        EXPECT_EQ(window.boxes[0].text, k.message);
        EXPECT_EQ(window.boxes[0].kind, BoxKind::Warning);
        // The command's own line is logged before the precondition line. Unlike a missing port,
        // this stop clears the pending command.
        EXPECT_EQ(window.lines, (std::vector<std::string>{k.logLine, "Load File is not Read."}));
        EXPECT_EQ(c.pendingCommand(), PendingCommand::None);
    }
}

TEST(ControllerNoPrm, EveryCommandAsksForAPrmFile)
{
    torv::test::TempDir files;
    test::RecordingWindow window;
    // No settings file is written, so no PRM is read at start-up. The two empty members are the
    // caller's PRM and load paths. Every command, even one that needs no load file, stops at the
    // PRM check with a box that names that command.
    ControllerPaths paths{files.file("TORV.INI"), files.path().string() + "/", {}, {}};
    ProgrammerController c(window, paths);
    c.startUp();
    struct Case {
        PendingCommand command;
        const char* message;
    } cases[] = {
        {PendingCommand::Blank, "Please Read a PRM File for BlankCheck."},
        {PendingCommand::Erase, "Please Read a PRM File for Erase."},
        {PendingCommand::Program, "Please Read a PRM File for Program."},
        {PendingCommand::Verify, "Please Read a PRM File for Verify."},
        {PendingCommand::Security, "Please Read a PRM File for SecurityRead."},
        {PendingCommand::Checksum, "Please Read a PRM File for Checksum."},
        {PendingCommand::Epv, "Please Read a PRM File for EPV."},
        {PendingCommand::Signature, "Please Read a PRM File for SignatureRead."},
        {PendingCommand::GetSecurity, "Please Read a PRM File for Security Read."},
    };
    for (const Case& k : cases) {
        window.boxes.clear();
        c.onCommand(k.command);
        ASSERT_EQ(window.boxes.size(), 1U);
        EXPECT_EQ(window.boxes[0].text, k.message);
        // The lines are not cleared between cases, so only the last line is checked.
        EXPECT_EQ(window.lines.back(), "PRM File is not Read.");
    }
}

TEST_F(ControllerRun, PortNotSetStopsBeforeTheLibraryAndKeepsThePendingCommand)
{
    // -1 is the unset port; a stored index that no 16-bit COM number can
    // carry counts as unset too, instead of naming another port.
    for (const char* port : {"", "[COMM Device]\nPort=-5\n", "[COMM Device]\nPort=65535\n",
                             "[COMM Device]\nPort=2147483647\n", "[COMM Device]\nPort=-2147483648\n"}) {
        // The previous case's controller is destroyed before the window it was built with is
        // replaced.
        controller.reset();
        window = test::RecordingWindow{};
        // The empty entry writes no Port key at all. The other entries write indexes that the test
        // expects to count as unset.
        writeIni(port, false);
        ProgrammerController& c = start();
        uint32_t before = frontend::idleCount(c.flashContext());
        c.onCommand(PendingCommand::Signature);
        EXPECT_EQ(window.shown, "Error : Set CommPort Please.") << port;
        // Unlike a failed precondition, a missing port keeps the command pending. No notice
        // arrives and the idle count stays the same, so nothing was handed to the library.
        EXPECT_EQ(c.pendingCommand(), PendingCommand::Signature);
        EXPECT_EQ(c.handleNotices(100ms), 0U);
        EXPECT_EQ(frontend::idleCount(c.flashContext()), before);
    }
}

// The device answers with another signature: the connect ends with an
// error record in the connect phase.
void changeSignature(torv::test::SimRig& rig)
{
    // The identity starts from what the PRM describes, so only the changed signature byte differs
    // from what the connect expects.
    sim::DeviceIdentity identity = sim::identityFromPrm(*rig.prm());
    identity.signature[1] = 0x55;
    rig.sim().setIdentity(identity);
}

TEST_F(ControllerRun, AConnectFailureAsksForTheSetupAndRunsNothing)
{
    writeIni("");
    ProgrammerController& c = start();
    changeSignature(rig);
    FlashContext* context = c.flashContext();
    uint32_t before = frontend::idleCount(context);
    c.onCommand(PendingCommand::Signature);
    // The wait ends on any change of the idle count; the last check then proves that it moved by
    // exactly one.
    ASSERT_TRUE(runUntil([&] { return frontend::idleCount(context) != before; }));
    ASSERT_EQ(window.boxes.size(), 1U) << c.log().text();
    EXPECT_EQ(window.boxes[0].text, "Please Setup The Device.");
    EXPECT_EQ(window.boxes[0].kind, BoxKind::Error);
    EXPECT_FALSE(contains(window.lines, ">>COMMAND: Signature Read"));
    EXPECT_EQ(c.pendingCommand(), PendingCommand::Signature);
    EXPECT_EQ(frontend::idleCount(context), before + 1) << "no command after the failed connect";
}

// onCommand does not return until the security read has answered or the wait has ended, so the
// sheet is already recorded right after the call.
TEST_F(ControllerRun, GetSecurityOpensTheAdvancePageWithTheDevicesFlags)
{
    writeIni("");
    ProgrammerController& c = start();
    sim::DeviceIdentity identity = sim::identityFromPrm(*rig.prm());
    // Every bit of 0xFB except bit 2 is set, so only the Program flag comes out as disabled; a set
    // bit leaves its flag at 0.
    identity.securityByte = 0xFB;
    rig.sim().setIdentity(identity);
    AdvancePage seen;
    // The script copies the Advance page it was opened with and closes with Cancel, which is why
    // the last line is the cancel line.
    window.sheetScript = [&seen](SetupSheet& sheet, int) {
        seen = sheet.advance;
        return false;
    };
    c.onCommand(PendingCommand::GetSecurity);
    ASSERT_EQ(window.sheetPages, (std::vector<int>{kAdvancePage}));
    ASSERT_EQ(c.flashContext()->signature[PRR_SIGNATURE_SECURITY_OFFSET], 0xFB);
    EXPECT_EQ(seen.disableProgram, 1) << "bit 2 of 0xFB is clear";
    EXPECT_EQ(seen.disableChipErase, 0);
    EXPECT_EQ(seen.disableBlockErase, 0);
    EXPECT_EQ(seen.disableBootBlock, 0);
    EXPECT_TRUE(contains(window.lines, ">>COMMAND: Get Security"));
    EXPECT_EQ(window.lines.back(), "Cancel Device Setup.");
}

TEST_F(ControllerRun, GetSecurityEndsAtItsLimitWhenTheSecurityReadNeverAnswers)
{
    writeIni("");
    ProgrammerController& c = start();
    // A short limit keeps the test's runtime near one second.
    c.securityWait = 1000ms;
    // The connect succeeds; from the command's line on (before the security
    // read is posted), the device leaves every signature read unanswered.
    window.onLine = [this](std::string_view line) {
        if (line == ">>COMMAND: Get Security") {
            rig.sim().addFault({sim::FaultKind::kNoAnswer, 0xC0, sim::kCommandFrame, 1000, 0x06, 0});
        }
    };
    FlashContext* context = c.flashContext();
    uint32_t before = frontend::idleCount(context);
    auto begin = std::chrono::steady_clock::now();
    c.onCommand(PendingCommand::GetSecurity);
    // onCommand returns only at the limit, and the counted pumps show that it kept the window's
    // events running while it waited.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 1000ms);
    EXPECT_TRUE(window.sheetPages.empty());
    EXPECT_GT(window.pumps, 0);
    // However long the connect took, the security read runs and ends at its
    // time-outs; the sheet stays shut and no box is shown.
    EXPECT_TRUE(runUntil([&] { return frontend::idleCount(context) - before >= 2; }));
    EXPECT_TRUE(contains(window.lines, ">>COMMAND: Get Security"));
    EXPECT_TRUE(window.sheetPages.empty());
    EXPECT_TRUE(window.boxes.empty());
}

TEST_F(ControllerRun, GetSecurityWithAFailedConnectShowsTheBoxAndNoSheet)
{
    writeIni("");
    ProgrammerController& c = start();
    c.securityWait = 1000ms;
    changeSignature(rig);
    FlashContext* context = c.flashContext();
    uint32_t before = frontend::idleCount(context);
    c.onCommand(PendingCommand::GetSecurity);
    // The box comes from inside the wait, or after it on a loaded machine.
    EXPECT_TRUE(runUntil([&] { return frontend::idleCount(context) != before; }));
    ASSERT_EQ(window.boxes.size(), 1U) << c.log().text();
    EXPECT_EQ(window.boxes[0].text, "Please Setup The Device.");
    EXPECT_TRUE(window.sheetPages.empty());
    EXPECT_FALSE(contains(window.lines, ">>COMMAND: Get Security"));
}

TEST_F(ControllerRun, ConnectToggleAndLoadFileCancel)
{
    writeIni("");
    ProgrammerController& c = start();
    // Two toggles record checked, then unchecked. The first load file command finds no scripted
    // file, so it is cancelled; its dialog starts in the program folder, trailing slash included.
    c.onConnectToggle();
    c.onConnectToggle();
    EXPECT_EQ(window.connectChecks, (std::vector<bool>{true, false}));
    c.onLoadFileCommand();
    EXPECT_EQ(window.lines.back(), "Cancel Load File.");
    EXPECT_EQ(window.fileRequests.back().initialPath, files.path().string() + "/");
    // With a file scripted, the second load file command reads it and stores its path in the
    // settings.
    window.files.emplace_back(loadPath);
    c.onLoadFileCommand();
    ASSERT_TRUE(runUntil([&] { return c.loadFileRead(); }));
    EXPECT_EQ(c.settings().loadPath, loadPath);
}

// A window layer's event loop: it sleeps until the wake from a library
// thread, then handles what is queued without waiting.
TEST_F(ControllerRun, AWakePerNoticeDrivesTheCommandWithoutPolling)
{
    writeIni("[Load File]\nName=" + loadPath + "\n");
    std::mutex mutex;
    std::condition_variable woken;
    size_t wakes = 0;
    ControllerPaths paths{files.file("TORV.INI"), files.path().string() + "/", {}, {}};
    controller = std::make_unique<ProgrammerController>(window, paths);
    // The wake can be set only before startUp. It counts under the mutex and notifies after the
    // lock is released.
    ASSERT_TRUE(controller->setNoticeWake([&] {
        {
            std::lock_guard lock(mutex);
            ++wakes;
        }
        woken.notify_one();
    }));
    controller->startUp();
    EXPECT_FALSE(controller->setNoticeWake(nullptr)) << "library threads already post";
    size_t handled = 0;
    // Each round waits up to 50 ms for a wake not yet handled, so the deadline and done() are
    // checked again even without a wake. The mutex is released while notices are handled, so a
    // library thread calling the wake is not blocked in the meantime.
    auto loopUntil = [&](const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + 30s;
        std::unique_lock lock(mutex);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            woken.wait_for(lock, 50ms, [&] { return wakes > handled; });
            lock.unlock();
            // handleNotices returns how many notices it handled; the sum is compared with the wake
            // count at the end.
            handled += controller->handleNotices(0ms);
            lock.lock();
        }
        return done();
    };
    ASSERT_TRUE(loopUntil([&] { return controller->loadFileRead(); }));
    FlashContext* context = controller->flashContext();
    uint32_t before = frontend::idleCount(context);
    controller->onCommand(PendingCommand::Program);
    ASSERT_TRUE(loopUntil([&] { return frontend::idleCount(context) - before >= 2; }));
    // Notices posted after done() turned true are still taken in, so every wake has its handled
    // notice before the counts are compared.
    handled += controller->handleNotices(0ms);
    EXPECT_TRUE(contains(window.lines, ">>COMMAND: Program"));
    std::lock_guard lock(mutex);
    EXPECT_EQ(wakes, handled) << "one wake and one handled record per notice";
}

TEST_F(ControllerRun, TheResetMessageComesBeforeEveryConnect)
{
    // ResetMessage=1 turns on the reset warning; the loop checks it on the first connect and on a
    // repeated one.
    writeIni("[Device Setup]\nResetMessage=1\n");
    ProgrammerController& c = start();
    for (int run = 0; run < 2; ++run) {
        window.boxes.clear();
        ASSERT_TRUE(runCommand(PendingCommand::Signature));
        ASSERT_EQ(window.boxes.size(), 1U);
        EXPECT_EQ(window.boxes[0].text, "Please Reset The Target.");
        EXPECT_EQ(window.boxes[0].kind, BoxKind::Warning);
        EXPECT_TRUE(contains(window.lines, ">>COMMAND: Signature Read"));
    }
    EXPECT_EQ(c.pendingCommand(), PendingCommand::None);
}

TEST_F(ControllerRun, ALoadFileReaderErrorIsLoggedAndTheImageStaysHeld)
{
    writeIni("");
    ProgrammerController& c = start();
    // A data record whose checksum is wrong.
    std::string broken = files.write("broken.hex", ":0400000001020304F0\r\n:00000001FF\r\n");
    window.files.emplace_back(broken);
    c.onLoadFileCommand();
    // The image is held as soon as the reader starts, before its error is logged.
    ASSERT_NE(c.loadImage(), nullptr);
    ASSERT_TRUE(runUntil([&] { return contains(window.lines, "Error on Load File"); }));
    EXPECT_FALSE(c.loadFileRead());
    // The failed read leaves the image held but not marked as read, sets the progress back to 0
    // and still stores the chosen path.
    EXPECT_NE(c.loadImage(), nullptr);
    EXPECT_EQ(window.progress.back(), 0);
    EXPECT_EQ(c.settings().loadPath, broken);
    // Program still finds a load image and goes on to the connect: the
    // library reports what it makes of the failed image.
    window.boxes.clear();
    ASSERT_TRUE(runCommand(PendingCommand::Program));
    EXPECT_TRUE(window.boxes.empty());
    EXPECT_TRUE(contains(window.lines, ">>COMMAND: Program"));
}

TEST_F(ControllerRun, StartUpPathsGivenByTheCallerReplaceTheStoredOnes)
{
    // The stored name points at a file that is never written; the caller's PRM and load paths are
    // used instead.
    writeIni("[Load File]\nName=" + files.file("old.hex") + "\n");
    ControllerPaths paths{files.file("TORV.INI"), files.path().string() + "/", rig.prmPath(), loadPath};
    controller = std::make_unique<ProgrammerController>(window, paths);
    controller->startUp();
    EXPECT_NE(controller->prmRecord(), nullptr);
    ASSERT_TRUE(runUntil([&] { return controller->loadFileRead(); }));
    // shutDown writes the load path in use back to TORV.INI, replacing the stored name.
    controller->shutDown();
    EXPECT_EQ(platform::readProfileString(files.file("TORV.INI"), "Load File", "Name", ""), loadPath);
}

} // namespace
} // namespace torv::app
