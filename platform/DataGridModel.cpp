/*
 * setQuery connects the query's signals. Opening, closing and destruction reset the model fully,
 * row and state changes go through syncRows, and cursor moves go through onCurrentChanged. m_rows
 * and m_columns are the counts the views were last told, while liveRows and liveColumns read the
 * query now. syncRows turns a difference of one row into an insertion or removal, and any other
 * difference into a reset. m_syncing counts nested catch-ups, and setData refuses writes while it
 * is above zero.
 */
#include "DataGridModel.h"

#include "DbQuery.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <exception>

DataGridModel::DataGridModel(QObject *parent) : QAbstractTableModel(parent) {}

DataGridModel::~DataGridModel() = default;

DbQuery *DataGridModel::query() const
{
    return m_query.data();
}

void DataGridModel::setQuery(DbQuery *query)
{
    // Setting the same query again does nothing, so no reset or fieldsChanged is emitted.
    if (query == m_query)
        return;
    // The old query's connections are dropped, so its signals no longer reach this model.
    if (m_query)
        disconnect(m_query, nullptr, this, nullptr);
    m_query = query;
    if (query) {
        connect(query, &DbQuery::opened, this, [this] { resetAll(true); });
        connect(query, &DbQuery::closed, this, [this] { resetAll(true); });
        connect(query, &DbQuery::rowsChanged, this, [this] { syncRows(true); });
        connect(query, &DbQuery::stateChanged, this, [this] { syncRows(false); });
        connect(query, &DbQuery::currentChanged, this, &DataGridModel::onCurrentChanged);
        connect(query, &QObject::destroyed, this, [this] { resetAll(true); });
    }
    resetAll(true);
}

DataGridModel::RowMark DataGridModel::rowMark(int row) const
{
    // Only the data set's current row gets a mark; for example, recNo 3 in Edit gives Editing for
    // row 3 and None for every other row.
    if (!m_query || !m_query->active() || row < 0 || row != m_query->recNo())
        return RowMark::None;
    switch (m_query->state()) {
    case DbQuery::State::Edit:
        return RowMark::Editing;
    case DbQuery::State::Insert:
        return RowMark::Inserting;
    default:
        return RowMark::Current;
    }
}

QString DataGridModel::markText(RowMark mark)
{
    switch (mark) {
    case RowMark::Current:
        return QStringLiteral("▶");
    case RowMark::Editing:
        return QStringLiteral("I");
    case RowMark::Inserting:
        return QStringLiteral("*");
    case RowMark::None:
        break;
    }
    return QString();
}

int DataGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DataGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant DataGridModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    // The views may ask in the moment between a change of the data set and the model's catching up.
    if (!m_query || !index.isValid() || index.row() >= liveRows() || index.column() >= liveColumns())
        return QVariant();
    return m_query->text(index.row(), index.column());
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0)
        return QVariant();
    if (orientation == Qt::Vertical)
        return markText(rowMark(section));
    if (!m_query || section >= liveColumns())
        return QVariant();
    return m_query->fieldName(section);
}

Qt::ItemFlags DataGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid cell is flagged editable; setData decides whether a write goes through.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

bool DataGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // A view commits its open editor when rows go away under it; while the model is catching up
    // with the data set, the current row may already be another record than the editor's.
    if (role != Qt::EditRole || m_syncing > 0 || !m_query || !m_query->active() || !index.isValid()
        || index.row() != m_query->recNo() || index.column() >= liveColumns())
        return false;
    const QString text = value.toString();
    try {
        // Writing the same text again would mark the row changed and post it for nothing.
        if (m_query->fieldText(index.column()) != text)
            m_query->setFieldText(index.column(), text);
    } catch (const std::exception &) {
        // A refused change is reported to the view as false rather than passed on as an exception.
        return false;
    }
    return true;
}

int DataGridModel::liveRows() const
{
    return m_query && m_query->active() ? m_query->recordCount() : 0;
}

int DataGridModel::liveColumns() const
{
    return m_query && m_query->active() ? m_query->fieldCount() : 0;
}

void DataGridModel::resetAll(bool fieldsNew)
{
    // m_syncing is raised for the reset and restored on return, also when the reset runs inside
    // syncRows.
    QScopedValueRollback<int> syncing(m_syncing, m_syncing + 1);
    beginResetModel();
    m_rows = liveRows();
    m_columns = liveColumns();
    // The last caught-up row and the marked row both start at the current record, or -1 when the
    // data set is closed.
    m_lastRow = m_query && m_query->active() ? m_query->recNo() : -1;
    m_markedRow = m_lastRow;
    endResetModel();
    // syncRows resets with fieldsNew false, so fieldsChanged comes only from opening, closing,
    // destruction or setQuery.
    if (fieldsNew)
        emit fieldsChanged();
}

void DataGridModel::syncRows(bool dataChanged)
{
    QScopedValueRollback<int> syncing(m_syncing, m_syncing + 1);
    const int rows = liveRows();
    // A change in the field count cannot be told as row moves, so the model resets.
    if (liveColumns() != m_columns) {
        resetAll(false);
        return;
    }
    if (rows == m_rows + 1) {
        // insert() and append() make the new row current.
        const int at = std::clamp(m_query->recNo(), 0, m_rows);
        beginInsertRows(QModelIndex(), at, at);
        m_rows = rows;
        endInsertRows();
        dataChanged = true;
    } else if (rows == m_rows - 1) {
        // remove() and cancelling a new row take away the row that was current.
        const int at = std::clamp(m_lastRow, 0, m_rows - 1);
        beginRemoveRows(QModelIndex(), at, at);
        m_rows = rows;
        endRemoveRows();
        dataChanged = true;
    } else if (rows != m_rows) {
        resetAll(false);
        return;
    }
    // Every cell is repainted, since an insertion or removal shifts the rows below it.
    if (dataChanged && m_rows > 0 && m_columns > 0)
        emit this->dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1), {Qt::DisplayRole, Qt::EditRole});
    markRow(m_query && m_query->active() ? m_query->recNo() : -1);
}

void DataGridModel::markRow(int row)
{
    // The mark moves with the cursor and changes with the state: both rows are repainted.
    const int previous = m_markedRow;
    m_markedRow = row;
    if (previous >= 0 && previous < m_rows && previous != row)
        emit headerDataChanged(Qt::Vertical, previous, previous);
    if (row >= 0 && row < m_rows)
        emit headerDataChanged(Qt::Vertical, row, row);
}

void DataGridModel::onCurrentChanged(int row)
{
    QScopedValueRollback<int> syncing(m_syncing, m_syncing + 1);
    // Syncing first keeps the old m_lastRow as the row a removal takes away; only then is the new
    // current row recorded.
    syncRows(false);
    m_lastRow = row;
    // cursorMoved is emitted while m_syncing is still raised, so isSyncing is true for the view's
    // reaction to it.
    emit cursorMoved(row);
}
