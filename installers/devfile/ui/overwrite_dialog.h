// The overwrite question of the copy routine: the file, both versions, the
// advice (message 17 or 18), the three choices and "ask every file" or
// "same setting", starting at the previous answer.
#pragma once

#include "installers/devfile/devfile_ui.h"

#include <QDialog>

class QRadioButton;

namespace torv::zarlin {

class OverwriteDialog : public QDialog {
    Q_OBJECT
public:
    OverwriteDialog(const OverwriteQuestion& question, int language, QWidget* parent);
    [[nodiscard]] OverwriteSetting setting() const;

private:
    QRadioButton* newerOnly_ = nullptr;
    QRadioButton* always_ = nullptr;
    QRadioButton* never_ = nullptr;
    QRadioButton* askEvery_ = nullptr;
    QRadioButton* same_ = nullptr;
};

} // namespace torv::zarlin
