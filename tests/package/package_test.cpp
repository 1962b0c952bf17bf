// The .deb as a user gets it: what it holds, that its programs run from an
// unpacked root with a clean environment (no build tree), and that its man
// pages, desktop entries and the package itself pass their checkers.
#include "installers/package/install_list.h"
#include "installers/package/package_setup.h"
#include "platform/files/file_lookup.h"
#include "platform/process/process.h"
#include "tests/package/package_root.h"
#include "tests/support/child_watch.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace torv::package_test {
namespace {

// TORV_HAS_WINDOW comes from the build; the torv window program is only checked when it is
// nonzero.
constexpr bool windowProgramBuilt = TORV_HAS_WINDOW != 0;

using cli_test::CliRun;
using cli_test::containsLine;
using cli_test::splitLines;
using test::catchesSignal;
using test::waitWithLimit;

bool isExecutableFile(const std::filesystem::path& path)
{
    std::error_code error;
    // The error_code overload makes a missing path a false result rather than an exception.
    const auto status = std::filesystem::status(path, error);
    return !error && std::filesystem::is_regular_file(status) &&
           (status.permissions() & std::filesystem::perms::owner_exec) != std::filesystem::perms::none;
}

bool isElf(const std::filesystem::path& path)
{
    // The literal is split so the hex escape ends after \x7f; written as one string, "\x7fE" would
    // be read as a single escape.
    return readFile(path).starts_with("\x7f"
                                      "ELF");
}

// The man page name of a program: the medium's setup and install have theirs
// under another name, as /usr/bin/install belongs to coreutils.
std::string manPageOf(const std::string& program)
{
    const std::string name = std::filesystem::path(program).filename().string();
    // E.g. ".../medium/UTIL/install" gives "torv-install", while "zarlin" keeps its own name.
    return (name == "setup" || name == "install") ? "torv-" + name : name;
}

// Every program of the package: those on the PATH and the medium's.
std::vector<std::string> programs()
{
    std::vector<std::string> found = installedFiles("/usr/bin");
    // The medium folder also holds INI files, so only its ELF files count as programs.
    for (const std::string& file : installedFiles("/usr/lib/torv/medium")) {
        if (isElf(inPackage(file))) {
            found.push_back(file);
        }
    }
    return found;
}

TEST(PackageContents, HoldsTheLibraryTheHeaderTheDataAndTheRules)
{
    const char* expected[] = {
        "/usr/bin/torv-cli",
        "/usr/bin/torv-sim",
        "/usr/bin/zevreg",
        "/usr/lib/libtorvctl.so.1.0.0",
        "/usr/lib/libtorvctl.so.1",
        "/usr/lib/libtorvctl.so",
        "/usr/lib/pkgconfig/torvctl.pc",
        "/usr/include/torvctl.h",
        "/usr/lib/torv/medium/setup",
        "/usr/lib/torv/medium/SETUP.INI",
        "/usr/lib/torv/medium/UTIL/install",
        "/usr/lib/torv/medium/UTIL/INSTALL.INI",
        "/usr/lib/torv/medium/UTIL/zarlin",
        "/usr/lib/torv/medium/UTIL/ZARLIN.INI",
        "/usr/share/torv/KT7F0128HA.prm",
        "/usr/share/torv/KT7F0064SA.prm",
        "/usr/share/torv/sample_program.hex",
        "/usr/share/torv/sample_program.mot",
        "/usr/share/torv/sample_banked.hex",
        "/usr/share/torv/devfiles/ZARLIN.INI",
        "/usr/share/torv/devfile-medium/ZEVSETUP.INI",
        "/usr/lib/udev/rules.d/60-torv.rules",
        "/usr/share/doc/torv/copyright",
        "/usr/share/doc/torv/changelog.gz",
    };
    for (const char* file : expected) {
        EXPECT_TRUE(std::filesystem::exists(inPackage(file))) << file;
    }
    // The installed header must be byte for byte the one in the source tree.
    EXPECT_EQ(readFile(inPackage("/usr/include/torvctl.h")),
              readFile(std::filesystem::path(TORV_SOURCE_DIR) / "control/torvctl.h"));
}

TEST(PackageContents, EveryProgramHasItsManPage)
{
    const std::vector<std::string> found = programs();
    // Asserting a non-empty list keeps a missing or empty package root from passing the loop
    // vacuously.
    ASSERT_FALSE(found.empty());
    for (const std::string& program : found) {
        EXPECT_TRUE(isExecutableFile(inPackage(program))) << program;
        EXPECT_TRUE(std::filesystem::exists(inPackage("/usr/share/man/man1/" + manPageOf(program) + ".1.gz")))
            << "no man page for " << program;
    }
}

TEST(PackageContents, TheWindowProgramAndTheCompletionOnceTheyExist)
{
    const std::filesystem::path completion =
        std::filesystem::path(TORV_SOURCE_DIR) / "cli/completion/torv-cli.bash";
    // The completion is only compared once the source tree holds it.
    if (std::filesystem::exists(completion)) {
        EXPECT_EQ(readFile(inPackage("/usr/share/bash-completion/completions/torv-cli")),
                  readFile(completion));
    }
    if (windowProgramBuilt) {
        EXPECT_TRUE(isExecutableFile(inPackage("/usr/bin/torv")));
    }
    // The test is skipped only when neither part exists; when one exists, its checks above have
    // already run.
    if (!std::filesystem::exists(completion) && !windowProgramBuilt) {
        GTEST_SKIP() << "neither torv nor torv-cli's completion is built yet";
    }
}

TEST(ManPages, FormatWithoutWarnings)
{
    const std::vector<std::string> pages = installedFiles("/usr/share/man");
    ASSERT_FALSE(pages.empty());
    for (const std::string& page : pages) {
        // The pipeline below decompresses with gzip, so an uncompressed page stops the test here.
        ASSERT_TRUE(page.ends_with(".gz")) << page << " is not compressed";
        const CliRun run =
            runTool({"/bin/sh", "-c", "gzip -dc \"$1\" | groff -ww -man -z", "sh", inPackage(page).string()});
        EXPECT_EQ(run.status, 0) << page;
        EXPECT_EQ(run.err, "") << page;
    }
}

// cmake --install into another prefix puts the same files there as the
// package holds under /usr, with the desktop entries naming that prefix, and
// the programs run from there.
TEST(CmakeInstall, PutsThePackagesFilesUnderAnyPrefix)
{
    const test::TempDir prefix;
    // The install goes into a fresh temporary prefix, so only what cmake put there is listed
    // below.
    const CliRun install =
        runTool({"/usr/bin/cmake", "--install", TORV_BINARY_DIR, "--prefix", prefix.path().string()});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    std::vector<std::string> installed;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix.path())) {
        if (!entry.is_directory()) {
            // Paths are rewritten as if the prefix were /usr, e.g. prefix/bin/torv-cli becomes
            // "/usr/bin/torv-cli", so the list compares with the package's /usr tree.
            installed.push_back("/usr/" + entry.path().lexically_relative(prefix.path()).string());
        }
    }
    std::sort(installed.begin(), installed.end());
    EXPECT_EQ(installed, installedFiles("/usr"));
    const std::string zarlinEntry = readFile(prefix.path() / "share/applications/torv-zarlin.desktop");
    // The desktop entry must start zarlin by its quoted absolute path under the chosen prefix.
    EXPECT_TRUE(containsLine(splitLines(zarlinEntry),
                             "Exec=\"" + (prefix.path() / "lib/torv/medium/UTIL/zarlin").string() + "\""))
        << zarlinEntry;
    // With only PATH in the environment, the installed torv-cli must read an installed sample file
    // from the prefix.
    const CliRun run =
        runTool({"/usr/bin/env", "-i", "PATH=/usr/bin:/bin", (prefix.path() / "bin/torv-cli").string(),
                 "prm-info", (prefix.path() / "share/torv/KT7F0064SA.prm").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(containsLine(splitLines(run.out), "fnameText: KT7F0064SA")) << run.out;
}

TEST(Library, HasItsSonameAndItsLinks)
{
    const CliRun run =
        runTool({"/usr/bin/readelf", "-d", inPackage("/usr/lib/libtorvctl.so.1.0.0").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // readelf -d prints the SONAME entry of the dynamic section in this form.
    EXPECT_NE(run.out.find("Library soname: [libtorvctl.so.1]"), std::string::npos) << run.out;
    // Both links are relative names, so they resolve inside whatever root the library is unpacked
    // to.
    EXPECT_EQ(std::filesystem::read_symlink(inPackage("/usr/lib/libtorvctl.so.1")), "libtorvctl.so.1.0.0");
    EXPECT_EQ(std::filesystem::read_symlink(inPackage("/usr/lib/libtorvctl.so")), "libtorvctl.so.1");
}

// A program built with only what pkg-config says, against the installed
// header and library: the library it loads is the one the header describes.
TEST(Library, PkgConfigBuildsAProgramAgainstTheInstalledLibrary)
{
    const CleanEnvironment env;
    const std::string source = (env.home() / "uses_torvctl.c").string();
    const std::string program = (env.home() / "uses_torvctl").string();
    {
        std::ofstream out(source);
        // The program exits 0 only when the library it loads reports the version that the header's
        // macro names, and 3 otherwise.
        out << "#include <torvctl.h>\n"
               "int main(void) { return PRRGetVersion() == PRR_LIBRARY_VERSION ? 0 : 3; }\n";
    }
    const std::string pcDir = inPackage("/usr/lib/pkgconfig").string();
    // $1 to $3 are the arguments after "sh"; the rpath is taken from pkg-config's libdir so the
    // built program loads the library from the directory pkg-config reports.
    const std::string compile = "export PKG_CONFIG_PATH=\"$1\"; cc -Wall -Werror \"$2\" -o \"$3\" "
                                "$(pkg-config --cflags --libs torvctl) "
                                "-Wl,-rpath,$(pkg-config --variable=libdir torvctl)";
    const CliRun build = runTool({"/bin/sh", "-c", compile, "sh", pcDir, source, program});
    ASSERT_EQ(build.status, 0) << build.out << build.err;
    // The built program runs in the test's own environment; only its rpath leads it to the
    // library.
    const CliRun run = runTool({program});
    EXPECT_EQ(run.status, 0) << run.err;
    const CliRun version =
        runTool({"/bin/sh", "-c", "PKG_CONFIG_PATH=\"$1\" pkg-config --modversion torvctl", "sh", pcDir});
    // The expected version includes the newline pkg-config prints after it.
    EXPECT_EQ(version.out, "1.0.0\n");
}

TEST(Programs, LoadNothingFromTheBuildTree)
{
    for (const std::string& program : programs()) {
        // Entries of /usr/bin need not be ELF, and readelf cannot read anything else.
        if (!isElf(inPackage(program))) {
            continue;
        }
        const CliRun run = runTool({"/usr/bin/readelf", "-d", inPackage(program).string()});
        ASSERT_EQ(run.status, 0) << program << run.err;
        // No dynamic entry, such as a needed library or a run path, may name the build or source
        // tree.
        EXPECT_EQ(run.out.find(TORV_BINARY_DIR), std::string::npos)
            << program << " looks into the build tree";
        EXPECT_EQ(run.out.find(TORV_SOURCE_DIR), std::string::npos)
            << program << " looks into the source tree";
        if (run.out.find("libtorvctl.so.1") != std::string::npos) {
            // A program that needs the library must find it through $ORIGIN, relative to its own
            // folder rather than a fixed path.
            EXPECT_NE(run.out.find("[$ORIGIN/../lib]"), std::string::npos) << program << ": " << run.out;
        }
    }
}

TEST(Programs, ShowTheirHelp)
{
    struct Case {
        const char* program;
        const char* line;
    };
    const Case cases[] = {
        {"/usr/bin/torv-cli", "Usage: torv-cli [OPTIONS] COMMAND [FILE]"},
        {"/usr/bin/torv-sim", "    torv-sim - simulated flash programmer unit with its target device"},
        {"/usr/bin/zevreg", "Usage: zevreg query KEY [/v NAME | /ve]"},
    };
    const CleanEnvironment env;
    for (const Case& c : cases) {
        // Each program runs from the package in the clean environment, and its help must hold the
        // expected line.
        const CliRun run = env.run(c.program, {"--help"});
        EXPECT_EQ(run.status, 0) << c.program << run.err;
        EXPECT_TRUE(containsLine(splitLines(run.out), c.line)) << c.program << ":\n" << run.out;
    }
}

TEST(Programs, TorvCliReadsTheInstalledSamples)
{
    const CleanEnvironment env;
    const CliRun prm =
        env.run("/usr/bin/torv-cli", {"prm-info", inPackage("/usr/share/torv/KT7F0128HA.prm").string()});
    ASSERT_EQ(prm.status, 0) << prm.err;
    for (const char* line : {"fnameText: KT7F0128HA", "support check: passed", "checksum check: passed"}) {
        EXPECT_TRUE(containsLine(splitLines(prm.out), line)) << line << " missing in:\n" << prm.out;
    }
    const CliRun hex =
        env.run("/usr/bin/torv-cli", {"hex-info", inPackage("/usr/share/torv/sample_program.hex").string()});
    EXPECT_EQ(hex.status, 0) << hex.err;
    const CliRun missing =
        env.run("/usr/bin/torv-cli", {"prm-info", inPackage("/usr/share/torv/NONE.prm").string()});
    // A missing .prm must end with status 2, apart from both success and a crash.
    EXPECT_EQ(missing.status, 2);
}

// The installed torv-cli programs the installed simulator's device with the
// installed sample, over a pseudo-terminal, as the demo does.
TEST(Programs, TorvCliProgramsTheInstalledSimulator)
{
    const CleanEnvironment env;
    const std::string home = env.home().string();
    const std::string prm = inPackage("/usr/share/torv/KT7F0128HA.prm").string();
    const std::filesystem::path log = env.home() / "sim.log";
    std::filesystem::create_directories(env.home() / "ports");
    // exec makes torv-sim replace the shell, so sim.pid() is the simulator itself and the signals
    // below reach it; its output goes to the log, which is polled for readiness.
    platform::ChildProcess sim = platform::ChildProcess::start(
        {"/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "HOME=" + home, "/bin/sh", "-c",
         "exec \"$0\" --prm \"$1\" --port-dir \"$2\" --com 1 --quiet > \"$3\" 2>&1",
         inPackage("/usr/bin/torv-sim").string(), prm, home + "/ports", log.string()});
    ASSERT_TRUE(sim.started()) << sim.error();
    bool ready = false;
    // Up to 2000 polls 10 ms apart, about 20 s, until the log starts with the simulator's COM1
    // line.
    for (int i = 0; i < 2000 && !ready; ++i) {
        ready = readFile(log).starts_with("torv-sim: COM1");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The simulator is killed and reaped before FAIL so no child outlives the test.
    if (!ready) {
        ::kill(sim.pid(), SIGKILL);
        static_cast<void>(sim.wait());
        FAIL() << "torv-sim never got ready:\n" << readFile(log);
    }
    // TORV_PORT_DIR points torv-cli at the ports folder that the simulator was given with
    // --port-dir.
    const CliRun run = env.run("/usr/bin/torv-cli",
                               {"--prm", prm, "--port", "1", "--options", "blank,verify,checksum", "epv",
                                inPackage("/usr/share/torv/sample_program.hex").string()},
                               {"TORV_PORT_DIR=" + home + "/ports"});
    ::kill(sim.pid(), SIGTERM);
    // SIGTERM goes out after the run has ended, and the simulator must treat it as a normal end
    // with status 0.
    EXPECT_EQ(sim.wait(), 0) << readFile(log);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // lineStartingWith gives "" when no line starts so, which fails the check.
    EXPECT_NE(cli_test::lineStartingWith(splitLines(run.out), "Result: OK"), "") << run.out;
}

TEST(Programs, ZevregKeepsAValueInItsDatabase)
{
    const CleanEnvironment env;
    // The database lies in the private home, so each test's registry starts empty.
    const std::string database = "ZEV_REGISTRY=" + (env.home() / "registry.db").string();
    const CliRun add = env.run("/usr/bin/zevreg",
                               {"add", "HKCU\\Software\\Try", "/v", "Name", "/d", "value", "/f"}, {database});
    ASSERT_EQ(add.status, 0) << add.err;
    const CliRun query =
        env.run("/usr/bin/zevreg", {"query", "HKCU\\Software\\Try", "/v", "Name"}, {database});
    EXPECT_EQ(query.status, 0) << query.err;
    EXPECT_TRUE(containsLine(splitLines(query.out), "    Name    REG_SZ    value")) << query.out;
}

// The medium's window programs find their files beside themselves in the
// package (SETUP.INI, INSTALL.INI, ZARLIN.INI) and draw their window; zarlin
// finds the tools' root that the package's zevreg registered.
TEST(WindowPrograms, DrawTheirWindowFromTheirInstalledPlace)
{
    const CleanEnvironment env;
    const std::string registry = "ZEV_REGISTRY=" + (env.home() / "registry.db").string();
    // RootDir is stored in the same database that each window program gets through ZEV_REGISTRY
    // below.
    const CliRun root = env.run("/usr/bin/zevreg",
                                {"add", "HKLM\\Software\\ZEV Tools\\Installer\\Settings", "/v", "RootDir",
                                 "/d", (env.home() / "tools").string(), "/f"},
                                {registry});
    ASSERT_EQ(root.status, 0) << root.err;
    const char* cases[] = {"/usr/lib/torv/medium/setup", "/usr/lib/torv/medium/UTIL/install",
                           "/usr/lib/torv/medium/UTIL/zarlin"};
    for (const char* program : cases) {
        const std::string picture =
            (env.home() / (std::filesystem::path(program).filename().string() + ".png")).string();
        // --screenshot makes the program write its window as a picture into the private home.
        const CliRun run = env.run(program, {"--screenshot", picture, "/LE"}, {registry});
        EXPECT_EQ(run.status, 0) << program << ":\n" << run.out << run.err;
        // A PNG file starts with the bytes \x89 followed by "PNG".
        EXPECT_TRUE(readFile(picture).starts_with("\x89PNG")) << program << " drew no picture";
    }
}

// The installed medium as the package installer reads it: its install list,
// each tool package's setup program, zarlin and the device products'
// description files, all inside the medium.
TEST(InstalledMedium, HoldsWhatItsInstallListNames)
{
    const std::filesystem::path util = inPackage("/usr/lib/torv/medium/UTIL");
    // The list is read from the installed UTIL folder with English texts.
    const install::InstallList list = install::readInstallList(util, platform::Language::english);
    // messages reports problems found while reading the list, so it must stay empty.
    EXPECT_TRUE(list.messages.empty()) << list.messages.front();
    ASSERT_FALSE(list.products.empty());
    for (const install::ToolProduct& product : list.products) {
        // Products with no folder have no setup program to look for.
        if (!product.folder.empty()) {
            EXPECT_TRUE(install::findProgram(product.folder, "SETUP.EXE")) << product.folder;
        }
    }
    // list.zarlin is resolved relative to the UTIL folder and must name an existing file.
    const platform::DataPath zarlin = platform::resolveDataPath(util, list.zarlin);
    ASSERT_TRUE(zarlin.path) << list.zarlin << ": " << zarlin.error;
    // findProgram must land on the zarlin installed in UTIL, not on another file of that name.
    EXPECT_EQ(install::findProgram(zarlin.path->parent_path(), zarlin.path->filename().string()),
              util / "zarlin");
    ASSERT_FALSE(list.deviceProducts.empty());
    for (const install::DeviceProduct& product : list.deviceProducts) {
        EXPECT_TRUE(std::filesystem::exists(product.descriptionFile)) << product.descriptionFile;
    }
}

// torv, started from the package on the offscreen platform, closes as on
// Quit at the end of the session.
TEST(WindowPrograms, TorvStartsAndQuitsAtTheEndOfTheSession)
{
    if (!windowProgramBuilt) {
        GTEST_SKIP() << "torv is not built yet";
    }
    const CleanEnvironment env;
    const std::string home = env.home().string();
    // The same environment as CleanEnvironment::run, minus TMPDIR, but started as a child process
    // so it can be signalled while running.
    platform::ChildProcess child = platform::ChildProcess::start(
        {"/usr/bin/env", "-i", "-C", home, "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "HOME=" + home,
         "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
         "XDG_RUNTIME_DIR=" + home + "/runtime", "QT_QPA_PLATFORM=offscreen",
         inPackage("/usr/bin/torv").string()});
    ASSERT_TRUE(child.started()) << child.error();
    bool catching = false;
    // Up to 6000 polls 5 ms apart, about 30 s, until torv catches SIGTERM; sent earlier, the
    // signal's default action would end it with no zero exit status.
    for (int i = 0; i < 6000 && !catching; ++i) {
        catching = catchesSignal(child.pid(), SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(catching) << "torv never got ready for the end of the session";
    ::kill(child.pid(), SIGTERM);
    // torv must exit with 0 within 30 s of the signal.
    EXPECT_EQ(waitWithLimit(child, std::chrono::seconds(30)), 0);
}

TEST(DesktopEntries, ValidateAndStartAProgramOfThePackage)
{
    // These three entries must exist; the loop below checks every entry found.
    const char* required[] = {"torv-zarlin", "torv-install", "torv-setup"};
    for (const char* name : required) {
        EXPECT_TRUE(
            std::filesystem::exists(inPackage(std::string("/usr/share/applications/") + name + ".desktop")))
            << name;
    }
    for (const std::string& entry : installedFiles("/usr/share/applications")) {
        const CliRun check = runTool({"/usr/bin/desktop-file-validate", inPackage(entry).string()});
        EXPECT_EQ(check.status, 0) << entry << check.out << check.err;
        // The validator must print nothing at all, not only succeed.
        EXPECT_EQ(check.out + check.err, "") << entry;
        const std::vector<std::string> lines = splitLines(readFile(inPackage(entry)));
        const std::string execLine = cli_test::lineStartingWith(lines, "Exec=");
        const std::string iconLine = cli_test::lineStartingWith(lines, "Icon=");
        ASSERT_FALSE(execLine.empty() || iconLine.empty()) << entry << " has no Exec or no Icon";
        // Drops the five characters of "Exec=".
        std::string exec = execLine.substr(5);
        if (exec.starts_with('"')) {
            // A quoted command runs to the next quote, e.g. "\"/usr/lib/torv/medium/UTIL/zarlin\"
            // /X" gives the bare path; otherwise it ends at the first space.
            exec = exec.substr(1, exec.find('"', 1) - 1);
        } else {
            exec = exec.substr(0, exec.find(' '));
        }
        // A bare program name is looked for as /usr/bin/name.
        const std::string command = exec.starts_with('/') ? exec : "/usr/bin/" + exec;
        EXPECT_TRUE(isExecutableFile(inPackage(command))) << entry << " starts " << exec;
        const std::string icon = iconLine.substr(5);
        // The icon name must have a scalable SVG in the package's hicolor theme.
        EXPECT_TRUE(
            std::filesystem::exists(inPackage("/usr/share/icons/hicolor/scalable/apps/" + icon + ".svg")))
            << entry << " shows the missing icon " << icon;
    }
}

TEST(DebPackage, NameDependenciesAndNoMaintainerScripts)
{
    // dpkg-deb -f prints only the named control fields.
    const CliRun fields = runTool({"/usr/bin/dpkg-deb", "-f", debFile().string(), "Package", "Depends"});
    ASSERT_EQ(fields.status, 0) << fields.err;
    const std::vector<std::string> lines = splitLines(fields.out);
    EXPECT_TRUE(containsLine(lines, "Package: torv")) << fields.out;
    const std::string depends = cli_test::lineStartingWith(lines, "Depends: ");
    for (const char* library : {"libc6", "libstdc++6", "libsqlite3-0", "libqt6widgets6"}) {
        EXPECT_NE(depends.find(library), std::string::npos) << library << " missing in " << depends;
    }
    const CliRun info = runTool({"/usr/bin/dpkg-deb", "-I", debFile().string()});
    ASSERT_EQ(info.status, 0) << info.err;
    for (const char* script : {"preinst", "postinst", "prerm", "postrm", "config"}) {
        // Each script name is searched with a space on both sides, so a name inside another word
        // does not match.
        EXPECT_EQ(info.out.find(std::string(" ") + script + " "), std::string::npos) << script << ":\n"
                                                                                     << info.out;
    }
}

TEST(DebPackage, UdevRuleOpensUsbSerialAdaptersToTheDesktopUser)
{
    const std::vector<std::string> lines =
        splitLines(readFile(inPackage("/usr/lib/udev/rules.d/60-torv.rules")));
    std::vector<std::string> rules;
    for (const std::string& line : lines) {
        // Blank lines and comments are not rules.
        if (!line.empty() && !line.starts_with('#')) {
            rules.push_back(line);
        }
    }
    // Exactly one rule line; every expected part must be in that one line.
    ASSERT_EQ(rules.size(), 1U);
    for (const char* part : {"SUBSYSTEM==\"tty\"", "KERNEL==\"ttyUSB[0-9]*|ttyACM[0-9]*\"",
                             "GROUP=\"dialout\"", "TAG+=\"uaccess\""}) {
        EXPECT_NE(rules.front().find(part), std::string::npos) << part;
    }
}

TEST(DebPackage, LintianFindsNoErrorOrWarning)
{
    const CliRun run = runTool({"/usr/bin/lintian", "--no-tag-display-limit", debFile().string()});
    for (const std::string& line : splitLines(run.out)) {
        // Each lintian line tagged as an error or warning fails on its own, so the report names
        // it.
        EXPECT_FALSE(line.starts_with("E: ") || line.starts_with("W: ")) << line;
    }
    // The exit status is checked as well, after the listed lines.
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}

} // namespace
} // namespace torv::package_test
