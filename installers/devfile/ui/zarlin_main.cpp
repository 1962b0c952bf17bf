// zarlin: the device-file registry window (and, with /X, the install wizard).
#include "installers/devfile/messages.h"
#include "installers/devfile/registry_layout.h"
#include "installers/devfile/series_table.h"
#include "installers/devfile/ui/main_window.h"
#include "installers/devfile/zarlin_options.h"
#include "platform/folders/folders.h"
#include "platform/process/single_instance.h"
#include "platform/registry/registry_store.h"

#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QPixmap>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace torv;

// Writes a picture of the window and reports whether it was written.
int saveScreenshot(QWidget& window, const std::string& file)
{
    window.resize(780, 640);
    window.show();
    QApplication::processEvents();
    if (!window.grab().save(QString::fromStdString(file), "PNG")) {
        std::fprintf(stderr, "zarlin: cannot write %s\n", file.c_str());
        return 1;
    }
    return 0;
}

int run(const zarlin::ZarlinOptions& options)
{
    const int language = zarlin::languageOffset(options);
    if (language == zarlin::japaneseOffset) {
        QFont font = QApplication::font();
        font.setFamilies({"Noto Sans CJK JP", font.family()});
        QApplication::setFont(font);
    }
    if (options.installPath) {
        QMessageBox::critical(nullptr,
                              QString::fromStdString(zarlin::message(zarlin::msg::windowTitle, language)),
                              QString::fromStdString(zarlin::message(zarlin::msg::noWizard, language)));
        return 1;
    }
    const auto table = zarlin::SeriesTable::load(platform::programFolder());
    auto opened =
        platform::RegistryStore::open(platform::registryPath(), platform::RegistryStore::Access::write);
    if (!opened.store) {
        QMessageBox::critical(nullptr,
                              QString::fromStdString(zarlin::message(zarlin::msg::windowTitle, language)),
                              QString::fromStdString(opened.message));
        return zarlin::exitNoTools;
    }
    zarlin::DeviceRegistry registry(*opened.store, table.hive());
    zarlin::MainWindow window({registry, table, platform::windowsFolder(), language,
                               options.migrationSeries.value_or(""), platform::changeNoticeMapping,
                               TORV_VERSION, nullptr});
    if (!window.start()) {
        return zarlin::exitNoTools;
    }
    if (options.screenshot) {
        return saveScreenshot(window, *options.screenshot);
    }
    window.show();
    if (options.migrationSeries) {
        return window.migrate(options.askMigration);
    }
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    const auto options = zarlin::parseOptions(args);
    if (options.screenshot) {
        return run(options);
    }
    // One instance: a second start ends at once.
    const platform::SingleInstance instance("ZARLINEXE");
    if (!instance.held()) {
        return 0;
    }
    return run(options);
}
