// torv: the programmer's window. `torv [--prm FILE] [--load FILE]`; the
// options take the place of the stored paths for this run. SIGTERM, SIGHUP
// and SIGINT close the window as Quit does, so the settings are written.
#include "app/ui/main_window.h"
#include "app/ui/screenshots.h"
#include "app/ui/translations.h"
#include "platform/process/stop_signals.h"

#include <CLI/CLI.hpp>

#include <QApplication>
#include <QFileInfo>

#include <string>

int main(int argc, char** argv)
{
    torv::platform::catchStopSignals();
    QApplication app(argc, argv);
    QApplication::setApplicationName("torv");
    QApplication::setApplicationDisplayName("TORV");
    QApplication::setWindowIcon(torv::ui::programIcon());

    CLI::App options{"torv: serial flash programmer", "torv"};
    std::string prm;
    std::string load;
    std::string screenshots;
    options.add_option("--prm", prm, "parameter file to read in place of the stored one");
    options.add_option("--load", load, "load file to read in place of the stored one");
    options.add_option("--screenshots", screenshots, "write pictures of the windows into this folder")
        ->group("");
    CLI11_PARSE(options, argc, argv);

    const torv::ui::Translations translations;
    torv::app::ControllerPaths paths = torv::app::defaultPaths();
    // Stored in TORV.INI at exit: a path relative to this run's folder would
    // name another file at the next start.
    if (!prm.empty()) {
        paths.prmPath = QFileInfo(QString::fromStdString(prm)).absoluteFilePath().toStdString();
    }
    if (!load.empty()) {
        paths.loadPath = QFileInfo(QString::fromStdString(load)).absoluteFilePath().toStdString();
    }
    if (!screenshots.empty()) {
        return torv::ui::writeScreenshots(screenshots, paths, TORV_VERSION);
    }

    torv::ui::MainWindow window(TORV_VERSION);
    window.closeWhenReadable(torv::platform::stopSignalDescriptor());
    window.show();
    window.start(std::move(paths));
    return QApplication::exec();
}
