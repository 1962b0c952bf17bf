/*
 * Puts the core's questions in front of the user as Qt dialogs, parented to parent_ and worded in
 * language_. showBox maps each BoxKind to a set of buttons and an icon, then relabels the standard
 * buttons with the program's own texts. It turns the pressed button back into a BoxAnswer. The
 * overwrite and folder questions return std::nullopt when their dialog is cancelled.
 */
#include "installers/devfile/ui/qt_asker.h"

#include "installers/devfile/messages.h"
#include "installers/devfile/ui/agreement_dialog.h"
#include "installers/devfile/ui/overwrite_dialog.h"
#include "installers/devfile/ui/qt_texts.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>

#include <utility>

namespace torv::zarlin {

BoxAnswer QtAsker::showBox(BoxKind kind, const std::string& boxText)
{
    QMessageBox box(parent_);
    box.setWindowTitle(qtText(msg::windowTitle, language_));
    box.setText(QString::fromStdString(boxText));
    switch (kind) {
    case BoxKind::okCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setIcon(QMessageBox::Warning);
        break;
    case BoxKind::yesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setIcon(QMessageBox::Question);
        break;
    case BoxKind::information:
        box.setStandardButtons(QMessageBox::Ok);
        box.setIcon(QMessageBox::Information);
        break;
    case BoxKind::stop:
        box.setStandardButtons(QMessageBox::Ok);
        box.setIcon(QMessageBox::Critical);
        break;
    case BoxKind::plain:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case BoxKind::changeDisk:
        // A change-disk box replaces the usual window title with its own.
        box.setWindowTitle(qtText(msg::changeDiskTitle, language_));
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setIcon(QMessageBox::Information);
        break;
    }
    // Each standard button is paired with the message id of its label.
    const std::pair<QMessageBox::StandardButton, int> labels[] = {{QMessageBox::Ok, msg::okButton},
                                                                  {QMessageBox::Cancel, msg::cancelButton},
                                                                  {QMessageBox::Yes, msg::yesButton},
                                                                  {QMessageBox::No, msg::noButton}};
    for (const auto& [button, id] : labels) {
        // box.button gives null for a button this kind doesn't show, so only the buttons present
        // are relabelled.
        if (QAbstractButton* shown = box.button(button)) {
            shown->setText(qtText(id, language_));
        }
    }
    switch (box.exec()) {
    case QMessageBox::Ok:
        return BoxAnswer::ok;
    case QMessageBox::Yes:
        return BoxAnswer::yes;
    case QMessageBox::No:
        return BoxAnswer::no;
    default:
        // Cancel, or closing the box without pressing a button, ends up here; on a yes/no box that
        // counts as No.
        return kind == BoxKind::yesNo ? BoxAnswer::no : BoxAnswer::cancel;
    }
}

bool QtAsker::showAgreement(const std::string& agreement)
{
    return askAgreement(agreement, language_, parent_);
}

std::optional<OverwriteSetting> QtAsker::askOverwrite(const OverwriteQuestion& question)
{
    OverwriteDialog dialog(question, language_, parent_);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // The setting is read only after acceptance, so a cancelled dialog never hands back a
    // half-chosen answer.
    return dialog.setting();
}

std::optional<std::filesystem::path> QtAsker::chooseFolder(const std::string& title,
                                                           const std::filesystem::path& start)
{
    const QString chosen = QFileDialog::getExistingDirectory(parent_, QString::fromStdString(title),
                                                             QString::fromStdString(start.string()));
    // An empty result means the folder dialog was cancelled.
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(chosen.toStdString());
}

} // namespace torv::zarlin
