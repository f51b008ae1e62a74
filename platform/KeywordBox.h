// KeywordBox: the keyword box's click-and-enter behaviour. A one-line edit box that reports a click, a
// double click and the keyboard focus entering it, so that the window can empty the box on a click and
// make searching the default action once the box has had the focus.
#pragma once

#include "ClickTracker.h"

#include <QLineEdit>

class KeywordBox final : public QLineEdit {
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
