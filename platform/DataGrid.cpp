#include "DataGrid.h"

#include "DataGridColumn.h"
#include "DataGridIndicator.h"
#include "DataGridModel.h"
#include "DataSource.h"
#include "DbQuery.h"
#include "Messages.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QVarLengthArray>
#include <QWheelEvent>

#include <algorithm>
#include <exception>

namespace {

// Window message numbers for the events that have one.
enum : quint32 {
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_ENABLE = 0x000A,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_SHOWWINDOW = 0x0018,
    WM_SETFONT = 0x0030,
    WM_CONTEXTMENU = 0x007B,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_TIMER = 0x0113,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
    WM_XBUTTONDOWN = 0x020B,
    WM_XBUTTONUP = 0x020C,
    WM_XBUTTONDBLCLK = 0x020D,
    WM_MOUSEHWHEEL = 0x020E,
    WM_MOUSEHOVER = 0x02A1,
    WM_MOUSELEAVE = 0x02A3,
    PrivateMessageBase = 0x8000, // + QEvent::type() for events without a window message
};

// Mouse key-state flags of wParam.
enum : quint32 {
    MK_LBUTTON = 0x0001,
    MK_RBUTTON = 0x0002,
    MK_SHIFT = 0x0004,
    MK_CONTROL = 0x0008,
    MK_MBUTTON = 0x0010,
    MK_XBUTTON1 = 0x0020,
    MK_XBUTTON2 = 0x0040,
};

quint32 packPoint(int x, int y)
{
    return quint32(quint16(qint16(std::clamp(x, -32768, 32767))))
        | (quint32(quint16(qint16(std::clamp(y, -32768, 32767)))) << 16);
}

quint32 mouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    quint32 state = 0;
    if (buttons & Qt::LeftButton)
        state |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        state |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        state |= MK_MBUTTON;
    if (buttons & Qt::XButton1)
        state |= MK_XBUTTON1;
    if (buttons & Qt::XButton2)
        state |= MK_XBUTTON2;
    if (modifiers & Qt::ShiftModifier)
        state |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        state |= MK_CONTROL;
    return state;
}

// The virtual-key code of a key, 0 for keys without one.
quint32 virtualKey(int key)
{
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return quint32(key); // the same codes
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + quint32(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Clear: return 0x0C;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Print: return 0x2C;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Help: return 0x2F;
    case Qt::Key_Menu: return 0x5D;
    case Qt::Key_NumLock: return 0x90;
    case Qt::Key_ScrollLock: return 0x91;
    default: return 0;
    }
}

quint32 mouseButtonMessage(QEvent::Type type, Qt::MouseButton button)
{
    const int kind = type == QEvent::MouseButtonPress ? 0 : type == QEvent::MouseButtonRelease ? 1 : 2;
    switch (button) {
    case Qt::LeftButton: return WM_LBUTTONDOWN + quint32(kind);
    case Qt::RightButton: return WM_RBUTTONDOWN + quint32(kind);
    case Qt::MiddleButton: return WM_MBUTTONDOWN + quint32(kind);
    default: return WM_XBUTTONDOWN + quint32(kind);
    }
}

// The window message for an event: its number and parameters.
WindowMessage messageFor(QObject *target, QEvent *event)
{
    WindowMessage message;
    message.event = event;
    message.target = target;
    message.msg = PrivateMessageBase + quint32(event->type());

    switch (event->type()) {
    case QEvent::Wheel: {
        const auto *wheel = static_cast<const QWheelEvent *>(event);
        const QPoint angle = wheel->angleDelta();
        const bool horizontal = angle.y() == 0 && angle.x() != 0;
        const int delta = std::clamp(horizontal ? angle.x() : angle.y(), -32768, 32767);
        message.msg = horizontal ? WM_MOUSEHWHEEL : WindowMessage::MouseWheel;
        message.wParam = (quint32(quint16(qint16(delta))) << 16)
            | mouseKeyState(wheel->buttons(), wheel->modifiers());
        const QPoint screen = wheel->globalPosition().toPoint(); // a wheel message carries screen coordinates
        message.lParam = packPoint(screen.x(), screen.y());
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        message.msg = event->type() == QEvent::MouseMove ? quint32(WM_MOUSEMOVE)
                                                         : mouseButtonMessage(event->type(), mouse->button());
        message.wParam = mouseKeyState(mouse->buttons(), mouse->modifiers());
        const QPoint local = mouse->position().toPoint();
        message.lParam = packPoint(local.x(), local.y());
        break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto *key = static_cast<const QKeyEvent *>(event);
        const bool press = event->type() == QEvent::KeyPress;
        const bool system = key->modifiers() & Qt::AltModifier;
        message.msg = system ? (press ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (press ? WM_KEYDOWN : WM_KEYUP);
        message.wParam = virtualKey(key->key());
        message.lParam = quint32(std::clamp(key->count(), 1, 0xFFFF)) | ((key->nativeScanCode() & 0xFF) << 16)
            | (system ? 1u << 29 : 0u) | (key->isAutoRepeat() || !press ? 1u << 30 : 0u) | (press ? 0u : 1u << 31);
        break;
    }
    case QEvent::InputMethod: {
        const auto *input = static_cast<const QInputMethodEvent *>(event);
        if (!input->commitString().isEmpty()) {
            message.msg = WM_CHAR;
            message.wParam = input->commitString().at(0).unicode();
            message.lParam = 1;
        }
        break;
    }
    case QEvent::FocusIn:
        message.msg = WM_SETFOCUS;
        break;
    case QEvent::FocusOut:
        message.msg = WM_KILLFOCUS;
        break;
    case QEvent::Paint:
        message.msg = WM_PAINT;
        break;
    case QEvent::Resize: {
        const QSize size = static_cast<const QResizeEvent *>(event)->size();
        message.msg = WM_SIZE;
        message.lParam = packPoint(size.width(), size.height());
        break;
    }
    case QEvent::Move:
        message.msg = WM_MOVE;
        break;
    case QEvent::Show:
    case QEvent::Hide:
        message.msg = WM_SHOWWINDOW;
        message.wParam = event->type() == QEvent::Show ? 1 : 0;
        break;
    case QEvent::EnabledChange:
        message.msg = WM_ENABLE;
        break;
    case QEvent::FontChange:
        message.msg = WM_SETFONT;
        break;
    case QEvent::ContextMenu:
        message.msg = WM_CONTEXTMENU;
        break;
    case QEvent::Close:
        message.msg = WM_CLOSE;
        break;
    case QEvent::Timer:
        message.msg = WM_TIMER;
        break;
    case QEvent::Enter:
        message.msg = WM_MOUSEHOVER;
        break;
    case QEvent::Leave:
        message.msg = WM_MOUSELEAVE;
        break;
    default:
        break;
    }
    return message;
}

} // namespace

// One event on its way through the window procedure. Deliveries nest when an event arrives while
// another one is being handled.
struct DataGrid::Delivery {
    QEvent *event = nullptr;
    QObject *target = nullptr;
    bool handledByDefault = false; // defaultWindowProc ran for it
    bool handled = false;          // what the grid's own handling answered
    QVarLengthArray<const WindowProcedure *, 4> running; // procedures running for it, outermost first
    Delivery *outer = nullptr;
};

// The editor's starting point, for undoing its typing.
struct DataGrid::EditOrigin {
    QString text;
    DbQuery::State state = DbQuery::State::Browse;
    bool modified = false;
};

DataGrid::DataGrid(QWidget *parent) : QTableView(parent)
{
    // Events reach deliver() from here on (child widgets being added, say): the procedure comes first.
    m_windowProc = std::make_shared<const WindowProcedure>(
        [grid = QPointer<DataGrid>(this)](WindowMessage &message) {
            if (grid)
                grid->defaultWindowProc(message);
        });

    m_model = new DataGridModel(this);
    setVerticalHeader(new DataGridIndicator(this));
    setModel(m_model);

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

    // A press on a row's indicator makes that row current.
    connect(verticalHeader(), &QHeaderView::sectionPressed, this, [this](int row) {
        const int columns = m_model->columnCount();
        if (row < 0 || row >= m_model->rowCount() || columns == 0)
            return;
        int column = std::clamp(currentIndex().isValid() ? currentIndex().column() : 0, 0, columns - 1);
        if (isColumnHidden(column) && nearestVisibleColumn(column) >= 0)
            column = nearestVisibleColumn(column);
        setCurrentIndex(m_model->index(row, column));
    });

    // An editor whose cell goes away closes first, so that the focus comes back to the grid; its text
    // is in the data set already, or is dropped with the row.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { finishEditing(false); });
    connect(m_model, &DataGridModel::fieldsChanged, this, &DataGrid::rebuildColumns);
    connect(m_model, &DataGridModel::cursorMoved, this, &DataGrid::followCursor);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::followCursor);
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
        connect(source, &DataSource::dataSetChanged, m_model, &DataGridModel::setQuery);
        connect(source, &QObject::destroyed, this, [this] { m_model->setQuery(nullptr); });
    }
    m_model->setQuery(source ? source->dataSet() : nullptr);
}

DataGridColumn *DataGrid::column(int index)
{
    if (index < 0 || index >= m_columnCount)
        return nullptr;
    return m_columns[std::size_t(index)].get();
}

void DataGrid::rebuildColumns()
{
    m_columnCount = m_model->columnCount();
    while (m_columns.size() < std::size_t(m_columnCount))
        m_columns.emplace_back(new DataGridColumn(this, int(m_columns.size())));
    for (int field = 0; field < m_columnCount; ++field) {
        DataGridColumn &column = *m_columns[std::size_t(field)];
        column.m_fieldName = m_model->headerData(field, Qt::Horizontal).toString();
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
    if (!visible && m_editIndex.isValid() && m_editIndex.column() == field)
        finishEditing(true);
    setColumnHidden(field, !visible);
    // The cursor never stays in a hidden column.
    const QModelIndex current = currentIndex();
    if (current.isValid() && isColumnHidden(current.column())) {
        const int column = nearestVisibleColumn(current.column());
        if (column >= 0) {
            QScopedValueRollback<bool> moving(m_movingCursor, true);
            selectionModel()->setCurrentIndex(m_model->index(current.row(), column),
                                              QItemSelectionModel::ClearAndSelect);
        }
    }
}

int DataGrid::nearestVisibleColumn(int column) const
{
    const int after = nextVisibleColumn(column, +1);
    return after >= 0 ? after : nextVisibleColumn(column, -1);
}

// The next visible column after `column` in direction `step`; -1 when there is none.
int DataGrid::nextVisibleColumn(int column, int step) const
{
    for (int c = column + step; c >= 0 && c < m_model->columnCount(); c += step) {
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
    if (!proc || !*proc)
        return target == this ? QTableView::event(event) : QTableView::viewportEvent(event);

    WindowMessage message = messageFor(target, event);
    Delivery delivery;
    delivery.event = event;
    delivery.target = target;
    delivery.outer = m_delivery;
    m_delivery = &delivery;

    const QPointer<DataGrid> alive(this);
    try {
        callProcedure(*proc, message);
    } catch (const std::exception &error) {
        // As the application's default handler does: the message is shown, the program goes on.
        if (alive)
            m_delivery = delivery.outer;
        Messages::ShowException(error);
        return true;
    } catch (...) {
        if (alive)
            m_delivery = delivery.outer;
        throw;
    }
    if (!alive)
        return true; // the grid went away while handling its own event
    m_delivery = delivery.outer;
    // A message that the procedure kept from the grid counts as handled, so that it goes no further.
    return delivery.handledByDefault ? delivery.handled : true;
}

DataGrid::Delivery *DataGrid::deliveryOf(const WindowMessage &message) const
{
    if (!message.event)
        return nullptr;
    Delivery *delivery = m_delivery;
    while (delivery && delivery->event != message.event)
        delivery = delivery->outer;
    return delivery;
}

void DataGrid::callProcedure(const WindowProcedure &proc, WindowMessage &message)
{
    Delivery *delivery = deliveryOf(message);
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
    const auto done = qScopeGuard([delivery, &proc] {
        const qsizetype at = delivery->running.lastIndexOf(&proc);
        if (at >= 0)
            delivery->running.remove(at);
    });
    proc(message);
}

void DataGrid::defaultWindowProc(WindowMessage &message)
{
    Delivery *delivery = deliveryOf(message);
    if (!delivery) {
        // Not an event being delivered now: there is nothing the grid could do with it.
        message.result = 0;
        return;
    }
    if (!delivery->handledByDefault) {
        delivery->handledByDefault = true;
        // The delivery lives on the stack of deliver(), not in the grid, so it may be written to
        // even when the event ends the grid.
        const bool handled = delivery->target == this ? QTableView::event(delivery->event)
                                                      : QTableView::viewportEvent(delivery->event);
        delivery->handled = handled;
    }
    message.result = delivery->handled ? 1 : 0;
}

// --- Helpers -----------------------------------------------------------------------------------

DbQuery *DataGrid::activeQuery() const
{
    DbQuery *query = m_model->query();
    return query && query->active() ? query : nullptr;
}

template <typename Action>
bool DataGrid::guarded(Action &&action)
{
    try {
        action();
        return true;
    } catch (const std::exception &error) {
        Messages::ShowException(error);
        followCursor();
        return false;
    }
}

// --- The cursor ----------------------------------------------------------------------------------

void DataGrid::followCursor()
{
    DbQuery *query = activeQuery();
    const int row = query ? query->recNo() : -1;
    if (row < 0 || row >= m_model->rowCount()) {
        if (currentIndex().isValid()) {
            QScopedValueRollback<bool> moving(m_movingCursor, true);
            selectionModel()->clear();
        }
        return;
    }
    const int columns = m_model->columnCount();
    if (columns == 0)
        return;
    int column = std::clamp(currentIndex().isValid() ? currentIndex().column() : 0, 0, columns - 1);
    if (isColumnHidden(column)) {
        const int visible = nearestVisibleColumn(column);
        if (visible >= 0)
            column = visible;
    }
    const QModelIndex index = m_model->index(row, column);
    if (index != currentIndex()) {
        // An editor left on another row belongs to a row the cursor has left; its text is in the data
        // set already.
        if (m_editIndex.isValid() && m_editIndex.row() != row)
            finishEditing(false);
        QScopedValueRollback<bool> moving(m_movingCursor, true);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else if (!selectionModel()->isSelected(index)) {
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    }
    scrollTo(index);
}

void DataGrid::selectCurrentCell()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    if (!selectionModel()->isSelected(current) || selectionModel()->selectedIndexes().size() != 1)
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
}

void DataGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_movingCursor || m_model->isSyncing() || !current.isValid())
        return;
    DbQuery *query = activeQuery();
    if (!query || current.row() == query->recNo())
        return;
    // The user moved: the data set follows, leaving (posting or dropping) its current row first.
    QScopedValueRollback<bool> moving(m_movingCursor, true);
    guarded([&] { query->setRecNo(current.row()); });
}

void DataGrid::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    if (m_editIndex.isValid() && m_editIndex.row() >= start && m_editIndex.row() <= end)
        finishEditing(false);
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void DataGrid::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    if (m_writingThrough) {
        // The open editor holds this text already; reloading it would move its caret.
        viewport()->update();
        return;
    }
    QTableView::dataChanged(topLeft, bottomRight, roles);
}

// --- Editing -------------------------------------------------------------------------------------

QLineEdit *DataGrid::openEditor() const
{
    if (!m_editor || !m_editIndex.isValid() || indexWidget(m_editIndex) != m_editor)
        return nullptr;
    return m_editor;
}

bool DataGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (trigger == NoEditTriggers || !index.isValid())
        return QTableView::edit(index, trigger, event);
    DbQuery *query = activeQuery();
    if (!query || index.row() != query->recNo() || isColumnHidden(index.column()))
        return false;
    const bool autoEdit = m_source && m_source->autoEdit();
    if (!autoEdit && query->state() == DbQuery::State::Browse)
        return false;

    auto origin = std::make_unique<EditOrigin>();
    origin->text = query->fieldText(index.column());
    origin->state = query->state();
    origin->modified = query->modified();
    const QPersistentModelIndex target(index);

    if (!QTableView::edit(index, trigger, event))
        return false;
    auto *editor = qobject_cast<QLineEdit *>(indexWidget(target));
    if (!editor || editor == m_editor)
        return true;

    m_editor = editor;
    m_editIndex = target;
    m_editOrigin = std::move(origin);
    m_typed = false;
    editor->installEventFilter(this);
    connect(editor, &QLineEdit::textEdited, this, [this, editor](const QString &text) {
        if (editor == m_editor)
            editorTextEdited(text);
    });
    // A text committed by an input method opens the editor without reaching it: it is typed into
    // the editor here, as the key that opens an editor is.
    if (event && event->type() == QEvent::InputMethod && !editor->isModified()
        && !static_cast<QInputMethodEvent *>(event)->commitString().isEmpty())
        QCoreApplication::sendEvent(editor, event);
    // The key that opened the editor has been typed into it already.
    if (editor->isModified())
        editorTextEdited(editor->text());
    return true;
}

void DataGrid::editorTextEdited(const QString &text)
{
    m_typed = true;
    DbQuery *query = activeQuery();
    if (!query || !m_editIndex.isValid() || m_editIndex.row() != query->recNo())
        return;
    // The text goes into the row as it is typed, so that whatever moves the cursor off the row
    // (the keys, a click, the wheel) posts what the user sees.
    QScopedValueRollback<bool> writing(m_writingThrough, true);
    guarded([&] {
        if (query->fieldText(m_editIndex.column()) != text)
            query->setFieldText(m_editIndex.column(), text);
    });
}

void DataGrid::finishEditing(bool commit)
{
    QLineEdit *editor = openEditor();
    if (!editor)
        return;
    if (commit)
        commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void DataGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (editor && editor == m_editor) {
        editor->removeEventFilter(this);
        disconnect(m_editor, nullptr, this, nullptr);
        m_editor = nullptr;
        m_editIndex = QPersistentModelIndex();
        m_editOrigin.reset();
        m_typed = false;
    }
    // Moving on from the editor is the grid's own business (see tabMove).
    if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem)
        hint = QAbstractItemDelegate::NoHint;
    QTableView::closeEditor(editor, hint);
}

void DataGrid::undoTyping()
{
    DbQuery *query = activeQuery();
    if (!query || !m_editOrigin || !m_editIndex.isValid())
        return;
    const EditOrigin origin = *m_editOrigin;
    const int field = m_editIndex.column();
    finishEditing(false);
    if (query->state() == origin.state && query->modified() == origin.modified
        && query->fieldText(field) == origin.text)
        return; // the typing changed nothing in the row
    guarded([&] {
        if (origin.modified) {
            query->setFieldText(field, origin.text);
        } else if (origin.state != DbQuery::State::Insert) {
            query->cancel(); // the row was unchanged before the typing
        } else {
            // A new row that was untouched before the typing: it becomes a fresh untouched row again,
            // in the same place, so that leaving it still drops it.
            const int row = query->recNo();
            const bool last = row == query->recordCount() - 1;
            query->cancel();
            if (last) {
                query->append();
            } else {
                query->setRecNo(row);
                query->insert();
            }
        }
    });
}

bool DataGrid::leavingGrid(const QFocusEvent *event) const
{
    // Another window taking over (a message box, say) is not leaving; another control of this
    // window taking the focus is.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return false;
    QWidget *focus = QApplication::focusWidget();
    if (!focus || focus->window() != window())
        return false;
    return focus != this && !isAncestorOf(focus);
}

void DataGrid::leaveGrid()
{
    // A new row that the user did not touch goes away; any other change stays pending.
    DbQuery *query = activeQuery();
    if (query && query->state() == DbQuery::State::Insert && !query->modified())
        guarded([&] { query->cancel(); });
}

// --- Events --------------------------------------------------------------------------------------

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_editor || !m_editor)
        return QTableView::eventFilter(watched, event);

    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        bool toGrid = false;
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            toGrid = true;
            break;
        case Qt::Key_Insert:
            toGrid = modifiers == Qt::NoModifier;
            break;
        case Qt::Key_Delete:
            toGrid = modifiers == Qt::ControlModifier;
            break;
        default:
            break;
        }
        if (toGrid) {
            // The grid handles these keys itself, through its window procedure like its own keys.
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                           key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
                           key->isAutoRepeat(), key->count());
            QCoreApplication::sendEvent(this, &copy);
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        if (leavingGrid(static_cast<QFocusEvent *>(event)))
            leaveGrid();
    }
    return QTableView::eventFilter(watched, event);
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            event->ignore();
            return;
        }
        tabMove(event->key() == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
        event->accept();
        return;
    case Qt::Key_Down:
        if (plain) {
            nextRow();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Up:
        if (plain) {
            priorRow();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Insert:
        if (plain) {
            insertRow();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Delete:
        if (modifiers == Qt::ControlModifier) {
            deleteRow();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (plain) {
            escape();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (openEditor()) {
            finishEditing(true); // Enter ends the cell's editing; the row stays pending
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    if (openEditor() && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown))
        finishEditing(true);
    QTableView::keyPressEvent(event);
    selectCurrentCell();
}

void DataGrid::mousePressEvent(QMouseEvent *event)
{
    QTableView::mousePressEvent(event);
    selectCurrentCell();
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

void DataGrid::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    if (leavingGrid(event))
        leaveGrid();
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
    finishEditing(true);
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
    finishEditing(true);
    guarded([&] { query->moveBy(-1); });
}

void DataGrid::tabMove(bool forward)
{
    DbQuery *query = activeQuery();
    if (!query)
        return;
    finishEditing(true);
    const QModelIndex current = currentIndex();
    const int step = forward ? +1 : -1;
    if (current.isValid()) {
        const int column = nextVisibleColumn(current.column(), step);
        if (column >= 0) {
            setCurrentIndex(m_model->index(current.row(), column));
            return;
        }
    }
    // Past the last visible column: on to the next row (appending at the end), or back to the
    // previous one, entering it at its first or last visible column.
    if (forward)
        nextRow();
    else
        priorRow();
    const int column = forward ? nextVisibleColumn(-1, +1) : nextVisibleColumn(m_model->columnCount(), -1);
    const int row = query->active() ? query->recNo() : -1;
    if (column >= 0 && row >= 0 && row < m_model->rowCount()) {
        QScopedValueRollback<bool> moving(m_movingCursor, true);
        setCurrentIndex(m_model->index(row, column));
    }
}

void DataGrid::insertRow()
{
    DbQuery *query = activeQuery();
    if (!query)
        return;
    finishEditing(true);
    guarded([&] { query->insert(); });
}

void DataGrid::deleteRow()
{
    QPointer<DbQuery> query = activeQuery();
    if (!query || query->recordCount() == 0)
        return;
    finishEditing(true);
    if (!Messages::Confirm(QStringLiteral("删除记录吗？")))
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
    if (openEditor() && m_typed) {
        undoTyping();
        return;
    }
    finishEditing(false);
    guarded([&] { query->cancel(); });
}
