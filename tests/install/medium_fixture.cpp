/*
 * Builds a throwaway copy of the sample medium and points the installer's environment variables at
 * it. It also writes small shell scripts in place of the package setups and the device-file
 * installer, and each script appends its arguments and working directory to a log the tests read
 * back. The constructor must run first. After that, setSetupBehaviour, placeZarlin,
 * registerToolRoot and writeInstallList can change the medium at any time before an install.
 * options() hands the installer the fixture's paths and short timings.
 */
#include "tests/install/medium_fixture.h"

#include "platform/registry/registry_store.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace torv::test {

namespace {

std::string quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

} // namespace

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    // Missing parent folders are created, so scripts and logs can go into fresh folders.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // A failed open or write throws, so a fixture that cannot set up the medium stops the test.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string readFile(const std::filesystem::path& path)
{
    // A missing file leaves the stream unopened, so an empty string comes back; hasEnded and the
    // hang test rely on this.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> readLines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    // A missing file gives an empty list.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

MediumFixture::MediumFixture()
{
    // Copies the checked-in sample medium into root(), so the tests can change their copy.
    std::filesystem::copy(std::filesystem::path(TORV_SOURCE_DIR) / "data" / "medium", root(),
                          std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(tempFolder());
    // Each ScopedEnv is held in env_, so the variables stay set as long as the fixture lives.
    env_.push_back(std::make_unique<ScopedEnv>("ZEV_WINDIR", (temp_.path() / "windows").string()));
    env_.push_back(std::make_unique<ScopedEnv>("ZEV_REGISTRY", (temp_.path() / "registry.db").string()));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", dataHome().string()));
    env_.push_back(std::make_unique<ScopedEnv>("ZEV_PROGRAM_DIR", util().string()));
    // The restart command appends "reboot" to the reboot log, so a test can see whether the
    // restart ran.
    env_.push_back(
        std::make_unique<ScopedEnv>("ZEV_REBOOT_COMMAND", "echo reboot >> " + quoted(rebootLog())));
    // By default both packages succeed and report INSTALL=1.
    setSetupBehaviour(1, "--install 1");
    setSetupBehaviour(2, "--install 1");
}

void MediumFixture::setSetupBehaviour(int package, const std::string& options) const
{
    std::filesystem::path program = util() / ("PKG" + std::to_string(package)) / "SETUP.EXE";
    std::filesystem::path standIn =
        std::filesystem::path(TORV_SOURCE_DIR) / "scripts" / "package-setup-standin";
    writeFile(program, "#!/bin/sh\nexec " + quoted(standIn) + " --log " + quoted(setupLog()) + " " + options +
                           " -- \"$@\"\n");
    // owner_all makes the script executable for the current user.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

void MediumFixture::placeZarlin(int exitCode) const
{
    std::filesystem::path program = util() / "zarlin";
    // The script logs one "arg=" line per argument, then "cwd=", and exits with the requested
    // code.
    writeFile(program, "#!/bin/sh\nfor arg in \"$@\"; do echo \"arg=$arg\"; done >> " + quoted(zarlinLog()) +
                           "\necho \"cwd=$(pwd)\" >> " + quoted(zarlinLog()) + "\nexit " +
                           std::to_string(exitCode) + "\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

void MediumFixture::registerToolRoot(const std::string& folder) const
{
    using platform::RegistryStore;
    // The write goes to the registry database that ZEV_REGISTRY points at, so the installer sees
    // RootDir as the tool root.
    RegistryStore::Opened opened =
        RegistryStore::open(temp_.path() / "registry.db", RegistryStore::Access::write);
    if (!opened.store ||
        opened.store->writeValue(platform::Hive::localMachine, "Software\\ZEV Tools\\Installer\\Settings",
                                 "RootDir", folder) != platform::RegistryStatus::ok) {
        throw std::runtime_error("cannot register the tool root");
    }
}

void MediumFixture::writeInstallList(const std::string& text) const
{
    writeFile(util() / "INSTALL.INI", text);
}

install::InstallerOptions MediumFixture::options(platform::Language language,
                                                 std::vector<std::string> args) const
{
    install::InstallerOptions options;
    options.baseDir = util();
    options.language = language;
    options.arguments = std::move(args);
    options.statusFile = statusFile();
    options.tempFolder = tempFolder();
    // Short poll and settle times keep the waits in these tests brief.
    options.timing.poll = std::chrono::milliseconds(5);
    options.timing.settle = std::chrono::milliseconds(10);
    return options;
}

} // namespace torv::test
