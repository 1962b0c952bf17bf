// A private temporary directory, removed with its contents at the end.
#pragma once

#include <filesystem>
#include <string>

namespace torv::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Writes `bytes` to a file in the directory and returns its path (callers
    // that only need the file may ignore it).
    // NOLINTNEXTLINE(modernize-use-nodiscard)
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

} // namespace torv::test
