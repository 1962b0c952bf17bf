// zarlin's main window: the source and registry lists, the operation
// buttons, Change registered directory, About and Help. It only shows what
// MainModel holds and asks what the core needs; every rule is in the core.
#pragma once

#include "installers/devfile/devfile_context.h"
#include "installers/devfile/main_model.h"
#include "installers/devfile/messages.h"

#include <QMainWindow>

#include <filesystem>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QPushButton;
class QTreeWidget;
class QUrl;

namespace torv::zarlin {

struct WindowSetup {
    DeviceRegistry& registry;
    const SeriesTable& series;
    std::filesystem::path windowsFolder;
    int language = englishOffset;
    std::string migrationFilter;
    std::string noticeMapping = platform::changeNoticeMapping;
    std::string version;
    // When set, boxes, the overwrite question and folder choices go to it
    // instead of Qt dialogs (tests).
    DevfileUi* asker = nullptr;
    // The store the install wizard writes to; "Install..." is off without it.
    platform::RegistryStore* store = nullptr;
};

class MainWindow : public QMainWindow, public DevfileUi {
    Q_OBJECT
public:
    explicit MainWindow(WindowSetup setup, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The tool root check (message 11) and the first filling; false: close
    // with exitNoTools.
    [[nodiscard]] bool start();
    [[nodiscard]] int migrate(bool ask) { return model_->migrate(ask); }
    [[nodiscard]] MainModel& model() { return *model_; }

    BoxAnswer showBox(BoxKind kind, const std::string& text) override;
    std::optional<OverwriteSetting> askOverwrite(const OverwriteQuestion& question) override;
    std::optional<std::filesystem::path> chooseFolder(const std::string& title,
                                                      const std::filesystem::path& start) override;
    void refreshLists() override;
    bool showAgreement(const std::string& text) override;
    // Registers dropped files (local ones; others are ignored).
    void dropUrls(const QList<QUrl>& urls);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildWidgets();
    void buildMenu();
    void setToolTips();
    void fill();
    void fillSources();
    void fillSourceList();
    void fillRegistryList();
    void updateButtons();
    void sourceSelectionChanged();
    void registrySelectionChanged();
    void chooseSource(int index);
    void browseSource();
    void moveSelected();
    void registerSelected();
    void unregisterSelected();
    void changeDirectory();
    void installProduct();
    void showAbout();
    void showHelp();
    [[nodiscard]] QString text(int id) const;
    [[nodiscard]] DevfileUi& asker();

    WindowSetup setup_;
    std::unique_ptr<DevfileContext> context_;
    std::unique_ptr<MainModel> model_;
    std::unique_ptr<DevfileUi> qtAsker_;
    ActiveList active_ = ActiveList::none;
    QComboBox* sourceSelect_ = nullptr;
    QTreeWidget* sourceList_ = nullptr;
    QTreeWidget* registryList_ = nullptr;
    QPushButton* browse_ = nullptr;
    QPushButton* move_ = nullptr;
    QPushButton* register_ = nullptr;
    QPushButton* unregister_ = nullptr;
    QCheckBox* deleteFile_ = nullptr;
    QPushButton* changeDir_ = nullptr;
    QPushButton* install_ = nullptr;
    QPushButton* help_ = nullptr;
    QPushButton* about_ = nullptr;
    QPushButton* exit_ = nullptr;
};

// Selected row numbers of a list, in list order.
[[nodiscard]] std::vector<std::size_t> selectedRows(const QTreeWidget& list);

} // namespace torv::zarlin
