// The uninstall log of an installed product: <root>/setup/<product>.dfu, a
// profile file with [Files] (every installed file and shortcut = 1),
// [Registry] ($Entry = each created key, each written value name = 1) and
// [Product] (Product<n> = 1 or 0 per part). Every write is atomic.
// A profile key holds one value, so a second created key would overwrite the
// first "$Entry": the first key is "$Entry", later ones "$Entry1",
// "$Entry2", ..., so that every key can be removed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace torv::zarlin {

class UninstallLog {
public:
    UninstallLog(const std::filesystem::path& root, const std::string& productName);
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] bool recordFile(const std::filesystem::path& file);
    [[nodiscard]] bool recordKey(const std::string& keyPath);
    [[nodiscard]] bool recordValue(const std::string& name);
    [[nodiscard]] bool recordParts(const std::vector<bool>& selected);

private:
    std::filesystem::path path_;
    int keys_ = 0;
};

} // namespace torv::zarlin
