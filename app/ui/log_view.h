// The log: read-only, both scroll bars, no length limit. Appending adds the
// line to the end (the cost of the line, not of the log) and scrolls to it.
// Ctrl with a letter goes to the window's accelerators (Ctrl+C is Connect);
// copying is in the context menu.
#pragma once

#include "app/controller/controller_window.h"

#include <QPlainTextEdit>

namespace torv::ui {

class LogView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);
    void append(const app::LogAppend& append);

protected:
    bool event(QEvent* event) override;
};

} // namespace torv::ui
