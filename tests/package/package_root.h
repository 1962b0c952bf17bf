// The unpacked .deb and how its programs are run: from the package root,
// with a clean environment whose home and runtime folders are private.
#pragma once

#include "tests/cli/cli_process.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace torv::package_test {

// The .deb that the fixture built, and the root it was unpacked into.
std::filesystem::path debFile();
std::filesystem::path packageRoot();
// A path inside the package, such as "/usr/bin/torv-cli", below the root.
std::filesystem::path inPackage(const std::string& installedPath);

// A clean environment: only PATH, LANG and the variables below, each
// pointing into a private folder; the program runs in that folder.
class CleanEnvironment {
public:
    CleanEnvironment();
    [[nodiscard]] const std::filesystem::path& home() const { return home_.path(); }
    // Runs `program` (a path inside the package) with `arguments`; `extra`
    // adds "NAME=value" entries to the environment.
    [[nodiscard]] cli_test::CliRun run(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::vector<std::string>& extra = {}) const;

private:
    test::TempDir home_;
};

// Any tool of the host (readelf, lintian, ...), with its output captured.
cli_test::CliRun runTool(const std::vector<std::string>& command);

std::string readFile(const std::filesystem::path& path);
// Every regular file or link below `folder` of the package, as installed
// paths ("/usr/..."), sorted.
std::vector<std::string> installedFiles(const std::string& folder);

} // namespace torv::package_test
