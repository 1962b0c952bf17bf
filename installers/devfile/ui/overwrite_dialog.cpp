/*
 * Shows the overwrite question as a dialog and reads the answer back from its radio buttons. The
 * constructor shows the file name, both versions and the advice chosen by sourceNewer. It then
 * ticks the choice and repeat buttons from question.preset, so the dialog opens at the previous
 * answer. setting turns the ticked buttons back into an OverwriteSetting after the dialog is
 * accepted.
 */
#include "installers/devfile/ui/overwrite_dialog.h"

#include "installers/devfile/messages.h"
#include "installers/devfile/ui/qt_texts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace torv::zarlin {

OverwriteDialog::OverwriteDialog(const OverwriteQuestion& question, int language, QWidget* parent)
    : QDialog(parent)
{
    setObjectName("overwriteDialog");
    setWindowTitle(qtText(msg::overwriteTitle, language));
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(QString::fromStdString(question.fileName), this);
    name->setObjectName("fileName");
    layout->addWidget(name);
    auto* versions = new QFormLayout;
    versions->addRow(qtText(msg::sourceVersionLabel, language),
                     new QLabel(QString::fromStdString(question.sourceVersion), this));
    versions->addRow(qtText(msg::destinationVersionLabel, language),
                     new QLabel(QString::fromStdString(question.destinationVersion), this));
    layout->addLayout(versions);
    // The advice depends only on sourceNewer: one text when the source is newer, the other in
    // every other case.
    auto* advice = new QLabel(
        qtText(question.sourceNewer ? msg::destinationOlder : msg::destinationNewer, language), this);
    advice->setObjectName("advice");
    layout->addWidget(advice);

    // Each group box is the parent of its own radio buttons, so the choice set and the repeat set
    // are exclusive separately, and one of each can be ticked.
    auto* choices = new QGroupBox(this);
    auto* choiceLayout = new QVBoxLayout(choices);
    newerOnly_ = new QRadioButton(qtText(msg::newerOnly, language), choices);
    always_ = new QRadioButton(qtText(msg::overwriteAlways, language), choices);
    never_ = new QRadioButton(qtText(msg::notOverwrite, language), choices);
    choiceLayout->addWidget(newerOnly_);
    choiceLayout->addWidget(always_);
    choiceLayout->addWidget(never_);
    layout->addWidget(choices);
    auto* repeat = new QGroupBox(this);
    auto* repeatLayout = new QVBoxLayout(repeat);
    askEvery_ = new QRadioButton(qtText(msg::askEveryFile, language), repeat);
    same_ = new QRadioButton(qtText(msg::sameSetting, language), repeat);
    repeatLayout->addWidget(askEvery_);
    repeatLayout->addWidget(same_);
    layout->addWidget(repeat);

    // The preset choice decides which of the three choice buttons starts ticked.
    switch (question.preset.choice) {
    case OverwriteChoice::newerOnly:
        newerOnly_->setChecked(true);
        break;
    case OverwriteChoice::always:
        always_->setChecked(true);
        break;
    case OverwriteChoice::never:
        never_->setChecked(true);
        break;
    }
    (question.preset.sameSetting ? same_ : askEvery_)->setChecked(true);

    // The standard buttons are relabelled with the program's own texts in the dialog's language.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(qtText(msg::okButton, language));
    buttons->button(QDialogButtonBox::Cancel)->setText(qtText(msg::cancelButton, language));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

OverwriteSetting OverwriteDialog::setting() const
{
    // When neither always nor never is ticked, choice keeps the value of a default
    // OverwriteSetting.
    OverwriteSetting result;
    if (always_->isChecked()) {
        result.choice = OverwriteChoice::always;
    } else if (never_->isChecked()) {
        result.choice = OverwriteChoice::never;
    }
    // sameSetting is true only when "same setting" is ticked; "ask every file" gives false.
    result.sameSetting = same_->isChecked();
    return result;
}

} // namespace torv::zarlin
