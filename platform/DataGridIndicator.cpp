#include "DataGridIndicator.h"

#include "DataGridModel.h"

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

    const auto *grid = qobject_cast<const DataGridModel *>(model());
    const DataGridModel::RowMark mark = grid ? grid->rowMark(logicalIndex) : DataGridModel::RowMark::None;
    if (mark == DataGridModel::RowMark::None)
        return;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QColor ink = palette().color(QPalette::ButtonText);
    painter->setPen(QPen(ink, 1));
    painter->setBrush(ink);
    const QPoint c = rect.center();
    switch (mark) {
    case DataGridModel::RowMark::Current: {
        // A solid triangle pointing right, 4 wide and 7 high.
        const QPolygon arrow({QPoint(c.x() - 2, c.y() - 3), QPoint(c.x() + 1, c.y()), QPoint(c.x() - 2, c.y() + 3)});
        painter->drawPolygon(arrow);
        break;
    }
    case DataGridModel::RowMark::Editing:
        // An I-beam: a stem with short bars at both ends.
        painter->drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
        painter->drawLine(c.x() - 2, c.y() - 4, c.x() + 2, c.y() - 4);
        painter->drawLine(c.x() - 2, c.y() + 4, c.x() + 2, c.y() + 4);
        break;
    case DataGridModel::RowMark::Inserting:
        // An asterisk of three strokes.
        painter->drawLine(c.x(), c.y() - 3, c.x(), c.y() + 3);
        painter->drawLine(c.x() - 3, c.y() - 2, c.x() + 3, c.y() + 2);
        painter->drawLine(c.x() - 3, c.y() + 2, c.x() + 3, c.y() - 2);
        break;
    case DataGridModel::RowMark::None:
        break;
    }
    painter->restore();
}
