// DataGridColumn: one default column of a DataGrid, bound to the field of the same position.
//
// The grid makes one column per field each time its data set opens, all visible and at the default
// width. Showing, hiding or resizing a column takes effect in the grid at once; a hidden column keeps
// its width and its number (column N is always field N). A column object stays valid as long as the
// grid lives; while the data set has fewer fields than its number, it reads as hidden and empty.
#pragma once

#include <QString>

class DataGrid;

class DataGridColumn final {
public:
    DataGridColumn(const DataGridColumn &) = delete;
    DataGridColumn &operator=(const DataGridColumn &) = delete;

    int field() const { return m_field; }
    QString fieldName() const { return m_fieldName; }

    bool visible() const;
    void setVisible(bool visible);

    int width() const;
    void setWidth(int width);

    // The current row's text of the column's field; "" for null, without a row and while closed.
    QString fieldText() const;

private:
    friend class DataGrid;
    DataGridColumn(DataGrid *grid, int field);
    bool inUse() const;

    DataGrid *m_grid = nullptr;
    int m_field = 0;
    QString m_fieldName;
    int m_width = 0; // the width kept while the column is hidden
};
