// setup: the start-up menu of a distribution medium.
//
//   setup [/LJ|/LE] [other tokens, passed on to the installer]
//   setup --screenshot FILE.png [--about] [...]   draws the window (or the
//                                                 about box) into a PNG and ends
#include "installers/menu/menu.h"
#include "installers/menu/menu_texts.h"
#include "installers/menu/qt/menu_dialog.h"
#include "platform/process/single_instance.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    // The single-instance lock is taken before anything else, even for screenshots, so a second
    // copy ends at once with 0.
    torv::platform::SingleInstance instance("ZEVCDINSTMENU");
    if (!instance.held()) {
        return 0;
    }
    std::vector<std::string> args;
    QString screenshot;
    bool about = false;
    // --screenshot and its file are taken out of the list. --about counts only after --screenshot
    // has been seen; otherwise it is passed on to the installer like every other argument.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--screenshot" && i + 1 < argc) {
            screenshot = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        if (arg == "--about" && !screenshot.isEmpty()) {
            about = true;
            continue;
        }
        args.push_back(arg);
    }
    QApplication app(argc, argv);
    torv::menu::QtMenuWindow window;
    torv::menu::Menu menu(window, torv::menu::defaultMenuOptions(args));
    torv::menu::MenuDialog dialog(menu);
    std::string_view title = torv::menu::menuText(torv::menu::textTitle, menu.offset());
    window.attach(&dialog, QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    // The Menu reads its setup when it is constructed, so a tools folder error is shown as soon as
    // the window is attached.
    if (!menu.setup().toolsError.empty()) {
        window.showError(menu.setup().toolsError);
    }
    if (!screenshot.isEmpty()) {
        dialog.show();
        // After 300 ms the dialog is grabbed and the event loop ends with 0 or 1. With --about,
        // the about box is opened instead and, 300 ms later, the active modal widget is grabbed;
        // that inner timer is armed before showAbout() so that it fires while the box is open.
        QTimer::singleShot(300, &dialog, [&dialog, &screenshot, about] {
            if (about) {
                QTimer::singleShot(300, &dialog, [&screenshot] {
                    QWidget* box = QApplication::activeModalWidget();
                    bool saved = box != nullptr && box->grab().save(screenshot);
                    QApplication::exit(saved ? 0 : 1);
                });
                dialog.showAbout();
                return;
            }
            bool saved = dialog.grab().save(screenshot);
            QApplication::exit(saved ? 0 : 1);
        });
        return QApplication::exec();
    }
    // Without a screenshot the dialog runs modally and the exit code is always 0.
    dialog.exec();
    return 0;
}
