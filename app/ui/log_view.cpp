#include "app/ui/log_view.h"

#include <QKeyEvent>
#include <QScrollBar>

namespace torv::ui {

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName("log");
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setUndoRedoEnabled(false);
    setMaximumBlockCount(0);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void LogView::append(const app::LogAppend& append)
{
    const QString line = QString::fromStdString(std::string(append.line));
    if (append.replacesShown || document()->isEmpty()) {
        setPlainText(line);
    } else {
        appendPlainText(line);
    }
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

bool LogView::event(QEvent* event)
{
    // A read-only edit claims Ctrl+C and Ctrl+A for itself; here they are
    // the window's Connect and Autoprocedure, like every Ctrl+letter.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::ControlModifier && key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z) {
            event->ignore();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

} // namespace torv::ui
