// InstallWindow on Qt: message boxes, minimise and restore, and a small
// waiting box with a Give-up button while a setup program runs.
#pragma once

#include "installers/package/install_window.h"

#include <QPointer>
#include <QProgressDialog>
#include <QWidget>
#include <functional>

namespace torv::install {

// A string-table text as a QString.
[[nodiscard]] QString qtext(int id, int offset);

class QtInstallWindow : public InstallWindow {
public:
    // `stopRequested` tells whether the desktop session asked the program to end.
    QtInstallWindow(std::function<bool()> stopRequested, QString title);
    void attach(QWidget* dialog, std::function<void()> refresh, int offset);

    [[nodiscard]] BoxAnswer showBox(BoxKind kind, const std::string& text) override;
    void refresh() override;
    void minimise() override;
    void restore() override;
    [[nodiscard]] bool keepWaiting() override;

private:
    void closeWaitBox();

    std::function<bool()> stopRequested_;
    QString title_;
    QPointer<QWidget> dialog_;
    std::function<void()> refresh_;
    QPointer<QProgressDialog> waitBox_;
    int offset_ = 0;
};

} // namespace torv::install
