// Edit: a one-line edit box that reports clicks, double clicks and receiving the focus.
#pragma once

#include "ClickTracker.h"

#include <QLineEdit>

class Edit final : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

signals:
    void clicked();       // a left-button press and release over the box
    void doubleClicked(); // a left-button double click
    void entered();       // the box received the keyboard focus

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    ClickTracker m_click;
};
