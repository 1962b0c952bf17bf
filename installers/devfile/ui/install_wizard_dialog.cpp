/*
 * Sets up the installation wizard's five pages and button labels, and routes between pages through
 * nextId from the model's answers instead of page order.
 */
#include "installers/devfile/ui/install_wizard_dialog.h"

#include "installers/devfile/messages.h"
#include "installers/devfile/ui/install_wizard_pages.h"
#include "installers/devfile/ui/qt_texts.h"

#include <QAbstractButton>
#include <QTimer>

namespace torv::zarlin {

InstallWizardDialog::InstallWizardDialog(InstallWizard& wizard, DevfileUi& ui, int language, QWidget* parent)
    : QWizard(parent), wizard_(wizard), ui_(ui), language_(language)
{
    setObjectName("installWizard");
    setWizardStyle(QWizard::ClassicStyle);
    setWindowTitle(qtText(msg::windowTitle, language));
    setOption(QWizard::NoCancelButtonOnLastPage);
    setPage(sourcePage, new SourcePage(*this));
    setPage(kindPage, new KindPage(*this));
    setPage(destPage, new DestPage(*this));
    setPage(startPage, new StartPage(*this));
    setPage(finishPage, new FinishPage(*this));
    setButtonText(QWizard::CancelButton, qtText(msg::cancelButton, language));
    setButtonText(QWizard::BackButton, qtText(msg::backButton, language));
    setButtonText(QWizard::NextButton, qtText(msg::nextButton, language));
    setButtonText(QWizard::CommitButton, qtText(msg::nextButton, language)); // Next starts the installation
    setButtonText(QWizard::FinishButton, qtText(msg::finishButton, language));
    if (wizard.fromCommandLine()) {
        // /X: the description page is passed over.
        setStartId(wizard.kindPageShown() ? kindPage : (silent() ? finishPage : destPage));
    }
    resize(620, 440);
}

int InstallWizardDialog::nextId() const
{
    // The kind page appears only when the model asks for it; a silent run skips the destination
    // and start pages, and -1 after the finish page ends the wizard.
    switch (currentId()) {
    case sourcePage:
        return wizard_.kindPageShown() ? kindPage : destPage;
    case kindPage:
        return silent() ? finishPage : destPage;
    case destPage:
        return startPage;
    case startPage:
        return finishPage;
    default:
        return -1;
    }
}

void InstallWizardDialog::endCancelled()
{
    // The zero-delay timer runs reject from the event loop after the caller has returned, not
    // inside the current handler.
    QTimer::singleShot(0, this, [this] { reject(); });
}

} // namespace torv::zarlin
