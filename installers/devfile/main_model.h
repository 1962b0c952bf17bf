// The main window's state without the toolkit: the Source Select entries,
// both lists, the button rules and the start (tool root check, migration
// mode). The window shows what it holds and passes the user's actions on.
#pragma once

#include "installers/devfile/device_operations.h"
#include "installers/devfile/zarlin_options.h"

#include <cstddef>
#include <string>
#include <vector>

namespace torv::zarlin {

inline constexpr std::string_view legacySourceName = "ZEVDEV.INI";

// Exit codes of the main window.
inline constexpr int exitNormal = 0;
inline constexpr int exitMigrated = 1;
inline constexpr int exitNoTools = 2;

enum class ActiveList { none, source, registry };

struct ButtonState {
    bool move = false;          // the ZEVDEV.INI source with a selection
    bool registerFiles = false; // a folder source with a selection
    bool unregister = false;    // a registry selection
};

// Selecting rows in one list clears the other's selection and enables only
// its own buttons.
[[nodiscard]] ButtonState buttonsFor(ActiveList active, bool legacySource, std::size_t selected);

class MainModel {
public:
    MainModel(DevfileContext& context, std::string migrationFilter)
        : context_(context), operations_(context), filter_(std::move(migrationFilter))
    {}

    // Checks the tool root (message 11 when missing: returns false) and
    // fills the lists.
    [[nodiscard]] bool start();
    // Migration mode: moves every listed 16-bit entry; with `ask`, only when
    // both lists have rows and message 13 is answered Yes, then message 14.
    [[nodiscard]] int migrate(bool ask);

    void refresh();
    [[nodiscard]] const std::vector<std::string>& sources() const { return sources_; }
    [[nodiscard]] std::size_t currentSource() const { return current_; }
    [[nodiscard]] bool legacySource() const { return current_ == 0; }
    void selectSource(std::size_t index);
    // Adds a browsed folder (once) and selects it.
    void addFolder(const std::string& folder);

    [[nodiscard]] const std::vector<SourceRow>& sourceRows() const { return sourceRows_; }
    [[nodiscard]] const std::vector<RegistryRow>& registryRows() const { return registry_.rows; }

    // The actions, on the rows at `selected` (indexes into the lists).
    bool moveRows(const std::vector<std::size_t>& selected, Confirm confirm);
    bool registerRows(const std::vector<std::size_t>& selected);
    bool registerDropped(const std::vector<std::filesystem::path>& files);
    bool unregisterRows(const std::vector<std::size_t>& selected, bool deleteFiles);
    bool changeDirectory(const std::optional<std::string>& series, const std::string& folder);

    // The Change registered directory dialog: the series names and the
    // folder shown for a choice (nothing: "All").
    [[nodiscard]] std::vector<std::string> seriesNames();
    [[nodiscard]] std::string folderFor(const std::optional<std::string>& series);

    DevfileContext& context() { return context_; }

private:
    DevfileContext& context_;
    DeviceOperations operations_;
    std::string filter_;
    std::vector<std::string> sources_{std::string(legacySourceName)};
    std::size_t current_ = 0;
    RegistryListing registry_;
    std::vector<SourceRow> sourceRows_;
};

} // namespace torv::zarlin
