// The entry point of the "Device Setup" sheet for torv's window: the
// dialog shows the core's sheet and forwards the operator's events to it.
#pragma once

#include "app/controller/setup_sheet.h"

#include <memory>

class QWidget;

namespace torv::ui {

class SetupSheetDialog;

// Runs the modal "Device Setup" sheet over the core's sheet, starting on page startPage
// (0 Standard, 1 Advance). True when the user accepted; the core's sheet then holds the values.
[[nodiscard]] bool runSetupSheetDialog(QWidget* parent, torv::app::SetupSheet& sheet, int startPage);

// The same dialog, not yet run: its start page is already created and shown
// in the controls (tests and screenshots drive it without a modal loop).
[[nodiscard]] std::unique_ptr<SetupSheetDialog>
makeSetupSheetDialog(QWidget* parent, torv::app::SetupSheet& sheet, int startPage);

} // namespace torv::ui
