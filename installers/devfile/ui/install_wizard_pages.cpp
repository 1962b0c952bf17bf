/*
 * Builds the install window's pages. Each page holds a reference to the InstallWizardDialog and
 * hands the user's input to its InstallWizard core. SourcePage gives the typed description path to
 * acceptSource, KindPage turns the core's parts into tick buttons that mirror the core's
 * selection, DestPage proposes and stores the device folder, and StartPage prepares the start and
 * shows the summary. FinishPage runs the copy once, deferred to the event loop, then shows the
 * core's result text. In a silent run it also does the folder and summary steps itself, because
 * those pages are passed over.
 */
#include "installers/devfile/ui/install_wizard_pages.h"

#include "installers/devfile/messages.h"
#include "installers/devfile/ui/copy_progress.h"
#include "installers/devfile/ui/qt_texts.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace torv::zarlin {

SourcePage::SourcePage(InstallWizardDialog& wizard) : wizard_(wizard)
{
    setObjectName("sourcePage");
    setTitle(qtText(msg::pageSource, wizard.language()));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(qtText(msg::descriptionLabel, wizard.language()), this));
    auto* row = new QHBoxLayout;
    path_ = new QLineEdit(this);
    path_->setObjectName("descriptionPath");
    auto* browse = new QPushButton(qtText(msg::browseFileButton, wizard.language()), this);
    row->addWidget(path_, 1);
    row->addWidget(browse);
    layout->addLayout(row);
    layout->addStretch();
    // Every edit re-asks isComplete, so Next turns off as soon as the field becomes empty and back
    // on when it gets text.
    connect(path_, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);
    connect(browse, &QPushButton::clicked, this, [this] {
        // The file dialog opens at whatever path is typed at the moment.
        const QString chosen = QFileDialog::getOpenFileName(this, QString(), path_->text(),
                                                            "Install Setting(???setup.ini);;All files(*.*)",
                                                            nullptr, QFileDialog::Option(0));
        // An empty result means the dialog was cancelled, so the typed path is kept.
        if (!chosen.isEmpty()) {
            path_->setText(chosen);
        }
    });
}

bool SourcePage::isComplete() const
{
    return !path_->text().isEmpty();
}

bool SourcePage::validatePage()
{
    // Returning false keeps the wizard on this page, so a source the core refuses can be corrected
    // and tried again.
    if (wizard_.core().acceptSource(path_->text().toStdString())) {
        return true;
    }
    // A refusal the core marks as cancelled (for example, a refused agreement) closes the whole
    // wizard instead of staying on the page.
    if (wizard_.core().cancelled()) {
        wizard_.endCancelled();
    }
    return false;
}

KindPage::KindPage(InstallWizardDialog& wizard) : wizard_(wizard)
{
    setObjectName("kindPage");
    setTitle(qtText(msg::pageKind, wizard.language()));
    // The layout is not kept in a variable, because initializePage reaches it through layout()
    // when it adds the part buttons.
    new QVBoxLayout(this);
}

// This runs each time the page is entered with Next, so the buttons from an earlier visit are
// deleted first; otherwise every visit would add another set.
void KindPage::initializePage()
{
    for (auto* button : buttons_) {
        delete button;
    }
    buttons_.clear();
    const auto& parts = wizard_.core().product().parts;
    // No more than maxParts buttons are made, and parts past that limit get no button; button
    // index i always stands for part i, which the click handler and showTicks rely on.
    for (std::size_t part = 0; part < parts.size() && part < maxParts; ++part) {
        QAbstractButton* button = nullptr;
        const QString name = QString::fromStdString(parts[part].name);
        if (parts[part].exclusive) {
            auto* radio = new QRadioButton(name, this);
            // Exclusive parts look like radio buttons, but Qt's own exclusivity is off; the core's
            // togglePart decides what gets unticked, and showTicks then copies that decision onto
            // every button.
            radio->setAutoExclusive(false);
            button = radio;
        } else {
            button = new QCheckBox(name, this);
        }
        button->setObjectName(QString("part%1").arg(part));
        layout()->addWidget(button);
        // Qt has already flipped the clicked button. The core is then updated, all ticks are
        // overwritten from the core's selection, and the Next state is re-queried.
        connect(button, &QAbstractButton::clicked, this, [this, part] {
            wizard_.core().togglePart(part);
            showTicks();
            emit completeChanged();
        });
        buttons_.push_back(button);
    }
    showTicks();
}

void KindPage::showTicks()
{
    const auto& selected = wizard_.core().selected();
    for (std::size_t part = 0; part < buttons_.size(); ++part) {
        // selected is indexed by part number, so it must have an entry for every shown button.
        buttons_[part]->setChecked(selected[part]);
    }
}

bool KindPage::isComplete() const
{
    // Whether Next is enabled is decided only by the core, for example when a required part is
    // unticked.
    return wizard_.core().kindNextEnabled();
}

DestPage::DestPage(InstallWizardDialog& wizard) : wizard_(wizard)
{
    setObjectName("destPage");
    setTitle(qtText(msg::pageDest, wizard.language()));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(qtText(msg::devFolderLabel, wizard.language()), this));
    folder_ = new QLineEdit(this);
    folder_->setObjectName("devFolder");
    layout->addWidget(folder_);
    layout->addStretch();
    connect(folder_, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);
}

void DestPage::initializePage()
{
    // Every entry into the page replaces an earlier edit with the core's proposal.
    folder_->setText(QString::fromStdString(wizard_.core().proposedDevFolder()));
}

bool DestPage::isComplete() const
{
    return !folder_->text().isEmpty();
}

bool DestPage::validatePage()
{
    // The folder text is stored as typed, with no check, and the page always lets the wizard go
    // on.
    wizard_.core().setDevFolder(folder_->text().toStdString());
    return true;
}

StartPage::StartPage(InstallWizardDialog& wizard) : wizard_(wizard)
{
    setObjectName("startPage");
    setTitle(qtText(msg::pageStart, wizard.language()));
    // As the commit page, its Next button commits the install, and the user can't go back to the
    // earlier pages.
    setCommitPage(true);
    auto* layout = new QVBoxLayout(this);
    summary_ = new QPlainTextEdit(this);
    summary_->setReadOnly(true);
    layout->addWidget(summary_);
}

void StartPage::initializePage()
{
    // If preparation fails, the wizard ends before any summary is shown.
    if (!wizard_.core().prepareStart()) {
        wizard_.endCancelled();
        return;
    }
    summary_->setPlainText(QString::fromStdString(wizard_.core().summary()));
}

FinishPage::FinishPage(InstallWizardDialog& wizard) : wizard_(wizard)
{
    setObjectName("finishPage");
    setTitle(qtText(msg::pageFinish, wizard.language()));
    auto* layout = new QVBoxLayout(this);
    result_ = new QLabel(this);
    result_->setWordWrap(true);
    result_->setObjectName("result");
    layout->addWidget(result_);
    layout->addStretch();
}

void FinishPage::initializePage()
{
    // done_ makes sure the copy starts only once, even if the page is entered again.
    if (!done_) {
        done_ = true;
        // The zero-delay timer lets initializePage return first, so the finish page is shown
        // before the copy starts.
        QTimer::singleShot(0, this, [this] { install(); });
    }
}

void FinishPage::install()
{
    InstallWizard& core = wizard_.core();
    if (wizard_.silent()) {
        // Silent: the folder and summary pages complete themselves.
        core.setDevFolder(core.proposedDevFolder());
        if (!core.prepareStart()) {
            wizard_.reject();
            return;
        }
    }
    // The copy runs inside CopyProgress, with the wizard as parent, and its outcome decides the
    // result of finishInstallation.
    CopyProgress progress(core, wizard_.ui(), wizard_.language(), &wizard_);
    const CopyOutcome copy = progress.run();
    const InstallResult result = core.finishInstallation(copy);
    result_->setText(QString::fromStdString(core.finishText()));
    // Only a failed or partial install relabels the Finish button, using the core's text.
    if (result != InstallResult::success) {
        wizard_.setButtonText(QWizard::FinishButton, QString::fromStdString(core.finishButton()));
    }
    // Only a silent run that succeeded closes itself; otherwise the result stays on screen until
    // the user presses Finish.
    if (result == InstallResult::success && wizard_.silent()) {
        wizard_.accept();
    }
}

} // namespace torv::zarlin
