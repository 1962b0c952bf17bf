/*
 * Implements the installer's window on Qt: message boxes that return the user's answer, minimising
 * and restoring the attached dialog, and a waiting box that the caller polls while it waits.
 * attach supplies the dialog, the refresh callback and the string-table offset; before it is
 * called, boxes have no parent and refresh does nothing. showBox and restore close the waiting box
 * first. showBox and keepWaiting both consult stopRequested, so an ending session gets a negative
 * answer from either.
 */
#include "installers/package/qt/qt_install_window.h"

#include "installers/package/install_texts.h"

#include <QApplication>
#include <QMessageBox>

namespace torv::install {

QString qtext(int id, int offset)
{
    std::string_view text = installText(id, offset);
    // The length is passed explicitly, so the text does not need a terminating NUL.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QtInstallWindow::QtInstallWindow(std::function<bool()> stopRequested, QString title)
    : stopRequested_(std::move(stopRequested)), title_(std::move(title))
{}

void QtInstallWindow::attach(QWidget* dialog, std::function<void()> refresh, int offset)
{
    dialog_ = dialog;
    refresh_ = std::move(refresh);
    offset_ = offset;
}

BoxAnswer QtInstallWindow::showBox(BoxKind kind, const std::string& text)
{
    closeWaitBox();
    // The session is ending: nobody is there to answer; never OK a question,
    // never say Yes to a restart.
    if (stopRequested_ && stopRequested_()) {
        // For example, okCancel gives cancel, yesNo gives no, and every other kind gives ok.
        return kind == BoxKind::okCancel ? BoxAnswer::cancel
                                         : (kind == BoxKind::yesNo ? BoxAnswer::no : BoxAnswer::ok);
    }
    // dialog_ is a QPointer, so data() yields null once the dialog is destroyed, and the box then
    // has no parent.
    QMessageBox box(dialog_.data());
    box.setWindowTitle(title_);
    box.setText(QString::fromStdString(text));
    switch (kind) {
    case BoxKind::plain:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case BoxKind::information:
        box.setIcon(QMessageBox::Information);
        break;
    case BoxKind::question:
        box.setIcon(QMessageBox::Question);
        break;
    case BoxKind::okCancel:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case BoxKind::yesNo:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // No is the default button, so pressing Enter does not agree to the question.
        box.setDefaultButton(QMessageBox::No);
        break;
    case BoxKind::stop:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    // Kinds without setStandardButtons show QMessageBox's single OK button; any result other than
    // Cancel, Yes or No maps to ok.
    int answer = box.exec();
    if (answer == QMessageBox::Cancel) {
        return BoxAnswer::cancel;
    }
    if (answer == QMessageBox::Yes) {
        return BoxAnswer::yes;
    }
    if (answer == QMessageBox::No) {
        return BoxAnswer::no;
    }
    return BoxAnswer::ok;
}

void QtInstallWindow::refresh()
{
    if (refresh_) {
        refresh_();
    }
}

void QtInstallWindow::minimise()
{
    if (dialog_) {
        // The dialog is disabled, not just minimised, so it takes no input until restore enables
        // it again.
        dialog_->setEnabled(false);
        dialog_->showMinimized();
    }
}

void QtInstallWindow::restore()
{
    closeWaitBox();
    if (dialog_) {
        dialog_->setEnabled(true);
        dialog_->showNormal();
    }
}

bool QtInstallWindow::keepWaiting()
{
    if (!waitBox_) {
        // Built lazily on the first poll, with no parent. A 0..0 range makes it a busy indicator
        // with no progress figure. WA_DeleteOnClose deletes it when it closes, and the QPointer
        // then reads null.
        waitBox_ = new QProgressDialog(qtext(labelWaiting, offset_), qtext(labelGiveUp, offset_), 0, 0);
        waitBox_->setWindowTitle(title_);
        waitBox_->setAttribute(Qt::WA_DeleteOnClose);
        waitBox_->setMinimumDuration(0);
        waitBox_->show();
    }
    // Events are handled for up to 20 ms per poll, so the UI keeps repainting and a click on the
    // Give-up button is seen.
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (stopRequested_ && stopRequested_()) {
        return false;
    }
    return !waitBox_->wasCanceled();
}

void QtInstallWindow::closeWaitBox()
{
    if (waitBox_) {
        waitBox_->close();
        // The box deletes itself on close. Clearing the pointer makes the next keepWaiting build a
        // fresh box.
        waitBox_ = nullptr;
    }
}

} // namespace torv::install
