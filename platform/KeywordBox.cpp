#include "KeywordBox.h"

#include <QMouseEvent>

void KeywordBox::mousePressEvent(QMouseEvent *event)
{
    m_click.pressed(event);
    QLineEdit::mousePressEvent(event);
}

void KeywordBox::mouseReleaseEvent(QMouseEvent *event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (m_click.released(event, this))
        emit clicked();
}

void KeywordBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    QLineEdit::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

void KeywordBox::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    emit entered();
}
