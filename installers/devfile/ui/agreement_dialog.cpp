/*
 * Builds the agreement dialog from the text and the language's labels, and askAgreement runs it
 * modally and turns its result into yes or no.
 */
#include "installers/devfile/ui/agreement_dialog.h"

#include "installers/devfile/messages.h"
#include "installers/devfile/ui/qt_texts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace torv::zarlin {

std::unique_ptr<QDialog> makeAgreementDialog(const std::string& text, int language, QWidget* parent)
{
    auto made = std::make_unique<QDialog>(parent);
    QDialog& dialog = *made;
    dialog.setObjectName("agreementDialog");
    dialog.setWindowTitle(qtText(msg::agreementTitle, language));
    auto* layout = new QVBoxLayout(&dialog);
    auto* view = new QPlainTextEdit(QString::fromStdString(text), &dialog);
    view->setReadOnly(true);
    layout->addWidget(view);
    auto* buttons = new QDialogButtonBox(&dialog);
    // Agree holds the accept role and the other button the reject role, so only Agree makes exec
    // return Accepted; closing the window counts as rejecting.
    QPushButton* agree = buttons->addButton(qtText(msg::agreeButton, language), QDialogButtonBox::AcceptRole);
    buttons->addButton(qtText(msg::disagreeButton, language), QDialogButtonBox::RejectRole);
    agree->setObjectName("agree");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(560, 420);
    return made;
}

bool askAgreement(const std::string& text, int language, QWidget* parent)
{
    // The dialog is owned by the temporary pointer and destroyed as soon as exec returns.
    return makeAgreementDialog(text, language, parent)->exec() == QDialog::Accepted;
}

} // namespace torv::zarlin
