/*
 * Tests copyDeviceFile, which copies the device file DX.DEV from a source folder into a
 * destination folder under an overwrite mode. It also calls copyFileReplacing directly. Each test
 * builds a CopyRig whose temporary folders, recording window and remembered overwrite setting are
 * passed to every copy call, so answers and presets carry over from one call to the next within
 * one rig. The tests then check three things: the returned mode or failure code, the destination's
 * bytes, and the questions the window recorded.
 */
#include "installers/devfile/copy_routine.h"
#include "tests/zarlin/devfile_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace torv::zarlin;
using torv::test::deviceFileBytes;
using torv::test::RecordingUi;
using torv::test::TempDir;
namespace fs = std::filesystem;

// Reads the file in binary mode so header bytes come back unchanged for exact comparison.
std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates any missing parent folders first, then writes in binary mode, replacing earlier content.
void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The two prepared files differ only in version word (0x0200 against 0x0100) and body, so every
// newer-or-older decision here rests on the header version.
struct CopyRig {
    TempDir temp;
    fs::path source = temp.path() / "src";
    fs::path destination = temp.path() / "dst";
    RecordingUi ui;
    // Kept across calls on the same rig; the question test relies on it holding the last answer as
    // the next preset.
    OverwriteSetting memory;
    std::string newer = deviceFileBytes({1, 0, 0x0200, 0, "X"}, "NEW");
    std::string older = deviceFileBytes({1, 0, 0x0100, 0, "X"}, "OLD");

    // Copies DX.DEV from source to destination; when comparison is given, that file is compared
    // against instead of the destination copy.
    int copy(int mode, std::optional<fs::path> comparison = std::nullopt)
    {
        return copyDeviceFile(ui, {"DX.DEV", source, destination, mode, std::move(comparison)}, memory);
    }
};

TEST(CopyRoutine, MissingDestinationIsCopiedWithTimesAndPermissions)
{
    CopyRig rig;
    writeFile(rig.source / "DX.DEV", rig.newer);
    ::chmod((rig.source / "DX.DEV").c_str(), 0640);
    // The access time comes first and the modification time second; the copy must carry the
    // modification seconds and nanoseconds over to the destination.
    const timespec times[2] = {{1000000, 0}, {1234567890, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (rig.source / "DX.DEV").c_str(), times, 0), 0);
    rig.destination /= "deeper/still"; // missing folders are created
    // Both modes must copy when no destination file exists, and modeAsk must not ask, as checked
    // after the loop; remove_all clears the whole destination tree so each pass starts without the
    // file.
    for (int mode : {modeAsk, modeNever}) {
        fs::remove_all(rig.temp.path() / "dst");
        EXPECT_EQ(rig.copy(mode), mode);
        EXPECT_EQ(contents(rig.destination / "DX.DEV"), rig.newer);
        struct stat info {};
        ASSERT_EQ(::stat((rig.destination / "DX.DEV").c_str(), &info), 0);
        // Only the permission bits are compared, and they must match the source's 0640.
        EXPECT_EQ(info.st_mode & 07777, 0640U);
        EXPECT_EQ(info.st_mtim.tv_sec, 1234567890);
        EXPECT_EQ(info.st_mtim.tv_nsec, 500);
    }
    EXPECT_TRUE(rig.ui.questions.empty());
}

TEST(CopyRoutine, ModesAgainstAnExistingFile)
{
    struct Case {
        const char* what;
        int mode;
        bool sourceNewer;
        bool copied;
    };
    // For sourceNewer the source holds 0x0200 over an existing 0x0100, and the reverse otherwise.
    // modeNewerOnly copies only the newer source, modeAlways copies both, and modeNever copies
    // neither.
    const Case cases[] = {
        {"newer only, newer", modeNewerOnly, true, true}, {"newer only, older", modeNewerOnly, false, false},
        {"always, newer", modeAlways, true, true},        {"always, older", modeAlways, false, true},
        {"never, newer", modeNever, true, false},         {"never, older", modeNever, false, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        CopyRig rig;
        writeFile(rig.source / "DX.DEV", item.sourceNewer ? rig.newer : rig.older);
        const std::string existing = item.sourceNewer ? rig.older : rig.newer;
        writeFile(rig.destination / "DX.DEV", existing);
        // These modes never ask, so the call hands the mode back unchanged.
        EXPECT_EQ(rig.copy(item.mode), item.mode);
        EXPECT_EQ(contents(rig.destination / "DX.DEV"),
                  item.copied ? contents(rig.source / "DX.DEV") : existing);
        EXPECT_TRUE(rig.ui.questions.empty());
    }
}

TEST(CopyRoutine, QuestionChoicesAreRememberedAndSameSettingBecomesTheMode)
{
    CopyRig rig;
    writeFile(rig.source / "DX.DEV", rig.older);
    writeFile(rig.destination / "DX.DEV", rig.newer);
    // Ask every file: not overwritten, the mode stays 0.
    rig.ui.overwriteAnswers.push_back(OverwriteSetting{OverwriteChoice::never, false});
    EXPECT_EQ(rig.copy(modeAsk), modeAsk);
    ASSERT_EQ(rig.ui.questions.size(), 1U);
    const auto& first = rig.ui.questions[0];
    EXPECT_EQ(first.fileName, "DX.DEV");
    // Both version texts follow the header rules: 0x0100 without a letter gives "V1.00 " with a
    // trailing blank.
    EXPECT_EQ(first.sourceVersion, "V1.00 ");
    EXPECT_EQ(first.destinationVersion, "V2.00 ");
    EXPECT_FALSE(first.sourceNewer);
    EXPECT_EQ(first.preset.choice, OverwriteChoice::newerOnly); // the first preset
    EXPECT_FALSE(first.preset.sameSetting);
    EXPECT_EQ(contents(rig.destination / "DX.DEV"), rig.newer);
    // The next question starts at the previous answer; same setting with
    // always gives mode 2 and copies.
    rig.ui.overwriteAnswers.push_back(OverwriteSetting{OverwriteChoice::always, true});
    EXPECT_EQ(rig.copy(modeAsk), modeAlways);
    ASSERT_EQ(rig.ui.questions.size(), 2U);
    // The preset is the previous answer, never, taken from rig.memory rather than the first
    // preset.
    EXPECT_EQ(rig.ui.questions[1].preset.choice, OverwriteChoice::never);
    EXPECT_EQ(contents(rig.destination / "DX.DEV"), rig.older);
    // Cancel gives -2 and leaves the file.
    writeFile(rig.source / "DX.DEV", rig.newer);
    rig.ui.overwriteAnswers.push_back(std::nullopt);
    // The source is first rewritten as the newer file, so this question must report sourceNewer
    // even though it is cancelled.
    EXPECT_EQ(rig.copy(modeAsk), copyCancelled);
    EXPECT_TRUE(rig.ui.questions[2].sourceNewer);
    EXPECT_EQ(contents(rig.destination / "DX.DEV"), rig.older);
    // Newer only with same setting: mode 1.
    rig.ui.overwriteAnswers.push_back(OverwriteSetting{OverwriteChoice::newerOnly, true});
    // This answer copies because the source (0x0200) is now newer than the destination (0x0100).
    EXPECT_EQ(rig.copy(modeAsk), modeNewerOnly);
    EXPECT_EQ(contents(rig.destination / "DX.DEV"), rig.newer);
}

TEST(CopyRoutine, ComparisonPathIsComparedAndReplaced)
{
    CopyRig rig;
    const fs::path installed = rig.temp.path() / "installed" / "DX_OLD.DEV";
    writeFile(rig.source / "DX.DEV", rig.newer);
    writeFile(installed, rig.older);
    // The comparison file decides, not the absent destination copy: source 0x0200 beats installed
    // 0x0100, so DX.DEV is written and the installed file is removed.
    EXPECT_EQ(rig.copy(modeNewerOnly, installed), modeNewerOnly);
    EXPECT_EQ(contents(rig.destination / "DX.DEV"), rig.newer);
    EXPECT_FALSE(fs::exists(installed));
    // Not newer than the comparison file: nothing is written.
    writeFile(installed, deviceFileBytes({1, 0, 0x0300, 0, "X"}));
    fs::remove(rig.destination / "DX.DEV");
    // Installed now holds 0x0300, newer than the 0x0200 source, so nothing is written even though
    // the destination has no DX.DEV, and the installed file stays.
    EXPECT_EQ(rig.copy(modeNewerOnly, installed), modeNewerOnly);
    EXPECT_FALSE(fs::exists(rig.destination / "DX.DEV"));
    EXPECT_TRUE(fs::exists(installed));
}

TEST(CopyRoutine, TimeTextsDecideForFilesWithoutHeader)
{
    CopyRig rig;
    writeFile(rig.source / "DX.DEV", "plain new");
    writeFile(rig.destination / "DX.DEV", "plain old");
    // Only the destination's modification time is moved back, while UTIME_OMIT leaves its access
    // time alone. Neither file has a header, so the times decide, and the freshly written source
    // is later.
    const timespec oldTimes[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (rig.destination / "DX.DEV").c_str(), oldTimes, 0), 0);
    EXPECT_EQ(rig.copy(modeNewerOnly), modeNewerOnly);
    EXPECT_EQ(contents(rig.destination / "DX.DEV"), "plain new");
}

TEST(CopyRoutine, FailuresLeaveNoPartialDestination)
{
    // Every failure below returns copyFailed and must leave no DX.DEV behind.
    CopyRig rig;
    // A missing source.
    EXPECT_EQ(rig.copy(modeAlways), copyFailed);
    EXPECT_FALSE(fs::exists(rig.destination / "DX.DEV"));
    // A source that is a folder.
    fs::create_directories(rig.source / "DX.DEV");
    EXPECT_EQ(rig.copy(modeAlways), copyFailed);
    EXPECT_FALSE(fs::exists(rig.destination / "DX.DEV"));
    fs::remove(rig.source / "DX.DEV");
    // An existing destination that is a folder is not replaced.
    writeFile(rig.source / "DX.DEV", rig.newer);
    fs::create_directories(rig.destination / "DX.DEV" / "inside");
    EXPECT_EQ(rig.copy(modeAlways), copyFailed);
    EXPECT_TRUE(fs::is_directory(rig.destination / "DX.DEV" / "inside"));
    fs::remove_all(rig.destination);
    // A destination below a file cannot be made.
    writeFile(rig.temp.path() / "blocker", "x");
    EXPECT_EQ(copyDeviceFile(rig.ui,
                             {"DX.DEV", rig.source, rig.temp.path() / "blocker" / "sub", modeAlways, {}},
                             rig.memory),
              copyFailed);
    // Root is not stopped by permission bits, so the read-only folder case runs only for other
    // users.
    if (::geteuid() != 0) {
        // A folder that cannot be written: no file, no temporary left.
        fs::create_directories(rig.destination);
        writeFile(rig.destination / "DX.DEV", rig.older);
        ::chmod(rig.destination.c_str(), 0555);
        EXPECT_EQ(rig.copy(modeAlways), copyFailed);
        ::chmod(rig.destination.c_str(), 0755);
        // Permissions are restored before checking so the folder can be listed and removed;
        // exactly one entry means only the untouched old file remains.
        EXPECT_EQ(contents(rig.destination / "DX.DEV"), rig.older);
        EXPECT_EQ(std::distance(fs::directory_iterator(rig.destination), fs::directory_iterator()), 1);
    }
}

TEST(CopyRoutine, ReadErrorDuringTheCopyLeavesNoFile)
{
    // /proc/self/mem is a regular file whose first page cannot be read: the
    // copy fails after its temporary file was made.
    TempDir temp;
    // Called directly with a source that fails while being read.
    EXPECT_FALSE(copyFileReplacing("/proc/self/mem", temp.path() / "dst" / "DX.DEV"));
    EXPECT_FALSE(fs::exists(temp.path() / "dst" / "DX.DEV"));
    // The destination folder is created before the read fails, so it exists but must hold nothing.
    ASSERT_TRUE(fs::exists(temp.path() / "dst"));
    EXPECT_TRUE(fs::is_empty(temp.path() / "dst"));
}

} // namespace
