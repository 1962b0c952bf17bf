/*
 * Builds the Standard page from a file row, a line row, the operation mode group and a reset box,
 * and keeps them in step with sheet_.standard. Most control events call a SetupSheet method and
 * then refresh(), which rereads the whole page, so the core decides what every control shows. The
 * two text edits store their text straight into the page without a refresh. A PRM read emits
 * pageRead once the page is refreshed, so the dialog can reload the Advance page. Controls are
 * connected through activated, clicked and textEdited, which come from the operator and not from
 * the programmatic changes refresh() makes.
 */
#include "app/ui/sheet/standard_page.h"

#include "app/ui/sheet/sheet_controls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>

namespace torv::ui {

namespace {

// The speed list's items; the position is the setting's speed index.
constexpr std::array<const char*, 4> kSpeeds{"9600", "19200", "38400", "115200"};

} // namespace

StandardPageWidget::StandardPageWidget(torv::app::SetupSheet& sheet, QWidget* parent)
    : QWidget(parent), sheet_(sheet)
{
    setObjectName("standardPage");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(makeFileRow());
    layout->addWidget(makeLineRow());
    layout->addWidget(makeModeGroup());
    reset_ = new QCheckBox(tr("Target Reset Message"), this);
    reset_->setObjectName("standardResetBox");
    layout->addWidget(reset_);
    layout->addStretch(1);
    connectEvents();
}

QWidget* StandardPageWidget::makeFileRow()
{
    auto* group = new QGroupBox(tr("Parameter file"), this);
    auto* row = new QHBoxLayout(group);
    fileName_ = new QLabel(group);
    fileName_->setObjectName("prmFileName");
    fileName_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The file name field is at least 16 widths of the letter M wide in this widget's font.
    fileName_->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('M')) * 16);
    readButton_ = new QPushButton(tr("PRM File Read"), group);
    readButton_->setObjectName("prmFileReadButton");
    row->addWidget(fileName_, 1);
    row->addWidget(readButton_);
    return group;
}

QWidget* StandardPageWidget::makeLineRow()
{
    auto* group = new QGroupBox(this);
    auto* grid = new QGridLayout(group);
    port_ = new QComboBox(group);
    port_->setObjectName("portList");
    port_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    speed_ = new QComboBox(group);
    speed_->setObjectName("speedList");
    // The speed list is fixed to these four items and stays disabled; refresh() only selects
    // page.speedIndex, and an index outside 0 to 3 selects nothing.
    for (const char* speed : kSpeeds) {
        speed_->addItem(QString::fromLatin1(speed));
    }
    speed_->setEnabled(false);
    frequency_ = new QLineEdit(group);
    frequency_->setObjectName("frequencyEdit");
    multiply_ = new QLineEdit(group);
    multiply_->setObjectName("multiplyEdit");
    grid->addWidget(new QLabel(tr("Port"), group), 0, 0);
    grid->addWidget(port_, 0, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Speed"), group), 1, 0);
    grid->addWidget(speed_, 1, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Frequency"), group), 2, 0);
    grid->addWidget(frequency_, 2, 1);
    grid->addWidget(new QLabel(tr("MHz"), group), 2, 2);
    grid->addWidget(new QLabel(tr("Multiply rate"), group), 3, 0);
    grid->addWidget(multiply_, 3, 1);
    grid->setColumnStretch(1, 1);
    return group;
}

QWidget* StandardPageWidget::makeModeGroup()
{
    auto* group = new QGroupBox(tr("Operation Mode"), this);
    auto* layout = new QVBoxLayout(group);
    auto* radios = new QHBoxLayout;
    chip_ = new QRadioButton(tr("Chip"), group);
    chip_->setObjectName("chipRadio");
    block_ = new QRadioButton(tr("Block"), group);
    block_->setObjectName("blockRadio");
    area_ = new QRadioButton(tr("Area"), group);
    area_->setObjectName("areaRadio");
    modes_ = new QButtonGroup(group);
    // The button ids are the mode constants, so idClicked passes the mode straight to modeClicked
    // and showModes matches buttons to page.operationMode by id.
    modes_->addButton(chip_, torv::app::kModeChip);
    modes_->addButton(block_, torv::app::kModeBlock);
    modes_->addButton(area_, torv::app::kModeArea);
    radios->addWidget(chip_);
    radios->addWidget(block_);
    radios->addWidget(area_);
    radios->addStretch(1);
    layout->addLayout(radios);

    auto* range = new QGridLayout;
    start_ = new QComboBox(group);
    start_->setObjectName("startList");
    end_ = new QComboBox(group);
    end_->setObjectName("endList");
    showAddress_ = new QCheckBox(tr("Show Address"), group);
    showAddress_->setObjectName("showAddressBox");
    range->addWidget(new QLabel(tr("Start"), group), 0, 0);
    range->addWidget(start_, 0, 1);
    range->addWidget(new QLabel(tr("End"), group), 0, 2);
    range->addWidget(end_, 0, 3);
    range->addWidget(showAddress_, 1, 1, 1, 3);
    range->setColumnStretch(1, 1);
    range->setColumnStretch(3, 1);
    layout->addLayout(range);
    return group;
}

void StandardPageWidget::connectEvents()
{
    torv::app::StandardPage& page = sheet_.standard;
    connect(readButton_, &QPushButton::clicked, this, [this] { prmFileRead(); });
    // activated comes only from the operator's choice, so refilling the list in refresh() does not
    // call portSelected again.
    connect(port_, &QComboBox::activated, this, [this](int position) {
        sheet_.portSelected(position);
        refresh();
    });
    // The lambda keeps a reference to the sheet's page, so the sheet must outlive this widget; no
    // refresh follows, so the edit keeps its caret.
    connect(frequency_, &QLineEdit::textEdited, this,
            [&page](const QString& text) { page.frequencyText = text.toStdString(); });
    connect(multiply_, &QLineEdit::textEdited, this,
            [&page](const QString& text) { page.multiplyText = text.toStdString(); });
    connect(modes_, &QButtonGroup::idClicked, this, [this](int mode) {
        sheet_.modeClicked(mode);
        refresh();
    });
    connect(start_, &QComboBox::activated, this, [this](int position) {
        sheet_.startSelected(position);
        refresh();
    });
    connect(end_, &QComboBox::activated, this, [this](int position) {
        sheet_.endSelected(position);
        refresh();
    });
    connect(showAddress_, &QCheckBox::clicked, this, [this](bool checked) {
        sheet_.showAddressClicked(checked);
        refresh();
    });
    connect(reset_, &QCheckBox::clicked, this, [this](bool checked) {
        sheet_.standardResetClicked(checked);
        refresh();
    });
}

void StandardPageWidget::prmFileRead()
{
    sheet_.prmFileReadClicked();
    refresh();
    // Emitted after refresh(), so receivers see the page already read.
    emit pageRead();
}

void StandardPageWidget::refresh()
{
    const torv::app::StandardPage& page = sheet_.standard;
    // The reset box is shown only when visibleReset is exactly 1.
    reset_->setVisible(page.visibleReset == 1);
    showCheck(reset_, page.resetMessage != 0);
    fileName_->setText(QString::fromStdString(page.fileField));
    // The port list is cleared and refilled on every refresh.
    showItems(port_, page.ports, page.portSelection);
    showPosition(speed_, page.speedIndex);
    showText(frequency_, page.frequencyText);
    showText(multiply_, page.multiplyText);
    showModes();
    showBlockLists();
}

void StandardPageWidget::showModes()
{
    const torv::app::StandardPage& page = sheet_.standard;
    chip_->setEnabled(page.chipEnabled);
    block_->setEnabled(page.blockEnabled);
    area_->setEnabled(page.areaEnabled);
    // No mode chosen (-1) unchecks all three, which an exclusive group refuses.
    modes_->setExclusive(false);
    for (QAbstractButton* button : modes_->buttons()) {
        // Blocking each button keeps toggled signals quiet while the checks are set.
        const QSignalBlocker quiet(button);
        // An operationMode of -1 matches no id, so all three buttons end unchecked.
        button->setChecked(modes_->id(button) == page.operationMode);
    }
    modes_->setExclusive(true);
}

void StandardPageWidget::showBlockLists()
{
    const torv::app::StandardPage& page = sheet_.standard;
    showItems(start_, page.startList, page.startBlockIndex);
    showItems(end_, page.endList, page.endBlockIndex);
    showCheck(showAddress_, page.showAddress != 0);
    // One flag enables or disables both block lists and the Show Address box together.
    start_->setEnabled(page.blockControlsEnabled);
    end_->setEnabled(page.blockControlsEnabled);
    showAddress_->setEnabled(page.blockControlsEnabled);
}

} // namespace torv::ui
