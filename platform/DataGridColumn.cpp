/*
 * Visibility and width are read live from the grid while the column is in use and shown. Otherwise
 * they fall back to m_width, which holds the width kept across hiding. The field text is read from
 * the grid's data source query.
 */
#include "DataGridColumn.h"

#include "DataGrid.h"
#include "DataSource.h"
#include "DbQuery.h"

DataGridColumn::DataGridColumn(DataGrid *grid, int field) : m_grid(grid), m_field(field) {}

bool DataGridColumn::inUse() const
{
    // With 3 grid columns, fields 0 to 2 are in use; a column for field 3 reads as hidden and
    // empty until the grid has 4 columns.
    return m_field < m_grid->columnCount();
}

bool DataGridColumn::visible() const
{
    return inUse() && !m_grid->isColumnHidden(m_field);
}

void DataGridColumn::setVisible(bool visible)
{
    if (!inUse() || visible == this->visible())
        return;
    // The grid's width is saved before hiding and put back after showing, so a hidden column keeps
    // its width.
    if (!visible)
        m_width = m_grid->columnWidth(m_field);
    m_grid->showField(m_field, visible);
    if (visible)
        m_grid->setColumnWidth(m_field, m_width);
}

int DataGridColumn::width() const
{
    if (inUse() && !m_grid->isColumnHidden(m_field))
        return m_grid->columnWidth(m_field);
    return m_width;
}

void DataGridColumn::setWidth(int width)
{
    if (width < 0)
        return;
    m_width = width;
    if (inUse() && !m_grid->isColumnHidden(m_field))
        m_grid->setColumnWidth(m_field, width);
}

QString DataGridColumn::fieldText() const
{
    const DataSource *source = m_grid->dataSource();
    const DbQuery *query = source ? source->dataSet() : nullptr;
    // A missing data source, a closed query or a field number past the query's fields each give an
    // empty string.
    if (!inUse() || !query || !query->active() || m_field >= query->fieldCount())
        return QString();
    return query->fieldText(m_field);
}
