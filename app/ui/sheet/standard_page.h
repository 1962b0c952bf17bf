// The "Standard" page: parameter file, port, speed, clock, operation mode
// and block range. It shows the core's page values and forwards each
// control event to the core, then shows the result.
#pragma once

#include "app/controller/setup_sheet.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace torv::ui {

class StandardPageWidget : public QWidget {
    Q_OBJECT
public:
    StandardPageWidget(torv::app::SetupSheet& sheet, QWidget* parent);
    // Pushes every page value of the core into the controls.
    void refresh();

signals:
    // "PRM File Read" ran its page read (the Advance page's values changed).
    void pageRead();

private:
    QWidget* makeFileRow();
    QWidget* makeLineRow();
    QWidget* makeModeGroup();
    void connectEvents();
    void showModes();
    void showBlockLists();
    void prmFileRead();

    torv::app::SetupSheet& sheet_;
    QLabel* fileName_ = nullptr;
    QPushButton* readButton_ = nullptr;
    QComboBox* port_ = nullptr;
    QComboBox* speed_ = nullptr;
    QLineEdit* frequency_ = nullptr;
    QLineEdit* multiply_ = nullptr;
    QButtonGroup* modes_ = nullptr;
    QRadioButton* chip_ = nullptr;
    QRadioButton* block_ = nullptr;
    QRadioButton* area_ = nullptr;
    QComboBox* start_ = nullptr;
    QComboBox* end_ = nullptr;
    QCheckBox* showAddress_ = nullptr;
    QCheckBox* reset_ = nullptr;
};

} // namespace torv::ui
