// The "Device Setup" dialog: the pages "Standard" and "Advance" in tabs,
// OK and Cancel. A page is created in the core the first time it is shown.
#pragma once

#include "app/controller/setup_sheet.h"

#include <QDialog>

class QTabWidget;

namespace torv::ui {

class StandardPageWidget;
class AdvancePageWidget;

class SetupSheetDialog : public QDialog {
    Q_OBJECT
public:
    SetupSheetDialog(torv::app::SetupSheet& sheet, int startPage, QWidget* parent);

    [[nodiscard]] StandardPageWidget* standardPage() const { return standard_; }
    [[nodiscard]] AdvancePageWidget* advancePage() const { return advance_; }
    // Shows a page as the operator's tab click does.
    void showPage(int page);

private:
    void pageShown(int page);

    torv::app::SetupSheet& sheet_;
    QTabWidget* pages_ = nullptr;
    StandardPageWidget* standard_ = nullptr;
    AdvancePageWidget* advance_ = nullptr;
};

} // namespace torv::ui
