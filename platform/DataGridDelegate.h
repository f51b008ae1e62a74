// DataGridDelegate: editing a cell of a DataGrid.
//
// The editor is a one-line edit holding the cell's text. What is typed goes into the data set's current
// row as it is typed, so that whatever moves the cursor off the row (a key, a click, the wheel) posts
// what the user sees. The editor's keys: Enter closes it, the row's change staying pending; Esc undoes
// the typing of this editor (a row that was unchanged before it is cancelled, and a new row is
// untouched again), and with no typing closes the editor and hands Esc on to the grid, which cancels the
// row's change; Tab, Shift+Tab, Up, Down, Page Up, Page Down, Insert and Ctrl+Delete close the editor and
// are handed on to the grid as its own keys. A failure of the data set is shown through
// Messages::showException.
#pragma once

#include "DbQuery.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

class QLineEdit;

class DataGridDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Keys the editor does not keep go to `grid`.
    explicit DataGridDelegate(QWidget *grid);
    ~DataGridDelegate() override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    // Leaves an editor that shows the cell's text already alone, so that its caret stays where it is.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    // The row as it was when the editor opened, for undoing its typing.
    struct Origin {
        QPointer<QWidget> editor;
        QPointer<DbQuery> query;
        QPersistentModelIndex index;
        QString text;
        DbQuery::State state = DbQuery::State::Browse;
        bool modified = false;
    };

    void undoTyping(QLineEdit *editor);
    void handOn(const QKeyEvent *key);

    QWidget *m_grid = nullptr;
    mutable Origin m_origin;
};
