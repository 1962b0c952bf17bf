// The "Device Setup" dialog on Qt's offscreen platform over the core's
// sheet: the controls follow the core's rules, and the core's boxes and
// file dialog are answered by a recording window.
#include "app/controller/programmer_controller.h"
#include "app/ui/sheet/advance_page.h"
#include "app/ui/sheet/setup_sheet_dialog.h"
#include "app/ui/sheet/sheet_dialog.h"
#include "app/ui/sheet/standard_page.h"
#include "tests/app/recording_window.h"
#include "tests/support/prm_builder.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

using namespace torv::app;
using torv::app::test::RecordingWindow;
using torv::ui::SetupSheetDialog;

// Each entry is a COM name followed by further words. The port tests expect a stored portIndex of
// the COM number less one: COM12 matches 11, COM3 matches 2, and COM0x10 is read as hexadecimal
// 16, so it matches 15.
const std::vector<std::string> kPorts{"COM12 /dev/ttyS11", "COM3 /dev/ttyS2", "COM0x10 /dev/ttyUSB0 Bridge"};

// PRM files of one folder: a good one, variants and three that fail the
// page read each for its own reason.
struct PrmFiles {
    // Every file is written into the one TempDir. Each member holds the full path that dir.write
    // returns, so the tests can hand it to the file dialog as it stands.
    PrmFiles()
    {
        good = dir.write("dev.prm", torv::test::prmText({}));
        torv::test::PrmSpec tuned;
        // These values differ from the builder's defaults so that a page read visibly changes the
        // controls. aPageReadFillsBothPages expects, for example, "012500000" to show as "12.50",
        // and blocks 2 and 5 to be selected.
        tuned.defaultOptions = 0x0B;
        tuned.securityDefaults = 0x13;
        tuned.defaultFrequency = "012500000";
        tuned.defaultStartBlock = 2;
        tuned.defaultEndBlock = 5;
        tunedPrm = dir.write("tuned.prm", torv::test::prmText(tuned));
        std::string changed = torv::test::prmText({});
        // One character of that text is replaced. The file keeps its layout but no longer matches
        // its stored checksum, so the page read fails with the checksum box.
        changed[changed.find("KT7F0032")] = 'Q';
        badChecksum = dir.write("changed.prm", changed);
        // This is plain text with no PRM structure, so the read fails before any device check.
        notPrm = dir.write("text.prm", "hello\r\n");
        torv::test::PrmSpec otherDevice;
        // Only the first entry's signature changes. The file stays well formed, but the core
        // rejects it as an unsupported device.
        otherDevice.entries[0].signature = {0x10, 0x7F, 0x04, 0x11};
        unsupported = dir.write("other.prm", torv::test::prmText(otherDevice));
    }
    // The file name carries the decimal mask, so rows with different masks write different files
    // into the same folder.
    [[nodiscard]] std::string withCommands(uint8_t supported) const
    {
        torv::test::PrmSpec spec;
        spec.supportedCommands = supported;
        return dir.write("modes" + std::to_string(supported) + ".prm", torv::test::prmText(spec));
    }

    torv::test::TempDir dir;
    // unsupported is the path of other.prm.
    std::string good, tunedPrm, badChecksum, notPrm, unsupported;
};

// A sheet over a recording window, its values as the controller copies
// them in, and the dialog over it.
struct SheetRig {
    // Members are initialised before this body runs, so files and window already exist when the
    // sheet is built over them.
    explicit SheetRig(int firstPage = kStandardPage, bool withPrm = true)
    {
        if (withPrm) {
            // When withPrm is false, prm stays an empty handle. The sheet then has no record, and
            // the block lists stay empty.
            prm = torv::frontend::readPrm(files.good).prm;
        }
        sheet = std::make_unique<SetupSheet>(window, prm, kPorts);
        StandardPage& page = sheet->standard;
        // Without a PRM the path is a wildcard pattern under the folder. The name label is then
        // expected to be empty.
        page.path = withPrm ? files.good : files.dir.path().string() + "/PRM/*.prm";
        // The value 11 matches "COM12", the first list entry, so the port list opens at position
        // 0.
        page.portIndex = 11;
        // speedIndex 3 is the fourth entry, "115200", in the speed list the dialog shows.
        page.speedIndex = 3;
        page.frequencyText = "10.00";
        page.multiplyText = "1.00";
        page.operationMode = kModeBlock;
        // Block mode with blocks 1 and 30 is the state that the mode and address tests start from.
        page.startBlockIndex = 1;
        page.endBlockIndex = 30;
        sheet->advance.verifyAfterProgram = 1;
        startPage = firstPage;
    }
    // The dialog is only built here, not shown. Tests that need visibility or layout call show()
    // themselves, and each call replaces any earlier dialog.
    SetupSheetDialog& open()
    {
        dialog = torv::ui::makeSetupSheetDialog(nullptr, *sheet, startPage);
        return *dialog;
    }
    // The widget is looked up by object name. qFatal stops the run at once, so a renamed control
    // reports its name instead of crashing on a null pointer later.
    template <typename Widget> Widget* find(const char* name) const
    {
        auto* widget = dialog->findChild<Widget*>(name);
        if (widget == nullptr) {
            qFatal("no widget %s", name);
        }
        return widget;
    }
    [[nodiscard]] QCheckBox* box(const char* name) const { return find<QCheckBox>(name); }
    [[nodiscard]] QComboBox* list(const char* name) const { return find<QComboBox>(name); }
    // The texts are collected in list order, so a comparison also checks their order.
    [[nodiscard]] QStringList items(const char* name) const
    {
        QStringList texts;
        QComboBox* shown = list(name);
        for (int i = 0; i < shown->count(); ++i) {
            texts << shown->itemText(i);
        }
        return texts;
    }
    // The operator reads a PRM file through the button and the file dialog.
    void readPrm(const std::string& path)
    {
        // The path is queued before the click. When the core asks for a file, the recording window
        // answers with it.
        window.files.emplace_back(path);
        find<QPushButton>("prmFileReadButton")->click();
    }

    // Declaration order sets destruction order. The dialog goes first, then the sheet it refers
    // to, then prm, the window, and last the folder with its files.
    PrmFiles files;
    RecordingWindow window;
    torv::frontend::PrmHandle prm;
    std::unique_ptr<SetupSheet> sheet;
    int startPage = kStandardPage;
    std::unique_ptr<SetupSheetDialog> dialog;
};

// The operator picks an entry with the keyboard, as from the drop-down.
void choose(QComboBox* list, int position)
{
    // Home always reaches entry 0 first, so position counts from the top whatever was selected
    // before. The change comes through the combo box's own key handling, as an operator's would,
    // not through setCurrentIndex.
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < position; ++i) {
        QTest::keyClick(list, Qt::Key_Down);
    }
}

void retype(QLineEdit* edit, const QString& text)
{
    // Selecting all and pressing Backspace empties the field with a key event. The text is then
    // typed one key at a time, and an empty text leaves the field empty.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// The application's font at a point size for one test (0: unchanged).
class FontScope {
public:
    // The original font is copied first, so the destructor can restore it even when this test
    // changed only the size.
    explicit FontScope(int pointSize) : before_(QApplication::font())
    {
        QFont font = before_;
        if (pointSize > 0) {
            font.setPointSize(pointSize);
        }
        // A pointSize of 0 sets the unchanged font again, so every data row goes through the same
        // path.
        QApplication::setFont(font);
    }
    // Restoring the font keeps the large font from leaking into the tests that run after this one.
    ~FontScope() { QApplication::setFont(before_); }
    // Copying is disabled so that only one object restores the font, and it does so only once.
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    QFont before_;
};

// The dialog that a modal run shows, once its loop runs.
SetupSheetDialog* shownSheet()
{
    // Only a visible SetupSheetDialog counts. A dialog that was built but never shown is skipped,
    // and nullptr means the modal run has shown nothing yet.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<SetupSheetDialog*>(widget);
            dialog != nullptr && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

class SheetDialogTest : public QObject {
    Q_OBJECT
private slots:
    // The rig's defaults are checked against the controls: COM12 at position 0, speed 115200,
    // block mode with blocks 1 and 30, and a list of 32 blocks from "000" to "031".
    void standardPageShowsTheCoresValues()
    {
        SheetRig rig;
        SetupSheetDialog& dialog = rig.open();
        QCOMPARE(dialog.windowTitle(), QString("Device Setup"));
        auto* pages = rig.find<QTabWidget>("pages");
        QCOMPARE(pages->count(), 2);
        QCOMPARE(pages->tabText(0), QString("Standard"));
        QCOMPARE(pages->tabText(1), QString("Advance"));
        QCOMPARE(pages->currentIndex(), 0);
        auto* buttons = rig.find<QDialogButtonBox>("buttons");
        // The button box holds only two buttons and no Apply, so values take effect only when the
        // dialog closes.
        QCOMPARE(buttons->buttons().size(), 2);
        QVERIFY(buttons->button(QDialogButtonBox::Apply) == nullptr);

        QCOMPARE(rig.find<QLabel>("prmFileName")->text(), QString("dev.prm"));
        QCOMPARE(rig.items("portList"),
                 QStringList({"COM12 /dev/ttyS11", "COM3 /dev/ttyS2", "COM0x10 /dev/ttyUSB0 Bridge"}));
        QCOMPARE(rig.list("portList")->currentIndex(), 0);
        QCOMPARE(rig.items("speedList"), QStringList({"9600", "19200", "38400", "115200"}));
        QCOMPARE(rig.list("speedList")->currentText(), QString("115200"));
        // The speed list shows the stored speed but is disabled, so the operator cannot change it
        // here.
        QVERIFY(!rig.list("speedList")->isEnabled());
        QCOMPARE(rig.find<QLineEdit>("frequencyEdit")->text(), QString("10.00"));
        QCOMPARE(rig.find<QLineEdit>("multiplyEdit")->text(), QString("1.00"));
        QVERIFY(rig.find<QRadioButton>("blockRadio")->isChecked());
        QVERIFY(!rig.find<QRadioButton>("chipRadio")->isChecked());
        QCOMPARE(rig.items("startList").size(), 32);
        QCOMPARE(rig.items("startList").front(), QString("000"));
        QCOMPARE(rig.items("endList").back(), QString("031"));
        QCOMPARE(rig.list("startList")->currentIndex(), 1);
        QCOMPARE(rig.list("endList")->currentIndex(), 30);
        QVERIFY(rig.list("startList")->isEnabled());
        QVERIFY(!rig.box("showAddressBox")->isChecked());
        // The reset box stays hidden here because the rig leaves visibleReset unset.
        QVERIFY(rig.box("standardResetBox")->isHidden());
        QVERIFY(rig.sheet->standard.created);
        // The dialog creates only the page it opens on. The Advance page is built the first time
        // it is shown.
        QVERIFY2(!rig.sheet->advance.created, "a page is created when first shown");
    }

    void theJapaneseTextsComeFromTheResource()
    {
        QTranslator japanese;
        // The translation is loaded from the resource prefix ":/i18n". If it fails to load, the
        // test stops before any text is compared.
        QVERIFY(japanese.load(QLocale(QLocale::Japanese, QLocale::Japan), "torv_sheet", "_", ":/i18n"));
        QCoreApplication::installTranslator(&japanese);
        SheetRig rig;
        SetupSheetDialog& dialog = rig.open();
        // The translator is removed right after the dialog is built. The texts were taken in at
        // creation, and later tests run in English again.
        QCoreApplication::removeTranslator(&japanese);
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("デバイス設定"));
        QCOMPARE(rig.find<QTabWidget>("pages")->tabText(1), QString::fromUtf8("詳細"));
        QCOMPARE(rig.find<QPushButton>("prmFileReadButton")->text(),
                 QString::fromUtf8("PRMファイル読み込み"));
        QCOMPARE(rig.box("disableChipEraseBox")->text(), QString::fromUtf8("チップ消去禁止"));
        // The values stay as the core holds them.
        QCOMPARE(rig.list("speedList")->currentText(), QString("115200"));
    }

    // Every text fits its control: with a large font, in Japanese, and
    // after a page read fills in longer texts than the dialog opened with.
    void everyTextFitsItsControl_data()
    {
        QTest::addColumn<int>("pointSize");
        QTest::addColumn<bool>("japanese");
        QTest::newRow("English") << 0 << false;
        QTest::newRow("English, large font") << 20 << false;
        QTest::newRow("Japanese, large font") << 20 << true;
    }
    // Each row widens the texts in a different way. A control fails if it is visible but smaller
    // than its own sizeHint in either direction.
    void everyTextFitsItsControl()
    {
        QFETCH(int, pointSize);
        QFETCH(bool, japanese);
        const FontScope fontScope(pointSize);
        QTranslator texts; // leaves the application when destroyed
        if (japanese) {
            QVERIFY(texts.load(QLocale(QLocale::Japanese, QLocale::Japan), "torv_sheet", "_", ":/i18n"));
            QCoreApplication::installTranslator(&texts);
        }
        SheetRig rig;
        // The last port gets a long name, so the port list's width must follow the widest entry.
        rig.sheet->standard.ports.back() += " with a rather long product name";
        rig.sheet->standard.visibleReset = 1;
        rig.sheet->advance.visibleReset = 1;
        SetupSheetDialog& dialog = rig.open();
        // The dialog is shown so that its layouts give the widgets real sizes. A hidden widget
        // would fail the isVisible check and be skipped.
        dialog.show();
        // The long file name arrives only after the dialog is shown, so the name label must grow
        // after the first layout.
        rig.readPrm(rig.files.dir.write("a-parameter-file-with-a-long-name.prm", torv::test::prmText({})));
        for (int page : {kStandardPage, kAdvancePage}) {
            dialog.showPage(page);
            // Pending layout events are processed so that the widths compared below are the ones
            // after the page switch and the read.
            QApplication::processEvents();
            for (QWidget* widget : dialog.findChildren<QWidget*>()) {
                bool showsText = qobject_cast<QLabel*>(widget) != nullptr ||
                                 qobject_cast<QAbstractButton*>(widget) != nullptr ||
                                 qobject_cast<QComboBox*>(widget) != nullptr;
                if (!showsText || !widget->isVisible()) {
                    continue;
                }
                // Only labels, buttons and combo boxes are compared, since their sizeHint follows
                // their text. Other widgets are skipped.
                const QSize needed = widget->sizeHint();
                QVERIFY2(widget->width() >= needed.width() && widget->height() >= needed.height(),
                         qPrintable(QString("%1 \"%2\" is %3x%4, needs %5x%6")
                                        .arg(widget->metaObject()->className(), widget->objectName())
                                        .arg(widget->width())
                                        .arg(widget->height())
                                        .arg(needed.width())
                                        .arg(needed.height())));
            }
        }
    }

    void withoutAPrmThePatternShowsAnEmptyFieldAndNoBlocks()
    {
        SheetRig rig(kStandardPage, false);
        // Mode -1 matches none of the three modes, so no radio button is checked, yet each one
        // stays enabled.
        rig.sheet->standard.operationMode = -1;
        rig.open();
        QCOMPARE(rig.find<QLabel>("prmFileName")->text(), QString());
        // With no PRM there are no blocks to list, so the start list is empty, not 32 entries
        // long.
        QCOMPARE(rig.list("startList")->count(), 0);
        for (const char* name : {"chipRadio", "blockRadio", "areaRadio"}) {
            QVERIFY(rig.find<QRadioButton>(name)->isEnabled());
            QVERIFY(!rig.find<QRadioButton>(name)->isChecked());
        }
    }

    // Both pages' reset boxes are made visible. The test then checks that a click on one page sets
    // the other page's value, in both directions.
    void theResetBoxesShowOnlyWhenVisibleAndFollowEachOther()
    {
        SheetRig rig;
        rig.sheet->standard.visibleReset = 1;
        rig.sheet->advance.visibleReset = 1;
        SetupSheetDialog& dialog = rig.open();
        dialog.show();
        QVERIFY(rig.box("standardResetBox")->isVisible());
        // A click on the Standard box sets advance.resetMessage, so the two pages hold one shared
        // choice.
        rig.box("standardResetBox")->click();
        QCOMPARE(rig.sheet->advance.resetMessage, 1);
        dialog.showPage(kAdvancePage);
        QVERIFY(rig.box("advanceResetBox")->isVisible());
        QVERIFY(rig.box("advanceResetBox")->isChecked());
        // Unchecking on the Advance page clears standard.resetMessage, and the Standard box shows
        // that when the page is shown again.
        rig.box("advanceResetBox")->click();
        QCOMPARE(rig.sheet->standard.resetMessage, 0);
        dialog.showPage(kStandardPage);
        QVERIFY(!rig.box("standardResetBox")->isChecked());
    }

    void modeChoiceEnablesTheBlockControls_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("blockControls");
        QTest::newRow("chip") << "chipRadio" << kModeChip << false;
        QTest::newRow("block") << "blockRadio" << kModeBlock << true;
        QTest::newRow("area") << "areaRadio" << kModeArea << true;
    }
    // Each row clicks a radio button and checks the page's mode. The block lists and the address
    // box must be enabled for block and area mode only.
    void modeChoiceEnablesTheBlockControls()
    {
        QFETCH(QString, radio);
        QFETCH(int, mode);
        QFETCH(bool, blockControls);
        SheetRig rig;
        // The starting mode always differs from the one clicked. Chip starts from area, and the
        // others start from chip, so every click changes the mode.
        rig.sheet->standard.operationMode = mode == kModeChip ? kModeArea : kModeChip;
        rig.open();
        // Before the click, the block list is enabled only in the chip row, because that row
        // starts in area mode.
        QCOMPARE(rig.list("startList")->isEnabled(), mode == kModeChip);
        rig.find<QRadioButton>(radio.toLatin1().constData())->click();
        QCOMPARE(rig.sheet->standard.operationMode, mode);
        QVERIFY(rig.find<QRadioButton>(radio.toLatin1().constData())->isChecked());
        QCOMPARE(rig.list("startList")->isEnabled(), blockControls);
        QCOMPARE(rig.list("endList")->isEnabled(), blockControls);
        QCOMPARE(rig.box("showAddressBox")->isEnabled(), blockControls);
    }

    // The test switches the lists to addresses and back. The selected positions must survive both
    // refills.
    void showAddressRefillsTheListsKeepingThePositions()
    {
        SheetRig rig;
        rig.open();
        choose(rig.list("startList"), 2);
        choose(rig.list("endList"), 5);
        QCOMPARE(rig.sheet->standard.startBlockIndex, 2);
        QCOMPARE(rig.sheet->standard.endBlockIndex, 5);
        rig.box("showAddressBox")->click();
        QCOMPARE(rig.sheet->standard.showAddress, 1);
        // The address texts show each block as 0x400 bytes: block 0 runs from 000000 to 0003FF,
        // and block 31 ends at 007FFF.
        QCOMPARE(rig.items("startList").front(), QString("000000"));
        QCOMPARE(rig.items("endList").front(), QString("0003FF"));
        QCOMPARE(rig.items("endList").back(), QString("007FFF"));
        // Block 2 starts at 2 × 0x400 = 0x800. Block 5 ends at 6 × 0x400 − 1 = 0x17FF.
        QCOMPARE(rig.list("startList")->currentText(), QString("000800"));
        QCOMPARE(rig.list("endList")->currentText(), QString("0017FF"));
        rig.box("showAddressBox")->click();
        QCOMPARE(rig.list("startList")->currentText(), QString("002"));
        QCOMPARE(rig.list("endList")->currentText(), QString("005"));
    }

    // The fields pass on whatever was typed, even text that is not a number or is empty. Checking
    // it is left to later steps.
    void typedTextsReachThePage()
    {
        SheetRig rig;
        rig.open();
        retype(rig.find<QLineEdit>("frequencyEdit"), "abc");
        retype(rig.find<QLineEdit>("multiplyEdit"), "");
        QCOMPARE(rig.sheet->standard.frequencyText, std::string("abc"));
        QCOMPARE(rig.sheet->standard.multiplyText, std::string(""));
    }

    // Each row gives the stored portIndex, the list position it selects on open, the position
    // chosen, and the portIndex written back on close.
    void thePortListSelectsTheStoredPortAndTakesTheChoice_data()
    {
        QTest::addColumn<int>("storedIndex");
        QTest::addColumn<int>("shownPosition");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("portIndexAfterClose");
        QTest::newRow("COM12 stored, COM3 chosen") << 11 << 0 << 1 << 2;
        // 15 matches the hexadecimal entry COM0x10, which is list position 2. Choosing position 0,
        // COM12, writes back 11.
        QTest::newRow("hexadecimal entry number") << 15 << 2 << 0 << 11;
        // No entry matches 6, so nothing is selected. Choosing COM0x10 still writes back 15.
        QTest::newRow("stored port not listed") << 6 << -1 << 2 << 15;
    }
    void thePortListSelectsTheStoredPortAndTakesTheChoice()
    {
        QFETCH(int, storedIndex);
        QFETCH(int, shownPosition);
        QFETCH(int, chosen);
        QFETCH(int, portIndexAfterClose);
        SheetRig rig;
        rig.sheet->standard.portIndex = storedIndex;
        rig.open();
        QCOMPARE(rig.list("portList")->currentIndex(), shownPosition);
        choose(rig.list("portList"), chosen);
        QCOMPARE(rig.sheet->standard.portSelection, chosen);
        // The combo box's choice is stored as portSelection and becomes portIndex only when the
        // Standard page is closed.
        rig.sheet->closeStandardPage();
        QCOMPARE(rig.sheet->standard.portIndex, portIndexAfterClose);
    }

    // With no ports, closing the page writes back -1 instead of keeping the stored 11.
    void anEmptyPortListSelectsNothing()
    {
        SheetRig rig;
        rig.sheet->standard.ports.clear();
        rig.open();
        QCOMPARE(rig.list("portList")->count(), 0);
        QCOMPARE(rig.list("portList")->currentIndex(), -1);
        rig.sheet->closeStandardPage();
        QCOMPARE(rig.sheet->standard.portIndex, -1);
    }

    // The click asks for a file, but no answer is queued. The file request is recorded, and the
    // label, the record and the boxes stay as they were.
    void prmFileReadAsksWithTheFiltersAndCancelChangesNothing()
    {
        SheetRig rig;
        rig.open();
        rig.find<QPushButton>("prmFileReadButton")->click();
        QCOMPARE(rig.window.fileRequests.size(), size_t{1});
        const FileRequest& request = rig.window.fileRequests.front();
        QCOMPARE(request.defaultExtension, std::string("*.prm"));
        // The file dialog starts at the path that is currently loaded.
        QCOMPARE(request.initialPath, rig.files.good);
        QCOMPARE(request.filters.size(), size_t{2});
        QCOMPARE(request.filters[0].name, std::string("PRM Files(*.PRM)"));
        QCOMPARE(request.filters[0].pattern, std::string("*.PRM"));
        QCOMPARE(request.filters[1].name, std::string("All(*.*)"));
        QCOMPARE(request.filters[1].pattern, std::string("*.*"));
        QCOMPARE(rig.find<QLabel>("prmFileName")->text(), QString("dev.prm"));
        QVERIFY(rig.prm != nullptr);
        QVERIFY(rig.window.boxes.empty());
    }

    void aPageReadFillsBothPages_data()
    {
        QTest::addColumn<bool>("advanceShownBefore");
        QTest::newRow("Advance page created before the read") << true;
        QTest::newRow("Advance page first shown after the read") << false;
    }
    // The page read must fill the Advance page whether or not it was created before the read. The
    // rows cover both cases.
    void aPageReadFillsBothPages()
    {
        QFETCH(bool, advanceShownBefore);
        SheetRig rig;
        SetupSheetDialog& dialog = rig.open();
        if (advanceShownBefore) {
            dialog.showPage(kAdvancePage);
            // Turning security on before the read lets the check show that the file's default
            // turns it off again.
            rig.box("securityAfterProgramBox")->click();
            dialog.showPage(kStandardPage);
        }
        // A typed frequency is overwritten by the file's default, which shows that the read
        // replaces typed values.
        retype(rig.find<QLineEdit>("frequencyEdit"), "33");
        rig.readPrm(rig.files.tunedPrm);
        QVERIFY(rig.window.boxes.empty());
        QCOMPARE(rig.find<QLabel>("prmFileName")->text(), QString("tuned.prm"));
        QCOMPARE(rig.sheet->standard.path, rig.files.tunedPrm);
        // The multiply field keeps "1.00".
        QCOMPARE(rig.find<QLineEdit>("frequencyEdit")->text(), QString("12.50"));
        QCOMPARE(rig.find<QLineEdit>("multiplyEdit")->text(), QString("1.00"));
        QVERIFY(rig.find<QRadioButton>("chipRadio")->isChecked());
        QVERIFY(!rig.list("startList")->isEnabled());
        QCOMPARE(rig.list("startList")->currentIndex(), 2);
        QCOMPARE(rig.list("endList")->currentIndex(), 5);
        QVERIFY(rig.prm != nullptr);

        dialog.showPage(kAdvancePage);
        // Options 0x0B: blank check, verify, checksum. Security 0x13:
        // program, block erase and boot block disabled.
        const std::pair<const char*, bool> expected[] = {
            {"blankBeforeEraseBox", true},      {"verifyAfterProgramBox", true},
            {"securityAfterProgramBox", false}, {"checksumAfterProgramBox", true},
            {"disableChipEraseBox", false},     {"disableBlockEraseBox", true},
            {"disableProgramBox", true},        {"disableBootBlockBox", true},
        };
        for (const auto& [name, checked] : expected) {
            QVERIFY2(rig.box(name)->isChecked() == checked, name);
            QVERIFY2(rig.box(name)->isEnabled(), name);
        }
        QVERIFY2(rig.window.boxes.empty(), "the file's flags are set without a question");
    }

    void aFailedPageReadShowsItsBoxAndKeepsTheLists_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("no PRM file") << "text.prm"
                                     << "ParameterFile Read Error";
        QTest::newRow("other device") << "other.prm"
                                      << "Not support device.";
        QTest::newRow("checksum") << "changed.prm"
                                  << "This PRM File CHECKSUM Error";
    }
    // Each file fails the read for a different reason. Each failure shows exactly one plain box,
    // with no choice offered.
    void aFailedPageReadShowsItsBoxAndKeepsTheLists()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        SheetRig rig;
        rig.open();
        rig.readPrm(rig.files.dir.file(file.toStdString()));
        QCOMPARE(rig.window.boxes.size(), size_t{1});
        QCOMPARE(QString::fromStdString(rig.window.boxes[0].text), message);
        QVERIFY(rig.window.boxes[0].kind == BoxKind::Plain);
        QCOMPARE(rig.find<QLabel>("prmFileName")->text(), QString());
        // After a failed read, the name label is empty and the handle is null, even though dev.prm
        // was loaded before.
        QVERIFY2(rig.prm == nullptr, "a failed read drops the previous record too");
        // The block lists, the frequency and the mode from the earlier file stay as they are after
        // the failure.
        QCOMPARE(rig.list("startList")->count(), 32);
        QCOMPARE(rig.find<QLineEdit>("frequencyEdit")->text(), QString("10.00"));
        QVERIFY(rig.find<QRadioButton>("blockRadio")->isChecked());
    }

    // The rows expect bit 0 to enable chip, bit 1 block, and bit 2 area. After the read, the first
    // enabled mode in that order is the one checked.
    void theFilesCommandsEnableTheModes_data()
    {
        QTest::addColumn<int>("supported");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<bool>("blockControls");
        QTest::newRow("all three") << 0x07 << "chipRadio"
                                   << QStringList{"chipRadio", "blockRadio", "areaRadio"} << false;
        QTest::newRow("block and area")
            << 0x06 << "blockRadio" << QStringList{"blockRadio", "areaRadio"} << true;
        QTest::newRow("area only") << 0x04 << "areaRadio" << QStringList{"areaRadio"} << true;
        // With mask 0 every radio button is disabled. The rig's block mode stays checked, and the
        // block controls stay enabled.
        QTest::newRow("none: the mode stays") << 0x00 << "blockRadio" << QStringList{} << true;
    }
    void theFilesCommandsEnableTheModes()
    {
        QFETCH(int, supported);
        QFETCH(QString, checked);
        QFETCH(QStringList, enabled);
        QFETCH(bool, blockControls);
        SheetRig rig;
        rig.open();
        // The mask must fit in a byte. The row values go up to 0x07.
        rig.readPrm(rig.files.withCommands(static_cast<uint8_t>(supported)));
        QVERIFY(rig.window.boxes.empty());
        for (const char* name : {"chipRadio", "blockRadio", "areaRadio"}) {
            auto* radio = rig.find<QRadioButton>(name);
            QCOMPARE(radio->isEnabled(), enabled.contains(name));
            QCOMPARE(radio->isChecked(), checked == name);
        }
        QCOMPARE(rig.list("startList")->isEnabled(), blockControls);
        QCOMPARE(rig.box("showAddressBox")->isEnabled(), blockControls);
    }

    void theIrreversibleFlagsAsk_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("answerOk");
        const char* chip = "disableChipEraseBox";
        const char* boot = "disableBootBlockBox";
        QTest::newRow("chip erase, OK") << chip << kChipEraseQuestion << true;
        QTest::newRow("chip erase, Cancel") << chip << kChipEraseQuestion << false;
        QTest::newRow("boot block, OK") << boot << kBootBlockQuestion << true;
        QTest::newRow("boot block, Cancel") << boot << kBootBlockQuestion << false;
    }
    // The answer is queued before the click, because the core's confirm box takes it from the
    // recording window right away. The box must then show the state that answer allows.
    void theIrreversibleFlagsAsk()
    {
        QFETCH(QString, box);
        QFETCH(QString, question);
        QFETCH(bool, answerOk);
        SheetRig rig(kAdvancePage);
        rig.open();
        QCheckBox* flagBox = rig.box(box.toLatin1().constData());
        rig.window.answers.push_back(answerOk ? BoxAnswer::Ok : BoxAnswer::Cancel);
        flagBox->click();
        QCOMPARE(rig.window.boxes.size(), size_t{1});
        QCOMPARE(QString::fromStdString(rig.window.boxes[0].text), question);
        QVERIFY(rig.window.boxes[0].kind == BoxKind::Confirm);
        // After Cancel the box is unchecked again and the page's value stays 0.
        QCOMPARE(flagBox->isChecked(), answerOk);
        const AdvancePage& page = rig.sheet->advance;
        int value = box == "disableChipEraseBox" ? page.disableChipErase : page.disableBootBlock;
        QCOMPARE(value, answerOk ? 1 : 0);
        if (answerOk) {
            flagBox->click();
            QVERIFY(!flagBox->isChecked());
            // unchecking asks nothing
            QCOMPARE(rig.window.boxes.size(), size_t{1});
        }
    }

    // These six boxes just toggle. The rig starts with verify at 1, so one click turns it off and
    // turns each of the others on.
    void theOtherBoxesCarryTheirValuesWithoutAsking()
    {
        SheetRig rig(kAdvancePage);
        rig.open();
        QVERIFY(rig.box("verifyAfterProgramBox")->isChecked());
        // The two flags that ask for confirmation are left out, so no box should be recorded.
        const char* names[] = {"blankBeforeEraseBox",     "verifyAfterProgramBox", "securityAfterProgramBox",
                               "checksumAfterProgramBox", "disableBlockEraseBox",  "disableProgramBox"};
        for (const char* name : names) {
            rig.box(name)->click();
        }
        const AdvancePage& page = rig.sheet->advance;
        QCOMPARE(page.blankBeforeErase, 1);
        QCOMPARE(page.verifyAfterProgram, 0);
        QCOMPARE(page.securityAfterProgram, 1);
        QCOMPARE(page.checksumAfterProgram, 1);
        QCOMPARE(page.disableBlockErase, 1);
        QCOMPARE(page.disableProgram, 1);
        QVERIFY(rig.window.boxes.empty());
    }

    void startingOnAdvanceLeavesTheStandardPageUncreated()
    {
        SheetRig rig(kAdvancePage);
        // The device's security byte is taken in before the dialog is built. The Advance page
        // opens with only disable-program checked.
        rig.sheet->takeDeviceSecurity(0xFB);
        SetupSheetDialog& dialog = rig.open();
        QCOMPARE(rig.find<QTabWidget>("pages")->currentIndex(), 1);
        QVERIFY(rig.sheet->advance.created);
        QVERIFY(!rig.sheet->standard.created);
        QVERIFY(rig.box("disableProgramBox")->isChecked());
        for (const char* name : {"disableChipEraseBox", "disableBlockEraseBox", "disableBootBlockBox"}) {
            QVERIFY2(!rig.box(name)->isChecked(), name);
        }
        // Closing the page before it was ever created leaves the copied-in value 11 as it was.
        rig.sheet->closeStandardPage();
        // a page never shown keeps the port copied in
        QCOMPARE(rig.sheet->standard.portIndex, 11);
        dialog.showPage(kStandardPage);
        QVERIFY(rig.sheet->standard.created);
        // Showing the page now creates it, and the stored 11 selects COM12 at position 0.
        QCOMPARE(rig.list("portList")->currentIndex(), 0);
    }

    void theModalRunEndsWithTheOperatorsButton_data()
    {
        QTest::addColumn<int>("startPage");
        QTest::addColumn<bool>("accept");
        QTest::newRow("Standard, OK") << kStandardPage << true;
        QTest::newRow("Standard, Cancel") << kStandardPage << false;
        QTest::newRow("Advance, OK") << kAdvancePage << true;
    }
    // The timer is queued before the modal run, so it fires inside the dialog's event loop. It
    // records the open page and presses the button for the row.
    void theModalRunEndsWithTheOperatorsButton()
    {
        QFETCH(int, startPage);
        QFETCH(bool, accept);
        SheetRig rig;
        int shownPage = -1;
        QTimer::singleShot(0, [&shownPage, accept] {
            SetupSheetDialog* dialog = shownSheet();
            if (dialog == nullptr) {
                // Without this exit, a run that never showed its dialog would keep the test
                // waiting.
                QApplication::exit(1); // nothing shown: end the loops so that the run returns
                return;
            }
            shownPage = dialog->findChild<QTabWidget*>("pages")->currentIndex();
            auto* buttons = dialog->findChild<QDialogButtonBox*>("buttons");
            buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        // The run returns true only for OK. For the Advance row, the shown page must match the
        // start page.
        bool result = torv::ui::runSetupSheetDialog(nullptr, *rig.sheet, startPage);
        QCOMPARE(shownPage, startPage);
        QCOMPARE(result, accept);
    }

    // Through the controller: OK applies what the operator set in the
    // dialog, Cancel leaves the settings (the page read's record stays).
    void okAppliesAndCancelLeavesTheSettings_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    // The controller reads the INI, calls the window's sheet script in place of an operator, and
    // then applies or discards what the script changed.
    void okAppliesAndCancelLeavesTheSettings()
    {
        QFETCH(bool, accept);
        PrmFiles files;
        // The INI stores dev.prm with port 11 and speed 3. The Cancel case expects exactly these
        // values back.
        files.dir.write("TORV.INI",
                        "[Parameter File]\nName=" + files.good +
                            "\nIndex=0\n[COMM Device]\nPort=11\nSpeed=3\n[Operation Mode]\nSupValue=1\n");
        RecordingWindow window;
        // The script fills the port list itself, then does what an operator would: reads
        // tuned.prm, picks COM3, types "8", chooses area mode, and clicks the checksum box.
        window.sheetScript = [accept](SetupSheet& sheet, int startPage) {
            sheet.standard.ports = kPorts;
            std::unique_ptr<SetupSheetDialog> dialog =
                torv::ui::makeSetupSheetDialog(nullptr, sheet, startPage);
            auto* standard = dialog->standardPage();
            standard->findChild<QPushButton*>("prmFileReadButton")->click();
            choose(standard->findChild<QComboBox*>("portList"), 1);
            retype(standard->findChild<QLineEdit*>("frequencyEdit"), "8");
            standard->findChild<QRadioButton*>("areaRadio")->click();
            dialog->showPage(kAdvancePage);
            dialog->advancePage()->findChild<QCheckBox*>("checksumAfterProgramBox")->click();
            auto* buttons = dialog->findChild<QDialogButtonBox*>("buttons");
            buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
            return dialog->result() == QDialog::Accepted;
        };
        // This path answers the script's file request. A read in the dialog goes through the same
        // window as the core's other requests.
        window.files.emplace_back(files.tunedPrm);
        ProgrammerController controller(
            window, {files.dir.file("TORV.INI"), files.dir.path().string() + "/", {}, {}});
        controller.startUp();
        // The setup command runs the script and passes on its boolean. That is how OK and Cancel
        // take different branches below.
        controller.onSetupCommand();
        const DeviceSettings& s = controller.settings();
        QVERIFY(controller.prmRecord() != nullptr);
        // the page read's record stays
        QCOMPARE(controller.prmRecord()->defaultStartBlock, uint8_t{2});
        if (accept) {
            // List position 1 is COM3, which is written back as portIndex 2.
            QCOMPARE(s.portIndex, 2);
            QCOMPARE(s.frequencyText, std::string("8"));
            QCOMPARE(s.operationMode, kModeArea);
            QCOMPARE(s.prmPath, files.tunedPrm);
            // the file's default was checked; the click cleared it
            QCOMPARE(s.checksumAfterProgram, 0);
            QCOMPARE(s.blankBeforeErase, 1);
            QCOMPARE(window.lines.back(), std::string("PRM File Read OK."));
        } else {
            QCOMPARE(s.portIndex, 11);
            QCOMPARE(s.frequencyText, std::string("10.00"));
            QCOMPARE(s.operationMode, kModeBlock);
            QCOMPARE(s.prmPath, files.good);
            QCOMPARE(window.lines.back(), std::string("Cancel Device Setup."));
        }
    }
};

} // namespace

// The QApplication is created once for every slot, and the slots run in order. This is why fonts
// and translators are restored at the end of each test.
QTEST_MAIN(SheetDialogTest)
#include "sheet_dialog_test.moc"
