/*
 * Holds the state of the main window behind the toolkit: the registry listing, the list of source
 * folders and which one is shown, and the rows of the current source. refresh rebuilds the listing
 * and the source rows, and the selectSource, addFolder and start calls go through it. The row
 * actions turn selected row indexes into rows and pass them to DeviceOperations, which refreshes
 * the window itself when it ends.
 */
#include "installers/devfile/main_model.h"

#include "installers/devfile/messages.h"
#include "platform/profile/profile_file.h"

#include <algorithm>

namespace torv::zarlin {
namespace {

// Selection indexes are sorted, duplicates removed and out-of-range ones dropped, so rows always
// go in list order: with five rows, {3, 1, 3, 9} picks rows 1 and 3.
template <typename Row>
[[nodiscard]] std::vector<Row> pick(const std::vector<Row>& rows, const std::vector<std::size_t>& selected)
{
    std::vector<std::size_t> order = selected;
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    std::vector<Row> picked;
    for (const auto index : order) {
        if (index < rows.size()) {
            picked.push_back(rows[index]);
        }
    }
    return picked;
}

} // namespace

ButtonState buttonsFor(ActiveList active, bool legacySource, std::size_t selected)
{
    ButtonState state;
    // With nothing selected every button stays disabled.
    if (selected == 0) {
        return state;
    }
    state.move = active == ActiveList::source && legacySource;
    state.registerFiles = active == ActiveList::source && !legacySource;
    state.unregister = active == ActiveList::registry;
    return state;
}

bool MainModel::start()
{
    if (!context_.registry.rootDir()) {
        (void)context_.ask(BoxKind::stop, "", msg::noTools);
        return false;
    }
    refresh();
    return true;
}

int MainModel::migrate(bool ask)
{
    // Without asking, the move runs silently even when a list is empty.
    if (!ask) {
        (void)operations_.move(sourceRows_, Confirm::silent);
        return exitMigrated;
    }
    // The question is only asked when both lists have rows; every path returns the same exit code.
    if (sourceRows_.empty() || registry_.rows.empty() ||
        context_.ask(BoxKind::yesNo, "", msg::migrateQuestion) != BoxAnswer::yes) {
        return exitMigrated;
    }
    if (operations_.move(sourceRows_, Confirm::silent)) {
        (void)context_.ask(BoxKind::information, "", msg::migrateDone);
    }
    return exitMigrated;
}

void MainModel::refresh()
{
    registry_ = listRegistry(context_.registry, context_.series);
    // Folders of registered series are added to the source list once each, in order, and never
    // removed.
    for (const auto& folder : registry_.folders) {
        if (!folder.empty() && std::find(sources_.begin(), sources_.end(), folder) == sources_.end()) {
            sources_.push_back(folder);
        }
    }
    if (legacySource()) {
        const auto zevdev = platform::loadProfile(zevdevPath(context_.windowsFolder));
        // Devices already in the registry, by their series-and-device key, are left out of the
        // 16-bit list.
        sourceRows_ = listLegacy(zevdev.document, filter_, registry_.keys, context_.series);
    } else {
        // The folder list leaves out files already registered from that folder.
        sourceRows_ = listFolder(sources_[current_], context_.series.wildCard(),
                                 context_.registry.seriesKeys(), context_.series);
    }
}

void MainModel::selectSource(std::size_t index)
{
    if (index < sources_.size()) {
        current_ = index;
        refresh();
    }
}

void MainModel::addFolder(const std::string& folder)
{
    // A folder already in the list is selected again rather than added twice.
    auto found = std::find(sources_.begin(), sources_.end(), folder);
    if (found == sources_.end()) {
        sources_.push_back(folder);
        found = sources_.end() - 1;
    }
    selectSource(static_cast<std::size_t>(found - sources_.begin()));
}

bool MainModel::moveRows(const std::vector<std::size_t>& selected, Confirm confirm)
{
    if (!legacySource()) {
        return false;
    }
    const auto rows = pick(sourceRows_, selected);
    return operations_.move(rows, confirm);
}

bool MainModel::registerRows(const std::vector<std::size_t>& selected)
{
    if (legacySource()) {
        return false;
    }
    std::vector<std::string> names;
    for (const auto& row : pick(sourceRows_, selected)) {
        // For the folder list, fileName is the bare name, which registerFiles joins to the current
        // folder.
        names.push_back(row.fileName);
    }
    return operations_.registerFiles(sources_[current_], names);
}

bool MainModel::registerDropped(const std::vector<std::filesystem::path>& files)
{
    return operations_.registerDropped(files);
}

bool MainModel::unregisterRows(const std::vector<std::size_t>& selected, bool deleteFiles)
{
    const auto rows = pick(registry_.rows, selected);
    return operations_.unregister(rows, deleteFiles);
}

bool MainModel::changeDirectory(const std::optional<std::string>& series, const std::string& folder)
{
    return operations_.changeDirectory(series, folder);
}

std::vector<std::string> MainModel::seriesNames()
{
    std::vector<std::string> names;
    for (const auto& key : context_.registry.seriesKeys()) {
        names.push_back(key.series);
    }
    return names;
}

std::string MainModel::folderFor(const std::optional<std::string>& series)
{
    if (!series) {
        // Without a tool root the default folder is built from an empty root.
        return defaultDeviceFolder(context_.registry.rootDir().value_or(""));
    }
    for (const auto& key : context_.registry.seriesKeys()) {
        if (equalNoCase(key.series, *series)) {
            return key.dir;
        }
    }
    // An unknown series gives an empty folder.
    return {};
}

} // namespace torv::zarlin
