/*
 * Each helper holds a QSignalBlocker on the control while it changes it, so slots tied to the
 * control's own signals do not run for values pushed from the core.
 */
#include "app/ui/sheet/sheet_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

namespace torv::ui {

void showCheck(QCheckBox* box, bool checked)
{
    const QSignalBlocker quiet(box);
    box->setChecked(checked);
}

void showPosition(QComboBox* list, int position)
{
    const QSignalBlocker quiet(list);
    // A position outside the list, e.g. 5 in a four-item list or -1, becomes index -1 and clears
    // the selection.
    list->setCurrentIndex(position >= 0 && position < list->count() ? position : -1);
}

void showItems(QComboBox* list, const std::vector<std::string>& items, int position)
{
    const QSignalBlocker quiet(list);
    list->clear();
    for (const std::string& item : items) {
        list->addItem(QString::fromStdString(item));
    }
    showPosition(list, position);
}

void showText(QLineEdit* edit, const std::string& text)
{
    QString shown = QString::fromStdString(text);
    // Comparing first keeps setText from resetting the caret while the operator types.
    if (edit->text() != shown) {
        const QSignalBlocker quiet(edit);
        edit->setText(shown);
    }
}

} // namespace torv::ui
