// DataGrid: a data-aware grid over a query data set, reached through a DataSource. The data set is the
// grid's model (DbQuery is a table model); editing happens in DataGridDelegate.
//
// What it shows: a title row with the field names (in the title font), a narrow indicator column
// marking the current row, column and row lines, and one default column per field, rebuilt each time
// the data set opens; columns can be resized by dragging a title's edge and shown, hidden and sized
// through column(). Rows have a fixed height that suits the cell font (the widget's font).
//
// The grid's current row is the data set's cursor, both ways: the user moving in the grid (keys, a
// click, a press on a row's indicator) moves the cursor, and moving the cursor moves the grid's current
// row into view. Only visible columns take the cursor.
//
// Editing: a printable key or F2 opens an editor on the current cell, with the data source's automatic
// editing on or with the row already being changed (the delegate does the rest). The grid's own keys:
// Insert inserts a new row; Down on the last row and Tab at the end of the last row append one; Tab and
// Shift+Tab move between the visible columns and on to the next or previous row, and never take the
// focus out of the grid; Esc cancels the row's change (a new row goes); Ctrl+Delete deletes the current
// row after asking. A new row left untouched goes again when the cursor leaves it or the focus leaves
// the grid. A failure of the data set is shown through Messages::showException and leaves the data set
// as it was.
//
// The window procedure: every event that reaches the grid or its viewport is handed, as a
// WindowMessage, to the installed procedure. Only defaultWindowProc() gives an event to the grid's own
// handling, so a procedure that does not pass a message on keeps it from the grid. A wheel turn is
// message WindowMessage::MouseWheel; one anywhere over the grid (its rows, scroll bars, title row and
// indicator column) comes to the procedure as a turn over the rows.
#pragma once

#include "WindowMessage.h"

#include <QFont>
#include <QPointer>
#include <QTableView>
#include <QVarLengthArray>

#include <memory>
#include <vector>

class DataGridColumn;
class DataSource;
class DbQuery;
class QStandardItemModel;

class DataGrid final : public QTableView {
    Q_OBJECT

public:
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    DataSource *dataSource() const;
    void setDataSource(DataSource *source);

    // The default columns of the open data set: one per field, in field order.
    int columnCount() const { return m_columnCount; }
    DataGridColumn *column(int index); // null when out of range

    // The installed window procedure. The one installed at first calls defaultWindowProc(); a copy
    // taken before installing another stays callable and keeps doing that.
    WindowProcedure windowProc() const;
    void setWindowProc(WindowProcedure proc); // an empty procedure puts the first one back
    // The grid's own handling of a message: gives its event to the grid as if no procedure were
    // installed and sets message.result to 1 when the grid handled it, 0 otherwise. Only messages
    // that the grid is delivering at the time are handled, each once.
    void defaultWindowProc(WindowMessage &message);

    QFont titleFont() const;
    void setTitleFont(const QFont &font);

    // Typing never searches the rows; it edits.
    void keyboardSearch(const QString &search) override;

signals:
    // A mouse click on a data cell, after the cursor moved to its row. The argument is the column.
    void cellClick(int column);

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

protected slots:
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

private:
    friend class DataGridColumn;

    // One event on its way through the window procedure; deliveries nest when an event arrives while
    // another one is being handled.
    struct Delivery {
        QEvent *event = nullptr;
        QObject *target = nullptr;
        Delivery *outer = nullptr;
        bool handledByDefault = false; // defaultWindowProc ran for it
        bool handled = false;          // what the grid's own handling answered
        QVarLengthArray<const WindowProcedure *, 4> running; // procedures running for it
    };

    bool deliver(QObject *target, QEvent *event);
    Delivery *deliveryOf(const QEvent *event) const;
    void callProcedure(const WindowProcedure &proc, WindowMessage &message);
    // Where else a wheel turn counts as one over the rows: the scroll bars, the title row, the indicator column.
    QList<QWidget *> wheelParts() const;

    void showDataSet(DbQuery *query);
    DbQuery *activeQuery() const;
    template <typename Action> bool guarded(Action &&action);

    // Columns.
    void rebuildColumns();
    int defaultColumnWidth(const QString &title) const;
    void showField(int field, bool visible);
    int cursorColumn() const;
    int nearestVisibleColumn(int column) const;
    int nextVisibleColumn(int column, int step) const;
    void updateRowHeight();

    // The cursor.
    void followCursor();
    void followGrid();
    void selectCurrentCell();
    void closeOpenEditor();
    void leaveGrid();

    // Keyboard actions.
    void nextRow();
    void priorRow();
    void tabMove(bool forward);
    void insertRow();
    void deleteRow();
    void escape();

    QPointer<DataSource> m_source;
    QPointer<DbQuery> m_query;
    QStandardItemModel *m_noDataSet = nullptr; // the model shown without a data set
    std::vector<std::unique_ptr<DataGridColumn>> m_columns;
    int m_columnCount = 0;

    std::shared_ptr<const WindowProcedure> m_windowProc;
    Delivery *m_delivery = nullptr; // the innermost event being delivered
};
