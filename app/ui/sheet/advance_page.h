// The "Advance" page: the command options and the security flags. It shows
// the core's page values and forwards each box's click to the core (which
// asks its question for the two flags that cannot be undone on the device).
#pragma once

#include "app/controller/setup_sheet.h"

#include <QWidget>

class QCheckBox;

namespace torv::ui {

class AdvancePageWidget : public QWidget {
    Q_OBJECT
public:
    AdvancePageWidget(torv::app::SetupSheet& sheet, QWidget* parent);
    // Pushes every page value of the core into the controls.
    void refresh();

private:
    QCheckBox* addBox(QWidget* group, const QString& text, const char* name);
    void connectEvents();

    torv::app::SetupSheet& sheet_;
    QCheckBox* blankBeforeErase_ = nullptr;
    QCheckBox* verifyAfterProgram_ = nullptr;
    QCheckBox* securityAfterProgram_ = nullptr;
    QCheckBox* checksumAfterProgram_ = nullptr;
    QCheckBox* disableChipErase_ = nullptr;
    QCheckBox* disableBlockErase_ = nullptr;
    QCheckBox* disableProgram_ = nullptr;
    QCheckBox* disableBootBlock_ = nullptr;
    QCheckBox* reset_ = nullptr;
};

} // namespace torv::ui
