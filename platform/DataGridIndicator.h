// DataGridIndicator: the narrow indicator column at the left of a DataGrid.
//
// A vertical header without numbers that draws the mark its model gives the current row (DbQuery's
// header data): an arrow while browsing, an I-beam while the row is edited, an asterisk for a new row
// not yet posted.
#pragma once

#include <QHeaderView>

class DataGridIndicator final : public QHeaderView {
    Q_OBJECT

public:
    static constexpr int Width = 11;

    explicit DataGridIndicator(QWidget *parent = nullptr);
    ~DataGridIndicator() override;

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};
