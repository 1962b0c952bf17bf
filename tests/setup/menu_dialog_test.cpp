// The start-up menu's Qt dialog on the offscreen platform: the variants and
// their buttons, the welcome text, the colours, the installer button.
#include "installers/menu/menu_texts.h"
#include "installers/menu/qt/menu_dialog.h"
#include "tests/install/medium_fixture.h"

#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

using namespace torv;

namespace {

// Only the medium root and language are set; other options keep their defaults.
menu::MenuOptions optionsFor(const test::MediumFixture& medium, platform::Language language)
{
    menu::MenuOptions options;
    options.baseDir = medium.root();
    options.language = language;
    return options;
}

// Buttons are found by the object name button<id>; isVisibleTo tells whether the button would show
// within the dialog, and a missing button counts as hidden.
bool shown(const QDialog& dialog, int id)
{
    auto* button = dialog.findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
    return button != nullptr && button->isVisibleTo(&dialog);
}

} // namespace

// Each private slot runs as one Qt Test case under QTEST_MAIN.
class MenuDialogTest : public QObject {
    Q_OBJECT
private slots:
    void variantsAndButtons()
    {
        struct Case {
            const char* what;
            std::string menuFile;
            platform::Language language;
            QString objectName;
            std::vector<int> visible;
            std::vector<int> hidden;
        };
        // The unchanged medium gives the menu10102 dialog with every button shown; a menu file
        // with only INST and README in Japanese gives menu103, where 1003, 1004 and 1005 are
        // hidden.
        const Case cases[] = {
            {"sample medium, English",
             "",
             platform::Language::english,
             "menu10102",
             {1001, 1002, 1003, 1005, 1004, 1},
             {}},
            {"no SAMPLE, Japanese",
             "[CD]\nINST=install\nREADME=README.TXT\n",
             platform::Language::japanese,
             "menu103",
             {1001, 1002, 1},
             {1003, 1004, 1005}},
        };
        for (const Case& c : cases) {
            test::MediumFixture medium;
            if (!c.menuFile.empty()) {
                medium.writeInstallList(c.menuFile);
            }
            menu::QtMenuWindow window;
            menu::Menu model(window, optionsFor(medium, c.language));
            menu::MenuDialog dialog(model);
            dialog.show();
            QCOMPARE(dialog.objectName(), c.objectName);
            for (int id : c.visible) {
                QVERIFY2(shown(dialog, id), c.what);
            }
            for (int id : c.hidden) {
                QVERIFY2(!shown(dialog, id), c.what);
            }
            // Button 1005 is expected to exist at all only in the variant whose name ends in 102;
            // in the other variant it is never created.
            QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("button1005")) != nullptr,
                     c.objectName.endsWith(QStringLiteral("102")));
        }
    }

    void welcomeTextAndColours()
    {
        test::MediumFixture medium;
        menu::QtMenuWindow window;
        menu::Menu model(window, optionsFor(medium, platform::Language::english));
        menu::MenuDialog dialog(model);
        auto* welcome = dialog.findChild<QLabel*>(QStringLiteral("welcome"));
        QVERIFY(welcome != nullptr);
        // The label holds the medium's welcome lines with their inner spaces kept, separated by
        // plain newlines.
        QCOMPARE(welcome->text(), QStringLiteral("Welcome to the KT7 development tools.\n\n"
                                                 "  This medium installs the tools and the device files.  \n"
                                                 "Press a button to begin.\n"));
        // The dialog's palette gives a blue window background with white text.
        QCOMPARE(dialog.palette().color(QPalette::Window), QColor(30, 30, 200));
        QCOMPARE(dialog.palette().color(QPalette::WindowText), QColor(Qt::white));
        // The ampersand marks the button's keyboard mnemonic.
        QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("button1002"))->text(),
                 QStringLiteral("&Install..."));
    }

    // The medium has no runnable installer, so clicking button 1002 fails to start it.
    void aFailedInstallerStartShowsAStopBox()
    {
        test::MediumFixture medium;
        menu::QtMenuWindow window;
        menu::Menu model(window, optionsFor(medium, platform::Language::english));
        menu::MenuDialog dialog(model);
        // The window is attached before the click, so the failure is expected to appear as a modal
        // message box over the dialog.
        window.attach(&dialog, QStringLiteral("setup"));
        dialog.show();
        QString seen;
        // The click blocks while the box runs its own event loop; this timer fires inside that
        // loop, reads the text and accepts the box so the click returns.
        QTimer::singleShot(50, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr) {
                seen = box->text();
                box->accept();
            }
        });
        dialog.findChild<QPushButton*>(QStringLiteral("button1002"))->click();
        QCOMPARE(seen, QStringLiteral("Failed to execute installer: ") +
                           QString::fromStdString((medium.root() / "install").string()));
        // The dialog is expected to stay open after the failure.
        QVERIFY(dialog.isVisible());
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(MenuDialogTest)
#include "menu_dialog_test.moc"
