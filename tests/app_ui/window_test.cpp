// torv's main window on Qt's offscreen platform: the menus, accelerators and
// toolbar reach the core; the panel shows the core's texts; the log, the
// progress bar, the boxes and the file dialog; a whole autoprocedure through
// the window against the simulator.
#include "app/controller/log_buffer.h"
#include "app/ui/about_box.h"
#include "app/ui/commands.h"
#include "app/ui/log_view.h"
#include "app/ui/main_window.h"
#include "app/ui/percent_bar.h"
#include "frontend/device_command.h"
#include "tests/support/load_files.h"
#include "tests/support/sim_rig.h"

#include <QAction>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <memory>

namespace {

using namespace torv;
using torv::ui::Command;

// Records every dialog the window runs and answers it from a script.
class TestWindow : public ui::MainWindow {
public:
    // The version "1.10.3" is what the About box turns into "V1.10".
    TestWindow() : MainWindow("1.10.3") {}

    // There is one record for each modal dialog. For message boxes text, icon and buttons are
    // filled; other dialogs keep icon -1 and buttons 0.
    struct Shown {
        QString className;
        QString title;
        QString text;
        int icon = -1;
        int buttons = 0;
    };
    std::vector<Shown> shown;
    std::deque<int> answers; // results of runModal; Accepted/Ok when empty
    // Each file dialog takes one queued path and accepts with it. When the queue is empty, the
    // dialog is cancelled.
    std::deque<QString> files;
    // Holds the start page of each sheet request, in order.
    std::vector<int> sheetPages;
    // These are the last file dialog's filters, suffix and folder. They are set even when that
    // dialog is cancelled.
    QStringList lastFilters;
    QString lastSuffix;
    QString lastDirectory;

protected:
    // A file dialog with no queued path is recorded and returns Rejected at once, without taking
    // an answer. Every other dialog, including a file dialog that got a path, is recorded and then
    // takes the next scripted answer. For example, Ctrl+L with both queues empty gives one
    // QFileDialog record and Rejected, which the core logs as "Cancel Load File.".
    int runModal(QDialog& dialog) override
    {
        Shown record{dialog.metaObject()->className(), dialog.windowTitle(), {}, -1, 0};
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            record.text = box->text();
            record.icon = box->icon();
            // The flags are kept as an int so a test can compare them with a combination such as
            // Ok | Cancel.
            record.buttons = static_cast<int>(box->standardButtons());
        }
        if (auto* files_ = qobject_cast<QFileDialog*>(&dialog)) {
            lastFilters = files_->nameFilters();
            lastSuffix = files_->defaultSuffix();
            lastDirectory = files_->directory().absolutePath();
            if (!files.empty()) {
                files_->selectFile(files.front());
                files.pop_front();
            } else {
                // The record is pushed before the early return, so a cancelled file dialog still
                // counts in shown.
                shown.push_back(record);
                return QDialog::Rejected;
            }
        }
        shown.push_back(record);
        if (answers.empty()) {
            // A QMessageBox's exec result is the standard button that was clicked, so Ok stands
            // for a click on OK. Other dialogs answer Accepted.
            return qobject_cast<QMessageBox*>(&dialog) != nullptr ? int{QMessageBox::Ok}
                                                                  : int{QDialog::Accepted};
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // The sheet is never shown: the start page is recorded and false is returned.
    bool runSheetDialog(app::SetupSheet&, int startPage) override
    {
        sheetPages.push_back(startPage);
        return false;
    }
};

// Reads the whole file as bytes. A missing file gives an empty string, since a failed ifstream
// yields no characters.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The log's last line, once the waiting lines are shown.
QString lastLogLine(ui::MainWindow& window)
{
    // Appended lines wait for the end of the event loop's turn, so without the flush the last
    // block could be an older line.
    window.logView()->flush();
    const QTextDocument* document = window.logView()->document();
    return document->lastBlock().text();
}

// Each private slot is a test that opens its own window through open(). cleanup closes the window
// and drops it, then the temporary folder, after every test.
class WindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempDir> files;
    std::unique_ptr<TestWindow> window;

    // A window started over TORV.INI with `ini` in a fresh folder.
    TestWindow& open(const std::string& ini)
    {
        // Making the folder again replaces any earlier TempDir, so each window starts from only
        // the given TORV.INI.
        files = std::make_unique<test::TempDir>();
        files->write("TORV.INI", ini);
        window = std::make_unique<TestWindow>();
        window->show();
        window->activateWindow();
        // The first two fields are the INI file and the folder with a trailing slash; the other
        // two are left empty.
        app::ControllerPaths paths{files->file("TORV.INI"), files->path().string() + "/", {}, {}};
        window->start(std::move(paths));
        return *window;
    }

    // Runs the window's events until `done` holds, at most 60 s.
    static bool waitFor(const std::function<bool()>& done)
    {
        // Events run in slices of at most 20 ms until done() holds. A false result means 60000 ms
        // went by first.
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > 60000) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // One more pass lets events posted by the step that made done() true run before the test
        // checks.
        QCoreApplication::processEvents();
        return true;
    }

    // Matches the menu title as shown, with its '&', for example "&Device", and the entry's
    // objectName. It returns nullptr when either is missing, and it only finds titles in the
    // language the window was built with.
    QAction* menuAction(const QString& menuTitle, const char* objectName)
    {
        for (QAction* menu : window->menuBar()->actions()) {
            if (menu->text() == menuTitle) {
                for (QAction* entry : menu->menu()->actions()) {
                    if (entry->objectName() == objectName) {
                        return entry;
                    }
                }
            }
        }
        return nullptr;
    }

private Q_SLOTS:
    void cleanup()
    {
        // The window is closed before it is destroyed, so its close handling runs on a whole
        // object.
        if (window) {
            window->close();
        }
        window.reset();
        files.reset();
    }

    void menusFollowTheFormWithTheirMnemonics()
    {
        TestWindow& w = open("");
        QCOMPARE(w.windowTitle(), QString("TORV"));
        QStringList seen;
        for (QAction* menu : w.menuBar()->actions()) {
            QString line = menu->text() + ":";
            for (QAction* entry : menu->menu()->actions()) {
                // Separators become "|", so the expected lines show the grouping as well as the
                // texts.
                line += " " + (entry->isSeparator() ? QString("|") : entry->text());
            }
            seen << line;
        }
        const QStringList expected{
            "&File: &Load... | &Quit",
            "&Device: &Blank Check &Erase &Program &Verify | Securit&y CheckSu&m | &Autoprocedure(EPV) | "
            "Si&gnature read | Get Securi&ty settings | &Setup...",
            "&View: &Toolbar &Status Bar",
            "&Help: &About TORV...",
        };
        QCOMPARE(seen, expected);
        // Both View toggles start checked.
        QVERIFY(w.action(Command::ViewToolbar)->isChecked());
        QVERIFY(w.action(Command::ViewStatusBar)->isChecked());
    }

    void acceleratorsToolbarAndPrompts()
    {
        TestWindow& w = open("");
        const std::pair<Command, const char*> keys[] = {
            {Command::Epv, "Ctrl+A"},         {Command::Blank, "Ctrl+B"},     {Command::Connect, "Ctrl+C"},
            {Command::Erase, "Ctrl+E"},       {Command::Signature, "Ctrl+G"}, {Command::Load, "Ctrl+L"},
            {Command::Checksum, "Ctrl+M"},    {Command::Program, "Ctrl+P"},   {Command::Setup, "Ctrl+S"},
            {Command::GetSecurity, "Ctrl+T"}, {Command::Verify, "Ctrl+V"},    {Command::Security, "Ctrl+Y"},
        };
        for (const auto& [command, key] : keys) {
            QCOMPARE(w.action(command)->shortcut(), QKeySequence(key));
        }
        QStringList tools;
        for (QAction* tool : w.toolBar()->actions()) {
            tools << (tool->isSeparator() ? QString("|") : tool->toolTip());
        }
        // Tool tips, not menu texts, name the tool buttons; separators show as "|".
        QCOMPARE(tools, (QStringList{"Setup", "|", "Load", "|", "Blank", "Erase", "Program", "Verify", "|",
                                     "Autoprocedure"}));
        QCOMPARE(w.toolBar()->iconSize(), QSize(32, 32));
        QCOMPARE(w.findChild<QLabel*>("ready")->text(), QString("Ready"));
        QVERIFY(w.findChild<QLabel*>("ready")->isVisible());
        const std::pair<Command, const char*> prompts[] = {
            {Command::Program, "Program the target device."},
            {Command::Connect, "Connect/Disconnect Programmer and the target device."},
            {Command::Quit, "Quit the application."},
        };
        for (const auto& [command, prompt] : prompts) {
            // showStatusText puts the action's status tip into the status bar, where
            // currentMessage reads it back.
            QVERIFY(w.action(command)->showStatusText(&w));
            QCOMPARE(w.statusBar()->currentMessage(), QString(prompt));
        }
        // The tool tip is kept apart from the prompt, so Quit's tool tip reads "Exit".
        QCOMPARE(w.action(Command::Quit)->toolTip(), QString("Exit"));
        QCOMPARE(w.action(Command::GetSecurity)->toolTip(), QString("ReadSecurity"));
    }

    // Each device command through the menu, its accelerator (with the log
    // focused, which would otherwise keep Ctrl+A and Ctrl+C) and, where it
    // has one, its tool button: the core asks for a PRM file every time.
    void deviceCommandsReachTheCoreThreeWays()
    {
        TestWindow& w = open("");
        QVERIFY(QTest::qWaitForWindowActive(&w));
        struct Case {
            Command command;
            const char* objectName;
            Qt::Key key;
            const char* message;
        } cases[] = {
            {Command::Blank, "actionBlank", Qt::Key_B, "Please Read a PRM File for BlankCheck."},
            {Command::Erase, "actionErase", Qt::Key_E, "Please Read a PRM File for Erase."},
            {Command::Program, "actionProgram", Qt::Key_P, "Please Read a PRM File for Program."},
            {Command::Verify, "actionVerify", Qt::Key_V, "Please Read a PRM File for Verify."},
            {Command::Security, "actionSecurity", Qt::Key_Y, "Please Read a PRM File for SecurityRead."},
            {Command::Checksum, "actionChecksum", Qt::Key_M, "Please Read a PRM File for Checksum."},
            {Command::Epv, "actionEpv", Qt::Key_A, "Please Read a PRM File for EPV."},
            {Command::Signature, "actionSignature", Qt::Key_G, "Please Read a PRM File for SignatureRead."},
            {Command::GetSecurity, "actionGetSecurity", Qt::Key_T,
             "Please Read a PRM File for Security Read."},
        };
        w.logView()->setFocus();
        for (const Case& k : cases) {
            QAction* entry = menuAction("&Device", k.objectName);
            QVERIFY2(entry != nullptr, k.objectName);
            // widgetForAction gives nullptr for commands that have no tool button, so those are
            // tried only by menu and by key.
            QWidget* tool = w.toolBar()->widgetForAction(w.action(k.command));
            // The lambdas hold k by reference. That is sound here because they run within the same
            // loop pass.
            std::vector<std::function<void()>> ways{
                [entry] { entry->trigger(); },
                [&w, &k] { QTest::keyClick(w.logView(), k.key, Qt::ControlModifier); },
            };
            if (tool != nullptr) {
                ways.emplace_back([tool] { QTest::mouseClick(tool, Qt::LeftButton); });
            }
            for (const auto& way : ways) {
                // shown is emptied before each way, so exactly one box must come from each
                // trigger.
                w.shown.clear();
                way();
                QCOMPARE(w.shown.size(), size_t{1});
                QCOMPARE(w.shown[0].text, QString(k.message));
                QCOMPARE(w.shown[0].title, QString("TORV"));
                // Besides the box, each refused command logs this line.
                QCOMPARE(lastLogLine(w), QString("PRM File is not Read."));
            }
        }
        QVERIFY(w.toolBar()->widgetForAction(w.action(Command::Epv)) != nullptr);
    }

    void loadSetupConnectAndAboutReachTheirHandlers()
    {
        TestWindow& w = open("");
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.logView()->setFocus();
        // Load: the file dialog with the core's filters; Cancel is logged.
        QTest::keyClick(w.logView(), Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(w.shown.size(), size_t{1});
        QCOMPARE(w.shown[0].className, QString("QFileDialog"));
        QCOMPARE(w.lastFilters, (QStringList{"S-rec / Hex files (*.rec *.s *.hex)", "All Files (*)"}));
        // The default suffix is taken from the core's request, here "rec".
        QCOMPARE(w.lastSuffix, QString("rec"));
        QCOMPARE(lastLogLine(w), QString("Cancel Load File."));
        // Setup, by its tool button: the sheet on its Standard page.
        QTest::mouseClick(w.toolBar()->widgetForAction(w.action(Command::Setup)), Qt::LeftButton);
        // runSheetDialog is overridden, so the click records the start page instead of opening the
        // sheet.
        QCOMPARE(w.sheetPages, std::vector<int>{app::kStandardPage});
        // Connect: Ctrl+C in the log toggles the core's flag and its check.
        QVERIFY(!w.action(Command::Connect)->isChecked());
        QTest::keyClick(w.logView(), Qt::Key_C, Qt::ControlModifier);
        // The toggle flips the core's flag; the action's check follows the flag.
        QVERIFY(w.controller()->connectToggle());
        QVERIFY(w.action(Command::Connect)->isChecked());
        QCOMPARE(lastLogLine(w), QString(">COMMAND: Connect"));
        QTest::keyClick(w.logView(), Qt::Key_C, Qt::ControlModifier);
        QVERIFY(!w.controller()->connectToggle());
        QVERIFY(!w.action(Command::Connect)->isChecked());
        // The log still copies, from its context menu.
        std::unique_ptr<QMenu> context(w.logView()->createStandardContextMenu());
        bool hasCopy = false;
        for (QAction* entry : context->actions()) {
            // "edit-copy" is the object name Qt gives the standard copy entry.
            hasCopy = hasCopy || entry->objectName() == "edit-copy";
        }
        QVERIFY(hasCopy);
        // About: the About box with the version.
        w.shown.clear();
        menuAction("&Help", "actionAbout")->trigger();
        QCOMPARE(w.shown.size(), size_t{1});
        QCOMPARE(w.shown[0].title, QString("About TORV"));
        // makeAboutBox builds the box without running it, so its labels can be read.
        auto about = w.makeAboutBox();
        QCOMPARE(about->findChild<QLabel*>("version")->text(), QString("V1.10"));
    }

    // Setup opens the real "Device Setup" sheet on its Standard page; Cancel
    // leaves the core's settings as they were.
    void setupOpensTheDeviceSetupSheet()
    {
        // SheetWindow overrides neither runModal nor runSheetDialog, so the real sheet runs
        // modally.
        class SheetWindow : public ui::MainWindow {
        public:
            SheetWindow() : MainWindow("1.0.0") {}
        };
        files = std::make_unique<test::TempDir>();
        // Port=2 is read at start, and the final check shows Cancel keeps it.
        files->write("TORV.INI", "[COMM Device]\nPort=2\n");
        SheetWindow w;
        w.show();
        w.start({files->file("TORV.INI"), files->path().string() + "/", {}, {}});
        QString title;
        // trigger() blocks in the sheet's modal loop. The timer fires inside that loop, notes the
        // modal widget's title and rejects it, which lets trigger() return.
        auto closeSheet = [&title] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr) {
                title = modal->windowTitle();
                static_cast<QDialog*>(modal)->reject();
            }
        };
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, closeSheet);
        poll.start(20);
        w.action(Command::Setup)->trigger();
        poll.stop();
        QCOMPARE(title, QString("Device Setup"));
        // portIndex 2 comes from Port=2 in the INI, unchanged after the rejected sheet.
        QCOMPARE(w.controller()->settings().portIndex, 2);
        // w is a local and not in window, so cleanup would not close it; it is closed here.
        w.close();
    }

    // The Japanese texts: every command, prompt and panel label has one,
    // with the same mnemonic letter and the same status text / tool tip
    // split; the window built under them shows them.
    void japaneseTextsCoverEveryCommandAndLabel()
    {
        QTranslator japanese;
        QVERIFY(japanese.load("torv_ja", TORV_QM_DIR));
        for (const ui::CommandInfo& info : ui::commandTable()) {
            const QString menu = japanese.translate(ui::kCommandContext, info.menuText);
            // A missing translation comes back empty or as the English text, so both are refused.
            QVERIFY2(!menu.isEmpty() && menu != info.menuText, info.menuText);
            const QString source(info.menuText);
            // The mnemonic is the letter after '&', upper-cased: "&File" gives 'F', matching
            // "ファイル(&F)".
            const QChar mnemonic = source.at(source.indexOf('&') + 1).toUpper();
            QVERIFY2(menu.contains(QString("&") + mnemonic), qPrintable(menu));
            if (*info.prompt != '\0') {
                const QString prompt = japanese.translate(ui::kCommandContext, info.prompt);
                QCOMPARE(prompt.count('\n'), QString(info.prompt).count('\n'));
            }
        }
        // The translator is installed only while the window is built. The checks after removal
        // show the window keeps the texts it took at construction.
        QVERIFY(QCoreApplication::installTranslator(&japanese));
        TestWindow& w = open("");
        QCoreApplication::removeTranslator(&japanese);
        QCOMPARE(w.menuBar()->actions().at(0)->text(), QString("ファイル(&F)"));
        QCOMPARE(w.findChild<QGroupBox*>("connectionGroup")->title(), QString("デバイスとの接続"));
        QCOMPARE(w.findChild<QLabel*>("ready")->text(), QString("レディ"));
        QCOMPARE(w.windowTitle(), QString("TORV"));
    }

    // The stop signals' pipe closes the window as Quit does (settings
    // written), but not while the core waits inside a command (Get
    // Security): there the window's own events run and the stop waits.
    void theStopSignalClosesTheWindowButNotInsideAWait()
    {
        TestWindow& w = open("[COMM Device]\nPort=4\n");
        QCoreApplication::processEvents();
        // The INI is removed, so finding Port=4 later proves the close wrote it again.
        std::filesystem::remove(files->file("TORV.INI"));
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        w.closeWhenReadable(fds[0]);
        bool timerRan = false;
        // A zero-delay timer marks that the window's own events have run.
        QTimer::singleShot(0, &w, [&timerRan] { timerRan = true; });
        const char byte = 1;
        // One byte is enough to make the read end readable.
        QCOMPARE(::write(fds[1], &byte, 1), ssize_t{1});
        // Events run inside pumpEvents, so the timer fires there, but the window is still visible:
        // the stop is held back during these calls.
        w.pumpEvents();
        w.pumpEvents();
        QVERIFY(timerRan);
        QVERIFY(w.isVisible());
        // Once the test's own loop runs the events, the held stop closes the window.
        QVERIFY(waitFor([&w] { return !w.isVisible(); }));
        QVERIFY(w.controller()->settingsSaved());
        QVERIFY(readFile(files->file("TORV.INI")).find("Port=4") != std::string::npos);
        ::close(fds[0]);
        ::close(fds[1]);
    }

    // The label is "V", the major number and the minor number padded to two digits: "2.5" gives
    // "V2.05" and "1.0.0" gives "V1.00". A third number is ignored. The label is empty when there
    // is no minor number, when the minor number has three digits, or when a part is not a number.
    void versionLabels_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("label");
        QTest::newRow("three numbers") << "1.10.3"
                                       << "V1.10";
        QTest::newRow("minor padded") << "1.0.0"
                                      << "V1.00";
        QTest::newRow("two numbers") << "2.5"
                                     << "V2.05";
        QTest::newRow("no minor") << "3"
                                  << "";
        QTest::newRow("minor of three digits") << "1.100"
                                               << "";
        QTest::newRow("not a number") << "x.1"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void versionLabels()
    {
        QFETCH(QString, version);
        QFETCH(QString, label);
        QCOMPARE(QString::fromStdString(ui::versionLabel(version.toStdString())), label);
    }

    void boxesHaveTheCaptionIconsAndButtonsOfTheirKind()
    {
        TestWindow& w = open("");
        struct Case {
            app::BoxKind kind;
            QMessageBox::Icon icon;
            QMessageBox::StandardButtons buttons;
            // answer is what runModal returns; -1 stands for a box closed from its title bar.
            int answer;
            app::BoxAnswer expected;
        } cases[] = {
            {app::BoxKind::Warning, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok,
             app::BoxAnswer::Ok},
            {app::BoxKind::Error, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok,
             app::BoxAnswer::Ok},
            {app::BoxKind::Plain, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, app::BoxAnswer::Ok},
            {app::BoxKind::Confirm, QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel,
             QMessageBox::Ok, app::BoxAnswer::Ok},
            {app::BoxKind::Confirm, QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel,
             QMessageBox::Cancel, app::BoxAnswer::Cancel},
            // A box closed from its title bar is no OK.
            {app::BoxKind::Confirm, QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel, -1,
             app::BoxAnswer::Cancel},
        };
        for (const Case& k : cases) {
            w.shown.clear();
            w.answers = {k.answer};
            // The text reaches the box unchanged, markup and '&' included.
            QCOMPARE(w.showBox("<b>Flash Erase</b> & more", k.kind), k.expected);
            QCOMPARE(w.shown.size(), size_t{1});
            QCOMPARE(w.shown[0].title, QString("TORV"));
            QCOMPARE(w.shown[0].text, QString("<b>Flash Erase</b> & more"));
            QCOMPARE(w.shown[0].icon, static_cast<int>(k.icon));
            QCOMPARE(w.shown[0].buttons, static_cast<int>(k.buttons));
        }
        auto box = w.makeBox("<b>x</b>", app::BoxKind::Plain);
        // The box uses plain-text format, so "<b>" shows literally.
        QCOMPARE(static_cast<QMessageBox&>(*box).textFormat(), Qt::PlainText);
    }

    void fileDialogStartsWhereTheCoreSaysAndReturnsTheChoice()
    {
        TestWindow& w = open("");
        const std::string hex = files->write("PROG.HEX", ":00000001FF\n");
        const std::string folder = files->path().string();
        // The fields are the pattern, the filter pairs and the starting path. "*.prm" gives the
        // suffix "prm", "*.*" becomes "*" in the filters, and a file path starts the dialog in its
        // folder.
        app::FileRequest request{"*.prm", {{"PRM Files (*.prm)", "*.prm"}, {"All Files (*.*)", "*.*"}}, hex};
        // The same file is queued, so the dialog accepts it and chooseFile returns it.
        w.files = {QString::fromStdString(hex)};
        QCOMPARE(w.chooseFile(request), std::optional<std::string>(hex));
        QCOMPARE(w.lastFilters, (QStringList{"PRM Files (*.prm)", "All Files (*)"}));
        QCOMPARE(w.lastSuffix, QString("prm"));
        QCOMPARE(w.lastDirectory, QString::fromStdString(folder));
        // A pattern in a folder, then Cancel.
        request.initialPath = folder + "/*.prm";
        QCOMPARE(w.chooseFile(request), std::nullopt);
        QCOMPARE(w.lastDirectory, QString::fromStdString(folder));
    }

    void theLogAppendsScrollsAndRestartsWhenCleared()
    {
        TestWindow& w = open("");
        ui::LogView& log = *w.logView();
        QVERIFY(log.isReadOnly());
        QCOMPARE(log.lineWrapMode(), QPlainTextEdit::NoWrap);
        QCoreApplication::processEvents();
        // Line by line, each shown before the next: the last one in view.
        log.append({"first", "first", true});
        for (int line = 1; line <= 300; ++line) {
            const std::string text = "line " + std::to_string(line);
            log.append({text, "\r\n" + text, false});
            log.flush();
            // After each flush the scroll bar sits at its maximum, so the newest line is in view.
            QCOMPARE(log.verticalScrollBar()->value(), log.verticalScrollBar()->maximum());
            QCOMPARE(log.document()->lastBlock().text(), QString::fromStdString(text));
        }
        QVERIFY(log.verticalScrollBar()->maximum() > 0);
        // A burst within one turn of the event loop: shown when the turn ends.
        for (int line = 301; line <= 500; ++line) {
            const std::string text = "line " + std::to_string(line);
            log.append({text, "\r\n" + text, false});
        }
        QCoreApplication::processEvents();
        QCOMPARE(log.document()->blockCount(), 501);
        QCOMPARE(log.document()->lastBlock().text(), QString("line 500"));
        QCOMPARE(log.verticalScrollBar()->value(), log.verticalScrollBar()->maximum());
        // A cleared log restarts with its next line, even inside a burst.
        log.append({"lost", "\r\nlost", false});
        log.append({"after clear", "after clear", true});
        log.append({"", "\r\n", false});
        log.append({"last", "\r\nlast", false});
        QCoreApplication::processEvents();
        QCOMPARE(log.toPlainText(), QString("after clear\n\nlast"));
        QCOMPARE(log.verticalScrollBar()->value(), log.verticalScrollBar()->maximum());
    }

    // The shown text is the core's log text, whatever lines come: empty
    // ones (an empty line on an empty log adds nothing), clears between
    // them, line by line or in bursts.
    void theShownTextFollowsTheCoresLog()
    {
        TestWindow& w = open("");
        ui::LogView& log = *w.logView();
        QCoreApplication::processEvents();
        // The buffer holds the core's text with "\r\n" line ends; append returns the part it
        // added, which is passed to the view.
        app::LogBuffer buffer;
        // The log starts empty, so the first line counts as following a clear.
        bool cleared = true;
        auto add = [&](const std::string& line) {
            const std::string_view addition = buffer.append(line);
            log.append({line, addition, cleared});
            cleared = false;
        };
        auto shown = [&] {
            log.flush();
            // Newlines are turned into "\r\n" so the view's text can be compared with the
            // buffer's.
            return log.toPlainText().replace('\n', "\r\n").toStdString();
        };
        add("");
        add("first");
        QCOMPARE(shown(), buffer.text());
        add("");
        add("after an empty line");
        QCOMPARE(shown(), buffer.text());
        buffer.clear();
        cleared = true;
        add("");
        add("");
        add("after a clear");
        QCOMPARE(shown(), buffer.text());
        buffer.clear();
        cleared = true;
        add("cleared again, in a burst");
        add("and one more");
        QCOMPARE(shown(), buffer.text());
    }

    // filled is width times (position − minimum) / (maximum − minimum), truncated and kept within
    // 0 and the width. On 200 pixels, 1 of 3 gives 66, 15 in 10..20 gives 100, 130 of 100 gives
    // 200, and an empty range gives 0.
    void progressBarFillsItsShareInTheHighlightColour_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("filled");
        QTest::newRow("half") << 0 << 100 << 50 << 100;
        QTest::newRow("none") << 0 << 100 << 0 << 0;
        QTest::newRow("full") << 0 << 100 << 100 << 200;
        QTest::newRow("truncated") << 0 << 3 << 1 << 66;
        QTest::newRow("offset range") << 10 << 20 << 15 << 100;
        QTest::newRow("past the end") << 0 << 100 << 130 << 200;
        QTest::newRow("before the start") << 0 << 100 << -5 << 0;
        QTest::newRow("empty range") << 5 << 5 << 5 << 0;
    }
    void progressBarFillsItsShareInTheHighlightColour()
    {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, position);
        QFETCH(int, filled);
        ui::PercentBar bar;
        bar.setRange(minimum, maximum);
        // setPosition returns the earlier position: 0 on the first call, then the value just set.
        QCOMPARE(bar.setPosition(position), 0);
        QCOMPARE(bar.setPosition(position), position);
        const QMargins frame = bar.contentsMargins();
        // The frame margins are added so the contents are exactly 200 pixels wide, the width
        // filledWidth is given.
        bar.resize(200 + frame.left() + frame.right(), 20);
        QCOMPARE(bar.contentsRect().width(), 200);
        QCOMPARE(bar.filledWidth(200), filled);
        QPalette palette = bar.palette();
        // Two distinct colours let the pixel checks tell the filled part from the rest.
        palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
        palette.setColor(QPalette::Button, QColor(200, 200, 200));
        bar.setPalette(palette);
        const QImage image = bar.grab().toImage();
        const int y = bar.contentsRect().center().y();
        const int left = bar.contentsRect().left();
        if (filled > 0) {
            // This checks the last filled pixel and the first unfilled one, at mid-height.
            QCOMPARE(image.pixelColor(left + filled - 1, y), QColor(0, 0, 255));
        }
        if (filled < 200) {
            QCOMPARE(image.pixelColor(left + filled, y), QColor(200, 200, 200));
        }
    }

    void windowIsFixedAndTheFieldsFitALargerFont()
    {
        // The font is 1.6 times larger only while the window is built, then restored, so the
        // window's sizes come from the large font.
        const QFont before = QApplication::font();
        QFont large = before;
        large.setPointSizeF(before.pointSizeF() * 1.6);
        QApplication::setFont(large);
        TestWindow& w = open("");
        QApplication::setFont(before);
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(w.minimumSize(), w.maximumSize());
        app::PanelTexts texts;
        texts.range = "Block 0FFFFFh-0FFFFFh";
        texts.loadDate = "2026/12/13 05:33:47";
        texts.processorVersion = "1.00";
        w.showPanel(texts);
        QCoreApplication::processEvents();
        for (const char* name : {"range", "loadDate", "processorVersion"}) {
            auto* label = w.findChild<QLabel*>(name);
            // Each label must be at least as wide as its text in the font it uses.
            QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()), name);
        }
        // With these texts, cpuVersion is hidden and firmVersion is shown.
        QVERIFY(!w.findChild<QLabel*>("cpuVersion")->isVisible());
        QVERIFY(w.findChild<QLabel*>("firmVersion")->isVisible());
        // Hiding the toolbar keeps the window fixed, at the new size.
        const int height = w.height();
        // Hiding the toolbar shrinks the window, and the window stays fixed at the smaller height.
        w.action(Command::ViewToolbar)->trigger();
        QVERIFY(!w.toolBar()->isVisible());
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QVERIFY(w.height() < height);
    }

    // Start-up with a PRM file and a load file: the panel shows the core's
    // texts, field by field; then the autoprocedure through the window ends
    // with the simulator's flash equal to the load file.
    void autoprocedureThroughTheWindowProgramsTheSimulator()
    {
        test::SimRig rig;
        QVERIFY(rig.started());
        // 0x1000 pattern bytes are written as Intel HEX from address 0.
        const std::vector<uint8_t> bytes = test::patternBytes(0x1000);
        test::TempDir data;
        const std::string load = data.write("prog.hex", test::intelHex(0, bytes));
        TestWindow& w = open("[Parameter File]\nName=" + rig.prmPath() + "\n[Load File]\nName=" + load +
                             "\n[COMM Device]\nPort=0\n[Supply Oscillator]\nFreq=10\nMultipy=1\n"
                             "[Operation Mode]\nSupValue=0\n[Command Options]\nVeri=1\n");
        app::ProgrammerController& core = *w.controller();
        // The test waits, running the window's events, until the core reports the load file read.
        QVERIFY(waitFor([&] { return core.loadFileRead(); }));
        // Each label's object name is paired with a member pointer to the PanelTexts field it
        // shows, so one loop checks all of them.
        const std::pair<const char*, std::string app::PanelTexts::*> fields[] = {
            {"prmName", &app::PanelTexts::prmName},
            {"prmFormat", &app::PanelTexts::prmFormat},
            {"prmVersion", &app::PanelTexts::prmVersion},
            {"loadName", &app::PanelTexts::loadName},
            {"loadChecksum", &app::PanelTexts::loadChecksum},
            {"loadArea", &app::PanelTexts::loadArea},
            {"port", &app::PanelTexts::port},
            {"speed", &app::PanelTexts::speed},
            {"range", &app::PanelTexts::range},
            {"frequency", &app::PanelTexts::frequency},
            {"multiply", &app::PanelTexts::multiply},
        };
        auto checkPanel = [&] {
            for (const auto& [name, field] : fields) {
                QCOMPARE(w.findChild<QLabel*>(name)->text(), QString::fromStdString(core.panel().*field));
            }
        };
        checkPanel();
        // The name shows as "PROG.HEX" for prog.hex, and Port=0 shows as "COM1".
        QCOMPARE(w.findChild<QLabel*>("loadName")->text(), QString("PROG.HEX"));
        QCOMPARE(w.findChild<QLabel*>("port")->text(), QString("COM1"));

        FlashContext* context = core.flashContext();
        const uint32_t before = frontend::idleCount(context);
        w.action(Command::Epv)->trigger();
        // The procedure counts as finished once idleCount has risen by two since before the
        // trigger.
        QVERIFY(waitFor([&] { return frontend::idleCount(context) - before >= 2; }));
        // No box may appear; on failure the first box's text is printed.
        QVERIFY2(w.shown.empty(), qPrintable(w.shown.empty() ? QString() : w.shown[0].text));
        const std::vector<uint8_t> flash = rig.sim().flash();
        QVERIFY(flash.size() >= bytes.size());
        // The flash must start with the loaded bytes, and the rest must stay at 0xFF.
        QVERIFY(std::equal(bytes.begin(), bytes.end(), flash.begin()));
        QVERIFY(std::all_of(flash.begin() + static_cast<std::ptrdiff_t>(bytes.size()), flash.end(),
                            [](uint8_t b) { return b == 0xFF; }));
        // The window shows what the core holds: the log's text, the device
        // part of the panel, the last line in view.
        w.logView()->flush();
        QCOMPARE(w.logView()->toPlainText().replace('\n', "\r\n").toStdString(), core.log().text());
        QCOMPARE(w.findChild<QLabel*>("deviceName")->text(), QString::fromStdString(core.panel().deviceName));
        QVERIFY(!core.panel().deviceName.empty());
        checkPanel();
        QScrollBar* scroll = w.logView()->verticalScrollBar();
        QCOMPARE(scroll->value(), scroll->maximum());
        // The progress bar's maximum is 100.
        QCOMPARE(w.progressBar()->maximum(), 100);

        // Quit writes the settings.
        std::filesystem::remove(files->file("TORV.INI"));
        // The INI was removed just before, so finding the load file's name afterwards shows that
        // Quit wrote the settings.
        menuAction("&File", "actionQuit")->trigger();
        QVERIFY(!w.isVisible());
        QVERIFY(core.settingsSaved());
        QVERIFY(readFile(files->file("TORV.INI")).find("Name=" + load) != std::string::npos);
    }
};

} // namespace

// QTEST_MAIN builds the QApplication and runs each private slot as a test. The .moc include is
// needed because WindowTest, a Q_OBJECT, is declared in this .cpp.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
