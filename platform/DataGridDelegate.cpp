/*
 * The delegate records the row's starting state in m_origin as each line-edit editor opens, and
 * commits each edit as it is typed. Its event filter takes the editor's key presses to commit,
 * close, undo or pass them on to the grid. undoTyping uses the recorded origin to put the row
 * back. handOn sends a copy of a key to the grid as the grid's own event.
 */
#include "DataGridDelegate.h"

#include "Messages.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

DataGridDelegate::DataGridDelegate(QWidget *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

DataGridDelegate::~DataGridDelegate() = default;

QWidget *DataGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto *line = qobject_cast<QLineEdit *>(editor);
    // Only a line edit over a DbQuery model gets an origin and write-through; any other editor or
    // model gets the plain editor.
    auto *query = qobject_cast<DbQuery *>(const_cast<QAbstractItemModel *>(index.model()));
    if (!line || !query)
        return editor;
    // m_origin is mutable because createEditor is const, and each new editor overwrites the origin
    // of the previous one.
    m_origin = {editor, query, index, query->fieldText(index.column()), query->state(), query->modified()};
    // Written through as it is typed; the key that opens the editor is typed into it already.
    connect(line, &QLineEdit::textEdited, this, [self = const_cast<DataGridDelegate *>(this), line] {
        emit self->commitData(line);
    });
    return editor;
}

void DataGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const auto *line = qobject_cast<QLineEdit *>(editor);
    if (line && line->text() == index.data(Qt::EditRole).toString())
        return;
    QStyledItemDelegate::setEditorData(editor, index);
}

bool DataGridDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QLineEdit *>(object);
    if (!editor || event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(object, event);

    const auto *key = static_cast<QKeyEvent *>(event);
    // The keypad flag is dropped, so Ctrl+Delete and Insert from the keypad compare the same as
    // from the main keyboard.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit commitData(editor);
        emit closeEditor(editor, NoHint);
        return true;
    case Qt::Key_Escape:
        // With typing, Esc undoes and closes but is not handed on, so the grid does not also
        // cancel the row; a later Esc with no typing reaches the grid.
        if (editor->isModified()) {
            undoTyping(editor);
            return true;
        }
        emit closeEditor(editor, NoHint);
        handOn(key);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        break;
    // Only plain Insert and Ctrl+Delete leave the editor; other modifier combinations get the
    // default handling.
    case Qt::Key_Insert:
        if (modifiers != Qt::NoModifier)
            return QStyledItemDelegate::eventFilter(object, event);
        break;
    case Qt::Key_Delete:
        if (modifiers != Qt::ControlModifier)
            return QStyledItemDelegate::eventFilter(object, event);
        break;
    default:
        return QStyledItemDelegate::eventFilter(object, event);
    }
    // The last typed text is committed before closing, so the row holds it before the grid acts on
    // the key.
    emit commitData(editor);
    emit closeEditor(editor, NoHint);
    handOn(key);
    return true;
}

// The grid handles the key itself, through its window procedure like its own keys.
void DataGridDelegate::handOn(const QKeyEvent *key)
{
    // The grid gets its own event object, built from every field of the key press, rather than the
    // one this filter consumes.
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                   key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count());
    QCoreApplication::sendEvent(m_grid, &copy);
}

void DataGridDelegate::undoTyping(QLineEdit *editor)
{
    // The origin is copied before closeEditor, so the checks below work on the origin as it was
    // even if closing changes m_origin.
    const Origin origin = m_origin;
    emit closeEditor(editor, NoHint);
    DbQuery *query = origin.query;
    // Nothing is undone when the origin belongs to another editor, the query is gone or closed, or
    // the cursor has left the origin's row.
    if (origin.editor != editor || !query || !query->active() || !origin.index.isValid()
        || origin.index.row() != query->recNo())
        return;
    const int field = origin.index.column();
    if (query->state() == origin.state && query->modified() == origin.modified
        && query->fieldText(field) == origin.text)
        return; // the typing changed nothing in the row
    try {
        // There are three cases: a row changed before the typing gets the field's old text back, a
        // browsed row is cancelled, and a new row is cancelled and recreated.
        if (origin.modified) {
            query->setFieldText(field, origin.text);
        } else if (origin.state != DbQuery::State::Insert) {
            query->cancel(); // the row was unchanged before the typing
        } else {
            // A new row that was untouched before the typing: it becomes a fresh untouched row again,
            // in the same place, so that leaving it still drops it.
            const int row = query->recNo();
            // For example, with 5 records and the new row at 4 it is last, so append recreates it
            // at the end; at row 2, setRecNo(2) then insert puts it back before the record now
            // there.
            const bool last = row == query->recordCount() - 1;
            query->cancel();
            if (last) {
                query->append();
            } else {
                query->setRecNo(row);
                query->insert();
            }
        }
    } catch (const std::exception &error) {
        // A failure of the data set is shown here instead of leaving the event handler as an
        // exception.
        Messages::showException(error);
    }
}
