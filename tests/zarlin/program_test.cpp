// The zarlin program end to end on Qt's offscreen platform: migration mode,
// one instance, the screenshot mode. Each run is bounded by timeout(1), so a
// window left waiting for an answer fails the test instead of hanging it.
#include "installers/devfile/registry_layout.h"
#include "platform/process/process.h"
#include "platform/process/single_instance.h"
#include "platform/profile/profile_file.h"
#include "tests/platform/scoped_env.h"
#include "tests/zarlin/devfile_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using torv::test::deviceFileBytes;
using torv::test::ScopedEnv;
namespace fs = std::filesystem;

// Path of the built program, started as a child process by ProgramRig::run.
const std::string zarlinProgram = std::string(TORV_BINARY_DIR) + "/installers/devfile/ui/zarlin";

// A temporary registry with a tool root and a ZEVDEV.INI of series KT7.
struct ProgramRig : torv::test::DevfileRig {
    // These variables point the program at the rig's temporary registry, Windows folder and
    // runtime folder and at the repository's device data, and force the offscreen Qt platform and
    // a C locale.
    ScopedEnv registryEnv{"ZEV_REGISTRY", (temp.path() / "registry.db").string()};
    ScopedEnv windirEnv{"ZEV_WINDIR", windir().string()};
    ScopedEnv programEnv{"ZEV_PROGRAM_DIR", std::string(TORV_SOURCE_DIR) + "/data/devfiles"};
    ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", temp.path().string()};
    ScopedEnv platformEnv{"QT_QPA_PLATFORM", "offscreen"};
    ScopedEnv langEnv{"LANG", "C.UTF-8"};
    ProgramRig()
    {
        // The legacy folder holds one device file, DA.DEV, and ZEVDEV.INI lists it under KT7.DEV
        // with Dir pointing at that folder, so migration has exactly one registration to move.
        const fs::path legacy = temp.path() / "old16";
        (void)write(legacy / "DA.DEV", deviceFileBytes({1, 0, 0x0100, 0, "KT7F0064SA"}, "A"));
        writeZevdev(
            "[ProjectManager]\nSeries1=KT7.PM\n[KT7.PM]\nName=KT7 Series\nDev=KT7.DEV\n[KT7.DEV]\nDir=" +
            legacy.string() + "\nKT7F0064SA=DA.DEV\n");
    }

    // Runs the program under timeout with a 60 second limit and returns the child's exit status; a
    // child that fails to start is reported through EXPECT_TRUE with its error text.
    int run(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{"timeout", "60", zarlinProgram};
        argv.insert(argv.end(), args.begin(), args.end());
        auto child = torv::platform::ChildProcess::start(argv);
        EXPECT_TRUE(child.started()) << child.error();
        return child.wait();
    }
};

TEST(ZarlinProgram, MigrationModeMovesAndEndsWithCode1)
{
    ProgramRig rig;
    // Migration with /A ends with exit code 1; afterwards the registry maps KT7F0064SA to DA.DEV
    // and the file sits in the tool root's DEV folder.
    EXPECT_EQ(rig.run({"/A", "/LE"}), 1);
    EXPECT_EQ(rig.value(std::string(torv::zarlin::devicesKey) + "\\KT7.DEV", "KT7F0064SA"), "DA.DEV");
    EXPECT_TRUE(fs::exists(rig.root() / "DEV" / "DA.DEV"));
}

TEST(ZarlinProgram, SecondInstanceEndsAtOnce)
{
    ProgramRig rig;
    {
        const torv::platform::SingleInstance first("ZARLINEXE");
        ASSERT_TRUE(first.held());
        EXPECT_EQ(rig.run({"/A"}), 0);
        EXPECT_EQ(rig.value(std::string(torv::zarlin::devicesKey) + "\\KT7.DEV", "KT7F0064SA"), "<none>");
    }
    // Once first is out of scope the instance is free again, so a lower-case /a run migrates as in
    // the test above.
    EXPECT_EQ(rig.run({"/a"}), 1);
    EXPECT_EQ(rig.value(std::string(torv::zarlin::devicesKey) + "\\KT7.DEV", "KT7F0064SA"), "DA.DEV");
}

TEST(ZarlinProgram, ScreenshotModeWritesAPng)
{
    ProgramRig rig;
    const fs::path picture = rig.temp.path() / "main.png";
    // The window is drawn into the picture file instead of being shown, and the file must begin
    // with the eight-byte PNG signature.
    EXPECT_EQ(rig.run({"/LJ", "--screenshot", picture.string()}), 0);
    std::ifstream in(picture, std::ios::binary);
    std::string head(8, '\0');
    in.read(head.data(), 8);
    EXPECT_EQ(head, std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST(ZarlinProgram, SilentInstallOfAOnePartMedium)
{
    ProgramRig rig;
    ScopedEnv dataHome("XDG_DATA_HOME", (rig.temp.path() / "share").string());
    ASSERT_EQ(
        rig.store->writeValue(torv::platform::Hive::localMachine, torv::zarlin::settingsKey, "Group", "ZEV"),
        torv::platform::RegistryStatus::ok);
    const fs::path medium = rig.temp.path() / "Medium One";
    fs::copy(fs::path(TORV_SOURCE_DIR) / "data" / "devfile-medium", medium, fs::copy_options::recursive);
    // Deleting Product1 from the copied description leaves a one-part medium, which /X installs
    // without asking anything; exit code 0 is success.
    ASSERT_EQ(torv::platform::deleteProfileKey(medium / "ZEVSETUP.INI", "Product", "Product1"),
              torv::platform::ProfileStatus::ok);

    EXPECT_EQ(rig.run({"/LE", "/X" + (medium / "ZEVSETUP.INI").string()}), 0);
    const fs::path dev = rig.root() / "DEV";
    EXPECT_TRUE(fs::exists(dev / "DKT7F128.DEV"));
    EXPECT_TRUE(fs::exists(rig.root() / "doc" / "kt7" / "README.TXT"));
    EXPECT_EQ(rig.value(std::string(torv::zarlin::devicesKey) + "\\KT7.DEV", "Dir"), dev.string());
    EXPECT_EQ(rig.value(std::string(torv::zarlin::devicesKey) + "\\KT7.DEV", "KT7F0064SA"), "DKT7F064.DEV");
    const auto log = torv::platform::loadProfile(rig.root() / "setup" / "KT7 Device Files.dfu");
    // The uninstall log records each installed file with value 1, and Product0 as installed.
    EXPECT_EQ(log.document.text("Files", (dev / "DKT7F064.DEV").string(), ""), "1");
    EXPECT_EQ(log.document.text("Product", "Product0", ""), "1");
    EXPECT_TRUE(
        fs::exists(rig.temp.path() / "share" / "applications" / "ZEV" / "KT7 device file notes.desktop"));
}

} // namespace
