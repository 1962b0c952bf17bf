/*
 * Lists "All" followed by every series the model names, and copies the chosen row's folder from
 * the model into an editable line that Browse can replace. The caller reads series() and folder()
 * once the dialog is accepted.
 */
#include "installers/devfile/ui/change_dir_dialog.h"

#include "installers/devfile/messages.h"
#include "installers/devfile/ui/qt_texts.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace torv::zarlin {

ChangeDirDialog::ChangeDirDialog(MainModel& model, int language, QWidget* parent)
    : QDialog(parent), model_(model), language_(language)
{
    setObjectName("changeDirDialog");
    setWindowTitle(qtText(msg::changeDirTitle, language));
    auto* layout = new QGridLayout(this);
    auto* seriesLabel = new QLabel(qtText(msg::seriesLabel, language), this);
    series_ = new QListWidget(this);
    series_->setObjectName("series");
    seriesLabel->setBuddy(series_);
    // Row 0 is always "All", so series rows start at 1.
    series_->addItem(qtText(msg::allSeries, language));
    for (const auto& name : model.seriesNames()) {
        series_->addItem(QString::fromStdString(name));
    }
    auto* folderLabel = new QLabel(qtText(msg::directoryLabel, language), this);
    folder_ = new QLineEdit(this);
    folder_->setObjectName("folder");
    folderLabel->setBuddy(folder_);
    auto* browseButton = new QPushButton(qtText(msg::browseButton, language), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(qtText(msg::okButton, language));
    buttons->button(QDialogButtonBox::Cancel)->setText(qtText(msg::cancelButton, language));
    layout->addWidget(seriesLabel, 0, 0);
    layout->addWidget(series_, 1, 0, 1, 2);
    layout->addWidget(folderLabel, 2, 0);
    layout->addWidget(folder_, 3, 0);
    layout->addWidget(browseButton, 3, 1);
    layout->addWidget(buttons, 4, 0, 1, 2);
    // Changing rows overwrites any typed folder with the model's folder for the new row.
    connect(series_, &QListWidget::currentRowChanged, this, [this] { showFolder(); });
    connect(browseButton, &QPushButton::clicked, this, [this] { browse(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Set after the connections so the row change runs showFolder and fills the line for "All" on
    // opening.
    series_->setCurrentRow(0);
}

std::optional<std::string> ChangeDirDialog::series() const
{
    // Row 0 ("All") and -1 (no row chosen) both give nothing.
    if (series_->currentRow() <= 0) {
        return std::nullopt;
    }
    return series_->currentItem()->text().toStdString();
}

std::string ChangeDirDialog::folder() const
{
    return folder_->text().toStdString();
}

void ChangeDirDialog::showFolder()
{
    // The model is asked with nothing for "All" and with the series name otherwise.
    folder_->setText(QString::fromStdString(model_.folderFor(series())));
}

void ChangeDirDialog::browse()
{
    const QString chosen =
        QFileDialog::getExistingDirectory(this, qtText(msg::browseTitle, language_), folder_->text());
    // A cancelled picker returns an empty string, which leaves the line as it was; the picker
    // starts at the line's current text.
    if (!chosen.isEmpty()) {
        folder_->setText(chosen);
    }
}

} // namespace torv::zarlin
