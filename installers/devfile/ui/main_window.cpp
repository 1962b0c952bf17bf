/*
 * Builds the main window, whose Qt widgets only show what MainModel produces and pass the user's
 * actions back to it. All refilling goes through fill, which rebuilds the source choice, both
 * lists and the button states, and resets the active list. A selection in one list clears the
 * other list's selection, so the operation buttons always act on a single list. The window is also
 * the DevfileUi the core talks to. Each question goes to the test asker from WindowSetup when one
 * is set, and to the QtAsker otherwise.
 */
#include "installers/devfile/ui/main_window.h"

#include "installers/devfile/messages.h"
#include "installers/devfile/ui/change_dir_dialog.h"
#include "installers/devfile/ui/qt_asker.h"
#include "installers/devfile/ui/qt_texts.h"
#include "installers/devfile/ui/wizard_runner.h"
#include "platform/files/file_lookup.h"
#include "platform/folders/folders.h"
#include "platform/process/process.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace torv::zarlin {
namespace {

// Makes a flat four-column list that allows several rows to be selected with Ctrl and Shift; each
// column gets its width from widths, such as {130, 60, 50, 200}.
QTreeWidget* makeList(const QStringList& headers, const std::array<int, 4>& widths, QWidget* parent)
{
    auto* list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setHeaderLabels(headers);
    for (int column = 0; column < 4; ++column) {
        list->setColumnWidth(column, widths[static_cast<std::size_t>(column)]);
    }
    list->setUniformRowHeights(true);
    return list;
}

// Adds one row whose four cells are shown in column order.
void addRow(QTreeWidget* list, const std::array<std::string, 4>& cells)
{
    QStringList texts;
    for (const auto& cell : cells) {
        texts << QString::fromStdString(cell);
    }
    list->addTopLevelItem(new QTreeWidgetItem(texts));
}

} // namespace

// Every top-level row is checked in order, so the result is ascending. For example, rows 0 and 2
// selected out of 3 give {0, 2}. The lists are filled in the model's row order, so these numbers
// are the model's row indices.
std::vector<std::size_t> selectedRows(const QTreeWidget& list)
{
    std::vector<std::size_t> rows;
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
        if (list.topLevelItem(row)->isSelected()) {
            rows.push_back(static_cast<std::size_t>(row));
        }
    }
    return rows;
}

MainWindow::MainWindow(WindowSetup setup, QWidget* parent) : QMainWindow(parent), setup_(std::move(setup))
{
    // The context is made with the window itself as its UI, and the model is built on that
    // context, so the context has to exist first.
    context_ = std::make_unique<DevfileContext>(DevfileContext{
        *this, setup_.registry, setup_.series, setup_.windowsFolder, setup_.language, setup_.noticeMapping});
    model_ = std::make_unique<MainModel>(*context_, setup_.migrationFilter);
    qtAsker_ = std::make_unique<QtAsker>(this, setup_.language);
    setObjectName("zarlinMainWindow");
    setWindowTitle(text(msg::windowTitle));
    setAcceptDrops(true);
    // The widgets must exist before the menu, the tooltips and updateButtons touch them;
    // updateButtons also needs model_, which is made above.
    buildWidgets();
    buildMenu();
    setToolTips();
    updateButtons();
}

MainWindow::~MainWindow() = default;

QString MainWindow::text(int id) const
{
    return qtText(id, setup_.language);
}

void MainWindow::buildWidgets()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* package = new QGroupBox(text(msg::packageGroup), central);
    auto* packageLayout = new QHBoxLayout(package);
    install_ = new QPushButton(text(msg::installButton), package);
    install_->setObjectName("installButton");
    // Without a store the Install button stays disabled, because installProduct dereferences
    // setup_.store.
    install_->setEnabled(setup_.store != nullptr);
    packageLayout->addWidget(install_);
    packageLayout->addStretch();
    layout->addWidget(package);

    auto* files = new QGroupBox(text(msg::fileGroup), central);
    auto* grid = new QGridLayout(files);
    auto* sourceLabel = new QLabel(text(msg::sourceSelect), files);
    sourceSelect_ = new QComboBox(files);
    sourceSelect_->setObjectName("sourceSelect");
    sourceSelect_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    sourceSelect_->setMinimumContentsLength(40);
    sourceLabel->setBuddy(sourceSelect_);
    browse_ = new QPushButton(text(msg::browseButton), files);
    browse_->setObjectName("browseButton");
    auto* listLabel = new QLabel(text(msg::sourceList), files);
    const QStringList sourceHeaders{text(msg::columnDevice), text(msg::columnVersion),
                                    text(msg::columnSeries), text(msg::columnFileName)};
    sourceList_ = makeList(sourceHeaders, {130, 60, 50, 200}, files);
    sourceList_->setObjectName("sourceList");
    listLabel->setBuddy(sourceList_);
    move_ = new QPushButton(text(msg::moveButton), files);
    move_->setObjectName("moveButton");
    register_ = new QPushButton(text(msg::registerButton), files);
    register_->setObjectName("registerButton");
    unregister_ = new QPushButton(text(msg::unregisterButton), files);
    unregister_->setObjectName("unregisterButton");
    deleteFile_ = new QCheckBox(text(msg::deleteFileBox), files);
    deleteFile_->setObjectName("deleteFile");
    auto* registryLabel = new QLabel(text(msg::registryList), files);
    const QStringList registryHeaders{text(msg::columnDevice), text(msg::columnVersion),
                                      text(msg::columnSeries), text(msg::columnDirectory)};
    registryList_ = makeList(registryHeaders, {130, 60, 50, 200}, files);
    registryList_->setObjectName("registryList");
    registryLabel->setBuddy(registryList_);
    changeDir_ = new QPushButton(text(msg::changeDirButton), files);
    changeDir_->setObjectName("changeDirButton");

    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(sourceSelect_, 1);
    sourceRow->addWidget(browse_);
    grid->addWidget(sourceLabel, 0, 0);
    grid->addLayout(sourceRow, 1, 0);
    grid->addWidget(listLabel, 2, 0);
    grid->addWidget(sourceList_, 3, 0);
    auto* actions = new QVBoxLayout;
    actions->addStretch();
    actions->addWidget(move_);
    actions->addWidget(register_);
    actions->addSpacing(16);
    actions->addWidget(unregister_);
    actions->addWidget(deleteFile_);
    actions->addStretch();
    // The action buttons sit in column 1 across rows 3 to 5, which places them between the source
    // list and the registry list.
    grid->addLayout(actions, 3, 1, 3, 1);
    grid->addWidget(registryLabel, 4, 0);
    grid->addWidget(registryList_, 5, 0);
    auto* changeRow = new QHBoxLayout;
    changeRow->addStretch();
    changeRow->addWidget(changeDir_);
    grid->addLayout(changeRow, 6, 0);
    layout->addWidget(files, 1);

    auto* bottom = new QHBoxLayout;
    help_ = new QPushButton(text(msg::helpButton), central);
    help_->setObjectName("helpButton");
    about_ = new QPushButton(text(msg::aboutButton), central);
    about_->setObjectName("aboutButton");
    exit_ = new QPushButton(text(msg::exitButton), central);
    exit_->setObjectName("exitButton");
    bottom->addWidget(help_);
    bottom->addWidget(about_);
    bottom->addStretch();
    bottom->addWidget(exit_);
    layout->addLayout(bottom);
    setCentralWidget(central);

    // activated fires only on a user choice, so the setCurrentIndex call in fillSources does not
    // select the source again.
    connect(sourceSelect_, &QComboBox::activated, this, [this](int index) { chooseSource(index); });
    connect(browse_, &QPushButton::clicked, this, [this] { browseSource(); });
    connect(sourceList_, &QTreeWidget::itemSelectionChanged, this, [this] { sourceSelectionChanged(); });
    connect(registryList_, &QTreeWidget::itemSelectionChanged, this, [this] { registrySelectionChanged(); });
    connect(move_, &QPushButton::clicked, this, [this] { moveSelected(); });
    connect(register_, &QPushButton::clicked, this, [this] { registerSelected(); });
    connect(unregister_, &QPushButton::clicked, this, [this] { unregisterSelected(); });
    connect(changeDir_, &QPushButton::clicked, this, [this] { changeDirectory(); });
    connect(install_, &QPushButton::clicked, this, [this] { installProduct(); });
    connect(help_, &QPushButton::clicked, this, [this] { showHelp(); });
    connect(about_, &QPushButton::clicked, this, [this] { showAbout(); });
    connect(exit_, &QPushButton::clicked, this, &QWidget::close);
}

// The system menu's "About" entry becomes a Help menu entry.
void MainWindow::buildMenu()
{
    QMenu* menu = menuBar()->addMenu(text(msg::helpMenu));
    menu->addSeparator();
    QAction* about = menu->addAction(text(msg::aboutMenu));
    about->setObjectName("aboutAction");
    connect(about, &QAction::triggered, this, [this] { showAbout(); });
}

void MainWindow::setToolTips()
{
    // Tooltips are looked up by message id in the window's language; the source choice and the
    // browse button share the same text.
    sourceSelect_->setToolTip(text(401));
    browse_->setToolTip(text(401));
    move_->setToolTip(text(402));
    register_->setToolTip(text(403));
    unregister_->setToolTip(text(404));
    install_->setToolTip(text(405));
    deleteFile_->setToolTip(text(406));
    exit_->setToolTip(text(407));
    registryList_->setToolTip(text(408));
    changeDir_->setToolTip(text(409));
    help_->setToolTip(text(410));
    about_->setToolTip(text(411));
}

bool MainWindow::start()
{
    // If the model's start fails, the lists are left empty and the caller gets false.
    if (!model_->start()) {
        return false;
    }
    fill();
    // selectAll is not signal-blocked, so it runs sourceSelectionChanged, which makes the source
    // list active and sets the buttons.
    sourceList_->selectAll();
    return true;
}

void MainWindow::refreshLists()
{
    model_->refresh();
    fill();
}

void MainWindow::fill()
{
    fillSources();
    fillSourceList();
    fillRegistryList();
    // Both lists are refilled without a selection, so no list is active until the user picks rows.
    active_ = ActiveList::none;
    updateButtons();
}

void MainWindow::fillSources()
{
    sourceSelect_->clear();
    for (const auto& source : model_->sources()) {
        sourceSelect_->addItem(QString::fromStdString(source));
    }
    sourceSelect_->setCurrentIndex(static_cast<int>(model_->currentSource()));
}

void MainWindow::fillSourceList()
{
    // Blocking signals stops clear() from running the selection handler, which would make this
    // list active during refilling.
    const QSignalBlocker blocker(sourceList_);
    sourceList_->clear();
    for (const auto& row : model_->sourceRows()) {
        addRow(sourceList_, {row.device, row.version, row.series, row.fileName});
    }
}

void MainWindow::fillRegistryList()
{
    const QSignalBlocker blocker(registryList_);
    registryList_->clear();
    for (const auto& row : model_->registryRows()) {
        // A path that leaves its folder is shown as it was written.
        addRow(registryList_,
               {row.device, row.version, row.series, row.path.safe ? row.directory : row.value});
    }
}

void MainWindow::updateButtons()
{
    // When no list is active, the source list is counted; after fill it has no selection.
    const QTreeWidget* list = active_ == ActiveList::registry ? registryList_ : sourceList_;
    const auto state = buttonsFor(active_, model_->legacySource(), selectedRows(*list).size());
    move_->setEnabled(state.move);
    register_->setEnabled(state.registerFiles);
    unregister_->setEnabled(state.unregister);
}

void MainWindow::sourceSelectionChanged()
{
    // The other list is cleared only when this list has gained a selection. The clearing is
    // signal-blocked, so the other list's handler does not run and take back the active role.
    if (!sourceList_->selectedItems().isEmpty()) {
        const QSignalBlocker blocker(registryList_);
        registryList_->clearSelection();
    }
    active_ = ActiveList::source;
    updateButtons();
}

void MainWindow::registrySelectionChanged()
{
    if (!registryList_->selectedItems().isEmpty()) {
        const QSignalBlocker blocker(sourceList_);
        sourceList_->clearSelection();
    }
    active_ = ActiveList::registry;
    updateButtons();
}

void MainWindow::chooseSource(int index)
{
    // An index of -1 means the combo box has no item, and nothing is selected.
    if (index >= 0) {
        model_->selectSource(static_cast<std::size_t>(index));
        fill();
    }
}

void MainWindow::browseSource()
{
    // A legacy source starts the folder choice at an empty path; any other source starts at the
    // folder of the current source.
    const auto start = model_->legacySource()
                           ? std::filesystem::path{}
                           : std::filesystem::path(model_->sources()[model_->currentSource()]);
    if (auto folder = chooseFolder(message(401, setup_.language), start)) {
        model_->addFolder(folder->string());
        fill();
    }
}

void MainWindow::moveSelected()
{
    (void)model_->moveRows(selectedRows(*sourceList_), Confirm::ask);
}

void MainWindow::registerSelected()
{
    (void)model_->registerRows(selectedRows(*sourceList_));
}

void MainWindow::unregisterSelected()
{
    (void)model_->unregisterRows(selectedRows(*registryList_), deleteFile_->isChecked());
    // The delete-file box is unticked after each unregistration, so deleting files does not carry
    // over to the next one.
    deleteFile_->setChecked(false);
}

void MainWindow::changeDirectory()
{
    ChangeDirDialog dialog(*model_, setup_.language, this);
    // An accepted dialog with an empty folder is treated the same as a cancel.
    if (dialog.exec() == QDialog::Accepted && !dialog.folder().empty()) {
        (void)model_->changeDirectory(dialog.series(), dialog.folder());
    }
}

// The wizard from the window: afterwards the lists are refreshed and the
// change notice is sent.
void MainWindow::installProduct()
{
    (void)runInstallWizard(*context_, *setup_.store, std::nullopt, this);
    refreshLists();
    context_->notifyChange();
}

void MainWindow::showAbout()
{
    QString about = text(msg::aboutText);
    // A version line is added only when WindowSetup gives a version.
    if (!setup_.version.empty()) {
        about += "\n\nVersion " + QString::fromStdString(setup_.version);
    }
    QMessageBox::about(this, text(msg::windowTitle), about);
}

void MainWindow::showHelp()
{
    // The help document is searched for in the program folder under any letter case; when it is
    // missing, an information box is shown instead.
    const auto document = platform::findFileAnyCase(platform::programFolder(), "ZARLIN.HTM");
    if (document) {
        (void)platform::openDocument(*document);
        return;
    }
    (void)showBox(BoxKind::information, message(msg::noHelp, setup_.language));
}

BoxAnswer MainWindow::showBox(BoxKind kind, const std::string& boxText)
{
    return asker().showBox(kind, boxText);
}

bool MainWindow::showAgreement(const std::string& agreement)
{
    return asker().showAgreement(agreement);
}

std::optional<OverwriteSetting> MainWindow::askOverwrite(const OverwriteQuestion& question)
{
    return asker().askOverwrite(question);
}

std::optional<std::filesystem::path> MainWindow::chooseFolder(const std::string& title,
                                                              const std::filesystem::path& start)
{
    return asker().chooseFolder(title, start);
}

// A test asker from WindowSetup takes every question; otherwise the window's own QtAsker does.
DevfileUi& MainWindow::asker()
{
    if (setup_.asker != nullptr) {
        return *setup_.asker;
    }
    return *qtAsker_;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags that carry URLs are accepted, so other drags get no drop.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    dropUrls(event->mimeData()->urls());
}

void MainWindow::dropUrls(const QList<QUrl>& urls)
{
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : urls) {
        // Non-local URLs are skipped; if no local file remains, nothing is registered.
        if (url.isLocalFile()) {
            files.emplace_back(url.toLocalFile().toStdString());
        }
    }
    if (!files.empty()) {
        (void)model_->registerDropped(files);
    }
}

} // namespace torv::zarlin
