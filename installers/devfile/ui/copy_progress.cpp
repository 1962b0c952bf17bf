/*
 * Runs the wizard's copy on a worker thread while this dialog's event loop runs on the window
 * thread. Progress reaches the window through queued calls that do not wait, while each question
 * blocks the worker until the window thread answers; Cancel only sets an atomic flag that the copy
 * polls.
 */
#include "installers/devfile/ui/copy_progress.h"

#include "installers/devfile/messages.h"
#include "installers/devfile/ui/qt_texts.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <thread>

namespace torv::zarlin {

CopyProgress::CopyProgress(InstallWizard& wizard, DevfileUi& ui, int language, QWidget* parent)
    : QDialog(parent), wizard_(wizard), ui_(ui), language_(language)
{
    setObjectName("copyProgress");
    setWindowTitle(qtText(msg::copyingTitle, language));
    auto* layout = new QVBoxLayout(this);
    bar_ = new QProgressBar(this);
    // The bar counts files, from 0 up to the plan's file count.
    bar_->setRange(0, fileCount(wizard.plan()));
    text_ = new QLabel("\n", this);
    text_->setMinimumWidth(480);
    auto* cancel = new QPushButton(qtText(msg::cancelButton, language), this);
    layout->addWidget(bar_);
    layout->addWidget(text_);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    connect(cancel, &QPushButton::clicked, this, [this] { cancel_ = true; });
}

CopyOutcome CopyProgress::run()
{
    CopyOutcome outcome;
    // outcome is written by the worker and read only after join returns.
    std::thread worker([this, &outcome] {
        outcome = wizard_.runCopy(*this);
        // The end: index -1 closes the dialog.
        QMetaObject::invokeMethod(
            this, [this] { accept(); }, Qt::QueuedConnection);
    });
    (void)exec();
    // exec returns once the queued accept has run on the window thread, and join then waits for
    // the worker to finish.
    worker.join();
    return outcome;
}

void CopyProgress::beforeFile(int index, const std::string& text)
{
    // The text is converted on the worker thread and the lambda holds copies, since the worker
    // goes on before the window thread runs it.
    const QString shown = QString::fromStdString(text);
    QMetaObject::invokeMethod(
        this,
        [this, index, shown] {
            bar_->setValue(index);
            text_->setText(shown);
        },
        Qt::QueuedConnection);
}

bool CopyProgress::askDisk(const std::string& label)
{
    const std::string question = message(msg::changeDiskText, language_) + "\n\n" + label;
    BoxAnswer answer = BoxAnswer::cancel;
    QMetaObject::invokeMethod(
        this, [&] { answer = ui_.showBox(BoxKind::changeDisk, question); }, Qt::BlockingQueuedConnection);
    return answer == BoxAnswer::ok;
}

BoxAnswer CopyProgress::showBox(BoxKind kind, const std::string& text)
{
    BoxAnswer answer = BoxAnswer::cancel;
    QMetaObject::invokeMethod(
        this, [&] { answer = ui_.showBox(kind, text); }, Qt::BlockingQueuedConnection);
    return answer;
}

std::optional<OverwriteSetting> CopyProgress::askOverwrite(const OverwriteQuestion& question)
{
    std::optional<OverwriteSetting> answer;
    QMetaObject::invokeMethod(
        this, [&] { answer = ui_.askOverwrite(question); }, Qt::BlockingQueuedConnection);
    return answer;
}

std::optional<std::filesystem::path> CopyProgress::chooseFolder(const std::string&,
                                                                const std::filesystem::path&)
{
    return std::nullopt; // the copy never asks for a folder
}

bool CopyProgress::showAgreement(const std::string&)
{
    return false; // the copy never shows the agreement
}

} // namespace torv::zarlin
