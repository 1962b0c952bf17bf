// Desktop shortcuts and the change notification.
#include "platform/files/atomic_file.h"
#include "platform/notify/change_notice.h"
#include "platform/process/process.h"
#include "platform/shortcuts/desktop_entry.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using namespace torv::platform;
using namespace std::chrono_literals;
using torv::test::TempDir;

TEST(DesktopShortcut, ExecQuotingFollowsTheDesktopEntryRules)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* expected;
    };
    // A space forces quotes, "%" is doubled, and an empty argument becomes an empty pair of
    // quotes.
    const std::vector<Case> cases = {
        {{}, "/opt/zev/zarlin"},
        {{"/X", "plain"}, "/opt/zev/zarlin /X plain"},
        {{"two words"}, "/opt/zev/zarlin \"two words\""},
        {{"50%"}, "/opt/zev/zarlin 50%%"},
        {{"C:\\ZEV"}, "/opt/zev/zarlin \"C:\\\\\\\\ZEV\""}, // \ escaped in the quotes, then as a string
        {{"$HOME", "a\"b", "`x`"}, "/opt/zev/zarlin \"\\\\$HOME\" \"a\\\\\"b\" \"\\\\`x\\\\`\""},
        {{""}, "/opt/zev/zarlin \"\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(desktopExec("/opt/zev/zarlin", c.arguments), c.expected) << c.expected;
    }
}

TEST(DesktopShortcut, WrittenEntryIsValidAndRemovable)
{
    TempDir dir;
    std::filesystem::path programs = dir.path() / "applications";
    // Group, name, program, arguments, working folder and icon, in the order the written entry
    // shows them.
    Shortcut shortcut{"ZEV Tools", "Device File Installer", "/opt/zev tools/zarlin", {"/X", "a b"}, "/opt",
                      "zarlin"};
    ASSERT_TRUE(createShortcut(programs, shortcut));
    std::filesystem::path entry = programs / "ZEV Tools" / "Device File Installer.desktop";
    // The group becomes a folder and the name the file within it, and the written entry must match
    // these bytes exactly.
    EXPECT_EQ(readWholeFile(entry, 4096).bytes,
              "[Desktop Entry]\nType=Application\nName=Device File Installer\n"
              "Exec=\"/opt/zev tools/zarlin\" /X \"a b\"\nPath=/opt\n"
              "Icon=zarlin\nTerminal=false\n");
    ProgramRun check = runCommandLine("desktop-file-validate \"" + entry.string() + "\"");
    ASSERT_TRUE(check.started) << check.error; // desktop-file-utils is one of the build's packages
    EXPECT_EQ(check.exitCode, 0);
    // An empty name, "..", a slash or a line break is refused as name and as group alike.
    for (const char* bad : {"", "..", "a/b", "line\nbreak"}) {
        Shortcut refused = shortcut;
        refused.name = bad;
        EXPECT_FALSE(createShortcut(programs, refused)) << bad;
        refused = shortcut;
        refused.group = bad;
        EXPECT_FALSE(createShortcut(programs, refused)) << bad;
    }
    Shortcut injected = shortcut;
    // A line break inside an argument is refused, since it would start a second Exec line.
    injected.arguments = {"x\nExec=/bin/evil"};
    EXPECT_FALSE(createShortcut(programs, injected));

    EXPECT_TRUE(removeShortcut(programs, "ZEV Tools", "Device File Installer"));
    // Removing the last shortcut of a group removes the group folder too.
    EXPECT_FALSE(std::filesystem::exists(programs / "ZEV Tools"));
    // Removing a shortcut that is already gone still counts as success.
    EXPECT_TRUE(removeShortcut(programs, "ZEV Tools", "Device File Installer"));
    // A ".." group is refused even for removal.
    EXPECT_FALSE(removeShortcut(programs, "..", "x"));
}

// A mapping name of this test process alone, so parallel runs never meet.
std::string testMapping(const char* what)
{
    // The process id in the name keeps parallel test processes apart.
    return "/PIP_PmHwnd.test-" + std::to_string(getpid()) + "-" + what + ".mem";
}

TEST(ChangeNotice, PostedMessageReachesThePublishedReceiver)
{
    std::string mapping = testMapping("post");
    // The id adds the process id, so parallel runs use different ids.
    std::uint64_t id = 0x7000000000000000ULL + static_cast<std::uint64_t>(getpid());
    {
        ChangeNoticeReceiver receiver(id, mapping);
        ASSERT_TRUE(receiver.ready());
        EXPECT_EQ(postChangeNotice(registrationChangedMessage, 7, -2, mapping), NoticeResult::sent);
        // A wParam with all 64 bits set must arrive unchanged.
        EXPECT_EQ(postChangeNotice(1, 0xFFFFFFFFFFFFFFFFULL, 0, mapping), NoticeResult::sent);
        std::optional<ChangeNotice> first = receiver.receive(5s);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->message, registrationChangedMessage);
        EXPECT_EQ(first->wParam, 7U);
        EXPECT_EQ(first->lParam, -2);
        std::optional<ChangeNotice> second = receiver.receive(5s);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->wParam, 0xFFFFFFFFFFFFFFFFULL);
        // With both notices taken, a zero wait returns nothing at once.
        EXPECT_FALSE(receiver.receive(0ms));
    }
    // The receiver removed its mapping: posting finds nobody and is no error.
    EXPECT_EQ(postChangeNotice(registrationChangedMessage, 0, 0, mapping), NoticeResult::noMapping);
}

TEST(ChangeNotice, NoMappingShortMappingZeroIdAndGoneReceiverAreQuiet)
{
    // No mapping exists under this name, so posting reports noMapping.
    EXPECT_EQ(postChangeNotice(1, 0, 0, testMapping("none")), NoticeResult::noMapping);

    std::string mapping = testMapping("raw");
    // O_EXCL makes this fail if the name is already in use, so the mapping is this test's own.
    int fd = shm_open(mapping.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 100), 0); // shorter than the id's offset
    EXPECT_EQ(postChangeNotice(1, 0, 0, mapping), NoticeResult::noMapping);
    ASSERT_EQ(ftruncate(fd, 272), 0); // id 0
    EXPECT_EQ(postChangeNotice(1, 0, 0, mapping), NoticeResult::noMapping);
    // The 272 bytes are mapped so the id can be written in place.
    void* view = mmap(nullptr, 272, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(view, MAP_FAILED);
    // An id whose receiver is gone (little-endian, nobody binds it).
    unsigned char* id = static_cast<unsigned char*>(view) + changeNoticeIdOffset;
    const std::uint64_t gone = 0x6000000000000000ULL + static_cast<std::uint64_t>(getpid());
    // Byte i gets bits 8i to 8i+7 of the id, lowest byte first.
    for (int i = 0; i < 8; ++i) {
        id[i] = static_cast<unsigned char>(gone >> (8 * i));
    }
    EXPECT_EQ(postChangeNotice(1, 0, 0, mapping), NoticeResult::noReceiver);
    {
        // A receiver bound to that id makes the same mapping deliverable.
        ChangeNoticeReceiver receiver(gone, mapping);
        ASSERT_TRUE(receiver.ready());
        EXPECT_EQ(postChangeNotice(5, 6, 7, mapping), NoticeResult::sent);
        std::optional<ChangeNotice> notice = receiver.receive(5s);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->message, 5U);
    }
    // The test removes the mapping it created itself, since no receiver owns it.
    munmap(view, 272);
    close(fd);
    shm_unlink(mapping.c_str());
}

} // namespace
