// A temporary copy of the sample distribution medium with its own Windows
// folder, registry, data folder and restart recorder, package setup
// programs that run the stand-in with chosen options, and a stand-in
// device-file installer that records its arguments and exits with a chosen
// code.
#pragma once

#include "installers/package/installer.h"
#include "platform/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace torv::test {

class MediumFixture {
public:
    MediumFixture();

    [[nodiscard]] std::filesystem::path root() const { return temp_.path() / "medium"; }
    [[nodiscard]] std::filesystem::path util() const { return root() / "UTIL"; }
    [[nodiscard]] std::filesystem::path statusFile() const
    {
        return temp_.path() / "windows" / "ZEVCDINS.INI";
    }
    [[nodiscard]] std::filesystem::path setupLog() const { return temp_.path() / "setup.log"; }
    [[nodiscard]] std::filesystem::path zarlinLog() const { return temp_.path() / "zarlin.log"; }
    [[nodiscard]] std::filesystem::path rebootLog() const { return temp_.path() / "reboot.log"; }
    [[nodiscard]] std::filesystem::path tempFolder() const { return temp_.path() / "tmp"; }
    [[nodiscard]] std::filesystem::path dataHome() const { return temp_.path() / "data"; }

    // PKG<n>/SETUP.EXE runs the stand-in with `options`.
    void setSetupBehaviour(int package, const std::string& options) const;
    // UTIL/zarlin records its arguments and exits with `exitCode`.
    void placeZarlin(int exitCode) const;
    // Registers the tools' root folder as the installed tools do.
    void registerToolRoot(const std::string& folder) const;
    // Replaces UTIL/INSTALL.INI.
    void writeInstallList(const std::string& text) const;

    [[nodiscard]] install::InstallerOptions options(platform::Language language,
                                                    std::vector<std::string> args = {}) const;

private:
    TempDir temp_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// Writes a file, creating its folders.
void writeFile(const std::filesystem::path& path, const std::string& bytes);
[[nodiscard]] std::string readFile(const std::filesystem::path& path);
// The lines of a file.
[[nodiscard]] std::vector<std::string> readLines(const std::filesystem::path& path);

} // namespace torv::test
