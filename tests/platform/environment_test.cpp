// The folders, the language choice, file lookup and disk space.
#include "platform/files/disk_space.h"
#include "platform/files/file_lookup.h"
#include "platform/folders/folders.h"
#include "platform/language/language.h"
#include "tests/platform/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace torv::platform;
using torv::test::ScopedEnv;
using torv::test::TempDir;

// Each folder is checked in three layers. First, with HOME pinned and every other variable
// cleared, the defaults are built under HOME. Next, absolute XDG variables replace those bases.
// Last, the direct override variables replace the whole result.
TEST(Folders, EnvironmentFirstThenTheXdgDefaults)
{
    // Every variable the functions read is fixed or cleared, so values from the shell running the
    // tests cannot change the expected strings.
    ScopedEnv home("HOME", "/home/op");
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    ScopedEnv windir("ZEV_WINDIR", std::nullopt);
    ScopedEnv registry("ZEV_REGISTRY", std::nullopt);
    ScopedEnv program("ZEV_PROGRAM_DIR", std::nullopt);
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(windowsFolder(), "/home/op/.config/zev");
    EXPECT_EQ(registryPath(), "/home/op/.local/share/zev/registry.db");
    EXPECT_EQ(programsMenuFolder(), "/home/op/.local/share/applications");
    // With XDG_RUNTIME_DIR unset, the runtime folder is expected to be /tmp and not a folder under
    // HOME.
    EXPECT_EQ(runtimeFolder(), "/tmp");
    std::error_code error;
    // With no override, programFolder must equal the folder of the running executable, read
    // through the /proc/self/exe link. The error_code overload of read_symlink reports failure
    // instead of throwing.
    EXPECT_EQ(programFolder(), std::filesystem::read_symlink("/proc/self/exe", error).parent_path());
    {
        // A relative XDG_CONFIG_HOME must be ignored, so the result stays at the HOME-based
        // default.
        ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(windowsFolder(), "/home/op/.config/zev");
    }
    ScopedEnv config2("XDG_CONFIG_HOME", "/cfg");
    ScopedEnv data2("XDG_DATA_HOME", "/data");
    ScopedEnv runtime2("XDG_RUNTIME_DIR", "/run/user/1000");
    // An absolute XDG value replaces only the base, and the same subfolder and file name are still
    // appended. For example, /cfg gives /cfg/zev and /data gives /data/zev/registry.db.
    EXPECT_EQ(windowsFolder(), "/cfg/zev");
    EXPECT_EQ(registryPath(), "/data/zev/registry.db");
    EXPECT_EQ(runtimeFolder(), "/run/user/1000");
    ScopedEnv windir2("ZEV_WINDIR", "/win");
    ScopedEnv registry2("ZEV_REGISTRY", "/reg/r.db");
    ScopedEnv program2("ZEV_PROGRAM_DIR", "/medium/DISK1");
    // The three direct overrides are used exactly as given, with nothing appended. They win even
    // though the XDG variables set above are still in effect.
    EXPECT_EQ(windowsFolder(), "/win");
    EXPECT_EQ(registryPath(), "/reg/r.db");
    EXPECT_EQ(programFolder(), "/medium/DISK1");
}

// Command-line switches are consulted first. If no switch decides, the first non-empty of LC_ALL,
// LC_MESSAGES and LANG decides. With neither, the result is English.
TEST(Language, SwitchesThenTheLocale)
{
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        std::vector<std::string> args;
        Language expected;
    };
    const std::vector<Case> cases = {
        {nullptr, nullptr, nullptr, {}, Language::english},
        {nullptr, nullptr, "ja_JP.UTF-8", {}, Language::japanese},
        {nullptr, "C", "ja_JP.UTF-8", {}, Language::english}, // the first one set wins
        {"ja_JP.UTF-8", "en_US.UTF-8", "C", {}, Language::japanese},
        {"", nullptr, "ja", {}, Language::japanese}, // an empty one counts as unset
        {nullptr, nullptr, "en_US.UTF-8", {"/LJ"}, Language::japanese},
        {nullptr, nullptr, "ja_JP.UTF-8", {"/le"}, Language::english},
        {nullptr, nullptr, nullptr, {"/X", "/LJ", "/LE"}, Language::english}, // the last switch wins
        {nullptr, nullptr, nullptr, {"/LK", "LJ"}, Language::english},
    };
    for (const Case& c : cases) {
        // A null field unsets the variable, which differs from the row that sets LC_ALL to an
        // empty string.
        ScopedEnv all("LC_ALL", c.lcAll ? std::optional<std::string>(c.lcAll) : std::nullopt);
        ScopedEnv messages("LC_MESSAGES",
                           c.lcMessages ? std::optional<std::string>(c.lcMessages) : std::nullopt);
        ScopedEnv lang("LANG", c.lang ? std::optional<std::string>(c.lang) : std::nullopt);
        // The failure message prints the three variables, with "-" for unset, and the number of
        // switches, so a failing row can be identified.
        EXPECT_EQ(chooseLanguage(c.args), c.expected)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
            << (c.lang ? c.lang : "-") << " " << c.args.size();
    }
}

TEST(FileLookup, ExactThenWithoutRegardToCase)
{
    TempDir dir;
    dir.write("install.ini", "a");
    dir.write("Setup.inf", "b");
    dir.write("SETUP.INF", "c");
    std::filesystem::create_directories(dir.path() / "Dev" / "Kt7f");
    dir.write("Dev/Kt7f/kt7f0128.dev", "d");
    struct Case {
        const char* name;
        const char* expected; // nullptr: not found
    };
    // Both "Setup.inf" and "SETUP.INF" exist, so a case-free match finds two candidates. With no
    // exact match, the first in byte order wins: "SETUP.INF" sorts before "Setup.inf" because 'E'
    // is below 'e'. The names "..", "a/b" and the empty name find nothing.
    const std::vector<Case> cases = {
        {"INSTALL.INI", "install.ini"},
        {"install.ini", "install.ini"},
        {"SETUP.INF", "SETUP.INF"}, // the exact name first
        {"setup.inf", "SETUP.INF"}, // else the first in name order
        {"SETUP.EXE", nullptr},
        {"..", nullptr},
        {"a/b", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        std::optional<std::filesystem::path> found = findFileAnyCase(dir.path(), c.name);
        if (c.expected == nullptr) {
            EXPECT_FALSE(found) << c.name;
        } else {
            ASSERT_TRUE(found) << c.name;
            EXPECT_EQ(*found, dir.path() / c.expected) << c.name;
        }
    }
    // resolveDataPath splits on backslashes and matches each part case-free against entries on
    // disk. For example, DEV\KT7F\KT7F0128.DEV becomes Dev/Kt7f/kt7f0128.dev.
    DataPath nested = resolveDataPath(dir.path(), "DEV\\KT7F\\KT7F0128.DEV");
    ASSERT_TRUE(nested.path) << nested.error;
    EXPECT_EQ(*nested.path, dir.path() / "Dev" / "Kt7f" / "kt7f0128.dev");
    // Parts that do not exist yet keep their spelling after the matched prefix. Here dev matches
    // Dev, while NEW and file.txt stay as written, so a path for a file not yet created still
    // resolves.
    DataPath fresh = resolveDataPath(dir.path(), "dev\\NEW\\file.txt");
    ASSERT_TRUE(fresh.path);
    EXPECT_EQ(*fresh.path, dir.path() / "Dev" / "NEW" / "file.txt");
    // Parent references, absolute paths with either slash, a drive letter and an empty path all
    // give no path and a non-empty error.
    for (const char* bad :
         {"..\\outside.dev", "DEV\\..\\..\\x", "\\abs\\path", "/abs", "C:\\ZEV\\x.dev", ""}) {
        DataPath refused = resolveDataPath(dir.path(), bad);
        EXPECT_FALSE(refused.path) << bad;
        EXPECT_FALSE(refused.error.empty()) << bad;
    }
}

TEST(DiskSpace, NearestExistingFolderAndItsMountPoint)
{
    TempDir dir;
    // The path does not exist yet, so the function must walk up to the nearest existing folder and
    // report figures for that folder's mount.
    DiskSpace space = diskSpaceOf(dir.path() / "not" / "yet" / "there");
    ASSERT_TRUE(space.known);
    EXPECT_FALSE(space.networkPath);
    EXPECT_GT(space.freeBytes, 0U);
    // The drive is an ancestor on the same device whose parent is on another
    // one (or it is the root).
    struct stat here {};
    struct stat drive {};
    ASSERT_EQ(stat(dir.path().c_str(), &here), 0);
    ASSERT_EQ(stat(space.drive.c_str(), &drive), 0);
    EXPECT_EQ(here.st_dev, drive.st_dev);
    EXPECT_TRUE(dir.path().string().starts_with(space.drive.string()));
    struct stat above {};
    // The parent check applies only below the root, since "/" has no parent on another device.
    if (space.drive != "/") {
        ASSERT_EQ(stat(space.drive.parent_path().c_str(), &above), 0);
        EXPECT_NE(above.st_dev, drive.st_dev);
    }
    EXPECT_EQ(diskSpaceOf("/").drive, "/");
    // /proc/self lies on the proc mount, so its drive is /proc and not "/".
    EXPECT_EQ(diskSpaceOf("/proc/self").drive, "/proc");

    // Relative, double-slash and empty paths are all reported as network paths, with an empty
    // drive and zero free bytes.
    for (const char* network : {"relative/path", "//server/share/tools", ""}) {
        DiskSpace remote = diskSpaceOf(network);
        EXPECT_TRUE(remote.networkPath) << network;
        EXPECT_TRUE(remote.drive.empty()) << network;
        EXPECT_EQ(remote.freeBytes, 0U) << network;
    }
}

} // namespace
