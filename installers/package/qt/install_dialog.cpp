/*
 * Shows the Installer's model in a Qt dialog and forwards each user action to it. The widgets are
 * built once from the install list in the constructor; showModel then copies the model's values
 * into them, with showing_ set so that the change signals this raises are not forwarded back as
 * user actions. The device row is built only for a device layout, and showModel checks
 * deviceGroup_ for null before touching it. Device search and the version box are modal dialogs
 * opened from a button, the context menu or main.
 */
#include "installers/package/qt/install_dialog.h"

#include "installers/package/install_texts.h"
#include "installers/package/qt/qt_install_window.h"
#include "installers/package/tool_list.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>
#include <QVBoxLayout>

namespace torv::install {

namespace {

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

QString versionText()
{
    // TORV_VERSION has to be a string literal here, because it is joined to "Install V" by literal
    // concatenation.
    return QStringLiteral("Install V" TORV_VERSION);
}

} // namespace

InstallDialog::InstallDialog(Installer& installer, QWidget* parent) : QDialog(parent), installer_(installer)
{
    setWindowTitle(text(labelTitle));
    setWindowIcon(style()->standardIcon(QStyle::SP_DriveCDIcon));
    auto* layout = new QVBoxLayout(this);
    if (installer_.list().deviceLayout()) {
        buildDeviceGroup(layout);
    }
    buildToolGroup(layout);
    buildDestination(layout);
    auto* buttons = new QHBoxLayout;
    install_ = new QPushButton(text(labelInstall));
    auto* exitButton = new QPushButton(text(labelExit));
    buttons->addStretch();
    buttons->addWidget(install_);
    buttons->addWidget(exitButton);
    layout->addLayout(buttons);
    connect(install_, &QPushButton::clicked, this, [this] { installer_.install(); });
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
    // The stand-in for the system menu's "&About..." entry.
    auto* about = new QAction(text(textAbout), this);
    connect(about, &QAction::triggered, this, &InstallDialog::showAbout);
    addAction(about);
    // Right-clicking the dialog shows its actions, so the About entry appears as a context menu.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    // The device row makes the window 100 pixels taller.
    resize(620, installer_.list().deviceLayout() ? 600 : 500);
    showModel();
}

QString InstallDialog::text(int id) const
{
    // Every label comes from the text table at the installer's language offset.
    return qtext(id, installer_.offset());
}

void InstallDialog::buildDeviceGroup(QVBoxLayout* layout)
{
    deviceGroup_ = new QCheckBox(text(labelDeviceGroup));
    devices_ = new QComboBox;
    for (const DeviceProduct& product : installer_.list().deviceProducts) {
        // Entries are added in deviceProducts order, so a combo index is the product index that
        // chooseDevice receives.
        devices_->addItem(fromStd(product.entryText()));
    }
    search_ = new QPushButton(text(labelSearch));
    auto* row = new QHBoxLayout;
    row->addWidget(devices_, 1);
    row->addWidget(search_);
    layout->addWidget(deviceGroup_);
    layout->addLayout(row);
    connect(deviceGroup_, &QCheckBox::clicked, this,
            [this](bool ticked) { installer_.setDeviceGroup(ticked); });
    // activated fires only on a user's choice, not on setCurrentIndex in showModel, so no showing_
    // guard is needed.
    connect(devices_, &QComboBox::activated, this, [this](int index) { installer_.chooseDevice(index); });
    connect(search_, &QPushButton::clicked, this, &InstallDialog::openDeviceSearch);
}

void InstallDialog::buildToolGroup(QVBoxLayout* layout)
{
    toolGroup_ = new QCheckBox(text(labelToolGroup));
    tools_ = new QTreeWidget;
    tools_->setColumnCount(2);
    tools_->setHeaderLabels({text(textProductColumn), text(textSizeColumn)});
    tools_->setRootIsDecorated(false);
    tools_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The product column width comes from the install list; the size column is fixed at 80.
    tools_->header()->resizeSection(0, installer_.list().productColumnSize);
    tools_->header()->resizeSection(1, 80);
    const std::vector<ToolProduct>& products = installer_.list().products;
    for (std::size_t i = 0; i < products.size(); ++i) {
        auto* item = new QTreeWidgetItem(tools_);
        // Row i shows products[i], so indexOfTopLevelItem gives the product index that selectTool
        // and setTicks use.
        item->setText(0, fromStd(indentedName(products, static_cast<int>(i))));
        item->setText(1, fromStd(sizeColumn(products[i])));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        // Only the flag is set here; the check state is first set by showModel, after itemChanged
        // has been connected.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
    explanation_ = new QPlainTextEdit;
    explanation_->setReadOnly(true);
    explanation_->setMaximumHeight(110);
    // Japanese text uses a CJK typewriter-style font in both the product list and the explanation.
    if (installer_.offset() == japaneseOffset) {
        QFont font(QStringLiteral("Noto Sans Mono CJK JP"));
        font.setStyleHint(QFont::TypeWriter);
        tools_->setFont(font);
        explanation_->setFont(font);
    }
    layout->addWidget(toolGroup_);
    layout->addWidget(tools_, 1);
    layout->addWidget(explanation_);
    // clicked fires only on a user's click, so setChecked in showModel never reaches setToolGroup;
    // unticking also drops the row selection.
    connect(toolGroup_, &QCheckBox::clicked, this, [this](bool ticked) {
        installer_.setToolGroup(ticked);
        if (!ticked) {
            tools_->clearSelection();
        }
    });
    connect(tools_, &QTreeWidget::itemChanged, this, [this] { onItemChanged(); });
    connect(tools_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Skips changes raised while showModel fills the tree and a null current item.
        if (!showing_ && item != nullptr) {
            installer_.selectTool(tools_->indexOfTopLevelItem(item));
        }
    });
}

void InstallDialog::buildDestination(QVBoxLayout* layout)
{
    destination_ = new QLineEdit;
    auto* browse = new QPushButton(text(labelBrowse));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(text(labelDestination)));
    row->addWidget(destination_, 1);
    row->addWidget(browse);
    layout->addLayout(row);
    drive_ = new QLineEdit;
    available_ = new QLineEdit;
    required_ = new QLineEdit;
    auto* fields = new QHBoxLayout;
    // Each pair is a label text id and its read-only field; only showModel writes their values.
    for (auto [label, field] : {std::pair{labelDrive, drive_}, std::pair{labelAvailable, available_},
                                std::pair{labelRequired, required_}}) {
        field->setReadOnly(true);
        fields->addWidget(new QLabel(text(label)));
        fields->addWidget(field, 1);
    }
    layout->addLayout(fields);
    // textEdited fires only on typing, unlike textChanged, so setText in showModel is not sent
    // back to the model.
    connect(destination_, &QLineEdit::textEdited, this,
            [this](const QString& value) { installer_.setDestination(value.toStdString()); });
    connect(browse, &QPushButton::clicked, this, &InstallDialog::onBrowse);
}

void InstallDialog::showModel()
{
    showing_ = true;
    if (deviceGroup_ != nullptr) {
        deviceGroup_->setChecked(installer_.deviceGroupTicked());
        deviceGroup_->setEnabled(installer_.deviceGroupEnabled());
        bool active = installer_.deviceGroupEnabled() && installer_.deviceGroupTicked();
        devices_->setEnabled(active);
        search_->setEnabled(active);
        // A chosen device of -1 leaves the combo with no current entry.
        devices_->setCurrentIndex(installer_.chosenDevice());
    }
    toolGroup_->setChecked(installer_.toolGroupTicked());
    toolGroup_->setEnabled(installer_.toolGroupEnabled());
    tools_->setEnabled(installer_.toolGroupEnabled() && installer_.toolGroupTicked());
    const std::vector<bool>& ticks = installer_.ticks();
    // Stops at the shorter of the rows and the ticks, so a size mismatch never indexes past
    // either.
    for (int i = 0; i < tools_->topLevelItemCount() && static_cast<std::size_t>(i) < ticks.size(); ++i) {
        tools_->topLevelItem(i)->setCheckState(0, ticks[static_cast<std::size_t>(i)] ? Qt::Checked
                                                                                     : Qt::Unchecked);
    }
    // Setting only on a change keeps the explanation's scroll position and the destination's
    // cursor while the user types, since setting the text resets both.
    if (explanation_->toPlainText() != fromStd(installer_.explanation())) {
        explanation_->setPlainText(fromStd(installer_.explanation()));
    }
    if (destination_->text() != fromStd(installer_.destination())) {
        destination_->setText(fromStd(installer_.destination()));
    }
    drive_->setText(fromStd(installer_.drive()));
    available_->setText(fromStd(installer_.availableText()));
    required_->setText(fromStd(installer_.requiredText()));
    install_->setEnabled(installer_.installEnabled());
    showing_ = false;
}

void InstallDialog::onItemChanged()
{
    if (showing_) {
        return;
    }
    // Sends every row's state, not just the changed row, so the model receives the whole tick list
    // at once.
    std::vector<bool> wanted;
    for (int i = 0; i < tools_->topLevelItemCount(); ++i) {
        wanted.push_back(tools_->topLevelItem(i)->checkState(0) == Qt::Checked);
    }
    installer_.setTicks(wanted);
}

void InstallDialog::onBrowse()
{
    // Starts at the field's current text; a cancelled choice returns an empty string and changes
    // nothing.
    QString folder =
        QFileDialog::getExistingDirectory(this, text(textDestinationTitle), destination_->text());
    if (!folder.isEmpty()) {
        // The field shows the new folder once showModel runs.
        installer_.setDestination(folder.toStdString());
    }
}

void InstallDialog::openDeviceSearch()
{
    // Lives on the stack; the combo and buttons are owned by it through its layout and go with it.
    QDialog search(this);
    search.setWindowTitle(text(labelSearchTitle));
    auto* layout = new QFormLayout(&search);
    auto* names = new QComboBox;
    for (const std::string& name : installer_.searchNames()) {
        names->addItem(fromStd(name));
    }
    layout->addRow(text(labelSearchDevice), names);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &search, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &search, &QDialog::reject);
    // OK with an empty name list does nothing; a chosen name is passed as text, not as an index.
    if (search.exec() == QDialog::Accepted && names->currentIndex() >= 0) {
        installer_.searchDevice(names->currentText().toStdString());
        // After a search the device combo takes the focus.
        devices_->setFocus();
    }
}

void InstallDialog::showAbout()
{
    // The box shows "Install" over the version line, under the version title.
    QMessageBox::about(this, text(labelVersionTitle), QStringLiteral("Install\n") + versionText());
}

} // namespace torv::install
