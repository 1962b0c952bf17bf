// The installer's dialog: shows the core's model and forwards the user's
// actions to it; it holds no rules of its own.
#pragma once

#include "installers/package/installer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace torv::install {

class InstallDialog : public QDialog {
    Q_OBJECT
public:
    explicit InstallDialog(Installer& installer, QWidget* parent = nullptr);
    // Shows the model again.
    void showModel();
    // The Device search dialog (modal); returns after OK or Cancel.
    void openDeviceSearch();
    // The version box.
    void showAbout();

private:
    void buildDeviceGroup(QVBoxLayout* layout);
    void buildToolGroup(QVBoxLayout* layout);
    void buildDestination(QVBoxLayout* layout);
    void onItemChanged();
    void onBrowse();
    [[nodiscard]] QString text(int id) const;

    Installer& installer_;
    QCheckBox* deviceGroup_ = nullptr;
    QComboBox* devices_ = nullptr;
    QPushButton* search_ = nullptr;
    QCheckBox* toolGroup_ = nullptr;
    QTreeWidget* tools_ = nullptr;
    QPlainTextEdit* explanation_ = nullptr;
    QLineEdit* destination_ = nullptr;
    QLineEdit* drive_ = nullptr;
    QLineEdit* available_ = nullptr;
    QLineEdit* required_ = nullptr;
    QPushButton* install_ = nullptr;
    bool showing_ = false;
};

} // namespace torv::install
