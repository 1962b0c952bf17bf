/*
 * Builds the main window from the command, menu and toolbar tables, lays out the log, status panel
 * and progress bar, and implements the app::ControllerWindow calls through which the core shows
 * output and asks questions. Each command action funnels into onCommand, which handles window-only
 * commands itself and passes the rest to the ProgrammerController created by start. Library
 * notices arrive as queued calls to handleWaitingNotices on the window's thread. Every modal
 * dialog runs through the virtual runModal, and the make* functions build dialogs without running
 * them.
 */
#include "app/ui/main_window.h"

#include "app/ui/about_box.h"
#include "app/ui/log_view.h"
#include "app/ui/percent_bar.h"
#include "app/ui/status_panel.h"

#include "app/ui/sheet/setup_sheet_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace torv::ui {

namespace {

using namespace std::chrono_literals;

QString translated(const char* text)
{
    // Uses the context the tables mark their texts in; any other context would leave every menu
    // text and prompt untranslated.
    return QCoreApplication::translate(kCommandContext, text);
}

// Dialog units of the form in pixels of the window's font: a horizontal
// unit is a quarter of the average character width, a vertical one an
// eighth of the character height.
QSize dialogUnits(const QFontMetrics& metrics, int width, int height)
{
    // The average advance of the 52 letters, truncated. With a 364-pixel advance the average is 7,
    // so 244 horizontal units give 244 * 7 / 4 = 427 pixels; with a 16-pixel height, 208 vertical
    // units give 208 * 16 / 8 = 416.
    const int average =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52;
    return {width * average / 4, height * metrics.height() / 8};
}

QIcon toolIcon(Command command)
{
    QStyle* style = QApplication::style();
    // Only the commands on the toolbar have a standard icon; any other command gets a null icon.
    switch (command) {
    case Command::Setup:
        return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case Command::Load:
        return style->standardIcon(QStyle::SP_DialogOpenButton);
    case Command::Blank:
        return style->standardIcon(QStyle::SP_FileIcon);
    case Command::Erase:
        return style->standardIcon(QStyle::SP_TrashIcon);
    case Command::Program:
        return style->standardIcon(QStyle::SP_ArrowDown);
    case Command::Verify:
        return style->standardIcon(QStyle::SP_DialogApplyButton);
    case Command::Epv:
        return style->standardIcon(QStyle::SP_MediaPlay);
    default:
        return {};
    }
}

// A filter in Qt's form "name (*.hex *.mot)": the patterns separated by
// blanks, "*.*" as "*" (every file, with or without an extension), and a
// pattern list already at the end of the name given once.
QString filterText(const app::FileFilter& filter)
{
    // Example: name "Hex files (*.hex)" with pattern "*.hex;*.*" gives the patterns "*.hex" and
    // "*", the name cut back to "Hex files", and the result "Hex files (*.hex *)"; open > 0 keeps
    // a name beginning with '(' whole.
    QStringList patterns = QString::fromStdString(filter.pattern).split(';', Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
        pattern = pattern.trimmed();
        if (pattern == "*.*") {
            pattern = "*";
        }
    }
    QString name = QString::fromStdString(filter.name).trimmed();
    const qsizetype open = name.lastIndexOf('(');
    if (open > 0 && name.endsWith(')')) {
        name = name.left(open).trimmed();
    }
    return name + " (" + patterns.join(' ') + ")";
}

// The suffix added to a name typed without one: the first pattern's
// extension ("*.rec;*.s" gives "rec"), none for a wildcard extension.
QString defaultSuffix(const std::string& extension)
{
    QString first = QString::fromStdString(extension).section(';', 0, 0).trimmed();
    // Strips a leading "*" and then a "."; "*.*" leaves "*", whose wildcard yields no suffix.
    if (first.startsWith("*")) {
        first.remove(0, 1);
    }
    if (first.startsWith('.')) {
        first.remove(0, 1);
    }
    return first.contains('*') || first.contains('?') ? QString() : first;
}

} // namespace

QIcon programIcon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 3));
    // Four pins at x = 17, 27, 37 and 47, above and below the body; they are drawn first so the
    // filled body covers their inner ends.
    for (int pin = 0; pin < 4; ++pin) {
        const int at = 17 + pin * 10;
        painter.drawLine(at, 4, at, 14);
        painter.drawLine(at, 50, at, 60);
    }
    painter.setBrush(QColor(0x20, 0x4a, 0x87));
    painter.drawRoundedRect(10, 12, 44, 40, 4, 4);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(26);
    painter.setFont(font);
    painter.drawText(QRect(10, 12, 44, 40), Qt::AlignCenter, "T");
    painter.end();
    return QIcon(pixmap);
}

MainWindow::MainWindow(std::string version, QWidget* parent)
    : QMainWindow(parent), version_(std::move(version))
{
    setObjectName("mainWindow");
    setWindowTitle("TORV");
    setWindowIcon(programIcon());
    // The actions must exist before the menus and toolbar, which fetch them through action();
    // fitToForm comes last because it sizes the window from the finished layout.
    createActions();
    createMenus();
    createToolBar();
    createStatusBar();
    createForm();
    fitToForm();
}

MainWindow::~MainWindow() = default;

void MainWindow::createActions()
{
    for (const CommandInfo& info : commandTable()) {
        auto* action = new QAction(translated(info.menuText), this);
        action->setObjectName(info.objectName);
        // A prompt without a line break sets only the status tip, and an empty first part leaves
        // the status tip unset.
        const QStringList prompt = translated(info.prompt).split('\n');
        if (!prompt.front().isEmpty()) {
            action->setStatusTip(prompt.front());
        }
        if (prompt.size() > 1) {
            action->setToolTip(prompt.at(1));
        }
        // Commands that have a shortcut get a key sequence parsed as PortableText, so "Ctrl+L"
        // reads the same on every platform; WindowShortcut makes it fire wherever the focus is
        // inside the window.
        if (*info.shortcut != '\0') {
            action->setShortcut(QKeySequence(info.shortcut, QKeySequence::PortableText));
            action->setShortcutContext(Qt::WindowShortcut);
        }
        const Command command = info.command;
        connect(action, &QAction::triggered, this, [this, command] { onCommand(command); });
        actions_.emplace(command, action);
        // Every accelerator works without its menu entry being shown.
        addAction(action);
    }
    // These lookups go through action(), which throws if the table lacks the command; the view
    // toggles start checked because the toolbar and status bar start shown.
    action(Command::Connect)->setCheckable(true);
    action(Command::ViewToolbar)->setCheckable(true);
    action(Command::ViewToolbar)->setChecked(true);
    action(Command::ViewStatusBar)->setCheckable(true);
    action(Command::ViewStatusBar)->setChecked(true);

    // F6 and Shift+F6 move between the window's panes.
    auto* next = new QAction(this);
    next->setShortcut(Qt::Key_F6);
    connect(next, &QAction::triggered, this, [this] { focusNextChild(); });
    addAction(next);
    auto* previous = new QAction(this);
    previous->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
    connect(previous, &QAction::triggered, this, [this] { focusPreviousChild(); });
    addAction(previous);
}

void MainWindow::createMenus()
{
    for (const MenuInfo& info : menuTable()) {
        QMenu* menu = menuBar()->addMenu(translated(info.title));
        for (const MenuEntry& entry : info.entries) {
            if (entry.command) {
                menu->addAction(action(*entry.command));
            } else {
                menu->addSeparator();
            }
        }
    }
}

void MainWindow::createToolBar()
{
    toolBar_ = addToolBar("TORV");
    toolBar_->setObjectName("toolBar");
    toolBar_->setIconSize(QSize(32, 32));
    toolBar_->setMovable(true);
    toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
    for (const MenuEntry& entry : toolbarTable()) {
        if (entry.command) {
            // The toolbar holds the same QAction objects as the menus, so enabling, checking or
            // triggering one affects both places.
            QAction* tool = action(*entry.command);
            tool->setIcon(toolIcon(*entry.command));
            toolBar_->addAction(tool);
        } else {
            toolBar_->addSeparator();
        }
    }
    // The menu entries keep their texts without the tool icons.
    for (const auto& [command, each] : actions_) {
        // Applies to every action, not only the toolbar's, since the icon set on a shared action
        // would otherwise appear in its menu too.
        each->setIconVisibleInMenu(false);
    }
}

void MainWindow::createStatusBar()
{
    ready_ = new QLabel(QCoreApplication::translate("torv::ui::MainWindow", "Ready"), this);
    ready_->setObjectName("ready");
    statusBar()->addWidget(ready_, 1);
    // The lock-key indicators of the status bar.
    for (const char* name : {"CAP", "NUM", "SCRL"}) {
        auto* indicator = new QLabel(name, this);
        indicator->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        indicator->setEnabled(false);
        statusBar()->addPermanentWidget(indicator);
    }
}

void MainWindow::createForm()
{
    auto* form = new QWidget(this);
    form->setObjectName("form");
    const QFontMetrics metrics = fontMetrics();
    auto* row = new QHBoxLayout(form);
    log_ = new LogView(form);
    // The log fills the left side, as high as the right column and at
    // least 208 units.
    const QSize logSize = dialogUnits(metrics, 244, 208);
    log_->setFixedWidth(logSize.width());
    log_->setMinimumHeight(logSize.height());
    row->addWidget(log_);
    auto* column = new QVBoxLayout;
    panel_ = new StatusPanel(form);
    column->addWidget(panel_);
    // The stretch pushes the progress bar to the bottom of the right column, below the status
    // panel.
    column->addStretch(1);
    progress_ = new PercentBar(form);
    const QSize bar = dialogUnits(metrics, 118, 10);
    progress_->setMinimumWidth(bar.width());
    // At least 12 pixels high even when ten vertical units come out smaller; with the range
    // 0..100, setProgress positions act as percentages.
    progress_->setFixedHeight(std::max(bar.height(), 12));
    progress_->setRange(0, 100);
    column->addWidget(progress_);
    row->addLayout(column);
    setCentralWidget(form);
}

void MainWindow::fitToForm()
{
    // A fixed-size frame around the form, toolbar and status bar.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // With the limits from a previous setFixedSize lifted, activate() recomputes the layout so
    // that sizeHint reflects a toolbar or status bar just shown or hidden.
    layout()->activate();
    setFixedSize(sizeHint());
}

QAction* MainWindow::action(Command command) const
{
    // at() throws std::out_of_range for a command with no action, instead of inserting a null
    // pointer as operator[] would.
    return actions_.at(command);
}

void MainWindow::start(app::ControllerPaths paths)
{
    // The core gets this window as its ControllerWindow; it is created here rather than in the
    // constructor, so the window is fully built before the core can call back into it.
    controller_ = std::make_unique<app::ProgrammerController>(*this, std::move(paths));
    // Called on the library's threads: the queued call is safe from any thread.
    (void)controller_->setNoticeWake([this] {
        // Queued to this window's thread, where handleWaitingNotices drains the waiting notices
        // with a zero timeout.
        QMetaObject::invokeMethod(
            this, [this] { handleWaitingNotices(); }, Qt::QueuedConnection);
    });
    controller_->startUp();
}

void MainWindow::handleWaitingNotices()
{
    if (controller_) {
        (void)controller_->handleNotices(0ms);
    }
}

void MainWindow::onCommand(Command command)
{
    // Quit, the view toggles and About work without a controller; every other command is ignored
    // until start has created one.
    switch (command) {
    case Command::Quit:
        close();
        return;
    case Command::ViewToolbar:
        toolBar_->setVisible(action(command)->isChecked());
        fitToForm();
        return;
    case Command::ViewStatusBar:
        statusBar()->setVisible(action(command)->isChecked());
        fitToForm();
        return;
    case Command::About: {
        auto box = makeAboutBox();
        (void)runModal(*box);
        return;
    }
    default:
        break;
    }
    if (!controller_) {
        return;
    }
    if (const auto device = deviceCommand(command)) {
        // The nine device commands share one controller entry point; Load, Setup and Connect each
        // have their own.
        controller_->onCommand(*device);
    } else if (command == Command::Load) {
        controller_->onLoadFileCommand();
    } else if (command == Command::Setup) {
        controller_->onSetupCommand();
    } else if (command == Command::Connect) {
        // The core sets the check mark through showConnectCheck.
        controller_->onConnectToggle();
    }
}

void MainWindow::appendLog(const app::LogAppend& append)
{
    log_->append(append);
}

void MainWindow::showPanel(const app::PanelTexts& panel)
{
    panel_->showTexts(panel);
}

void MainWindow::setProgress(int position)
{
    (void)progress_->setPosition(position);
}

void MainWindow::showConnectCheck(bool checked)
{
    action(Command::Connect)->setChecked(checked);
}

std::unique_ptr<QDialog> MainWindow::makeAboutBox()
{
    return std::make_unique<AboutBox>(version_, this);
}

std::unique_ptr<QDialog> MainWindow::makeBox(std::string_view text, app::BoxKind kind)
{
    auto box = std::make_unique<QMessageBox>(this);
    box->setObjectName("messageBox");
    box->setWindowTitle(app::kBoxCaption);
    box->setText(QString::fromStdString(std::string(text)));
    // Plain text, so markup-like characters in the core's message are shown as written.
    box->setTextFormat(Qt::PlainText);
    switch (kind) {
    case app::BoxKind::Warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case app::BoxKind::Error:
        box->setIcon(QMessageBox::Critical);
        break;
    case app::BoxKind::Plain:
        box->setIcon(QMessageBox::NoIcon);
        break;
    case app::BoxKind::Confirm:
        box->setIcon(QMessageBox::Warning);
        break;
    }
    // Confirm is a warning with Ok and Cancel, Escape choosing Cancel; every other kind has only
    // Ok, which Escape also presses.
    if (kind == app::BoxKind::Confirm) {
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box->setEscapeButton(QMessageBox::Cancel);
    } else {
        box->setStandardButtons(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Ok);
    }
    box->setDefaultButton(QMessageBox::Ok);
    return box;
}

app::BoxAnswer MainWindow::showBox(std::string_view text, app::BoxKind kind)
{
    auto box = makeBox(text, kind);
    const int result = runModal(*box);
    if (kind != app::BoxKind::Confirm) {
        return app::BoxAnswer::Ok;
    }
    // exec() returns the pressed standard button, so only Ok confirms; Cancel, Escape and closing
    // the box all give Cancel, while a box of any other kind always answers Ok.
    return result == QMessageBox::Ok ? app::BoxAnswer::Ok : app::BoxAnswer::Cancel;
}

std::unique_ptr<QDialog> MainWindow::makeFileDialog(const app::FileRequest& request)
{
    auto dialog = std::make_unique<QFileDialog>(this);
    dialog->setObjectName("fileDialog");
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    QStringList filters;
    for (const app::FileFilter& filter : request.filters) {
        filters << filterText(filter);
    }
    dialog->setNameFilters(filters);
    dialog->setDefaultSuffix(defaultSuffix(request.defaultExtension));
    // The initial path: a folder, a file in a folder, or a pattern in one.
    const QString initial = QString::fromStdString(request.initialPath);
    const QFileInfo info(initial);
    if (!initial.isEmpty() && info.isDir()) {
        dialog->setDirectory(initial);
    } else if (!initial.isEmpty()) {
        dialog->setDirectory(info.absolutePath());
        if (!info.fileName().contains('*') && !info.fileName().contains('?')) {
            dialog->selectFile(info.fileName());
        }
    }
    return dialog;
}

std::optional<std::string> MainWindow::chooseFile(const app::FileRequest& request)
{
    auto dialog = makeFileDialog(request);
    if (runModal(*dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    // The cast holds because makeFileDialog, which is not virtual, always builds a QFileDialog;
    // only the first chosen file is returned.
    const QStringList chosen = static_cast<QFileDialog&>(*dialog).selectedFiles();
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return chosen.front().toStdString();
}

bool MainWindow::runSetupSheet(app::SetupSheet& sheet, int startPage)
{
    // Forwards to the protected virtual so that a test subclass can answer the sheet.
    return runSheetDialog(sheet, startPage);
}

bool MainWindow::runSheetDialog(app::SetupSheet& sheet, int startPage)
{
    return runSetupSheetDialog(this, sheet, startPage);
}

void MainWindow::pumpEvents()
{
    // The core waits inside a command: the window repaints and the library's
    // notices come in, but the operator's input and the stop signal wait
    // until the command has returned, so that nothing starts another command
    // or releases the handles under it.
    const bool watching = stop_ != nullptr && stop_->isEnabled();
    // Only a notifier that is enabled now is switched off and back on, so one already disabled by
    // its own activation stays disabled.
    if (watching) {
        stop_->setEnabled(false);
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    if (watching) {
        stop_->setEnabled(true);
    }
}

void MainWindow::closeWhenReadable(int descriptor)
{
    if (stop_ != nullptr) {
        // The old notifier is disabled at once so it fires no more, and is deleted later through
        // the event loop instead of immediately.
        stop_->setEnabled(false);
        stop_->deleteLater();
    }
    stop_ = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(stop_, &QSocketNotifier::activated, this, [this] {
        // Disabling itself first makes the stop fire only once; close() then runs closeEvent as
        // Quit does.
        stop_->setEnabled(false);
        close();
    });
}

int MainWindow::runModal(QDialog& dialog)
{
    return dialog.exec();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (controller_) {
        // The core shuts down before the window accepts the close, and the close is always
        // accepted.
        controller_->shutDown();
    }
    event->accept();
}

} // namespace torv::ui
