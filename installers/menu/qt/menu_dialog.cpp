/*
 * Builds the start-up menu's Qt dialog from the core `Menu`: a painted chip picture, the welcome
 * label and a column of buttons whose clicks go back to `menu_`, plus an about box opened from a
 * context-menu action. Every text is looked up by identifier and `menu_->offset()`, so the core's
 * offset decides the language. `QtMenuWindow` gives the core its error boxes, parented to whatever
 * widget was attached last.
 */
#include "installers/menu/qt/menu_dialog.h"

#include "installers/menu/menu_texts.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>

namespace torv::menu {

namespace {

QString fromView(std::string_view text)
{
    // The length is passed explicitly because a `string_view` need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The picture beside the buttons: a chip on a board.
QPixmap menuPicture()
{
    // The layout is fixed on a 150×260 canvas. The chip body spans x 20–130 and y 70–180, and five
    // pins per side are spaced 20 apart from 85. That puts side pins at y 85…165 and top and
    // bottom pins at x 35…115, reaching from y 55 to 195.
    QPixmap picture(150, 260);
    picture.fill(QColor(30, 30, 200));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(20, 20, 120));
    painter.setPen(QPen(QColor(200, 200, 255), 2));
    painter.drawRoundedRect(20, 70, 110, 110, 8, 8);
    painter.setPen(QPen(QColor(230, 230, 230), 3));
    for (int i = 0; i < 5; ++i) {
        int at = 85 + i * 20;
        painter.drawLine(5, at, 20, at);
        painter.drawLine(130, at, 145, at);
        painter.drawLine(at - 50, 55, at - 50, 70);
        painter.drawLine(at - 50, 180, at - 50, 195);
    }
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(16);
    painter.setFont(font);
    painter.drawText(QRect(20, 70, 110, 110), Qt::AlignCenter, QStringLiteral("ZEV"));
    return picture;
}

} // namespace

void applyMenuColours(QWidget& widget)
{
    QPalette palette = widget.palette();
    QColor blue(30, 30, 200);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
        palette.setColor(role, blue);
    }
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(role, Qt::white);
    }
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

MenuDialog::MenuDialog(Menu& menu, QWidget* parent) : QDialog(parent), menu_(&menu)
{
    // For example, dialog id 102 gives the object name "menu102".
    setObjectName(QStringLiteral("menu%1").arg(menu.dialogId()));
    setWindowTitle(text(textTitle));
    // The crop covers y 50 to 200, so the icon holds the whole chip and all its pins (y 55–195)
    // and leaves out the empty top and bottom.
    setWindowIcon(QIcon(menuPicture().copy(0, 50, 150, 150)));
    applyMenuColours(*this);
    auto* row = new QHBoxLayout(this);
    auto* picture = new QLabel;
    picture->setPixmap(menuPicture());
    picture->setAlignment(Qt::AlignTop);
    row->addWidget(picture);
    auto* column = new QVBoxLayout;
    // The welcome text ends each line with CR LF; the label needs plain LF.
    auto* welcome = new QLabel(QString::fromStdString(menu.welcome()).replace(QStringLiteral("\r\n"), "\n"));
    welcome->setObjectName(QStringLiteral("welcome"));
    welcome->setWordWrap(true);
    welcome->setMinimumWidth(360);
    welcome->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(welcome, 1);
    addButton(column, buttonReadme, MenuButton::readme);
    // The installer button gets its own connection to `startInstaller`, because `addButton` skips
    // the `openDocument` wiring for it.
    QPushButton* installer = addButton(column, buttonInstaller, MenuButton::installer);
    connect(installer, &QPushButton::clicked, this, [this] { menu_->startInstaller(); });
    addButton(column, buttonDocuments, MenuButton::documents);
    // The sample button exists only when the id modulo 10000 is 102, so 102 and 10102 both get it.
    if (menu.dialogId() % 10000 == 102) {
        addButton(column, buttonSample, MenuButton::sample);
    }
    addButton(column, buttonLink, MenuButton::link);
    // Built by hand so that it is never hidden by `visible()`. `buttonExit` is 1, so its name is
    // "button1", matching `addButton`'s naming.
    auto* exitButton = new QPushButton(text(buttonExit));
    exitButton->setObjectName(QStringLiteral("button1"));
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(exitButton);
    row->addLayout(column, 1);
    // The stand-in for the "&About..." entry of the system menu.
    auto* about = new QAction(text(textAbout), this);
    connect(about, &QAction::triggered, this, &MenuDialog::showAbout);
    addAction(about);
    // With `ActionsContextMenu`, a right click on the dialog lists its actions, so the about entry
    // is reached that way.
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

QString MenuDialog::text(int id) const
{
    return fromView(menuText(id, menu_->offset()));
}

QPushButton* MenuDialog::addButton(QVBoxLayout* column, int id, MenuButton button)
{
    auto* push = new QPushButton(text(id));
    // For example, `buttonReadme` (1001) gives "button1001".
    push->setObjectName(QStringLiteral("button%1").arg(id));
    push->setVisible(menu_->visible(button));
    if (button != MenuButton::installer) {
        connect(push, &QPushButton::clicked, this, [this, button] { menu_->openDocument(button); });
    }
    column->addWidget(push);
    return push;
}

void QtMenuWindow::attach(QWidget* dialog, QString title)
{
    // `dialog_` is a `QPointer`, so it reads null once the dialog is destroyed; the box is then
    // shown without a parent, as it is before any attach.
    dialog_ = dialog;
    title_ = std::move(title);
}

void QtMenuWindow::showError(const std::string& message)
{
    QMessageBox box(QMessageBox::Critical, title_, QString::fromStdString(message), QMessageBox::Ok,
                    dialog_.data());
    box.exec();
}

void MenuDialog::showAbout()
{
    // The about box lives on the stack and `exec` blocks until OK or close. The layout and labels
    // get `about` as their Qt parent, so they go away with it.
    QDialog about(this);
    about.setWindowTitle(text(textAboutTitle));
    applyMenuColours(about);
    auto* layout = new QVBoxLayout(&about);
    auto* icon = new QLabel;
    icon->setPixmap(
        menuPicture().copy(0, 50, 150, 150).scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(icon);
    layout->addWidget(new QLabel(text(textAboutName)));
    layout->addWidget(new QLabel(text(textAboutVersion)));
    auto* ok = new QPushButton(text(textOk));
    connect(ok, &QPushButton::clicked, &about, &QDialog::accept);
    layout->addWidget(ok);
    about.exec();
}

} // namespace torv::menu
