// DataGridModel: the rows and fields of a query data set as a table model.
//
// One row per record in memory (an inserted row not yet posted included) and one column per field,
// each cell the field's text (null shows as empty). The horizontal header carries the field names;
// the vertical header carries the mark of the current row: an arrow while browsing, an I-beam while
// the row is edited and an asterisk while it is a new row not yet posted.
//
// The model follows the data set: opening, closing or replacing it resets the model and announces new
// fields; rows added or removed in memory come as row insertions and removals; every other change
// repaints. Writing a cell writes the field's text into the data set's current row.
#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>

class DbQuery;

class DataGridModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum class RowMark { None, Current, Editing, Inserting };
    Q_ENUM(RowMark)

    explicit DataGridModel(QObject *parent = nullptr);
    ~DataGridModel() override;

    DbQuery *query() const;
    void setQuery(DbQuery *query);

    // The mark that the indicator column shows for `row`, and its text.
    RowMark rowMark(int row) const;
    static QString markText(RowMark mark);

    // True while the model is catching up with a change of the data set; the view's own moves in
    // that time are echoes of the data set's, not the user's.
    bool isSyncing() const { return m_syncing > 0; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Writes the text into the field of the data set's current row; false for any other row, for a
    // closed data set and when the data set refuses the change.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    void fieldsChanged();      // the data set opened, closed or was replaced
    void cursorMoved(int row); // the data set's current row, once the model has caught up with it

private:
    int liveRows() const;
    int liveColumns() const;
    void resetAll(bool fieldsNew);
    void syncRows(bool dataChanged);
    void markRow(int row);
    void onCurrentChanged(int row);

    QPointer<DbQuery> m_query;
    int m_rows = 0;        // rows as the views know them
    int m_columns = 0;     // columns as the views know them
    int m_lastRow = -1;    // the data set's current row when the model last caught up with it
    int m_markedRow = -1;  // the row whose indicator was last drawn with a mark
    int m_syncing = 0;
};
