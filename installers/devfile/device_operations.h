// The registry operations of the main window: Move (16-bit registrations
// into the registry), Register (files of a folder, or dropped files),
// UnRegister (optionally deleting the registered file) and Change
// registered directory. Each asks through the window, sends the change
// notice when it changed registrations and refreshes the lists.
#pragma once

#include "installers/devfile/devfile_context.h"
#include "installers/devfile/device_lists.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace torv::zarlin {

enum class Confirm { ask, silent };

class DeviceOperations {
public:
    explicit DeviceOperations(DevfileContext& context) : context_(context) {}

    // Rows of the 16-bit list, in list order. Returns true when it ran to
    // the end (false: refused, cancelled or no tool root).
    bool move(std::span<const SourceRow> rows, Confirm confirm);
    // Files named in `names` inside `folder`.
    bool registerFiles(const std::filesystem::path& folder, std::span<const std::string> names);
    // Dropped files (each with its own folder), after message 8.
    bool registerDropped(std::span<const std::filesystem::path> files);
    bool unregister(std::span<const RegistryRow> rows, bool deleteFiles);
    // `series` empty: every series.
    bool changeDirectory(const std::optional<std::string>& series, const std::string& newFolder);

private:
    enum class Step { next, skip, stop };
    [[nodiscard]] Step moveOne(const SourceRow& row, const std::string& rootDir);
    [[nodiscard]] Step registerOne(const std::filesystem::path& folder, const std::string& name,
                                   const std::string& rootDir);
    [[nodiscard]] Step unregisterOne(const RegistryRow& row, bool deleteFile);
    [[nodiscard]] Step changeSeries(const SeriesKey& key, const std::string& newFolder);
    [[nodiscard]] Step copyFailure(int result, const std::filesystem::path& source,
                                   const std::filesystem::path& destination);
    void finish();

    DevfileContext& context_;
    int mode_ = 0;
    OverwriteSetting memory_;
    bool askedOtherFolder_ = false;
    bool changed_ = false;
};

} // namespace torv::zarlin
