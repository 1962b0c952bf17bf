/*
 * Tests for the device-file installer: listing devices from a 16-bit INI registration written by
 * writeZevdev, moving them into the registry folder, registering folder or dropped files,
 * unregistering with or without deleting, changing a series folder, button rules and the message
 * table. Each test builds a rig that writes device files under a temporary folder and a scripted
 * ui that records every shown box and replays queued answers in order, with `answers` for boxes
 * and `overwriteAnswers` for overwrite questions. MainModel tests call start() before reading
 * rows. Tests that check broadcasting open a ChangeNoticeReceiver before the operation and wait
 * for the notice afterwards.
 */
#include "installers/devfile/device_lists.h"
#include "installers/devfile/device_operations.h"
#include "installers/devfile/main_model.h"
#include "installers/devfile/messages.h"
#include "platform/notify/change_notice.h"
#include "tests/zarlin/devfile_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using namespace torv::zarlin;
using namespace std::chrono_literals;
using torv::test::DevfileRig;
using torv::test::deviceFileBytes;
using torv::test::HeaderFields;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Reads the whole file in binary so device-file bytes compare exactly; a file that cannot be
// opened gives no characters, so the result is empty.
std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds the indices 0..count-1 to select every row, e.g. count 3 gives {0, 1, 2} and count 0
// gives an empty selection.
std::vector<std::size_t> allRows(std::size_t count)
{
    std::vector<std::size_t> rows(count);
    for (std::size_t i = 0; i < count; ++i) {
        rows[i] = i;
    }
    return rows;
}

// Expected box texts are the English table entries, so comparisons follow the table rather than
// copies of its strings.
std::string english(int id)
{
    return message(id, englishOffset);
}

// The size check comes first so the start position text.size() - tail.size() cannot wrap around;
// "ab" against "abc" is false without calling compare.
bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Tests append ".PM" or ".DEV" to this key to reach KT7's two subkeys.
const std::string kt7Key = std::string(devicesKey) + "\\KT7";

// A 16-bit registration of series KT7 with two devices in `legacy`, one
// given by a full path, and series TAB with one.
struct LegacyRig : DevfileRig {
    // Relative INI values are resolved against this folder through each section's Dir.
    fs::path legacy = temp.path() / "old16";
    // Holds the one device given by a full path, so it lies outside the Dir folder.
    fs::path elsewhere = temp.path() / "elsewhere";
    LegacyRig()
    {
        (void)write(legacy / "DKT7A.DEV", deviceFileBytes({1, 0, 0x0100, 0, "KT7A"}, "A"));
        (void)write(legacy / "DKT7B.DEV", deviceFileBytes({1, 0, 0x0102, 'b', "KT7B"}, "B"));
        (void)write(elsewhere / "DFULL.DEV", deviceFileBytes({1, 0, 0x0200, 0, "KT7F"}, "F"));
        (void)write(legacy / "DTB2.DEV", deviceFileBytes({2, 0x012A, 0x0300, 0, "TB2A"}, "T"));
        // NONAME.PM has no Name line, and the ';' line marks KT7C as a comment; the first test
        // expects neither NN nor KT7C among the rows.
        writeZevdev("[ProjectManager]\nSeries1=KT7.PM\nSeries2=TAB.PM\nSeries3=NONAME.PM\n"
                    "[KT7.PM]\nName=KT7 Series\nDev=KT7.DEV\n"
                    "[KT7.DEV]\nDir=" +
                    legacy.string() + "\nKT7A=DKT7A.DEV\nKT7B=DKT7B.DEV\n;KT7C=DKT7C.DEV\nKT7F=" +
                    (elsewhere / "DFULL.DEV").string() +
                    "\n[TAB.PM]\nName=TAB Series\nDev=TAB.DEV\n[TAB.DEV]\nDir=" + legacy.string() +
                    "\nTB2A=DTB2.DEV\n"
                    "[NONAME.PM]\nDev=NONAME.DEV\n[NONAME.DEV]\nDir=" +
                    legacy.string() + "\nNN=DKT7A.DEV\n");
    }
};

TEST(LegacyList, ListsEverySeriesWithNameAndSkipsRegisteredEntries)
{
    LegacyRig rig;
    MainModel model(*rig.context, "");
    ASSERT_TRUE(model.start());
    Strings devices;
    for (const auto& row : model.sourceRows()) {
        devices.push_back(row.device + "|" + row.version + "|" + row.series);
    }
    // Rows follow INI order. The series column comes from each file rather than the INI section,
    // so the TAB section's device shows "TB2". A version without a suffix letter keeps a trailing
    // space, as in "V1.00 ", while header 0x0102 with 'b' reads "E1.02b".
    EXPECT_EQ(devices, (Strings{"KT7A|V1.00 |KT7", "KT7B|E1.02b|KT7", "KT7F|V2.00 |KT7", "TB2A|V3.00 |TB2"}));
    // A full-path value is kept whole as the row's file name instead of being joined to Dir.
    EXPECT_EQ(model.sourceRows()[2].fileName, (rig.elsewhere / "DFULL.DEV").string());

    // A device already in the registry is not listed again.
    ASSERT_EQ(rig.registry->registerDevice("KT7", "KT7B", "DKT7B.DEV"), torv::platform::RegistryStatus::ok);
    // Without refresh the model would still show the rows read by start().
    model.refresh();
    EXPECT_EQ(model.sourceRows().size(), 3U);
    ASSERT_EQ(model.registryRows().size(), 1U);
    // Its Dir is RootDir's default only when set: here no Dir, so the file is
    // looked for below an empty folder and the row has no version.
    EXPECT_EQ(model.registryRows()[0].version, noVersion);
    EXPECT_EQ(model.registryRows()[0].series, "KT7");

    // The filter "tab" still selects series TAB, so the match ignores case, and only TAB's device
    // is listed.
    MainModel filtered(*rig.context, "tab");
    ASSERT_TRUE(filtered.start());
    ASSERT_EQ(filtered.sourceRows().size(), 1U);
    EXPECT_EQ(filtered.sourceRows()[0].device, "TB2A");
}

TEST(Move, CopiesIntoTheRegistryFolderAndRegisters)
{
    LegacyRig rig;
    // Adding the process id makes the receiver id differ between processes that run these tests at
    // the same time.
    const std::uint64_t id = 0x6100000000000000ULL + static_cast<std::uint64_t>(::getpid());
    torv::platform::ChangeNoticeReceiver receiver(id, rig.context->noticeMapping);
    ASSERT_TRUE(receiver.ready());
    // Giving KT7 a Name beforehand shows that a move keeps an existing Name (checked below) while
    // TAB, without one, gets its INI Name.
    ASSERT_EQ(rig.store->writeValue(torv::platform::Hive::localMachine, kt7Key + ".PM", "Name", "Kept name"),
              torv::platform::RegistryStatus::ok);
    MainModel model(*rig.context, "");
    ASSERT_TRUE(model.start());
    // Confirm::ask shows one confirmation box, and this single answer covers it.
    rig.ui.answers = {BoxAnswer::ok};
    EXPECT_TRUE(model.moveRows(allRows(model.sourceRows().size()), Confirm::ask));

    ASSERT_EQ(rig.ui.shown.size(), 1U);
    EXPECT_EQ(rig.ui.shown[0].text, english(msg::shiftToRegistry));
    // The registry folder is the tool root's DEV folder, which becomes every moved series' Dir.
    const fs::path dev = rig.root() / "DEV";
    EXPECT_EQ(rig.value(kt7Key + ".DEV", "Dir"), dev.string());
    EXPECT_EQ(rig.deviceValues("KT7"), (Strings{"Dir=" + dev.string(), "KT7A=DKT7A.DEV", "KT7B=DKT7B.DEV",
                                                "KT7F=" + (rig.elsewhere / "DFULL.DEV").string()}));
    EXPECT_EQ(rig.deviceValues("TAB"), (Strings{"Dir=" + dev.string(), "TB2A=DTB2.DEV"}));
    // Relative entries are copied byte for byte from the 16-bit folder into DEV.
    EXPECT_EQ(contents(dev / "DKT7A.DEV"), contents(rig.legacy / "DKT7A.DEV"));
    EXPECT_EQ(contents(dev / "DTB2.DEV"), contents(rig.legacy / "DTB2.DEV"));
    EXPECT_FALSE(fs::exists(dev / "DFULL.DEV")); // a full path is registered unchanged
    EXPECT_EQ(rig.value(kt7Key + ".PM", "Dev"), "KT7.DEV");
    EXPECT_EQ(rig.value(kt7Key + ".PM", "Name"), "Kept name");
    EXPECT_EQ(rig.value(std::string(devicesKey) + "\\TAB.PM", "Name"), "TAB Series");

    // Waits up to five seconds; the notice carries zero in both parameters.
    const auto notice = receiver.receive(5s);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->message, torv::platform::registrationChangedMessage);
    EXPECT_EQ(notice->wParam, 0U);
    EXPECT_EQ(notice->lParam, 0);
    EXPECT_GE(rig.ui.refreshes, 1);

    // After the move every INI entry is registered, so the source list is empty.
    model.refresh();
    EXPECT_TRUE(model.sourceRows().empty());
    Strings registered;
    for (const auto& row : model.registryRows()) {
        registered.push_back(row.device + "|" + row.version + "|" + row.series + "|" + row.directory);
    }
    // The full-path entry lists its own parent folder as its directory, not DEV.
    EXPECT_EQ(registered,
              (Strings{"KT7A|V1.00 |KT7|" + dev.string(), "KT7B|E1.02b|KT7|" + dev.string(),
                       "KT7F|V2.00 |KT7|" + rig.elsewhere.string(), "TB2A|V3.00 |TB2|" + dev.string()}));
    // Every registered Dir is offered as a source.
    EXPECT_EQ(model.sources(), (Strings{"ZEVDEV.INI", dev.string()}));
}

// Cancelling the first box must leave the registry untouched, without even a Dir value.
TEST(Move, CancelledConfirmationChangesNothing)
{
    LegacyRig rig;
    MainModel model(*rig.context, "");
    ASSERT_TRUE(model.start());
    rig.ui.answers = {BoxAnswer::cancel};
    EXPECT_FALSE(model.moveRows({0}, Confirm::ask));
    EXPECT_TRUE(rig.deviceValues("KT7").empty());
}

TEST(Move, SameFolderRegistersWithoutCopyAndExistingFileAsks)
{
    LegacyRig rig;
    // The registry's Dir is the 16-bit folder: registered as it stands.
    ASSERT_EQ(rig.registry->setDir("TAB", rig.legacy.string()), torv::platform::RegistryStatus::ok);
    // KT7's folder already holds a newer DKT7A.DEV: the question is asked.
    const fs::path dev = rig.root() / "DEV";
    // Header version 0x0900 reads "V9.00 " in the overwrite question, newer than the source's
    // "V1.00 ".
    const std::string newer = deviceFileBytes({1, 0, 0x0900, 0, "KT7A"}, "NEWER");
    (void)rig.write(dev / "DKT7A.DEV", newer);
    MainModel model(*rig.context, "");
    ASSERT_TRUE(model.start());
    // newerOnly keeps the destination when it is newer: the file stays unchanged but the device is
    // still registered.
    rig.ui.overwriteAnswers = {OverwriteSetting{OverwriteChoice::newerOnly, false}};
    // Confirm::silent is used here with no box answers queued; only the overwrite question is
    // answered.
    EXPECT_TRUE(model.moveRows(allRows(model.sourceRows().size()), Confirm::silent));
    ASSERT_EQ(rig.ui.questions.size(), 1U);
    EXPECT_EQ(rig.ui.questions[0].sourceVersion, "V1.00 ");
    EXPECT_EQ(rig.ui.questions[0].destinationVersion, "V9.00 ");
    EXPECT_EQ(contents(dev / "DKT7A.DEV"), newer);
    EXPECT_EQ(rig.value(kt7Key + ".DEV", "KT7A"), "DKT7A.DEV");
    EXPECT_EQ(rig.value(std::string(devicesKey) + "\\TAB.DEV", "TB2A"), "DTB2.DEV");
    // TAB's Dir already is the 16-bit folder, so TB2A is registered in place and no copy reaches
    // DEV.
    EXPECT_FALSE(fs::exists(dev / "DTB2.DEV"));
}

// A nullopt overwrite answer stands for cancelling the question.
TEST(Move, CancelledOverwriteQuestionEndsTheOperation)
{
    LegacyRig rig;
    (void)rig.write(rig.root() / "DEV" / "DKT7A.DEV", "existing");
    MainModel model(*rig.context, "");
    ASSERT_TRUE(model.start());
    rig.ui.overwriteAnswers = {std::nullopt};
    EXPECT_FALSE(model.moveRows(allRows(model.sourceRows().size()), Confirm::silent));
    // KT7's Dir was written before its first copy was refused, so it stays; no device values
    // follow, and TAB is never reached.
    EXPECT_EQ(rig.deviceValues("KT7"), (Strings{"Dir=" + (rig.root() / "DEV").string()}));
    EXPECT_TRUE(rig.deviceValues("TAB").empty());
}

TEST(Move, MissingFileAndUnsafePathAsk)
{
    LegacyRig rig;
    // Calls the operations layer directly with hand-made rows, bypassing MainModel listing.
    DeviceOperations operations(*rig.context);
    SourceRow missing;
    missing.legacy = LegacyDevice{"KT7", "KT7.DEV", rig.legacy.string(), "GONE", "DGONE.DEV"};
    SourceRow unsafe;
    unsafe.legacy = LegacyDevice{"KT7", "KT7.DEV", rig.legacy.string(), "UP", "..\\elsewhere\\DFULL.DEV"};
    SourceRow good;
    good.legacy = LegacyDevice{"KT7", "KT7.DEV", rig.legacy.string(), "KT7A", "DKT7A.DEV"};
    // Order matters: the missing file is reported first, then the ".." path, and only the last row
    // registers.
    const std::vector<SourceRow> rows{missing, unsafe, good};

    // Each of the two problem boxes takes one OK, which skips that row and goes on.
    rig.ui.answers = {BoxAnswer::ok, BoxAnswer::ok};
    EXPECT_TRUE(operations.move(rows, Confirm::silent));
    ASSERT_EQ(rig.ui.shown.size(), 2U);
    // Problem boxes show the full path, a blank line, then the message text.
    EXPECT_EQ(rig.ui.shown[0].text, (rig.legacy / "DGONE.DEV").string() + "\n\n" + english(msg::fileMissing));
    EXPECT_TRUE(endsWith(rig.ui.shown[1].text, english(msg::unsafePath)));
    EXPECT_NE(rig.ui.shown[1].text.find(".."), std::string::npos); // shown as it is
    EXPECT_EQ(rig.deviceValues("KT7"), (Strings{"Dir=" + (rig.root() / "DEV").string(), "KT7A=DKT7A.DEV"}));

    // Cancel at the first question ends the operation.
    rig.ui.answers = {BoxAnswer::cancel};
    // Cancel at the missing-file box returns false before the good row is handled.
    EXPECT_FALSE(operations.move(std::vector<SourceRow>{missing, good}, Confirm::silent));
}

TEST(MainWindowStart, NoToolRootShowsMessage11)
{
    // With the rig built from false, start() fails and shows a single stop box.
    DevfileRig rig(false);
    MainModel model(*rig.context, "");
    EXPECT_FALSE(model.start());
    ASSERT_EQ(rig.ui.shown.size(), 1U);
    EXPECT_EQ(rig.ui.shown[0].kind, BoxKind::stop);
    EXPECT_EQ(rig.ui.shown[0].text, english(msg::noTools));
    EXPECT_EQ(exitNoTools, 2);
}

// Filter "KT7" with migrate(false) moves without any box: KT7 gets Dir plus three devices, and
// TAB, outside the filter, is untouched.
TEST(Migration, SilentMovesEverythingOfTheSeries)
{
    LegacyRig rig;
    MainModel model(*rig.context, "KT7");
    ASSERT_TRUE(model.start());
    EXPECT_EQ(model.migrate(false), exitMigrated);
    EXPECT_TRUE(rig.ui.shown.empty());
    EXPECT_EQ(rig.deviceValues("KT7").size(), 4U);
    EXPECT_TRUE(rig.deviceValues("TAB").empty());
}

TEST(Migration, AskFirstNeedsBothListsAndYes)
{
    {
        // The registry list is empty: nothing is asked or moved.
        LegacyRig rig;
        // With an empty registry list, migrate(true) asks nothing, moves nothing and still returns
        // exitMigrated.
        MainModel model(*rig.context, "*");
        ASSERT_TRUE(model.start());
        EXPECT_EQ(model.migrate(true), exitMigrated);
        EXPECT_TRUE(rig.ui.shown.empty());
        EXPECT_TRUE(rig.deviceValues("KT7").empty());
    }
    // Each pass uses a fresh rig; a registered OTHER device makes the registry list non-empty, so
    // the yes/no question is shown.
    for (const auto answer : {BoxAnswer::no, BoxAnswer::yes}) {
        LegacyRig rig;
        ASSERT_EQ(rig.registry->registerDevice("OTHER", "DEV1", "D1.DEV"),
                  torv::platform::RegistryStatus::ok);
        MainModel model(*rig.context, "");
        ASSERT_TRUE(model.start());
        rig.ui.answers = {answer};
        // Both answers return exitMigrated; only yes moves KT7 and adds the information box.
        EXPECT_EQ(model.migrate(true), exitMigrated);
        ASSERT_GE(rig.ui.shown.size(), 1U);
        EXPECT_EQ(rig.ui.shown[0].kind, BoxKind::yesNo);
        EXPECT_EQ(rig.ui.shown[0].text, english(msg::migrateQuestion));
        if (answer == BoxAnswer::yes) {
            ASSERT_EQ(rig.ui.shown.size(), 2U);
            EXPECT_EQ(rig.ui.shown[1].kind, BoxKind::information);
            EXPECT_EQ(rig.ui.shown[1].text, english(msg::migrateDone));
            EXPECT_EQ(rig.deviceValues("KT7").size(), 4U);
        } else {
            EXPECT_EQ(rig.ui.shown.size(), 1U);
            EXPECT_TRUE(rig.deviceValues("KT7").empty());
        }
    }
}

// A folder of device files beside the tool root.
struct FolderRig : DevfileRig {
    // DA.DEV and db.dev are device files matching D*.* in any case; DNOT.DEV matches but is no
    // device file; XA.DEV is a device file that does not match.
    fs::path folder = temp.path() / "incoming";
    FolderRig()
    {
        (void)write(folder / "DA.DEV", deviceFileBytes({1, 0, 0x0100, 0, "KT7A"}, "A"));
        (void)write(folder / "db.dev", deviceFileBytes({2, 0x012A, 0x0101, 0, "TB2B"}, "B"));
        (void)write(folder / "DNOT.DEV", "not a device file at all");
        (void)write(folder / "XA.DEV", deviceFileBytes({1, 0, 0x0100, 0, "KT7X"}, "X")); // not D*.*
    }
};

TEST(Register, FolderListMatchesThePatternWithoutCase)
{
    FolderRig rig;
    MainModel model(*rig.context, "");
    ASSERT_TRUE(model.start());
    model.addFolder(rig.folder.string());
    // A folder source is not the 16-bit source, which changes the button rules below.
    EXPECT_FALSE(model.legacySource());
    Strings names;
    for (const auto& row : model.sourceRows()) {
        names.push_back(row.fileName + "|" + row.device + "|" + row.series);
    }
    // DNOT.DEV and XA.DEV are both left out of the list.
    EXPECT_EQ(names, (Strings{"DA.DEV|KT7A|KT7", "db.dev|TB2B|TB2"}));
    // Adding the same folder again must not add a second source entry.
    model.addFolder(rig.folder.string()); // once only
    EXPECT_EQ(model.sources().size(), 2U);
}

TEST(Register, CopiesFromAnotherFolderAfterOneQuestionAndSkipsNonDeviceFiles)
{
    FolderRig rig;
    const std::uint64_t id = 0x6200000000000000ULL + static_cast<std::uint64_t>(::getpid());
    torv::platform::ChangeNoticeReceiver receiver(id, rig.context->noticeMapping);
    ASSERT_TRUE(receiver.ready());
    DeviceOperations operations(*rig.context);
    // Three boxes are expected: the registerFiles confirmation, the not-a-device-file notice for
    // DNOT.DEV, and one other-folder question that covers both files.
    rig.ui.answers = {BoxAnswer::ok, BoxAnswer::ok, BoxAnswer::ok};
    // DNOT.DEV comes first so its notice precedes the other-folder question.
    const Strings names{"DNOT.DEV", "DA.DEV", "db.dev"};
    EXPECT_TRUE(operations.registerFiles(rig.folder, names));
    ASSERT_EQ(rig.ui.shown.size(), 3U);
    EXPECT_EQ(rig.ui.shown[0].text, english(msg::registerFiles));
    EXPECT_EQ(rig.ui.shown[1].text,
              (rig.folder / "DNOT.DEV").string() + "\n\n" + english(msg::notDeviceFile));
    EXPECT_EQ(rig.ui.shown[2].text, (rig.folder / "DA.DEV").string() + "\n\n" + english(msg::otherDirectory));
    const fs::path dev = rig.root() / "DEV";
    EXPECT_EQ(rig.deviceValues("KT7"), (Strings{"Dir=" + dev.string(), "KT7A=DA.DEV"}));
    EXPECT_EQ(rig.deviceValues("TB2"), (Strings{"Dir=" + dev.string(), "TB2B=db.dev"}));
    EXPECT_TRUE(fs::exists(dev / "DA.DEV"));
    EXPECT_TRUE(fs::exists(dev / "db.dev"));
    // A series first registered here gets a Name built from the series as "<series> Series".
    EXPECT_EQ(rig.value(std::string(devicesKey) + "\\TB2.PM", "Name"), "TB2 Series");
    EXPECT_TRUE(receiver.receive(5s));

    // Registered files of the registry's own folder are no longer listed.
    MainModel model(*rig.context, "");
    ASSERT_TRUE(model.start());
    // Files already registered from this folder are dropped from its list.
    model.addFolder(dev.string());
    EXPECT_TRUE(model.sourceRows().empty());
}

TEST(Register, CancelAtTheOtherFolderQuestionStops)
{
    FolderRig rig;
    DeviceOperations operations(*rig.context);
    // Cancel at the other-folder question returns false after Dir is written but before any copy
    // or device value.
    rig.ui.answers = {BoxAnswer::ok, BoxAnswer::cancel};
    EXPECT_FALSE(operations.registerFiles(rig.folder, Strings{"DA.DEV", "db.dev"}));
    EXPECT_EQ(rig.ui.shown.size(), 2U);
    EXPECT_EQ(rig.deviceValues("KT7"), (Strings{"Dir=" + (rig.root() / "DEV").string()}));
    EXPECT_FALSE(fs::exists(rig.root() / "DEV" / "DA.DEV"));
}

TEST(Register, DroppedFilesAskMessage8First)
{
    FolderRig rig;
    DeviceOperations operations(*rig.context);
    // The folder itself is dropped after the file, so it is handled second.
    const std::vector<fs::path> dropped{rig.folder / "DA.DEV", rig.folder};
    // The first box is the confirmation; cancelling it leaves the registry untouched.
    rig.ui.answers = {BoxAnswer::cancel};
    EXPECT_FALSE(operations.registerDropped(dropped));
    EXPECT_TRUE(rig.deviceValues("KT7").empty());
    // The dropped folder is no device file: skipped after message 9.
    rig.ui.shown.clear();
    // Three answers: confirmation, other-folder question for DA.DEV, then the notice that the
    // folder is not a device file.
    rig.ui.answers = {BoxAnswer::ok, BoxAnswer::ok, BoxAnswer::ok};
    EXPECT_TRUE(operations.registerDropped(dropped));
    ASSERT_EQ(rig.ui.shown.size(), 3U);
    EXPECT_TRUE(endsWith(rig.ui.shown[2].text, english(msg::notDeviceFile)));
    EXPECT_EQ(rig.value(kt7Key + ".DEV", "KT7A"), "DA.DEV");
}

TEST(Register, FilesInTheRegisteredFolderStayWhereTheyAre)
{
    FolderRig rig;
    // The trailing slash still counts as the same folder: no other-folder question is asked and
    // the DEV folder is never created.
    ASSERT_EQ(rig.registry->setDir("KT7", rig.folder.string() + "/"), torv::platform::RegistryStatus::ok);
    DeviceOperations operations(*rig.context);
    rig.ui.answers = {BoxAnswer::ok};
    EXPECT_TRUE(operations.registerFiles(rig.folder, Strings{"DA.DEV"}));
    EXPECT_EQ(rig.ui.shown.size(), 1U); // no other-folder question
    EXPECT_FALSE(fs::exists(rig.root() / "DEV"));
    EXPECT_EQ(rig.value(kt7Key + ".DEV", "KT7A"), "DA.DEV");
}

// Registered devices of series KT7 in the tool root's DEV folder.
struct RegisteredRig : DevfileRig {
    // Dir points here; DA.DEV is registered by its relative name.
    fs::path dev = root() / "DEV";
    fs::path outside = temp.path() / "outside";
    RegisteredRig()
    {
        (void)write(dev / "DA.DEV", deviceFileBytes({1, 0, 0x0100, 0, "KT7A"}, "A"));
        (void)write(outside / "DB.DEV", deviceFileBytes({1, 0, 0x0100, 0, "KT7B"}, "B"));
        (void)write(outside / "VICTIM.DEV", "must stay");
        // A folder registered as a device value: listed without a version and never deletable.
        fs::create_directories(dev / "AFOLDER");
        (void)write(dev / "AFOLDER" / "inside", "x");
        // EXPECT is used since setup failures should be reported while the rig still builds.
        EXPECT_EQ(registry->setDir("KT7", dev.string()), torv::platform::RegistryStatus::ok);
        for (const auto& [name, value] :
             std::vector<std::pair<std::string, std::string>>{{"KT7A", "DA.DEV"},
                                                              {"KT7B", (outside / "DB.DEV").string()},
                                                              {"UP", "..\\..\\outside\\VICTIM.DEV"},
                                                              {"FOLDER", "AFOLDER"}}) {
            EXPECT_EQ(registry->registerDevice("KT7", name, value), torv::platform::RegistryStatus::ok);
        }
    }
};

TEST(RegistryList, RowsAndKeys)
{
    RegisteredRig rig;
    // Lists straight from the registry without MainModel.
    const auto listing = listRegistry(*rig.registry, rig.table);
    Strings rows;
    for (const auto& row : listing.rows) {
        rows.push_back(row.device + "|" + row.version + "|" + row.series + "|" +
                       (row.path.safe ? "safe" : "unsafe"));
    }
    // "-----" marks a row whose file gives no version; the ".." value is the only one marked
    // unsafe, while the folder row is safe.
    EXPECT_EQ(rows, (Strings{"KT7A|V1.00 |KT7|safe", "KT7B|V1.00 |KT7|safe", "UP|-----|KT7|unsafe",
                             "FOLDER|-----|KT7|safe"}));
    // A full-path value lists its own folder, not Dir.
    EXPECT_EQ(listing.rows[1].directory, rig.outside.string());
    // Keys pad the series to six characters, so "KT7" gets three spaces before " - "; "LONGNAME"
    // is not cut and gets only the separator.
    EXPECT_EQ(listing.keys[0], "KT7   - KT7A");
    EXPECT_EQ(listKey("LONGNAME", "X"), "LONGNAME - X");
}

TEST(UnRegister, DeleteFileRemovesOnlyRegisteredFiles)
{
    RegisteredRig rig;
    const std::uint64_t id = 0x6300000000000000ULL + static_cast<std::uint64_t>(::getpid());
    torv::platform::ChangeNoticeReceiver receiver(id, rig.context->noticeMapping);
    ASSERT_TRUE(receiver.ready());
    MainModel model(*rig.context, "");
    ASSERT_TRUE(model.start());
    ASSERT_EQ(model.registryRows().size(), 4U);
    // Confirm; then the ".." value and the folder cannot be deleted: OK
    // removes their registrations only.
    rig.ui.answers = {BoxAnswer::ok, BoxAnswer::ok, BoxAnswer::ok};
    EXPECT_TRUE(model.unregisterRows({0, 1, 2, 3}, true));
    ASSERT_EQ(rig.ui.shown.size(), 3U);
    EXPECT_EQ(rig.ui.shown[0].text, english(msg::releaseAndDelete));
    EXPECT_TRUE(endsWith(rig.ui.shown[1].text, english(msg::cannotDelete)));
    EXPECT_NE(rig.ui.shown[1].text.find(".."), std::string::npos);
    EXPECT_EQ(rig.ui.shown[2].text, (rig.dev / "AFOLDER").string() + "\n\n" + english(msg::cannotDelete));
    // Both relative and full-path registered files are deleted.
    EXPECT_FALSE(fs::exists(rig.dev / "DA.DEV"));
    EXPECT_FALSE(fs::exists(rig.outside / "DB.DEV"));
    // The ".." value is never followed, so the file it names outside Dir survives.
    EXPECT_EQ(contents(rig.outside / "VICTIM.DEV"), "must stay");
    EXPECT_TRUE(fs::exists(rig.dev / "AFOLDER" / "inside"));
    // Every registration is removed, including those whose file could not be deleted; only Dir
    // remains.
    EXPECT_EQ(rig.deviceValues("KT7"), (Strings{"Dir=" + rig.dev.string()}));
    EXPECT_TRUE(receiver.receive(5s));
}

TEST(UnRegister, CancelAfterAFailedDeleteKeepsTheRest)
{
    RegisteredRig rig;
    MainModel model(*rig.context, "");
    ASSERT_TRUE(model.start());
    // OK confirms; cancel answers the cannotDelete box for the folder, which keeps its
    // registration along with the unprocessed rows.
    rig.ui.answers = {BoxAnswer::ok, BoxAnswer::cancel};
    EXPECT_FALSE(model.unregisterRows({3, 0}, true)); // list order: row 0 first
    EXPECT_FALSE(fs::exists(rig.dev / "DA.DEV"));
    EXPECT_EQ(rig.deviceValues("KT7").size(), 4U); // Dir, KT7B, UP, FOLDER
}

TEST(UnRegister, WithoutDeleteKeepsTheFiles)
{
    RegisteredRig rig;
    MainModel model(*rig.context, "");
    ASSERT_TRUE(model.start());
    rig.ui.answers = {BoxAnswer::ok};
    // Rows 0 and 2 are KT7A and UP; removing them leaves three of the five values.
    EXPECT_TRUE(model.unregisterRows({0, 2}, false));
    EXPECT_EQ(rig.ui.shown[0].text, english(msg::releaseFromRegistry));
    EXPECT_TRUE(fs::exists(rig.dev / "DA.DEV"));
    EXPECT_EQ(rig.deviceValues("KT7").size(), 3U);
}

TEST(ChangeDirectory, MovesFilesRewritesFullPathsAndSetsDir)
{
    DevfileRig rig;
    const fs::path dev = rig.root() / "DEV";
    const fs::path other = rig.temp.path() / "other";
    const fs::path target = rig.temp.path() / "target";
    (void)rig.write(dev / "DA.DEV", deviceFileBytes({1, 0, 0x0100, 0, "KT7A"}, "A"));
    (void)rig.write(other / "DB.DEV", deviceFileBytes({1, 0, 0x0100, 0, "KT7B"}, "B"));
    ASSERT_EQ(rig.registry->setDir("KT7", dev.string()), torv::platform::RegistryStatus::ok);
    ASSERT_EQ(rig.registry->registerDevice("KT7", "KT7A", "DA.DEV"), torv::platform::RegistryStatus::ok);
    ASSERT_EQ(rig.registry->registerDevice("KT7", "KT7B", (other / "DB.DEV").string()),
              torv::platform::RegistryStatus::ok);
    MainModel model(*rig.context, "");
    ASSERT_TRUE(model.start());
    EXPECT_EQ(model.seriesNames(), (Strings{"KT7"}));
    // The series lookup ignores case, and nullopt with a single series also gives its folder.
    EXPECT_EQ(model.folderFor("kt7"), dev.string());
    EXPECT_EQ(model.folderFor(std::nullopt), dev.string());
    // Files are moved, not copied: both originals are gone afterwards, and the full-path value
    // becomes a bare name in the new Dir.
    EXPECT_TRUE(model.changeDirectory(std::string("KT7"), target.string()));
    EXPECT_EQ(rig.deviceValues("KT7"), (Strings{"Dir=" + target.string(), "KT7A=DA.DEV", "KT7B=DB.DEV"}));
    EXPECT_TRUE(fs::exists(target / "DA.DEV"));
    EXPECT_TRUE(fs::exists(target / "DB.DEV"));
    EXPECT_FALSE(fs::exists(dev / "DA.DEV"));
    EXPECT_FALSE(fs::exists(other / "DB.DEV"));

    // A full path already in the new folder: only the value is rewritten.
    ASSERT_EQ(rig.registry->registerDevice("KT7", "KT7B", (target / "DB.DEV").string()),
              torv::platform::RegistryStatus::ok);
    // nullopt applies the change to every series; a full path already inside the target is only
    // rewritten to its file name, with no box shown.
    EXPECT_TRUE(model.changeDirectory(std::nullopt, target.string()));
    EXPECT_EQ(rig.value(kt7Key + ".DEV", "KT7B"), "DB.DEV");
    EXPECT_TRUE(fs::exists(target / "DB.DEV"));
    EXPECT_TRUE(rig.ui.shown.empty());
}

TEST(ChangeDirectory, FailedCopyStopsTheSeriesAndKeepsItsDir)
{
    RegisteredRig rig; // holds a missing-file-free list: DA, DB, UP (..), FOLDER
    ASSERT_EQ(rig.registry->setDir("TB2", rig.dev.string()), torv::platform::RegistryStatus::ok);
    ASSERT_EQ(rig.registry->registerDevice("TB2", "TB2A", "DA.DEV"), torv::platform::RegistryStatus::ok);
    const fs::path target = rig.temp.path() / "target";
    MainModel model(*rig.context, "");
    ASSERT_TRUE(model.start());
    // Returns true even though both series stop on a failed copy.
    EXPECT_TRUE(model.changeDirectory(std::nullopt, target.string()));
    // KT7: DA and DB moved, then the ".." value stops the series.
    ASSERT_EQ(rig.ui.shown.size(), 2U);
    EXPECT_EQ(rig.ui.shown[0].kind, BoxKind::plain);
    EXPECT_TRUE(endsWith(rig.ui.shown[0].text, english(msg::copyAborted)));
    // Dir stays at the old folder although DA.DEV and DB.DEV had already left it.
    EXPECT_EQ(rig.value(kt7Key + ".DEV", "Dir"), rig.dev.string());
    EXPECT_EQ(contents(rig.outside / "VICTIM.DEV"), "must stay");
    EXPECT_FALSE(fs::exists(target / "VICTIM.DEV"));
    // TB2 went on: its file was already moved away by KT7, so its copy
    // failed too (the second message 12) and its Dir is kept.
    EXPECT_TRUE(endsWith(rig.ui.shown[1].text, english(msg::copyAborted)));
    EXPECT_EQ(rig.value(std::string(devicesKey) + "\\TB2.DEV", "Dir"), rig.dev.string());
}

TEST(Buttons, SelectionRules)
{
    struct Case {
        ActiveList active;
        bool legacy;
        std::size_t selected;
        bool move, reg, unreg;
    };
    // Move needs the source list, the 16-bit source and a selection; register needs a non-16-bit
    // source; unregister needs the registry list whatever the source; no selection or no active
    // list disables all three.
    const Case cases[] = {
        {ActiveList::source, true, 2, true, false, false},
        {ActiveList::source, false, 1, false, true, false},
        {ActiveList::registry, true, 3, false, false, true},
        {ActiveList::registry, false, 1, false, false, true},
        {ActiveList::source, true, 0, false, false, false},
        {ActiveList::none, true, 0, false, false, false},
    };
    // Each case checks all three buttons, so a rule enabling an extra button also fails.
    for (const auto& item : cases) {
        const auto state = buttonsFor(item.active, item.legacy, item.selected);
        EXPECT_EQ(state.move, item.move);
        EXPECT_EQ(state.registerFiles, item.reg);
        EXPECT_EQ(state.unregister, item.unreg);
    }
}

TEST(Messages, BothLanguagesHaveEveryText)
{
    // Each listed id must have non-empty text in both languages, and the two texts must differ.
    const int ids[] = {1,   2,   3,   4,   6,   7,   8,   9,   10,  11,  12,  13,  14,   17,   18,   401, 402,
                       403, 404, 405, 406, 407, 408, 409, 410, 411, 901, 905, 950, 1000, 1016, 1025, 1033};
    for (const int id : ids) {
        EXPECT_FALSE(message(id, englishOffset).empty()) << id;
        EXPECT_FALSE(message(id, japaneseOffset).empty()) << id;
        EXPECT_NE(message(id, englishOffset), message(id, japaneseOffset)) << id;
    }
    // allSeries is one entry whose text is the same "All" in both languages.
    EXPECT_EQ(message(msg::allSeries, japaneseOffset), "All");
    EXPECT_EQ(message(msg::allSeries, englishOffset), "All");
    EXPECT_EQ(message(11, englishOffset),
              "No ZEV tools are installed,\n so can not install the Device File.\n\nProgram Aborted.");
    // Id 5, left out of the list above, yields empty English text.
    EXPECT_TRUE(message(5, englishOffset).empty());
}

} // namespace
