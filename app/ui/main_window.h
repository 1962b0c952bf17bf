// torv's main window: menus, toolbar and status bar; the log on the left, the
// status panel and the progress bar on the right. It shows what the core
// gives it and asks what the core asks; every decision is the core's.
#pragma once

#include "app/controller/controller_window.h"
#include "app/controller/programmer_controller.h"
#include "app/ui/commands.h"

#include <QMainWindow>

#include <map>
#include <memory>
#include <string>

class QDialog;
class QLabel;
class QSocketNotifier;
class QToolBar;

namespace torv::ui {

class LogView;
class PercentBar;
class StatusPanel;

class MainWindow : public QMainWindow, public app::ControllerWindow {
    Q_OBJECT
public:
    // `version`: the program's version ("1.10.0"), shown by the About box.
    explicit MainWindow(std::string version, QWidget* parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the core over `paths` and runs its start-up; the library's
    // notices then reach the core as queued calls on this window's thread.
    void start(app::ControllerPaths paths);
    [[nodiscard]] app::ProgrammerController* controller() const { return controller_.get(); }
    // Closes the window as Quit does once `descriptor` becomes readable (the
    // stop signals' pipe), but never inside a command's wait.
    void closeWhenReadable(int descriptor);
    [[nodiscard]] QAction* action(Command command) const;
    [[nodiscard]] LogView* logView() const { return log_; }
    [[nodiscard]] PercentBar* progressBar() const { return progress_; }
    [[nodiscard]] QToolBar* toolBar() const { return toolBar_; }
    // The About box, not yet run.
    [[nodiscard]] std::unique_ptr<QDialog> makeAboutBox();
    // The message box that showBox runs, not yet run.
    [[nodiscard]] std::unique_ptr<QDialog> makeBox(std::string_view text, app::BoxKind kind);
    // The file dialog that chooseFile runs, not yet run.
    [[nodiscard]] std::unique_ptr<QDialog> makeFileDialog(const app::FileRequest& request);

    void appendLog(const app::LogAppend& append) override;
    void showPanel(const app::PanelTexts& panel) override;
    void setProgress(int position) override;
    void showConnectCheck(bool checked) override;
    [[nodiscard]] app::BoxAnswer showBox(std::string_view text, app::BoxKind kind) override;
    [[nodiscard]] std::optional<std::string> chooseFile(const app::FileRequest& request) override;
    [[nodiscard]] bool runSetupSheet(app::SetupSheet& sheet, int startPage) override;
    void pumpEvents() override;

protected:
    // Settings written and the library's handles released, as on Quit.
    void closeEvent(QCloseEvent* event) override;
    // Runs a modal dialog and returns its result; tests answer here.
    virtual int runModal(QDialog& dialog);
    // Runs the setup sheet; tests answer here.
    virtual bool runSheetDialog(app::SetupSheet& sheet, int startPage);

private:
    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void createForm();
    void fitToForm();
    void onCommand(Command command);
    void handleWaitingNotices();

    std::string version_;
    std::map<Command, QAction*> actions_;
    QToolBar* toolBar_ = nullptr;
    QLabel* ready_ = nullptr;
    QSocketNotifier* stop_ = nullptr;
    LogView* log_ = nullptr;
    StatusPanel* panel_ = nullptr;
    PercentBar* progress_ = nullptr;
    std::unique_ptr<app::ProgrammerController> controller_;
};

// The program's icon, drawn (any picture will do).
[[nodiscard]] QIcon programIcon();

} // namespace torv::ui
