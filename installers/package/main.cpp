// install: the package installer of a distribution medium.
//
//   install [/LJ|/LE] [other tokens, passed on to the device-file installer]
//   install --screenshot FILE.png [--search|--about] [...]
//                                         draws the window (or the Device
//                                         search dialog, or the version box)
//                                         into a PNG and ends
#include "installers/package/install_texts.h"
#include "installers/package/installer.h"
#include "installers/package/qt/install_dialog.h"
#include "installers/package/qt/qt_install_window.h"
#include "platform/process/single_instance.h"
#include "platform/process/stop_signals.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

// Ends with 0 at once when the single-instance hold is not held, then builds the options from the
// command line, opens the Installer model and shows it in an InstallDialog attached to the Qt
// window. Without --screenshot the modal dialog runs until Exit or a stop signal. With it, the
// dialog is shown and, after a timer, the dialog or the modal box it opens is grabbed into the
// PNG, and the exit code reports whether saving worked.
int main(int argc, char** argv)
{
    torv::platform::SingleInstance instance("ZEVCDINSTALLER");
    if (!instance.held()) {
        return 0;
    }
    std::vector<std::string> args;
    QString screenshot;
    std::string screenshotOf;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // The token after --screenshot is the file; a --screenshot with nothing after it falls
        // through and is passed on like any other argument.
        if (arg == "--screenshot" && i + 1 < argc) {
            screenshot = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        // --search and --about are screenshot modes only after --screenshot has been seen; before
        // it they are passed on to the installer.
        if ((arg == "--search" || arg == "--about") && !screenshot.isEmpty()) {
            screenshotOf = arg;
            continue;
        }
        args.push_back(arg);
    }
    torv::platform::catchStopSignals();
    QApplication app(argc, argv);
    torv::install::InstallerOptions options = torv::install::defaultOptions(args);
    // Only English uses englishOffset; every other language uses the Japanese text table.
    int offset = options.language == torv::platform::Language::english ? torv::install::englishOffset
                                                                       : torv::install::japaneseOffset;
    torv::install::QtInstallWindow window([] { return torv::platform::stopRequested(); },
                                          torv::install::qtext(torv::install::labelTitle, offset));
    torv::install::Installer installer(window, options);
    // open() runs before the dialog is built because the dialog's constructor builds its rows from
    // list().
    installer.open();
    torv::install::InstallDialog dialog(installer);
    // The window gets the dialog and a callback that redraws it from the model.
    window.attach(
        &dialog, [&dialog] { dialog.showModel(); }, offset);
    dialog.showModel();
    // A readable stop-signal descriptor rejects the dialog, which ends dialog.exec() below.
    QSocketNotifier notifier(torv::platform::stopSignalDescriptor(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &dialog, &QDialog::reject);
    if (!screenshot.isEmpty()) {
        dialog.show();
        QTimer::singleShot(300, &dialog, [&dialog, &screenshot, &screenshotOf] {
            if (screenshotOf.empty()) {
                bool saved = dialog.grab().save(screenshot);
                QApplication::exit(saved ? 0 : 1);
                return;
            }
            // This timer is armed before openDeviceSearch or showAbout because both run a modal
            // loop that only returns when closed; the timer fires inside that loop and grabs the
            // active modal widget, exiting with 1 when there is none or saving fails.
            QTimer::singleShot(300, &dialog, [&screenshot] {
                QWidget* box = QApplication::activeModalWidget();
                bool saved = box != nullptr && box->grab().save(screenshot);
                QApplication::exit(saved ? 0 : 1);
            });
            if (screenshotOf == "--search") {
                dialog.openDeviceSearch();
            } else {
                dialog.showAbout();
            }
        });
        return QApplication::exec();
    }
    // The normal run returns 0 however the dialog was closed.
    dialog.exec();
    return 0;
}
