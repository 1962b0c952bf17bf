// The "Copying" dialog: runs the product copy on a worker thread, shows
// the file index and the source and destination of each file, and sets the
// cancel flag on "Cancel". The worker reaches the window only through
// queued calls; its questions (disk, overwrite) wait for the window thread's
// answer.
#pragma once

#include "installers/devfile/install_wizard.h"

#include <QDialog>

#include <atomic>

class QLabel;
class QProgressBar;

namespace torv::zarlin {

class CopyProgress : public QDialog, private CopyObserver, private DevfileUi {
    Q_OBJECT
public:
    CopyProgress(InstallWizard& wizard, DevfileUi& ui, int language, QWidget* parent);
    // Runs the copy to its end and returns its outcome.
    [[nodiscard]] CopyOutcome run();

private:
    // CopyObserver, on the worker thread.
    void beforeFile(int index, const std::string& text) override;
    bool askDisk(const std::string& label) override;
    bool cancelRequested() override { return cancel_.load(); }
    DevfileUi& questions() override { return *this; }
    // DevfileUi for the copy routine: forwarded to the window thread.
    BoxAnswer showBox(BoxKind kind, const std::string& text) override;
    std::optional<OverwriteSetting> askOverwrite(const OverwriteQuestion& question) override;
    std::optional<std::filesystem::path> chooseFolder(const std::string& title,
                                                      const std::filesystem::path& start) override;
    void refreshLists() override {}
    bool showAgreement(const std::string& text) override;

    InstallWizard& wizard_;
    DevfileUi& ui_;
    int language_;
    std::atomic<bool> cancel_{false};
    QProgressBar* bar_ = nullptr;
    QLabel* text_ = nullptr;
};

} // namespace torv::zarlin
