// The installer's Qt dialog on the offscreen platform: the list follows the
// tick rules, the panels and fields show the model, and a stop signal during
// a setup's wait ends the wait and leaves no status file behind.
#include "installers/package/install_texts.h"
#include "installers/package/qt/install_dialog.h"
#include "installers/package/qt/qt_install_window.h"
#include "platform/process/stop_signals.h"
#include "tests/install/medium_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <memory>

using namespace torv;

namespace {

// Answers every message box: OK where there is one, else No; keeps the texts.
class BoxAnswerer : public QObject {
public:
    // A message box runs its own event loop while the test's call is blocked in it, so this timer
    // keeps firing inside that loop every 20 ms and answers from there.
    BoxAnswerer()
    {
        connect(&timer_, &QTimer::timeout, this, [this] { answer(); });
        timer_.start(20);
    }
    QStringList texts;

private:
    void answer()
    {
        // Only message boxes get answered; any other modal widget, or none, is left alone until a
        // later tick.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        texts << box->text();
        // A box with OK is acknowledged, and a question without OK is answered No, so no step the
        // test did not ask for is confirmed.
        QAbstractButton* button = box->button(QMessageBox::Ok);
        if (button == nullptr) {
            button = box->button(QMessageBox::No);
        }
        button->click();
    }
    QTimer timer_;
};

// Members are built in declaration order, so medium exists before the window and the installer
// read its options; the installer is opened before the dialog that shows its model is made.
struct Rig {
    // The window's stop check is the process-wide stop flag, which is what lets a caught signal
    // end a wait.
    explicit Rig(platform::Language language = platform::Language::english)
        : window([] { return platform::stopRequested(); }, QStringLiteral("install")),
          installer(window, medium.options(language))
    {
        medium.registerToolRoot((medium.dataHome() / "tools").string());
        medium.placeZarlin(0);
        installer.open();
        dialog = std::make_unique<install::InstallDialog>(installer);
        window.attach(
            dialog.get(), [this] { dialog->showModel(); }, install::englishOffset);
        dialog->show();
    }
    // Returns nullptr when there are fewer such children than index, since QList::value gives a
    // default value past the end.
    template <typename T> [[nodiscard]] T* child(int index = 0) const
    {
        return dialog->findChildren<T*>().value(index);
    }
    // Fields are found by the text they show, and the first match wins.
    [[nodiscard]] QLineEdit* field(const QString& text) const
    {
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
            if (edit->text() == text) {
                return edit;
            }
        }
        return nullptr;
    }
    [[nodiscard]] QPushButton* button(const QString& label) const
    {
        for (QPushButton* push : dialog->findChildren<QPushButton*>()) {
            if (push->text() == label) {
                return push;
            }
        }
        return nullptr;
    }

    test::MediumFixture medium;
    install::QtInstallWindow window;
    install::Installer installer;
    std::unique_ptr<install::InstallDialog> dialog;
};

QString english(int id)
{
    return install::qtext(id, install::englishOffset);
}

} // namespace

class InstallDialogTest : public QObject {
    Q_OBJECT
private slots:
    // Row 4 shows 12,345KB and row 3 shows no size, and the total field starts at 17,433KB.
    // Unticking row 0 unticks rows 0..3, even row 3 just ticked, while row 4 stays and the total
    // drops by 3,040 to 14,393KB.
    void theListFollowsTheTickRules()
    {
        Rig rig;
        auto* tree = rig.child<QTreeWidget>();
        QVERIFY(tree != nullptr);
        QCOMPARE(tree->topLevelItemCount(), 5);
        QCOMPARE(tree->topLevelItem(2)->text(0), QStringLiteral(" +-- Linker"));
        QCOMPARE(tree->topLevelItem(4)->text(1), QStringLiteral("12,345KB"));
        QCOMPARE(tree->topLevelItem(3)->text(1), QString());
        QVERIFY(rig.field(QStringLiteral("17,433KB")) != nullptr);
        tree->topLevelItem(3)->setCheckState(0, Qt::Checked);
        QCOMPARE(tree->topLevelItem(3)->checkState(0), Qt::Checked);
        tree->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(tree->topLevelItem(i)->checkState(0), Qt::Unchecked);
        }
        QCOMPARE(tree->topLevelItem(4)->checkState(0), Qt::Checked);
        QVERIFY(rig.field(QStringLiteral("14,393KB")) != nullptr);
    }

    // Selecting row 4 shows its text in the panel. Typing a //server/share destination disables
    // Install and leaves some field showing 0KB.
    void panelsAndFieldsShowTheModel()
    {
        Rig rig;
        auto* tree = rig.child<QTreeWidget>();
        tree->setCurrentItem(tree->topLevelItem(4));
        auto* panel = rig.child<QPlainTextEdit>();
        QVERIFY(panel->toPlainText().startsWith(QStringLiteral("< Flash Programmer (torv) >")));
        QPushButton* installButton = rig.button(english(install::labelInstall));
        QVERIFY(installButton->isEnabled());
        QLineEdit* destination =
            rig.field(QString::fromStdString((rig.medium.dataHome() / "tools").string()));
        QVERIFY(destination != nullptr);
        destination->clear();
        QTest::keyClicks(destination, QStringLiteral("//server/share"));
        QVERIFY(!installButton->isEnabled());
        QVERIFY(rig.field(QStringLiteral("0KB")) != nullptr);
    }

    void aStopSignalEndsTheWaitAndRemovesTheStatusFile()
    {
        // The handler must be in place before the wait starts, or SIGTERM would end the test
        // process.
        platform::catchStopSignals();
        Rig rig;
        rig.medium.setSetupBehaviour(1, "--hang");
        BoxAnswerer answerer;
        QTimer stopper;
        bool raised = false;
        // Polls until the status file reads INEXEC, so the signal is raised once and only while
        // the hanging setup is being waited on.
        connect(&stopper, &QTimer::timeout, [&] {
            if (!raised && std::filesystem::exists(rig.medium.statusFile()) &&
                test::readFile(rig.medium.statusFile()).find("INEXEC") != std::string::npos) {
                raised = true;
                std::raise(SIGTERM);
            }
        });
        stopper.start(20);
        rig.installer.install();
        QVERIFY(raised);
        QVERIFY(platform::stopRequested());
        QVERIFY(!std::filesystem::exists(rig.medium.statusFile()));
        // After the signal no box waits for an answer that will never come.
        QCOMPARE(answerer.texts, QStringList{english(install::textConfirmBoth)});
        // The setup logs its process id first; kill with signal 0 only tests for the process, and
        // ESRCH shows the hanging setup was ended rather than left running.
        std::vector<std::string> log = test::readLines(rig.medium.setupLog());
        QVERIFY(!log.empty() && log[0].starts_with("pid="));
        QCOMPARE(::kill(std::stoi(log[0].substr(4)), 0), -1);
        QCOMPARE(errno, ESRCH);
        // No log of the later program exists, so the install stopped before running it.
        QVERIFY(!std::filesystem::exists(rig.medium.zarlinLog()));
    }
};

QTEST_MAIN(InstallDialogTest)
#include "install_dialog_test.moc"
