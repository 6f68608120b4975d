#include "AfterFirstPaint.h"

#include <QEvent>
#include <QWidget>

namespace app {

AfterFirstPaint::AfterFirstPaint(QWidget* widget, std::function<void()> step)
    : QObject(widget)
    , m_widget(widget)
    , m_step(std::move(step))
{
    widget->installEventFilter(this);
}

bool AfterFirstPaint::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget && event->type() == QEvent::Paint) {
        m_widget->removeEventFilter(this);
        // Queued, so that the frame reaches the screen first: the children paint after the
        // window, and the whole frame is flushed after them.
        QMetaObject::invokeMethod(
            this,
            [this] {
                const std::function<void()> step = std::move(m_step);
                deleteLater();
                step();
            },
            Qt::QueuedConnection);
    }
    return false;
}

}
