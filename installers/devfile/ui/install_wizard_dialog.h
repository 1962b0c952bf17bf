// The install wizard's window: five pages (description file, parts, device
// folder, summary, result) over the toolkit-free InstallWizard. With /X the
// description page is passed over; a silent run (no "$") also passes over
// the folder and summary pages and presses Finish after a success.
#pragma once

#include "installers/devfile/install_wizard.h"

#include <QWizard>

#include <vector>

class QAbstractButton;
class QLineEdit;
class QPlainTextEdit;
class QLabel;

namespace torv::zarlin {

class InstallWizardDialog : public QWizard {
    Q_OBJECT
public:
    enum PageId { sourcePage, kindPage, destPage, startPage, finishPage };

    InstallWizardDialog(InstallWizard& wizard, DevfileUi& ui, int language, QWidget* parent);
    [[nodiscard]] InstallWizard& core() { return wizard_; }
    [[nodiscard]] DevfileUi& ui() { return ui_; }
    [[nodiscard]] int language() const { return language_; }
    [[nodiscard]] bool silent() const { return wizard_.fromCommandLine() && !wizard_.interactive(); }
    [[nodiscard]] int nextId() const override;
    // Ends the wizard as cancelled (agreement refused, file list unreadable).
    void endCancelled();

private:
    InstallWizard& wizard_;
    DevfileUi& ui_;
    int language_;
};

} // namespace torv::zarlin
