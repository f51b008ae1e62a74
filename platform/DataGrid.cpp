#include "DataGrid.h"

#include "DataGridColumn.h"
#include "DataGridDelegate.h"
#include "DataGridIndicator.h"
#include "DataSource.h"
#include "DbQuery.h"
#include "Messages.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QWheelEvent>

#include <algorithm>
#include <exception>

namespace {

quint32 low16(int value)
{
    return quint32(quint16(qint16(std::clamp(value, -32768, 32767))));
}

// The window message for an event: a vertical wheel turn as MouseWheel, every other event by its type.
WindowMessage messageFor(QObject *target, QEvent *event)
{
    WindowMessage message;
    message.event = event;
    message.target = target;
    message.msg = WindowMessage::forEvent(event->type());
    if (event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<const QWheelEvent *>(event);
        const QPoint angle = wheel->angleDelta();
        if (angle.y() != 0 || angle.x() == 0) {
            const QPoint screen = wheel->globalPosition().toPoint();
            message.msg = WindowMessage::MouseWheel;
            message.wParam = low16(angle.y()) << 16;
            message.lParam = low16(screen.x()) | (low16(screen.y()) << 16);
        }
    }
    return message;
}

} // namespace

DataGrid::DataGrid(QWidget *parent) : QTableView(parent)
{
    // Events reach deliver() from here on (child widgets being added, say): the procedure comes first.
    setWindowProc({});

    m_noDataSet = new QStandardItemModel(this);
    setVerticalHeader(new DataGridIndicator(this));
    setItemDelegate(new DataGridDelegate(this));
    setModel(m_noDataSet);

    QHeaderView *titles = horizontalHeader();
    titles->setSectionsMovable(false);
    titles->setSectionsClickable(false);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(false);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    setShowGrid(true);
    setCornerButtonEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel); // a column wider than the grid scrolls
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    updateRowHeight();

    // A wheel turn over a scroll bar, the title row or the indicator column is the grid's.
    for (QWidget *part : wheelParts())
        part->installEventFilter(this);

    // A press on a row's indicator makes that row current.
    connect(verticalHeader(), &QHeaderView::sectionPressed, this, [this](int row) {
        if (row < 0 || row >= model()->rowCount() || model()->columnCount() == 0)
            return;
        setCurrentIndex(model()->index(row, cursorColumn()));
        followGrid();
    });

    // A new row that the user did not touch goes away when the focus leaves the grid for another
    // control of the window; another window taking over (a message box, say) is not leaving.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (old && (old == this || isAncestorOf(old)) && now && now != this && !isAncestorOf(now)
            && now->window() == window())
            leaveGrid();
    });
}

DataGrid::~DataGrid()
{
    // Events sent while the base classes are torn down no longer reach the window procedure.
    m_windowProc.reset();
}

// --- Data source and columns ------------------------------------------------------------------

DataSource *DataGrid::dataSource() const
{
    return m_source.data();
}

void DataGrid::setDataSource(DataSource *source)
{
    if (source == m_source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        connect(source, &DataSource::dataSetChanged, this, &DataGrid::showDataSet);
        connect(source, &QObject::destroyed, this, [this] { showDataSet(nullptr); });
    }
    showDataSet(source ? source->dataSet() : nullptr);
}

void DataGrid::showDataSet(DbQuery *query)
{
    if (m_query)
        disconnect(m_query, nullptr, this, nullptr);
    m_query = query;
    setModel(query ? static_cast<QAbstractItemModel *>(query) : m_noDataSet);
    if (query) {
        // An editor whose cell goes away closes first, so that the focus comes back to the grid; its
        // text is in the data set already, or is dropped with the rows.
        connect(query, &QAbstractItemModel::modelAboutToBeReset, this, &DataGrid::closeOpenEditor);
        connect(query, &QAbstractItemModel::modelReset, this, &DataGrid::rebuildColumns);
        connect(query, &DbQuery::currentChanged, this, &DataGrid::followCursor);
    }
    rebuildColumns();
}

DataGridColumn *DataGrid::column(int index)
{
    if (index < 0 || index >= m_columnCount)
        return nullptr;
    return m_columns[std::size_t(index)].get();
}

void DataGrid::rebuildColumns()
{
    m_columnCount = model()->columnCount();
    while (m_columns.size() < std::size_t(m_columnCount))
        m_columns.emplace_back(new DataGridColumn(this, int(m_columns.size())));
    for (int field = 0; field < m_columnCount; ++field) {
        DataGridColumn &column = *m_columns[std::size_t(field)];
        column.m_fieldName = model()->headerData(field, Qt::Horizontal).toString();
        column.m_width = defaultColumnWidth(column.m_fieldName);
        setColumnHidden(field, false);
        setColumnWidth(field, column.m_width);
    }
    followCursor();
}

int DataGrid::defaultColumnWidth(const QString &title) const
{
    // Wide enough for the title and for ten digits of the cell font, with a small margin.
    const QFontMetrics cells(font());
    const QFontMetrics titles(titleFont());
    return std::max(titles.horizontalAdvance(title), 10 * cells.horizontalAdvance(QLatin1Char('0'))) + 8;
}

void DataGrid::showField(int field, bool visible)
{
    if (!visible && currentIndex().column() == field)
        closeOpenEditor();
    setColumnHidden(field, !visible);
    // The cursor never stays in a hidden column.
    const QModelIndex current = currentIndex();
    if (current.isValid() && isColumnHidden(current.column()))
        selectionModel()->setCurrentIndex(model()->index(current.row(), cursorColumn()),
                                          QItemSelectionModel::ClearAndSelect);
}

// The column the cursor takes in a row: the one it is in, or the visible one nearest to it.
int DataGrid::cursorColumn() const
{
    const int column = std::clamp(currentIndex().isValid() ? currentIndex().column() : 0, 0, model()->columnCount() - 1);
    const int visible = isColumnHidden(column) ? nearestVisibleColumn(column) : column;
    return visible >= 0 ? visible : column;
}

int DataGrid::nearestVisibleColumn(int column) const
{
    const int after = nextVisibleColumn(column, +1);
    return after >= 0 ? after : nextVisibleColumn(column, -1);
}

// The next visible column after `column` in direction `step`; -1 when there is none.
int DataGrid::nextVisibleColumn(int column, int step) const
{
    for (int c = column + step; c >= 0 && c < model()->columnCount(); c += step) {
        if (!isColumnHidden(c))
            return c;
    }
    return -1;
}

QFont DataGrid::titleFont() const
{
    return horizontalHeader()->font();
}

void DataGrid::setTitleFont(const QFont &font)
{
    horizontalHeader()->setFont(font);
}

void DataGrid::updateRowHeight()
{
    // The height of a line of the cell font with room for the row line and a small margin.
    const int height = QFontMetrics(font()).height() + 4;
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(height);
}

// --- The window procedure ----------------------------------------------------------------------

WindowProcedure DataGrid::windowProc() const
{
    // A copy of the installed procedure, callable on its own.
    const std::shared_ptr<const WindowProcedure> proc = m_windowProc;
    if (!proc)
        return WindowProcedure();
    return [grid = QPointer<DataGrid>(const_cast<DataGrid *>(this)), proc](WindowMessage &message) {
        if (grid)
            grid->callProcedure(*proc, message);
        else
            (*proc)(message);
    };
}

void DataGrid::setWindowProc(WindowProcedure proc)
{
    if (!proc) {
        proc = [grid = QPointer<DataGrid>(this)](WindowMessage &message) {
            if (grid)
                grid->defaultWindowProc(message);
        };
    }
    // The procedure being run (if any) holds its own reference, so replacing it from inside is safe.
    m_windowProc = std::make_shared<const WindowProcedure>(std::move(proc));
}

bool DataGrid::event(QEvent *event)
{
    return deliver(this, event);
}

bool DataGrid::viewportEvent(QEvent *event)
{
    return deliver(viewport(), event);
}

bool DataGrid::deliver(QObject *target, QEvent *event)
{
    const std::shared_ptr<const WindowProcedure> proc = m_windowProc;
    if (!proc)
        return target == this ? QTableView::event(event) : QTableView::viewportEvent(event);

    WindowMessage message = messageFor(target, event);
    Delivery delivery;
    delivery.event = event;
    delivery.target = target;
    delivery.outer = m_delivery;
    m_delivery = &delivery;
    const QPointer<DataGrid> alive(this);
    auto done = qScopeGuard([&] {
        if (alive) // the grid may go away while handling its own event
            m_delivery = delivery.outer;
    });
    try {
        callProcedure(*proc, message);
    } catch (const std::exception &error) {
        // As the application's default handler does: the message is shown, the program goes on.
        done.dismiss();
        if (alive)
            m_delivery = delivery.outer;
        Messages::showException(error);
        return true;
    }
    // A message that the procedure kept from the grid counts as handled, so that it goes no further.
    return delivery.handledByDefault ? delivery.handled : true;
}

DataGrid::Delivery *DataGrid::deliveryOf(const QEvent *event) const
{
    Delivery *delivery = m_delivery;
    while (event && delivery && delivery->event != event)
        delivery = delivery->outer;
    return event ? delivery : nullptr;
}

void DataGrid::callProcedure(const WindowProcedure &proc, WindowMessage &message)
{
    Delivery *delivery = deliveryOf(message.event);
    if (!delivery) {
        proc(message);
        return;
    }
    // A procedure that hands a message back to itself (installed again after taking windowProc(),
    // say) would never end: the second hand-over goes to the grid's own handling instead.
    if (delivery->running.contains(&proc)) {
        defaultWindowProc(message);
        return;
    }
    // The delivery lives on the stack of deliver(), below this call, so it outlives it even when the
    // procedure ends the grid.
    delivery->running.append(&proc);
    const auto finished = qScopeGuard([delivery] { delivery->running.removeLast(); });
    proc(message);
}

void DataGrid::defaultWindowProc(WindowMessage &message)
{
    Delivery *delivery = deliveryOf(message.event);
    if (!delivery) {
        // Not an event being delivered now: there is nothing the grid could do with it.
        message.result = 0;
        return;
    }
    if (!delivery->handledByDefault) {
        delivery->handledByDefault = true;
        delivery->handled = delivery->target == this ? QTableView::event(delivery->event)
                                                     : QTableView::viewportEvent(delivery->event);
    }
    message.result = delivery->handled ? 1 : 0;
}

QList<QWidget *> DataGrid::wheelParts() const
{
    return {verticalScrollBar(), horizontalScrollBar(), horizontalHeader(),
            horizontalHeader()->viewport(), verticalHeader(), verticalHeader()->viewport()};
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    // A wheel turn over a part of the grid goes to the rows, where the window procedure sees it. The
    // grid's own handling of a turn passes it on to a scroll bar: that one is let through.
    if (event->type() == QEvent::Wheel && wheelParts().contains(watched) && !deliveryOf(event)) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        QWheelEvent turn(viewport()->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                         wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                         wheel->phase(), wheel->inverted(), wheel->source());
        QCoreApplication::sendEvent(viewport(), &turn);
        event->setAccepted(turn.isAccepted());
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

// --- Helpers -----------------------------------------------------------------------------------

DbQuery *DataGrid::activeQuery() const
{
    return m_query && m_query->active() ? m_query.data() : nullptr;
}

template <typename Action>
bool DataGrid::guarded(Action &&action)
{
    try {
        action();
        return true;
    } catch (const std::exception &error) {
        Messages::showException(error);
        followCursor();
        return false;
    }
}

// --- The cursor ----------------------------------------------------------------------------------

// The grid's current cell moves to the data set's current row, in the visible column nearest the one
// it was in, and into view.
void DataGrid::followCursor()
{
    DbQuery *query = activeQuery();
    const int row = query ? query->recNo() : -1;
    if (row < 0 || row >= model()->rowCount()) {
        if (currentIndex().isValid())
            selectionModel()->clear();
        return;
    }
    if (model()->columnCount() == 0)
        return;
    const QModelIndex index = model()->index(row, cursorColumn());
    if (index != currentIndex())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    else if (!selectionModel()->isSelected(index))
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

// The user moved the grid's current cell: the data set follows, leaving (posting or dropping) its
// current row first.
void DataGrid::followGrid()
{
    DbQuery *query = activeQuery();
    const QModelIndex current = currentIndex();
    if (query && current.isValid() && current.row() != query->recNo())
        guarded([&] { query->setRecNo(current.row()); });
}

void DataGrid::selectCurrentCell()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    if (!selectionModel()->isSelected(current) || selectionModel()->selectedIndexes().size() != 1)
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
}

void DataGrid::closeOpenEditor()
{
    if (state() != EditingState)
        return;
    if (QWidget *editor = indexWidget(currentIndex()))
        closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void DataGrid::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    if (currentIndex().row() >= start && currentIndex().row() <= end)
        closeOpenEditor();
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void DataGrid::leaveGrid()
{
    // A new row that the user did not touch goes away; any other change stays pending.
    DbQuery *query = activeQuery();
    if (query && query->state() == DbQuery::State::Insert && !query->modified())
        guarded([&] { query->cancel(); });
}

// --- Events --------------------------------------------------------------------------------------

bool DataGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (trigger != NoEditTriggers && index.isValid()) {
        // Only the current row is edited, and with automatic editing off only one being changed.
        const DbQuery *query = activeQuery();
        const bool autoEdit = m_source && m_source->autoEdit();
        if (!query || index.row() != query->recNo() || isColumnHidden(index.column())
            || (!autoEdit && query->state() == DbQuery::State::Browse))
            return false;
    }
    const bool opened = QTableView::edit(index, trigger, event);
    // A text committed by an input method opens the editor without reaching it: it is typed into the
    // editor here, as the key that opens an editor is.
    auto *editor = opened ? qobject_cast<QLineEdit *>(indexWidget(index)) : nullptr;
    if (editor && event && event->type() == QEvent::InputMethod && !editor->isModified()
        && !static_cast<QInputMethodEvent *>(event)->commitString().isEmpty())
        QCoreApplication::sendEvent(editor, event);
    return opened;
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            event->ignore();
        else
            tabMove(event->key() == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
        return;
    }
    const QKeyCombination pressed(modifiers, Qt::Key(event->key()));
    if (pressed == QKeyCombination(Qt::Key_Down)) {
        nextRow();
    } else if (pressed == QKeyCombination(Qt::Key_Up)) {
        priorRow();
    } else if (pressed == QKeyCombination(Qt::Key_Insert)) {
        insertRow();
    } else if (pressed == (Qt::ControlModifier | Qt::Key_Delete)) {
        deleteRow();
    } else if (pressed == QKeyCombination(Qt::Key_Escape)) {
        escape();
    } else {
        QTableView::keyPressEvent(event);
        followGrid();
        selectCurrentCell();
    }
}

void DataGrid::mousePressEvent(QMouseEvent *event)
{
    QTableView::mousePressEvent(event);
    followGrid();
    selectCurrentCell();
}

void DataGrid::mouseMoveEvent(QMouseEvent *event)
{
    QTableView::mouseMoveEvent(event);
    followGrid();
}

void DataGrid::mouseReleaseEvent(QMouseEvent *event)
{
    const QPersistentModelIndex index(indexAt(event->position().toPoint()));
    const QPointer<DataGrid> alive(this);
    QTableView::mouseReleaseEvent(event);
    if (!alive || event->button() != Qt::LeftButton || !index.isValid())
        return;
    selectCurrentCell();
    DbQuery *query = activeQuery();
    if (query && query->recNo() == index.row())
        emit cellClick(index.column());
}

void DataGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateRowHeight();
}

void DataGrid::keyboardSearch(const QString &search)
{
    Q_UNUSED(search);
}

// --- Keyboard actions ----------------------------------------------------------------------------

void DataGrid::nextRow()
{
    DbQuery *query = activeQuery();
    if (!query)
        return;
    closeOpenEditor();
    // Down on a new last row that is still untouched stays there: there is nothing to add to.
    if (query->state() == DbQuery::State::Insert && !query->modified()
        && query->recNo() == query->recordCount() - 1)
        return;
    guarded([&] {
        query->moveBy(1);
        if (query->eof())
            query->append();
    });
}

void DataGrid::priorRow()
{
    DbQuery *query = activeQuery();
    if (!query)
        return;
    closeOpenEditor();
    guarded([&] { query->moveBy(-1); });
}

void DataGrid::tabMove(bool forward)
{
    DbQuery *query = activeQuery();
    if (!query)
        return;
    closeOpenEditor();
    const QModelIndex current = currentIndex();
    const int step = forward ? +1 : -1;
    if (current.isValid()) {
        const int column = nextVisibleColumn(current.column(), step);
        if (column >= 0) {
            setCurrentIndex(model()->index(current.row(), column));
            return;
        }
    }
    // Past the last visible column: on to the next row (appending at the end), or back to the
    // previous one, entering it at its first or last visible column.
    if (forward)
        nextRow();
    else
        priorRow();
    const int column = forward ? nextVisibleColumn(-1, +1) : nextVisibleColumn(model()->columnCount(), -1);
    const int row = query->active() ? query->recNo() : -1;
    if (column >= 0 && row >= 0 && row < model()->rowCount())
        setCurrentIndex(model()->index(row, column));
}

void DataGrid::insertRow()
{
    DbQuery *query = activeQuery();
    if (!query)
        return;
    closeOpenEditor();
    guarded([&] { query->insert(); });
}

void DataGrid::deleteRow()
{
    QPointer<DbQuery> query = activeQuery();
    if (!query || query->recordCount() == 0)
        return;
    closeOpenEditor();
    if (!Messages::confirm(QStringLiteral("删除记录吗？")))
        return;
    // The question may have run other events: check again.
    if (!query || !query->active() || query->recordCount() == 0 || query->recNo() < 0)
        return;
    guarded([&] { query->remove(); });
}

void DataGrid::escape()
{
    DbQuery *query = activeQuery();
    if (!query)
        return;
    closeOpenEditor();
    guarded([&] { query->cancel(); });
}
