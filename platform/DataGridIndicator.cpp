#include "DataGridIndicator.h"

#include <QPainter>
#include <QPolygon>
#include <QStyleOptionHeader>

DataGridIndicator::DataGridIndicator(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
{
    setFixedWidth(Width);
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(true); // a press on a row's indicator makes that row current
    setHighlightSections(false);
    setMinimumSectionSize(1);
}

DataGridIndicator::~DataGridIndicator() = default;

QSize DataGridIndicator::sizeHint() const
{
    return QSize(Width, defaultSectionSize());
}

void DataGridIndicator::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;

    // The section's face as the style draws it, without a label.
    QStyleOptionHeader option;
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    option.text.clear();
    option.icon = QIcon();
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);

    // The model's mark for the row: "▶" current, "I" being edited, "*" new and not yet posted.
    const QString mark = model() ? model()->headerData(logicalIndex, Qt::Vertical).toString() : QString();
    if (mark.isEmpty())
        return;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QColor ink = palette().color(QPalette::ButtonText);
    painter->setPen(QPen(ink, 1));
    painter->setBrush(ink);
    const QPoint c = rect.center();
    if (mark == QStringLiteral("I")) {
        // An I-beam: a stem with short bars at both ends.
        painter->drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
        painter->drawLine(c.x() - 2, c.y() - 4, c.x() + 2, c.y() - 4);
        painter->drawLine(c.x() - 2, c.y() + 4, c.x() + 2, c.y() + 4);
    } else if (mark == QStringLiteral("*")) {
        // An asterisk of three strokes.
        painter->drawLine(c.x(), c.y() - 3, c.x(), c.y() + 3);
        painter->drawLine(c.x() - 3, c.y() - 2, c.x() + 3, c.y() + 2);
        painter->drawLine(c.x() - 3, c.y() + 2, c.x() + 3, c.y() - 2);
    } else {
        // A solid triangle pointing right, 4 wide and 7 high.
        painter->drawPolygon(QPolygon({QPoint(c.x() - 2, c.y() - 3), QPoint(c.x() + 1, c.y()), QPoint(c.x() - 2, c.y() + 3)}));
    }
    painter->restore();
}
