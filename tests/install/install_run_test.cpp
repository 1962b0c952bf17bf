// The Install run on a copy of the sample medium, with stand-in package
// setup programs and a stand-in device-file installer: the status-file
// handshake, the -a1/-a2 switch, the checks and confirmations, failures,
// waits that are given up, and the restart only after Yes.
#include "installers/package/install_texts.h"
#include "installers/package/installer.h"
#include "tests/install/medium_fixture.h"
#include "tests/install/recording_window.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>

namespace torv::install {
namespace {

using platform::Language;
using test::readLines;
using test::RecordingWindow;

// One run of a package setup as the stand-in logged it.
struct SetupLogEntry {
    int pid = 0;
    std::string cwd;
    std::vector<std::string> args;
    std::vector<std::string> status;
};

// Groups log lines into runs, and each "end" line closes one run. Example: "pid=12", "arg=/z-a1",
// "end" gives one entry with pid 12 and args {"/z-a1"}. Lines after the last "end" are not
// returned.
std::vector<SetupLogEntry> setupRuns(const std::filesystem::path& log)
{
    std::vector<SetupLogEntry> runs;
    SetupLogEntry entry;
    for (const std::string& line : readLines(log)) {
        if (line.starts_with("pid=")) {
            entry.pid = std::stoi(line.substr(4));
        } else if (line.starts_with("cwd=")) {
            entry.cwd = line.substr(4);
        } else if (line.starts_with("arg=")) {
            entry.args.push_back(line.substr(4));
        } else if (line.starts_with("status: ")) {
            entry.status.push_back(line.substr(8));
        } else if (line == "end") {
            runs.push_back(entry);
            // Resetting here keeps args and status of one run from leaking into the next.
            entry = SetupLogEntry{};
        }
    }
    return runs;
}

bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// True when the process has ended (a zombie not yet reaped counts as ended).
bool hasEnded(int pid)
{
    // The state letter follows ") " after the command name, and rfind is used because the name
    // itself may contain ')'. A missing stat file reads as empty, which gives npos and so counts
    // as ended.
    std::string stat = test::readFile("/proc/" + std::to_string(pid) + "/stat");
    std::size_t close = stat.rfind(')');
    // Example: "4711 (sh) Z 1 ..." has 'Z' two characters after the last ')', so the process
    // counts as ended.
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

std::string english(int id)
{
    // English text for an id, used to compare against the boxes the window recorded.
    return std::string(installText(id, englishOffset));
}

class InstallRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A registered tool root lets the device-file step find a destination, and placeZarlin(0)
        // makes that step succeed.
        medium.registerToolRoot((medium.dataHome() / "tools").string());
        medium.placeZarlin(0);
    }

    Installer& open(std::vector<std::string> args = {}, Language language = Language::english)
    {
        // Replacing the pointer destroys any earlier Installer; open() may already show
        // reading-error boxes.
        installer = std::make_unique<Installer>(window, medium.options(language, std::move(args)));
        installer->open();
        return *installer;
    }

    void expectNoStatusFile() const
    {
        EXPECT_FALSE(std::filesystem::exists(medium.statusFile())) << "the status file was left behind";
    }

    test::MediumFixture medium;
    RecordingWindow window;
    std::unique_ptr<Installer> installer;
};

TEST_F(InstallRunTest, WholeRunWithRestartAfterYes)
{
    // Package 1 reports INSTALL=1 and asks for a driver restart.
    medium.setSetupBehaviour(1, "--install 1 --reboot Driver");
    // A left-over temp file that the run is expected to remove (checked at the end).
    test::writeFile(medium.tempFolder() / "ZevSetup.tmp", "left over");
    Installer& run = open({"/le", "extra"});
    // gtest evaluates the message only on failure, and then boxes is not empty, so front() is
    // valid.
    ASSERT_TRUE(window.boxes.empty()) << window.boxes.front().text;
    EXPECT_TRUE(run.installEnabled());
    EXPECT_EQ(run.chosenDevice(), 0);
    // Answers are consumed in order: OK to the confirmation, Yes to the restart question.
    window.answers = {BoxAnswer::ok, BoxAnswer::yes};
    run.install();

    EXPECT_EQ(window.texts(),
              (std::vector<std::string>{english(textConfirmBoth), english(textRestartQuestion)}));
    EXPECT_EQ(window.boxes[0].kind, BoxKind::okCancel);
    EXPECT_EQ(window.boxes[1].kind, BoxKind::yesNo);
    EXPECT_EQ(window.minimised, 1);
    std::vector<SetupLogEntry> runs = setupRuns(medium.setupLog());
    ASSERT_EQ(runs.size(), 2u);
    // INSTALL=1 from no earlier package, so the first setup gets -a1, followed by /runas.
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"/z-a1", "/runas"}));
    EXPECT_EQ(runs[0].cwd, medium.util().string());
    for (const char* line : {"Product0=1", "Product1=1", "Product2=1", "Product3=0", "BASE=KT7", "MENU=1"}) {
        EXPECT_TRUE(contains(runs[0].status, line)) << line;
    }
    EXPECT_TRUE(contains(runs[0].status, "DIR=" + (medium.dataHome() / "tools").string()));
    EXPECT_FALSE(contains(runs[0].status, "Product4=1"));
    EXPECT_EQ(runs[1].args, (std::vector<std::string>{"/z-a2", "/runas"}));
    EXPECT_TRUE(contains(runs[1].status, "Product0=1"));
    EXPECT_TRUE(contains(runs[1].status, "MENU=0"));
    // The second run's status file must start from scratch and not carry the first setup's keys.
    EXPECT_FALSE(contains(runs[1].status, "Product1=1")) << "the first package's keys reached the second";
    EXPECT_FALSE(contains(runs[1].status, "REBOOT=Driver"))
        << "the status file was not deleted between packages";

    std::vector<std::string> zarlin = readLines(medium.zarlinLog());
    // The run passes the extra arguments upper-cased, then /X with the __CSETUP.INI path, and runs
    // from the medium's base folder.
    EXPECT_EQ(zarlin,
              (std::vector<std::string>{"arg=/LE", "arg=EXTRA",
                                        "arg=/X" + (medium.util() / "DEVFILE" / "__CSETUP.INI").string(),
                                        "cwd=" + medium.util().string()}));
    EXPECT_EQ(readLines(medium.rebootLog()), std::vector<std::string>{"reboot"});
    expectNoStatusFile();
    EXPECT_FALSE(std::filesystem::exists(medium.tempFolder() / "ZevSetup.tmp"));
}

TEST_F(InstallRunTest, RestartIsNeverRunWithoutYes)
{
    // Only the second package asks for a restart, through REBOOT2.
    medium.setSetupBehaviour(2, "--install 1 --reboot2 Service");
    Installer& run = open();
    // The No answer must suppress the restart command, so the reboot log is never created.
    window.answers = {BoxAnswer::ok, BoxAnswer::no};
    run.install();
    EXPECT_EQ(window.texts(),
              (std::vector<std::string>{english(textConfirmBoth), english(textRestartQuestion)}));
    EXPECT_FALSE(std::filesystem::exists(medium.rebootLog()));
    expectNoStatusFile();
}

TEST_F(InstallRunTest, ASetupThatEndsWithoutInexecHasFinished)
{
    // The setup never writes INEXEC, yet its exit alone must count as finishing.
    medium.setSetupBehaviour(1, "--no-inexec --done2 --install 0");
    Installer& run = open();
    run.install();
    EXPECT_EQ(window.texts(), (std::vector<std::string>{english(textConfirmBoth), english(textFinished)}));
    EXPECT_EQ(window.boxes[1].kind, BoxKind::information);
    std::vector<SetupLogEntry> runs = setupRuns(medium.setupLog());
    ASSERT_EQ(runs.size(), 2u);
    // The first setup reported INSTALL=0: the second still gets -a1.
    EXPECT_EQ(runs[1].args.front(), "/z-a1");
    EXPECT_TRUE(std::filesystem::exists(medium.zarlinLog()));
    expectNoStatusFile();
}

TEST_F(InstallRunTest, Install2IsLookedAtBeforeInstall)
{
    // INSTALL2=0 wins over INSTALL=1, so the second setup gets -a1 instead of the -a2 seen in the
    // first test.
    medium.setSetupBehaviour(1, "--install2 0 --install 1");
    open().install();
    std::vector<SetupLogEntry> runs = setupRuns(medium.setupLog());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].args.front(), "/z-a1");
}

TEST_F(InstallRunTest, AFailedSetupStopsTheRunButAnEarlierRestartIsStillOffered)
{
    medium.setSetupBehaviour(1, "--install 1 --reboot Driver");
    medium.setSetupBehaviour(2, "--fail --reboot Ignored");
    Installer& run = open();
    // OK to the confirmation, OK to the interrupted box, No to the restart that package 1
    // requested.
    window.answers = {BoxAnswer::ok, BoxAnswer::ok, BoxAnswer::no};
    run.install();
    EXPECT_EQ(window.texts(), (std::vector<std::string>{english(textConfirmBoth), english(textInterrupted),
                                                        english(textRestartQuestion)}));
    // Both setups ran; the second failed, and the earlier restart request is still offered.
    EXPECT_EQ(setupRuns(medium.setupLog()).size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(medium.zarlinLog())) << "the device-file step ran after a failure";
    expectNoStatusFile();
}

TEST_F(InstallRunTest, AFailedFirstSetupSkipsTheRest)
{
    // With the first setup failing, the second never starts (one logged run).
    medium.setSetupBehaviour(1, "--fail");
    open().install();
    EXPECT_EQ(window.texts(), (std::vector<std::string>{english(textConfirmBoth), english(textInterrupted)}));
    EXPECT_EQ(setupRuns(medium.setupLog()).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(medium.zarlinLog()));
    expectNoStatusFile();
}

TEST_F(InstallRunTest, AHangingSetupCanBeGivenUp)
{
    medium.setSetupBehaviour(1, "--hang");
    // The user gives up once the setup is running (INEXEC written).
    window.onPoll = [&](int polls) {
        if (window.giveUpAfter < 0 &&
            test::readFile(medium.statusFile()).find("INEXEC") != std::string::npos) {
            window.giveUpAfter = polls + 5;
        }
    };
    open().install();
    ASSERT_EQ(window.boxes.size(), 2u);
    EXPECT_EQ(window.boxes[1].text, english(labelGaveUp) + "\n" + english(textInterrupted));
    // The wait ended through the give-up and not through the window's poll limit.
    EXPECT_FALSE(window.hitPollLimit);
    std::vector<SetupLogEntry> runs = setupRuns(medium.setupLog());
    ASSERT_EQ(runs.size(), 1u);
    // Signal 0 only checks that the pid exists. A zombie would still answer, so ESRCH shows the
    // setup was both killed and reaped.
    EXPECT_NE(::kill(runs[0].pid, 0), 0) << "the given-up setup is still running";
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(std::filesystem::exists(medium.zarlinLog()));
    expectNoStatusFile();
}

TEST_F(InstallRunTest, ASetupThatDiesLeavingInexecKeepsTheWindowAnswering)
{
    medium.setSetupBehaviour(1, "--leave-inexec --install 1");
    // The window keeps being polled after the setup ended with INEXEC left;
    // the user gives up after 20 such polls.
    int pollsAfterExit = 0;
    // The log is re-read on each poll, and polls are counted only once the setup's process has
    // ended. The give-up comes on the twentieth such poll.
    window.onPoll = [&](int polls) {
        std::vector<SetupLogEntry> runs = setupRuns(medium.setupLog());
        if (runs.size() == 1 && hasEnded(runs[0].pid) && ++pollsAfterExit == 20) {
            window.giveUpAfter = polls;
        }
    };
    open().install();
    EXPECT_FALSE(window.hitPollLimit);
    // Exactly 20 counted polls prove that the window kept being polled after the setup had exited.
    EXPECT_EQ(pollsAfterExit, 20);
    EXPECT_EQ(window.boxes.back().text, english(labelGaveUp) + "\n" + english(textInterrupted));
    expectNoStatusFile();
}

TEST_F(InstallRunTest, AStatusFileLeftByACrashedRunDoesNotConfuseTheNext)
{
    // A stale status file whose keys would all look like a finished run that asked for a restart.
    test::writeFile(medium.statusFile(),
                    "[STATUS]\nINEXEC=1\n[RETURN]\nDONE=1\nDONE2=1\nINSTALL=1\nREBOOT=stale\n");
    // Because this setup never writes INEXEC, any INEXEC=1 it sees could only be stale.
    medium.setSetupBehaviour(1, "--no-inexec --fail");
    open().install();
    EXPECT_EQ(window.texts(), (std::vector<std::string>{english(textConfirmBoth), english(textInterrupted)}));
    std::vector<SetupLogEntry> runs = setupRuns(medium.setupLog());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(contains(runs[0].status, "INEXEC=1"));
    EXPECT_FALSE(contains(runs[0].status, "DONE=1"));
    expectNoStatusFile();
}

TEST_F(InstallRunTest, DeviceFileInstallerExitCodeAndStartFailure)
{
    // A device-file installer that exits with 3 makes the run report an interruption.
    medium.placeZarlin(3);
    open().install();
    EXPECT_EQ(window.texts(), (std::vector<std::string>{english(textConfirmBoth), english(textInterrupted)}));

    // With the script gone, the start fails on the same installer. The box names ZARLIN.EXE under
    // the base folder, and its kind is stop.
    std::filesystem::remove(medium.util() / "zarlin");
    window.boxes.clear();
    installer->install();
    EXPECT_EQ(window.texts(),
              (std::vector<std::string>{english(textConfirmBoth),
                                        (medium.util() / "ZARLIN.EXE").string() + " Execution Error"}));
    EXPECT_EQ(window.boxes[1].kind, BoxKind::stop);
}

TEST_F(InstallRunTest, ASetupThatCannotStart)
{
    // Without package 1's setup program, the run stops with a start error naming SETUP.EXE.
    std::filesystem::remove(medium.util() / "PKG1" / "SETUP.EXE");
    open().install();
    EXPECT_EQ(window.texts(),
              (std::vector<std::string>{english(textConfirmBoth), "SETUP.EXE Execution Error"}));
    EXPECT_FALSE(std::filesystem::exists(medium.zarlinLog()));
    expectNoStatusFile();
}

TEST_F(InstallRunTest, ChecksBeforeTheRun)
{
    // The name tags each failure, prepare changes the model before install(), and expected/kind
    // describe the single box.
    struct Case {
        const char* what;
        std::function<void(Installer&)> prepare;
        std::string expected;
        BoxKind kind;
    };
    const Case cases[] = {
        {"no device-file product chosen", [](Installer& run) { run.chooseDevice(-1); },
         english(textNoDeviceFileChosen), BoxKind::plain},
        {"confirmation cancelled", [](Installer&) {}, english(textConfirmBoth), BoxKind::okCancel},
        {"tools only", [](Installer& run) { run.setDeviceGroup(false); }, english(textConfirmTools),
         BoxKind::okCancel},
        {"device files only", [](Installer& run) { run.setToolGroup(false); }, english(textConfirmDeviceFile),
         BoxKind::okCancel},
    };
    // Each case opens a fresh installer. Cancel answers the confirmation, and the first case shows
    // its box before any confirmation.
    for (const Case& c : cases) {
        window.boxes.clear();
        window.answers = {BoxAnswer::cancel};
        Installer& run = open();
        c.prepare(run);
        run.install();
        ASSERT_EQ(window.boxes.size(), 1u) << c.what;
        EXPECT_EQ(window.boxes[0].text, c.expected) << c.what;
        EXPECT_EQ(window.boxes[0].kind, c.kind) << c.what;
        EXPECT_EQ(window.minimised, 0) << c.what;
        // The log would persist across cases, so its absence shows that no case ever started a
        // setup.
        EXPECT_FALSE(std::filesystem::exists(medium.setupLog())) << c.what;
    }
}

// Without the fixture's SetUp there is no registered tool root.
TEST(InstallChecksTest, NoToolsYetAndNotEnoughSpace)
{
    test::MediumFixture medium;
    medium.placeZarlin(0);
    RecordingWindow window;
    {
        // No tool root registered and no tool ticked: device files cannot go alone.
        Installer run(window, medium.options(Language::english));
        run.open();
        EXPECT_TRUE(run.noToolInstalledYet());
        // With no tool root, the destination defaults to ZEVTools32 under the data home.
        EXPECT_EQ(run.destination(), (medium.dataHome() / "ZEVTools32").string());
        run.setToolGroup(false);
        run.install();
        EXPECT_EQ(window.texts(), std::vector<std::string>{english(textNoToolsForDeviceFile)});
    }
    {
        // The tools ran but registered no root: the device-file step is skipped.
        window.boxes.clear();
        Installer run(window, medium.options(Language::english));
        run.open();
        run.install();
        EXPECT_EQ(window.texts(),
                  (std::vector<std::string>{english(textConfirmBoth), english(textDeviceFileSkipped),
                                            english(textFinished)}));
        EXPECT_FALSE(std::filesystem::exists(medium.zarlinLog()));
    }
    {
        // More space required than the destination has.
        window.boxes.clear();
        // One product whose FileSize, in KB, is far larger than any disk.
        medium.writeInstallList(
            "[CD]\nBASE=B\n[Package]\n1\n[Package1]\nPath=PKG1\n[Product1_0]\nProduct=Huge\n"
            "FileSize=900000000000000000\n");
        Installer run(window, medium.options(Language::japanese));
        run.open();
        run.install();
        EXPECT_EQ(window.texts(),
                  std::vector<std::string>{std::string(installText(textNoDiskSpace, japaneseOffset))});
        // The Japanese text is checked so that the language choice is shown to reach this box.
        EXPECT_EQ(window.boxes[0].kind, BoxKind::question);
    }
}

TEST(InstallModelTest, TheWindowModel)
{
    test::MediumFixture medium;
    RecordingWindow window;
    Installer run(window, medium.options(Language::english));
    run.open();
    // The sample medium leaves the fourth entry unticked.
    EXPECT_EQ(run.ticks(), (std::vector<bool>{true, true, true, false, true}));
    // 1520 + 820 + 700 + 12345 KB of tools and 2048 KB for the device files.
    EXPECT_EQ(run.requiredKb(), 1520u + 820u + 700u + 12345u + 2048u);
    // The required total is printed with a thousands separator: 17433 gives "17,433KB".
    EXPECT_EQ(run.requiredText(), "17,433KB");
    run.setTick(3, true);
    EXPECT_EQ(run.ticks(), (std::vector<bool>{true, true, true, true, true}));
    // Unticking entry 0 also unticked entries 1 to 3 but left entry 4, while ticking entry 3
    // changed only itself.
    run.setTick(0, false);
    EXPECT_EQ(run.ticks(), (std::vector<bool>{false, false, false, false, true}));

    run.selectTool(4);
    EXPECT_EQ(run.explanation(), "< Flash Programmer (torv) >\r\nThe flash programmer for the KT7 family,\r\n"
                                 "with its simulator and command-line front end.\r\n");
    run.selectTool(2); // no explanation: the panel stays
    EXPECT_NE(run.explanation().find("Flash Programmer"), std::string::npos);

    EXPECT_EQ(run.searchNames().front(), "KT7F0064SA");
    // Choosing no device clears the explanation panel.
    run.chooseDevice(-1);
    EXPECT_EQ(run.explanation(), "");
    // A search with a partial name selects device 0 and shows its explanation.
    run.searchDevice("KT7L0032");
    EXPECT_EQ(run.chosenDevice(), 0);
    EXPECT_TRUE(
        run.explanation().starts_with("< KT7 Series Device Files >\r\nThis product supports following"));

    // A UNC path has no drive, so 0KB is shown as available and install is disabled; a relative
    // path is disabled too.
    run.setDestination("//server/share/tools");
    EXPECT_EQ(run.drive(), "");
    EXPECT_EQ(run.availableText(), "0KB");
    EXPECT_FALSE(run.installEnabled());
    run.setDestination("relative/path");
    EXPECT_FALSE(run.installEnabled());
    run.setDestination(medium.dataHome().string());
    EXPECT_FALSE(run.drive().empty());
    EXPECT_TRUE(run.installEnabled());

    // With both groups off nothing is required, and install stays disabled.
    run.setToolGroup(false);
    run.setDeviceGroup(false);
    EXPECT_EQ(run.requiredKb(), 0u);
    EXPECT_FALSE(run.installEnabled());
}

TEST(InstallModelTest, NothingToInstall)
{
    test::MediumFixture medium;
    // A list with an empty package section gives no products and no error box.
    medium.writeInstallList("[CD]\nBASE=B\n[Package]\n");
    RecordingWindow window;
    Installer run(window, medium.options(Language::english));
    run.open();
    EXPECT_TRUE(window.boxes.empty());
    EXPECT_EQ(run.explanation(), english(textNoProduct));
    EXPECT_FALSE(run.installEnabled());
    EXPECT_FALSE(run.toolGroupEnabled());
    EXPECT_FALSE(run.toolGroupTicked());
}

TEST(InstallModelTest, ReadingErrorsAreShownAndTheWindowOpensWithWhatWasRead)
{
    test::MediumFixture medium;
    // A package path that climbs out of the medium folder. The run shows that error, then a stop
    // box "ReadIni Error", and opens with no products.
    medium.writeInstallList("[CD]\nBASE=B\n[Package]\n1\n[Package1]\nPath=..\\..\\elsewhere\n");
    RecordingWindow window;
    Installer run(window, medium.options(Language::english));
    run.open();
    ASSERT_EQ(window.boxes.size(), 2u);
    EXPECT_NE(window.boxes[0].text.find("leaves the folder"), std::string::npos);
    EXPECT_EQ(window.boxes[1].text, "ReadIni Error");
    EXPECT_EQ(window.boxes[1].kind, BoxKind::stop);
    EXPECT_TRUE(run.list().products.empty());
}

} // namespace
} // namespace torv::install
