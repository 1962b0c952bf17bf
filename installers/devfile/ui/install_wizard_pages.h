// The pages of the install wizard's window.
#pragma once

#include "installers/devfile/ui/install_wizard_dialog.h"

#include <QWizardPage>

#include <vector>

class QAbstractButton;
class QLineEdit;
class QPlainTextEdit;
class QLabel;

namespace torv::zarlin {

// First page: a path field and a browse button. Next needs a non-empty path that the core accepts.
class SourcePage : public QWizardPage {
    Q_OBJECT
public:
    explicit SourcePage(InstallWizardDialog& wizard);
    [[nodiscard]] bool isComplete() const override;
    [[nodiscard]] bool validatePage() override;

private:
    InstallWizardDialog& wizard_;
    QLineEdit* path_ = nullptr;
};

// Parts page: one tick button per part, rebuilt on every entry from the core's list of parts.
class KindPage : public QWizardPage {
    Q_OBJECT
public:
    explicit KindPage(InstallWizardDialog& wizard);
    void initializePage() override;
    [[nodiscard]] bool isComplete() const override;

private:
    void showTicks();
    InstallWizardDialog& wizard_;
    // Buttons in part order, so that index i is part i; initializePage deletes them and fills them
    // again.
    std::vector<QAbstractButton*> buttons_;
};

class DestPage : public QWizardPage {
    Q_OBJECT
public:
    explicit DestPage(InstallWizardDialog& wizard);
    void initializePage() override;
    [[nodiscard]] bool isComplete() const override;
    [[nodiscard]] bool validatePage() override;

private:
    InstallWizardDialog& wizard_;
    QLineEdit* folder_ = nullptr;
};

// Commit page that prepares the start and shows the core's summary as read-only text.
class StartPage : public QWizardPage {
    Q_OBJECT
public:
    explicit StartPage(InstallWizardDialog& wizard);
    void initializePage() override;

private:
    InstallWizardDialog& wizard_;
    QPlainTextEdit* summary_ = nullptr;
};

// Result page that runs the copy and shows the core's finishing text.
class FinishPage : public QWizardPage {
    Q_OBJECT
public:
    explicit FinishPage(InstallWizardDialog& wizard);
    void initializePage() override;

private:
    void install();
    InstallWizardDialog& wizard_;
    QLabel* result_ = nullptr;
    // Set on first entry, so that install is scheduled only once.
    bool done_ = false;
};

} // namespace torv::zarlin
