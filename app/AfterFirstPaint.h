#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace app {

/// Runs a step once, from the event loop, after a widget's first paint: what the first frame does
/// not show need not keep it from the screen.
class AfterFirstPaint : public QObject {
public:
    /// Belongs to the widget, and goes with it.
    AfterFirstPaint(QWidget* widget, std::function<void()> step);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_widget;
    std::function<void()> m_step;
};

}
