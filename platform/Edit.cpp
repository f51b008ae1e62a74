#include "Edit.h"

#include <QMouseEvent>

void Edit::mousePressEvent(QMouseEvent *event)
{
    m_click.pressed(event);
    QLineEdit::mousePressEvent(event);
}

void Edit::mouseReleaseEvent(QMouseEvent *event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (m_click.released(event, this))
        emit clicked();
}

void Edit::mouseDoubleClickEvent(QMouseEvent *event)
{
    QLineEdit::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

void Edit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    emit entered();
}
