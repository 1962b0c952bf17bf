// Pushing a page value into a control without raising the control's own
// change signals (those are the operator's events).
#pragma once

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace torv::ui {

void showCheck(QCheckBox* box, bool checked);
// Selects `position`, or nothing when it is outside the list.
void showPosition(QComboBox* list, int position);
// Replaces the list's items and selects `position` (nothing when outside).
void showItems(QComboBox* list, const std::vector<std::string>& items, int position);
// Sets the text unless the control already shows it (the caret stays).
void showText(QLineEdit* edit, const std::string& text);

} // namespace torv::ui
