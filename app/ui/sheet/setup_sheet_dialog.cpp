/*
 * runSetupSheetDialog builds the dialog through makeSetupSheetDialog and runs it modally; the
 * unique_ptr deletes the dialog on return, whether it was accepted or cancelled.
 */
#include "app/ui/sheet/setup_sheet_dialog.h"

#include "app/ui/sheet/sheet_dialog.h"

namespace torv::ui {

bool runSetupSheetDialog(QWidget* parent, torv::app::SetupSheet& sheet, int startPage)
{
    std::unique_ptr<SetupSheetDialog> dialog = makeSetupSheetDialog(parent, sheet, startPage);
    return dialog->exec() == QDialog::Accepted;
}

std::unique_ptr<SetupSheetDialog> makeSetupSheetDialog(QWidget* parent, torv::app::SetupSheet& sheet,
                                                       int startPage)
{
    return std::make_unique<SetupSheetDialog>(sheet, startPage, parent);
}

} // namespace torv::ui
