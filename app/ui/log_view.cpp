#include "app/ui/log_view.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCursor>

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
    // The shown text gains exactly the addition (CR LF and the line, or the
    // line alone when the log was empty), or becomes it after a clear.
    if (append.replacesShown) {
        pending_.clear();
        replace_ = true;
    }
    QString addition =
        QString::fromUtf8(append.addition.data(), static_cast<qsizetype>(append.addition.size()));
    addition.replace("\r\n", "\n");
    pending_ += addition;
    if (!flushQueued_) {
        flushQueued_ = true;
        QMetaObject::invokeMethod(this, &LogView::flush, Qt::QueuedConnection);
    }
}

void LogView::flush()
{
    flushQueued_ = false;
    if (replace_) {
        setPlainText(pending_);
    } else if (!pending_.isEmpty()) {
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        end.insertText(pending_);
    } else {
        return;
    }
    pending_.clear();
    replace_ = false;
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
