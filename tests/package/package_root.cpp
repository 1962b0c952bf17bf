/*
 * Locates the unpacked .deb below the build's package folder and runs its programs through env -i,
 * so only the variables set here reach them. inPackage maps an installed path below the unpacked
 * root, and installedFiles maps files found there back to installed paths. CleanEnvironment
 * creates config, data, runtime and tmp folders in a temporary home when it is constructed, and
 * run points HOME, TMPDIR and the XDG variables at them.
 */
#include "tests/package/package_root.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace torv::package_test {

std::filesystem::path debFile()
{
    return std::filesystem::path(TORV_PACKAGE_DIR) / "torv.deb";
}

std::filesystem::path packageRoot()
{
    return std::filesystem::path(TORV_PACKAGE_DIR) / "root";
}

std::filesystem::path inPackage(const std::string& installedPath)
{
    // relative_path drops the leading "/", so "/usr/bin/zevreg" becomes root/"usr/bin/zevreg";
    // joining the absolute path would replace the root instead.
    return packageRoot() / std::filesystem::path(installedPath).relative_path();
}

CleanEnvironment::CleanEnvironment()
{
    for (const char* folder : {"config", "data", "runtime", "tmp"}) {
        std::filesystem::create_directories(home_.path() / folder);
    }
    // Qt wants the runtime folder private.
    std::filesystem::permissions(home_.path() / "runtime", std::filesystem::perms::owner_all);
}

cli_test::CliRun CleanEnvironment::run(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::vector<std::string>& extra) const
{
    const std::string home = home_.path().string();
    // -i starts env from an empty environment and -C makes the home its working folder; the
    // NAME=value entries before the program path become the program's whole environment.
    std::vector<std::string> command{"-i",
                                     "-C",
                                     home,
                                     "PATH=/usr/bin:/bin",
                                     "LANG=C.UTF-8",
                                     "HOME=" + home,
                                     "TMPDIR=" + home + "/tmp",
                                     "XDG_CONFIG_HOME=" + home + "/config",
                                     "XDG_DATA_HOME=" + home + "/data",
                                     "XDG_RUNTIME_DIR=" + home + "/runtime",
                                     "QT_QPA_PLATFORM=offscreen"};
    // extra is placed after the fixed entries but before the program path, so env still reads it
    // as assignments and not as arguments.
    command.insert(command.end(), extra.begin(), extra.end());
    command.push_back(inPackage(program).string());
    command.insert(command.end(), arguments.begin(), arguments.end());
    cli_test::CliRunOptions options;
    options.timeout = std::chrono::seconds(60);
    return cli_test::runProgram("/usr/bin/env", command, options);
}

cli_test::CliRun runTool(const std::vector<std::string>& command)
{
    // command must hold at least the program, which is its first element; the rest are its
    // arguments.
    return cli_test::runProgram(command.front(), {command.begin() + 1, command.end()});
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> installedFiles(const std::string& folder)
{
    std::vector<std::string> found;
    const std::filesystem::path start = inPackage(folder);
    // A folder the package lacks yields an empty list instead of letting the iterator throw.
    if (!std::filesystem::is_directory(start)) {
        return found;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(start)) {
        if (!entry.is_directory()) {
            // A path made relative to the root and prefixed with "/" is the installed path, e.g.
            // root/usr/bin/zevreg gives "/usr/bin/zevreg".
            found.push_back("/" + entry.path().lexically_relative(packageRoot()).string());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace torv::package_test
