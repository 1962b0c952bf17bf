// The "Change registered directory" dialog: "All" and every registered
// series; choosing one shows its folder; Browse picks a new one.
#pragma once

#include "installers/devfile/main_model.h"

#include <QDialog>

#include <optional>
#include <string>

class QLineEdit;
class QListWidget;

namespace torv::zarlin {

class ChangeDirDialog : public QDialog {
    Q_OBJECT
public:
    ChangeDirDialog(MainModel& model, int language, QWidget* parent);
    // Nothing for "All".
    [[nodiscard]] std::optional<std::string> series() const;
    [[nodiscard]] std::string folder() const;

private:
    void showFolder();
    void browse();

    MainModel& model_;
    int language_;
    QListWidget* series_ = nullptr;
    QLineEdit* folder_ = nullptr;
};

} // namespace torv::zarlin
