// The log: read-only, both scroll bars, no length limit. Appending adds the
// line to the end (the cost of the line, not of the log) and scrolls to it.
// The lines appended during one turn of the event loop go in together, once
// that turn's work is done and before anything is painted: a burst of
// records costs one insertion and one scroll, not one each. Ctrl with a
// letter goes to the window's accelerators (Ctrl+C is Connect); copying is in
// the context menu.
#pragma once

#include "app/controller/controller_window.h"

#include <QPlainTextEdit>

namespace torv::ui {

class LogView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);
    void append(const app::LogAppend& append);
    // Shows the waiting lines now and scrolls to the last one.
    void flush();

protected:
    bool event(QEvent* event) override;

private:
    QString pending_;      // what the shown text gains, lines split by '\n'
    bool replace_ = false; // the shown text becomes `pending_`
    bool flushQueued_ = false;
};

} // namespace torv::ui
