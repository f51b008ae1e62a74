// ClickTracker: tells a click (a left-button press and its release over the same control) from other
// mouse presses, for controls that report clicks of their own.
#pragma once

#include <QMouseEvent>
#include <QWidget>

class ClickTracker final {
public:
    void pressed(const QMouseEvent *event) { m_pressed = event->button() == Qt::LeftButton; }

    // True when this release ends a click on the control.
    bool released(const QMouseEvent *event, const QWidget *control)
    {
        const bool click = m_pressed && event->button() == Qt::LeftButton &&
                           control->rect().contains(event->position().toPoint());
        m_pressed = false;
        return click;
    }

private:
    bool m_pressed = false;
};
