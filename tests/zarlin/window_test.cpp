// zarlin's main window on Qt's offscreen platform, with boxes answered by
// a recording window interface.
#include "installers/devfile/install_wizard.h"
#include "installers/devfile/messages.h"
#include "installers/devfile/ui/install_wizard_dialog.h"
#include "installers/devfile/ui/main_window.h"
#include "tests/zarlin/devfile_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QWizard>
#include <QtTest>

#include <memory>

namespace {

using namespace torv::zarlin;
using torv::test::DevfileRig;
using torv::test::deviceFileBytes;
namespace fs = std::filesystem;

// Two 16-bit registrations of series KT7 and one registered device.
struct WindowRig : DevfileRig {
    // withRoot goes to DevfileRig and also decides whether the KT7 Dir and the KT7R registration
    // are written; language is the message offset the window uses for all its texts.
    explicit WindowRig(bool withRoot = true, int language = englishOffset) : DevfileRig(withRoot)
    {
        // DA.DEV and DB.DEV are the legacy files listed in ZEVDEV.INI, while DR.DEV lives in the
        // tool root's DEV folder and is the one device registered through the registry.
        const fs::path legacy = temp.path() / "old16";
        (void)write(legacy / "DA.DEV", deviceFileBytes({1, 0, 0x0100, 0, "KT7A"}, "A"));
        (void)write(legacy / "DB.DEV", deviceFileBytes({1, 0, 0x0210, 'a', "KT7B"}, "B"));
        (void)write(root() / "DEV" / "DR.DEV", deviceFileBytes({1, 0, 0x0300, 0, "KT7R"}, "R"));
        writeZevdev(
            "[ProjectManager]\nSeries1=KT7.PM\n[KT7.PM]\nName=KT7 Series\nDev=KT7.DEV\n[KT7.DEV]\nDir=" +
            legacy.string() + "\nKT7A=DA.DEV\nKT7B=DB.DEV\n");
        if (withRoot) {
            (void)registry->setDir("KT7", (root() / "DEV").string());
            (void)registry->registerDevice("KT7", "KT7R", "DR.DEV");
        }
        // The window gets the rig's ui as its box interface, so each message box is recorded in
        // ui.shown and answered from ui.answers instead of waiting for a user.
        window = std::make_unique<MainWindow>(
            WindowSetup{*registry, table, windir(), language, "", context->noticeMapping, "1.0.0", &ui});
    }
    // Looks a child widget up by object name; Qt returns null when no child of that type and name
    // exists.
    template <typename Widget> Widget* find(const char* name) { return window->findChild<Widget*>(name); }

    std::unique_ptr<MainWindow> window;
};

class WindowTest : public QObject {
    Q_OBJECT
private slots:
    // After start the source list holds both ZEVDEV.INI entries, all selected, so only Move is
    // enabled; the registry list holds the one KT7R row, and the source box offers ZEVDEV.INI
    // first and the DEV folder second, with no box shown.
    void startFillsBothListsAndSelectsEverySourceRow()
    {
        WindowRig rig;
        QVERIFY(rig.window->start());
        auto* source = rig.find<QTreeWidget>("sourceList");
        auto* registry = rig.find<QTreeWidget>("registryList");
        QCOMPARE(source->topLevelItemCount(), 2);
        QCOMPARE(source->selectedItems().size(), 2);
        QCOMPARE(source->topLevelItem(1)->text(0), QString("KT7B"));
        QCOMPARE(source->topLevelItem(1)->text(1), QString("E2.10a"));
        QCOMPARE(source->headerItem()->text(3), QString("File Name"));
        QCOMPARE(source->columnWidth(0), 130);
        QCOMPARE(source->columnWidth(3), 200);
        QCOMPARE(registry->topLevelItemCount(), 1);
        QCOMPARE(registry->topLevelItem(0)->text(1), QString("V3.00 "));
        QCOMPARE(registry->headerItem()->text(3), QString("Directory"));
        QVERIFY(rig.find<QPushButton>("moveButton")->isEnabled());
        QVERIFY(!rig.find<QPushButton>("registerButton")->isEnabled());
        QVERIFY(!rig.find<QPushButton>("unregisterButton")->isEnabled());
        QCOMPARE(rig.find<QPushButton>("moveButton")->toolTip(),
                 QString::fromStdString(message(402, englishOffset)));
        QCOMPARE(rig.find<QComboBox>("sourceSelect")->itemText(0), QString("ZEVDEV.INI"));
        QCOMPARE(rig.find<QComboBox>("sourceSelect")->itemText(1),
                 QString::fromStdString((rig.root() / "DEV").string()));
        QVERIFY(rig.ui.shown.empty());
    }

    // The two lists keep an exclusive selection: selecting a row in one clears the other, and the
    // enabled button follows whichever list holds the selection.
    void selectingOneListClearsTheOther()
    {
        WindowRig rig;
        QVERIFY(rig.window->start());
        auto* source = rig.find<QTreeWidget>("sourceList");
        auto* registry = rig.find<QTreeWidget>("registryList");
        registry->topLevelItem(0)->setSelected(true);
        QVERIFY(source->selectedItems().isEmpty());
        QVERIFY(rig.find<QPushButton>("unregisterButton")->isEnabled());
        QVERIFY(!rig.find<QPushButton>("moveButton")->isEnabled());
        source->topLevelItem(0)->setSelected(true);
        QVERIFY(registry->selectedItems().isEmpty());
        QVERIFY(rig.find<QPushButton>("moveButton")->isEnabled());
        QVERIFY(!rig.find<QPushButton>("unregisterButton")->isEnabled());
    }

    // The single ok answer covers the one box shown; after the move both legacy entries leave the
    // source list and the registry list grows from one row to three.
    void moveButtonMovesAndRefreshes()
    {
        WindowRig rig;
        QVERIFY(rig.window->start());
        rig.ui.answers = {BoxAnswer::ok};
        QTest::mouseClick(rig.find<QPushButton>("moveButton"), Qt::LeftButton);
        QCOMPARE(rig.ui.shown.size(), std::size_t{1});
        QCOMPARE(rig.find<QTreeWidget>("sourceList")->topLevelItemCount(), 0);
        QCOMPARE(rig.find<QTreeWidget>("registryList")->topLevelItemCount(), 3);
        QVERIFY(fs::exists(rig.root() / "DEV" / "DA.DEV"));
    }

    // Because deleteFile is ticked the box shows the release-and-delete text; afterwards the file
    // is gone, the tick is cleared and the registry list is empty.
    void unregisterClearsTheDeleteFileBox()
    {
        WindowRig rig;
        QVERIFY(rig.window->start());
        rig.find<QTreeWidget>("registryList")->topLevelItem(0)->setSelected(true);
        rig.find<QCheckBox>("deleteFile")->setChecked(true);
        rig.ui.answers = {BoxAnswer::ok};
        QTest::mouseClick(rig.find<QPushButton>("unregisterButton"), Qt::LeftButton);
        QCOMPARE(rig.ui.shown.at(0).text, message(msg::releaseAndDelete, englishOffset));
        QVERIFY(!fs::exists(rig.root() / "DEV" / "DR.DEV"));
        QVERIFY(!rig.find<QCheckBox>("deleteFile")->isChecked());
        QCOMPARE(rig.find<QTreeWidget>("registryList")->topLevelItemCount(), 0);
    }

    // A mem: URL is dropped together with one local file; two boxes are shown, the first asking to
    // register files, and the local DA.DEV ends up registered, giving two registry rows.
    void droppedFilesAreRegistered()
    {
        WindowRig rig;
        QVERIFY(rig.window->start());
        rig.ui.answers = {BoxAnswer::ok, BoxAnswer::ok};
        rig.window->dropUrls({QUrl("mem:DX.DEV"), QUrl::fromLocalFile(QString::fromStdString(
                                                      (rig.temp.path() / "old16" / "DA.DEV").string()))});
        QCOMPARE(rig.ui.shown.size(), std::size_t{2});
        QCOMPARE(rig.ui.shown.at(0).text, message(msg::registerFiles, englishOffset));
        QCOMPARE(rig.value(std::string(devicesKey) + "\\KT7.DEV", "KT7A"), std::string("DA.DEV"));
        QCOMPARE(rig.find<QTreeWidget>("registryList")->topLevelItemCount(), 2);
    }

    // Register, not Move, is enabled for a row from a folder source.
    void folderSourceEnablesRegister()
    {
        WindowRig rig;
        QVERIFY(rig.window->start());
        auto* select = rig.find<QComboBox>("sourceSelect");
        (void)rig.write(rig.root() / "DEV" / "DNEW.DEV", deviceFileBytes({1, 0, 0x0100, 0, "KT7N"}));
        select->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
        // test emits it itself.
        emit select->activated(1);
        auto* source = rig.find<QTreeWidget>("sourceList");
        QCOMPARE(source->topLevelItemCount(), 1);
        QCOMPARE(source->topLevelItem(0)->text(3), QString("DNEW.DEV"));
        source->topLevelItem(0)->setSelected(true);
        QVERIFY(rig.find<QPushButton>("registerButton")->isEnabled());
        QVERIFY(!rig.find<QPushButton>("moveButton")->isEnabled());
    }

    // With the japanese offset the window title and column headers come from the japanese message
    // set.
    void japaneseTexts()
    {
        WindowRig rig(true, japaneseOffset);
        QVERIFY(rig.window->start());
        QCOMPARE(rig.window->windowTitle(),
                 QString::fromStdString(message(msg::windowTitle, japaneseOffset)));
        QCOMPARE(rig.find<QTreeWidget>("sourceList")->headerItem()->text(0),
                 QString::fromStdString(message(msg::columnDevice, japaneseOffset)));
    }

    // The wizard core is driven through begin and acceptSource by hand before the dialog is shown;
    // the "$" prefix on the preset keeps the wizard interactive, so the licence agreement is
    // asked.
    void wizardPagesToACancelledDiskQuestion()
    {
        WindowRig rig;
        const fs::path medium = rig.temp.path() / "medium";
        fs::copy(fs::path(TORV_SOURCE_DIR) / "data" / "devfile-medium", medium, fs::copy_options::recursive);
        fs::remove(medium / "disk2" / "DISK2.TAG");
        InstallWizard core(*rig.context, WizardSetup{*rig.store,
                                                     rig.temp.path() / "applications",
                                                     {rig.windir(), "/usr/lib"},
                                                     "$" + (medium / "ZEVSETUP.INI").string()});
        QVERIFY(core.begin());
        rig.ui.agreements = {true};
        QVERIFY(core.acceptSource(core.presetPath()));
        InstallWizardDialog dialog(core, rig.ui, englishOffset, nullptr);
        dialog.show();
        QCOMPARE(dialog.currentId(),
                 int(InstallWizardDialog::kindPage)); // the description page is passed over
        QVERIFY(!dialog.button(QWizard::BackButton)->isEnabled());
        auto* part1 = dialog.findChild<QAbstractButton*>("part1");
        QVERIFY(part1 != nullptr);
        // Part 1 appears as a check box, not a radio button, and starts unticked.
        QVERIFY(qobject_cast<QCheckBox*>(part1) != nullptr); // not exclusive: a check box
        QVERIFY(!part1->isChecked());
        dialog.next();
        QCOMPARE(dialog.currentId(), int(InstallWizardDialog::destPage));
        QCOMPARE(dialog.findChild<QLineEdit*>("devFolder")->text(),
                 QString::fromStdString((rig.root() / "DEV").string()));
        dialog.next();
        QCOMPARE(dialog.currentId(), int(InstallWizardDialog::startPage));
        rig.ui.answers = {BoxAnswer::cancel}; // the disk question
        dialog.next();
        QCOMPARE(dialog.currentId(), int(InstallWizardDialog::finishPage));
        auto* result = dialog.findChild<QLabel*>("result");
        // The result label is filled only once the copy ends, so QTRY polls it for up to 20
        // seconds before the text is compared.
        QTRY_VERIFY_WITH_TIMEOUT(!result->text().isEmpty(), 20000);
        QCOMPARE(result->text(), QString::fromStdString(message(msg::installInterrupted, englishOffset)));
        QCOMPARE(dialog.buttonText(QWizard::FinishButton), QString("Exit"));
        QVERIFY(!dialog.button(QWizard::BackButton)->isEnabled());
        // The last box is the change-disk question: its text, a blank line, then the label of the
        // missing disk.
        QVERIFY(rig.ui.shown.back().kind == BoxKind::changeDisk);
        QCOMPARE(rig.ui.shown.back().text,
                 message(msg::changeDiskText, englishOffset) + "\n\nKT7 Device Files Disk 2");
        // The interrupted install leaves exit code 1, an Exit button and Back disabled.
        QCOMPARE(core.exitCode(), 1);
    }

    void noToolRootShowsMessage11()
    {
        // Without a tool root start fails and shows a single stop box with the no-tools message.
        WindowRig rig(false);
        QVERIFY(!rig.window->start());
        QCOMPARE(rig.ui.shown.size(), std::size_t{1});
        QVERIFY(rig.ui.shown[0].kind == BoxKind::stop);
        QCOMPARE(rig.ui.shown[0].text, message(msg::noTools, englishOffset));
    }
};

} // namespace

// QTEST_MAIN creates the application and runs each private slot as a test; the moc include
// supplies the Q_OBJECT code for a class declared in a cpp file.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
