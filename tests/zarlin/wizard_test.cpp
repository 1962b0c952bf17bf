/*
 * Drives InstallWizard through its steps without a window: begin, acceptSource, choosing parts and
 * the device folder, prepareStart, then runCopy on a worker thread and finishInstallation with its
 * outcome. WizardRig builds the wizard over DevfileRig's registry with a start-menu Group of "ZEV
 * Tools", and TestObserver stands in for the progress dialog, recording each file and disk
 * question and cancelling on demand. The tests check the files, registrations, shortcut and
 * uninstall log that an install leaves, and how refusals, cancels, failed copies and unsafe media
 * set cancelled, the finish text and the exit code. expandValue's (%n) placeholders are checked on
 * their own.
 */
#include "installers/devfile/install_wizard.h"
#include "installers/devfile/messages.h"
#include "platform/notify/change_notice.h"
#include "platform/profile/profile_file.h"
#include "tests/zarlin/devfile_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

using namespace torv::zarlin;
using namespace std::chrono_literals;
using torv::test::DevfileRig;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

const fs::path sampleMedium = fs::path(TORV_SOURCE_DIR) / "data" / "devfile-medium";

// Upper-cases byte by byte; the unsigned char cast keeps toupper defined for bytes above 127.
std::string upper(std::string text)
{
    for (auto& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// English text of a message id, used to compare box and finish texts.
std::string english(int id)
{
    return message(id, englishOffset);
}

// Answers the copy's questions from the test; cancels after `cancelAfter`
// files when set. Used from the copy's worker thread.
class TestObserver : public CopyObserver {
public:
    explicit TestObserver(DevfileUi& ui) : ui_(ui) {}
    // Records each announced file in order; the size of indexes is the count that cancelRequested
    // compares against.
    void beforeFile(int index, const std::string& text) override
    {
        indexes.push_back(index);
        texts.push_back(text);
    }
    // Records the requested disk's label; returning retryDisk, false by default, declines the
    // disk.
    bool askDisk(const std::string& label) override
    {
        disks.push_back(label);
        return retryDisk;
    }
    // With cancelAfter at -1 it never cancels; with 1 it answers false before file 0 and true once
    // one file has been announced.
    bool cancelRequested() override
    {
        return cancelAfter >= 0 && static_cast<int>(indexes.size()) >= cancelAfter;
    }
    DevfileUi& questions() override { return ui_; }

    std::vector<int> indexes;
    Strings texts;
    Strings disks;
    bool retryDisk = false;
    int cancelAfter = -1;

private:
    DevfileUi& ui_;
};

struct WizardRig : DevfileRig {
    fs::path programs = temp.path() / "applications";
    fs::path medium = sampleMedium;
    std::unique_ptr<InstallWizard> wizard;

    // preset is the path given as if by /X, nullopt meaning none; a leading "$" keeps the wizard
    // interactive. Group is written before the wizard is built and names the shortcut folder under
    // programs.
    explicit WizardRig(std::optional<std::string> preset, bool withRoot = true) : DevfileRig(withRoot)
    {
        EXPECT_EQ(store->writeValue(torv::platform::Hive::localMachine, settingsKey, "Group", "ZEV Tools"),
                  torv::platform::RegistryStatus::ok);
        wizard = std::make_unique<InstallWizard>(
            *context, WizardSetup{*store, programs, {windir(), "/usr/lib"}, std::move(preset)});
    }
    // A copy of the sample medium that a test may change.
    void copyMedium()
    {
        // Tests that edit or delete medium files work on this copy, so the sample in the source
        // tree stays as it is.
        medium = temp.path() / "medium";
        fs::copy(sampleMedium, medium, fs::copy_options::recursive);
    }
    std::string description() const { return (medium / "ZEVSETUP.INI").string(); }

    // Src to Start as the silent run does; false at the first step refused.
    bool prepare()
    {
        // Stops at the first refused step; the device folder is the wizard's own proposal,
        // accepted as a silent run accepts it.
        if (!wizard->begin() || !wizard->acceptSource(description())) {
            return false;
        }
        wizard->setDevFolder(wizard->proposedDevFolder());
        return wizard->prepareStart();
    }
    // The copy on a worker thread, as the progress dialog runs it.
    InstallResult install(TestObserver& observer)
    {
        CopyOutcome outcome;
        // runCopy runs on its own thread as the dialog runs it, and is joined before
        // finishInstallation so the outcome is complete when handed over.
        std::thread worker([&] { outcome = wizard->runCopy(observer); });
        worker.join();
        return wizard->finishInstallation(outcome);
    }
};

TEST(InstallWizard, SilentInstallOfTheSampleMedium)
{
    WizardRig rig(sampleMedium / "ZEVSETUP.INI");
    const std::uint64_t id = 0x6400000000000000ULL + static_cast<std::uint64_t>(::getpid());
    torv::platform::ChangeNoticeReceiver receiver(id, rig.context->noticeMapping);
    ASSERT_TRUE(receiver.ready());
    // A preset without "$" counts as from the command line and not interactive, so no agreement is
    // asked.
    EXPECT_TRUE(rig.wizard->fromCommandLine());
    EXPECT_FALSE(rig.wizard->interactive());
    ASSERT_TRUE(rig.prepare());
    EXPECT_TRUE(rig.ui.agreementTexts.empty()); // silent: no agreement
    EXPECT_TRUE(rig.wizard->kindPageShown());
    // Part 0 is preselected and part 1 is not, so the summary lists only part 0 with its document
    // folder.
    EXPECT_EQ(rig.wizard->selected(), (std::vector<bool>{true, false}));
    const fs::path dev = rig.root() / "DEV";
    EXPECT_EQ(rig.wizard->summary(), english(msg::summaryHead) + "\r\n\r\nKT7 device files\r\n    " +
                                         (rig.root() / "doc" / "kt7").string());

    TestObserver observer(rig.ui);
    EXPECT_EQ(rig.install(observer), InstallResult::success);
    EXPECT_EQ(rig.wizard->exitCode(), 0);
    EXPECT_EQ(rig.wizard->finishText(), english(msg::installDone));
    EXPECT_EQ(rig.wizard->finishButton(), "");
    EXPECT_TRUE(rig.ui.shown.empty());
    // Three files are copied, announced as 0, 1 and 2; each text is the source and destination
    // path joined by a newline and upper-cased.
    EXPECT_EQ(observer.indexes, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(observer.texts[0],
              upper((sampleMedium / "DKT7F064.DEV").string() + "\n" + (dev / "DKT7F064.DEV").string()));

    // Files.
    EXPECT_TRUE(fs::exists(dev / "DKT7F064.DEV"));
    EXPECT_TRUE(fs::exists(dev / "DKT7F128.DEV"));
    EXPECT_TRUE(fs::exists(rig.root() / "doc" / "kt7" / "README.TXT"));
    EXPECT_FALSE(fs::exists(dev / "DKT9A016.DEV")); // part 1 not selected
    EXPECT_TRUE(fs::exists(rig.root() / "setup" / "dfuninst.sh"));
    // Registrations: Dir is the chosen folder.
    EXPECT_EQ(rig.deviceValues("KT7"),
              (Strings{"Dir=" + dev.string(), "KT7F0064SA=DKT7F064.DEV", "KT7F0128HA=DKT7F128.DEV"}));
    EXPECT_TRUE(rig.deviceValues("KT9A").empty());
    // The shortcut.
    const fs::path shortcut = rig.programs / "ZEV Tools" / "KT7 device file notes.desktop";
    EXPECT_TRUE(fs::exists(shortcut));
    // The uninstall log and entry.
    const fs::path logPath = rig.root() / "setup" / "KT7 Device Files.dfu";
    const auto log = torv::platform::loadProfile(logPath);
    ASSERT_EQ(log.status, torv::platform::ProfileStatus::ok);
    // Each installed file, the shortcut included, is a Files key with value 1; Registry records
    // the entry key, and Product records 1 for the installed part and 0 for the other.
    EXPECT_EQ(log.document.text("Files", (dev / "DKT7F064.DEV").string(), ""), "1");
    EXPECT_EQ(log.document.text("Files", (rig.root() / "doc" / "kt7" / "README.TXT").string(), ""), "1");
    EXPECT_EQ(log.document.text("Files", shortcut.string(), ""), "1");
    EXPECT_EQ(log.document.text("Registry", "$Entry", ""),
              "HKEY_LOCAL_MACHINE\\Software\\ZEV Tools\\ZEVDEV\\KT7.DEV");
    EXPECT_EQ(log.document.text("Registry", "KT7F0128HA", ""), "1");
    EXPECT_EQ(log.document.text("Product", "Product0", ""), "1");
    EXPECT_EQ(log.document.text("Product", "Product1", ""), "0");
    // The uninstall entry runs dfuninst.sh with the log path as its one argument.
    const std::string uninstallKey = std::string(uninstallKeyPrefix) + "KT7 Device Files";
    EXPECT_EQ(rig.value(uninstallKey, "DisplayName"), "ZEV KT7 Device Files");
    EXPECT_EQ(rig.value(uninstallKey, "UninstallString"),
              (rig.root() / "setup" / "dfuninst.sh").string() + " " + logPath.string());
    EXPECT_TRUE(receiver.receive(5s));
}

TEST(InstallWizard, InteractiveAgreement)
{
    // Runs once refusing and once agreeing: the agreement text is shown exactly once, acceptSource
    // returns the answer, and a refusal cancels with exit code 1 and the Exit button.
    for (const bool agreed : {false, true}) {
        WizardRig rig("$" + (sampleMedium / "ZEVSETUP.INI").string());
        EXPECT_TRUE(rig.wizard->interactive());
        EXPECT_EQ(rig.wizard->presetPath(), (sampleMedium / "ZEVSETUP.INI").string());
        ASSERT_TRUE(rig.wizard->begin());
        rig.ui.agreements = {agreed};
        EXPECT_EQ(rig.wizard->acceptSource(rig.description()), agreed);
        ASSERT_EQ(rig.ui.agreementTexts.size(), 1U);
        EXPECT_EQ(rig.ui.agreementTexts[0].rfind("Sample licence agreement", 0), 0U);
        EXPECT_EQ(rig.wizard->cancelled(), !agreed);
        if (!agreed) {
            EXPECT_EQ(rig.wizard->exitCode(), 1);
            EXPECT_EQ(rig.wizard->finishText(), english(msg::installInterrupted));
            EXPECT_EQ(rig.wizard->finishButton(), english(msg::exitLabel));
        }
    }
}

// After SETUP.LST is removed the box names SETUP_E.LST as not found, and the wizard is cancelled
// just as on a refusal.
TEST(InstallWizard, AgreementProblemsCountAsNotAccepted)
{
    WizardRig rig("$x");
    rig.copyMedium();
    fs::remove(rig.medium / "SETUP.LST");
    ASSERT_TRUE(rig.wizard->begin());
    EXPECT_FALSE(rig.wizard->acceptSource(rig.description()));
    ASSERT_EQ(rig.ui.shown.size(), 1U);
    EXPECT_EQ(rig.ui.shown[0].text, (rig.medium / "SETUP_E.LST").string() + " not found !");
    EXPECT_TRUE(rig.wizard->cancelled());
}

// A missing description shows its path with the not-found text but does not cancel, so another
// description can still be chosen.
TEST(InstallWizard, RefusedDescriptionStaysOnThePage)
{
    WizardRig rig(std::nullopt);
    ASSERT_TRUE(rig.wizard->begin());
    EXPECT_FALSE(rig.wizard->acceptSource("/nonexistent/ZEVSETUP.INI"));
    EXPECT_FALSE(rig.wizard->cancelled());
    ASSERT_EQ(rig.ui.shown.size(), 1U);
    EXPECT_EQ(rig.ui.shown[0].text, "/nonexistent/ZEVSETUP.INI\n" + english(msg::notFoundFile));
}

// Without a tool root begin fails, shows the no-tools box and sets exit code 1.
TEST(InstallWizard, NoToolRoot)
{
    WizardRig rig(sampleMedium / "ZEVSETUP.INI", false);
    EXPECT_FALSE(rig.wizard->begin());
    ASSERT_EQ(rig.ui.shown.size(), 1U);
    EXPECT_EQ(rig.ui.shown[0].text, english(msg::noTools));
    EXPECT_EQ(rig.wizard->exitCode(), 1);
}

TEST(InstallWizard, PartsAndBackRules)
{
    WizardRig rig(std::nullopt);
    rig.copyMedium();
    // Make both parts exclusive.
    ASSERT_EQ(torv::platform::writeProfileString(rig.medium / "ZEVSETUP.INI", "Product", "Product0",
                                                 "KT7 device files,,,3,,,1,1"),
              torv::platform::ProfileStatus::ok);
    ASSERT_EQ(torv::platform::writeProfileString(rig.medium / "ZEVSETUP.INI", "Product", "Product1",
                                                 "KT9 device files,,,3,,,0,1"),
              torv::platform::ProfileStatus::ok);
    ASSERT_TRUE(rig.wizard->begin());
    rig.ui.agreements = {true};
    ASSERT_TRUE(rig.wizard->acceptSource(rig.description()));
    // Without a preset path both Back buttons are enabled.
    EXPECT_TRUE(rig.wizard->kindBackEnabled()); // not started with /X
    EXPECT_TRUE(rig.wizard->destBackEnabled());
    // Ticking part 1 unticks part 0; unticking it again leaves no part, which disables Next, and
    // the out-of-range index 7 changes nothing.
    rig.wizard->togglePart(1); // ticking one exclusive part unticks the other
    EXPECT_EQ(rig.wizard->selected(), (std::vector<bool>{false, true}));
    EXPECT_TRUE(rig.wizard->kindNextEnabled());
    rig.wizard->togglePart(1);
    EXPECT_FALSE(rig.wizard->kindNextEnabled());
    rig.wizard->togglePart(7); // no such part
    EXPECT_FALSE(rig.wizard->kindNextEnabled());

    // With a /X-style preset Kind has no Back, while Dest still does because the medium has two
    // parts.
    WizardRig preset(sampleMedium / "ZEVSETUP.INI");
    ASSERT_TRUE(preset.wizard->begin());
    ASSERT_TRUE(preset.wizard->acceptSource(preset.description()));
    EXPECT_FALSE(preset.wizard->kindBackEnabled());
    EXPECT_TRUE(preset.wizard->destBackEnabled()); // two parts: Kind is there to go back to
}

// When KT7 already has a Dir, that folder is proposed instead of the DEV folder under the tool
// root.
TEST(InstallWizard, ProposedFolderIsTheRegisteredDir)
{
    WizardRig rig(sampleMedium / "ZEVSETUP.INI");
    ASSERT_EQ(rig.registry->setDir("KT7", "/opt/zev/kt7dev"), torv::platform::RegistryStatus::ok);
    ASSERT_TRUE(rig.wizard->begin());
    ASSERT_TRUE(rig.wizard->acceptSource(rig.description()));
    EXPECT_EQ(rig.wizard->proposedDevFolder(), "/opt/zev/kt7dev");
}

// With disk 2 absent the observer declines the disk question and the copy ends cancelled; disk 1's
// file stays in the log, but no registration is written.
TEST(InstallWizard, CancelledDiskQuestionEndsAsInterrupted)
{
    WizardRig rig(sampleMedium / "ZEVSETUP.INI");
    rig.copyMedium();
    fs::remove(rig.medium / "disk2" / "DISK2.TAG");
    ASSERT_TRUE(rig.prepare());
    TestObserver observer(rig.ui);
    EXPECT_EQ(rig.install(observer), InstallResult::cancelled);
    EXPECT_EQ(observer.disks, (Strings{"KT7 Device Files Disk 2"}));
    EXPECT_EQ(rig.wizard->finishText(), english(msg::installInterrupted));
    EXPECT_EQ(rig.wizard->finishButton(), english(msg::exitLabel));
    EXPECT_EQ(rig.wizard->exitCode(), 1);
    // Disk 1 was installed and stays recorded for the uninstaller.
    const auto log = torv::platform::loadProfile(rig.root() / "setup" / "KT7 Device Files.dfu");
    EXPECT_EQ(log.document.text("Files", (rig.root() / "DEV" / "DKT7F128.DEV").string(), ""), "1");
    EXPECT_TRUE(rig.deviceValues("KT7").empty()); // no registrations after a cancelled copy
}

// With cancelAfter at 1 only file 0 is announced and copied, so DKT7F064.DEV exists and
// DKT7F128.DEV does not.
TEST(InstallWizard, CancelIsTestedBeforeEachFile)
{
    WizardRig rig(sampleMedium / "ZEVSETUP.INI");
    ASSERT_TRUE(rig.prepare());
    TestObserver observer(rig.ui);
    observer.cancelAfter = 1;
    EXPECT_EQ(rig.install(observer), InstallResult::cancelled);
    EXPECT_EQ(observer.indexes, (std::vector<int>{0}));
    EXPECT_TRUE(fs::exists(rig.root() / "DEV" / "DKT7F064.DEV"));
    EXPECT_FALSE(fs::exists(rig.root() / "DEV" / "DKT7F128.DEV"));
}

// A plain file at doc makes the document folder impossible to create; the box names the failed
// destination with the copy-aborted text, and the install ends failed with exit code 2.
TEST(InstallWizard, FailedCopyShowsThePathAndMessage12)
{
    WizardRig rig(sampleMedium / "ZEVSETUP.INI");
    ASSERT_TRUE(rig.prepare());
    // The documents' folder cannot be made: a file stands in its place.
    (void)rig.write(rig.root() / "doc", "not a folder");
    TestObserver observer(rig.ui);
    EXPECT_EQ(rig.install(observer), InstallResult::failed);
    ASSERT_EQ(rig.ui.shown.size(), 1U);
    EXPECT_EQ(rig.ui.shown[0].text,
              (rig.root() / "doc" / "kt7" / "README.TXT").string() + "\n" + english(msg::copyAborted));
    EXPECT_EQ(rig.wizard->finishText(), english(msg::installFailed));
    EXPECT_EQ(rig.wizard->exitCode(), 2);
}

// Each case writes one medium entry holding .. steps or an absolute path; prepare refuses it with
// a box starting with the unsafe-medium text, and the tool root is never created, so nothing was
// copied first. The last case does the same through a SETUP.INF file entry.
TEST(InstallWizard, UnsafeMediumIsRefusedBeforeAnyCopy)
{
    struct Case {
        const char* key;
        const char* section;
        const char* value;
    };
    const Case cases[] = {{"InfSect1", "InfSect", "0,KT7Docs,,2,..\\..\\..\\etc"},
                          {"Dir2", "DirName", "Documents,/etc"},
                          {"Icon0", "ICON", "0,../../evil,2,x"}};
    for (const auto& item : cases) {
        SCOPED_TRACE(item.value);
        WizardRig rig(sampleMedium / "ZEVSETUP.INI");
        rig.copyMedium();
        ASSERT_EQ(torv::platform::writeProfileString(rig.medium / "ZEVSETUP.INI", item.section, item.key,
                                                     item.value),
                  torv::platform::ProfileStatus::ok);
        EXPECT_FALSE(rig.prepare());
        EXPECT_TRUE(rig.wizard->cancelled());
        ASSERT_EQ(rig.ui.shown.size(), 1U);
        EXPECT_EQ(rig.ui.shown[0].text.rfind(english(msg::unsafeMedium), 0), 0U);
        EXPECT_FALSE(fs::exists(rig.root()));
    }
    // A file entry of SETUP.INF.
    WizardRig rig(sampleMedium / "ZEVSETUP.INI");
    rig.copyMedium();
    (void)rig.write(
        rig.medium / "SETUP.INF",
        "[Source Media Descriptions]\n\"1\",\"D\",\"\",\"\"\n[KT7Files]\n1, ..\\x.DEV,,,,,,,,,,,,,, 5\n");
    EXPECT_FALSE(rig.prepare());
    EXPECT_FALSE(fs::exists(rig.root()));
}

// Without SETUP.INF prepare fails with a read-failure box naming it, and the wizard is cancelled.
TEST(InstallWizard, MissingFileListEndsAsCancelled)
{
    WizardRig rig(sampleMedium / "ZEVSETUP.INI");
    rig.copyMedium();
    fs::remove(rig.medium / "SETUP.INF");
    EXPECT_FALSE(rig.prepare());
    EXPECT_TRUE(rig.wizard->cancelled());
    ASSERT_EQ(rig.ui.shown.size(), 1U);
    EXPECT_EQ(rig.ui.shown[0].text, "Failed to read " + (rig.medium / "SETUP.INF").string());
}

// expandValue turns (%0) into plan.root, (%1) and (%2) into root joined with the second and third
// dirNames entries, backslashes made slashes, and (%90) and (%91) into the two ExpansionFolders.
// Other numbers such as 3 or 89 give empty text, while a missing ")" or a non-digit is left as
// written. For example "(%1)\\X.DEV" gives "/r/dev\\X.DEV": only the placeholder's value has its
// slashes changed, and the "ignored" entry of Root is never used.
TEST(Expansion, RegistrationValues)
{
    InstallPlan plan;
    plan.root = "/r";
    plan.product.dirNames = {{"Root", "ignored"}, {"Dev", "dev"}, {"Doc", "doc\\en"}};
    const ExpansionFolders folders{"/win", "/usr/lib"};
    struct Case {
        const char* text;
        const char* expanded;
    };
    const Case cases[] = {
        {"(%0)", "/r"},        {"(%1)\\X.DEV", "/r/dev\\X.DEV"},
        {"(%2)", "/r/doc/en"}, {"a(%90)b(%91)c", "a/winb/usr/libc"},
        {"(%3)", ""},          {"(%89)", ""},
        {"(%1", "(%1"},        {"(%x)", "(%x)"},
        {"plain", "plain"},    {"(%0)(%0)", "/r/r"},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(expandValue(item.text, plan, folders), item.expanded) << item.text;
    }
}

} // namespace
