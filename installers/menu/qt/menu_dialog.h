// The start-up menu's dialog: the welcome text over a column of buttons,
// beside a picture, white on dark blue. It shows the core's model and
// forwards the buttons to it.
#pragma once

#include "installers/menu/menu.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace torv::menu {

// MenuWindow on Qt: error boxes over the dialog once it exists.
class QtMenuWindow : public MenuWindow {
public:
    void attach(QWidget* dialog, QString title);
    void showError(const std::string& text) override;

private:
    QPointer<QWidget> dialog_;
    QString title_;
};

class MenuDialog : public QDialog {
    Q_OBJECT
public:
    explicit MenuDialog(Menu& menu, QWidget* parent = nullptr);
    void showAbout();

private:
    [[nodiscard]] QString text(int id) const;
    QPushButton* addButton(QVBoxLayout* column, int id, MenuButton button);

    Menu* menu_ = nullptr;
};

// The dark-blue palette (red 30, green 30, blue 200) with white text.
void applyMenuColours(QWidget& widget);

} // namespace torv::menu
