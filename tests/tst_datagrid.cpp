// The data-aware grid: DataGrid with its model, columns and data source, bound to a real DbQuery on a
// temporary SQLite file. Every change made through the grid is read back through a plain Qt
// connection of the test's own, so what is checked is what reached the file.
#include "DatabaseBuilder.h"
#include "DataGrid.h"
#include "DataGridColumn.h"
#include "DataSource.h"
#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "MessageRecorder.h"
#include "WindowMessage.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include "TestSupport.h"

#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The statement every test opens the query with, unless it sets another.
const QString selectAll = QStringLiteral("Select * from data");
// Field names in table order; headers and column field names are compared against them.
const QStringList fieldNames = {"编号", "标题", "读音", "故事", "出自"};
// Titles of the first five rows; init fills exactly this many.
const QStringList idioms = {"一心一意", "画蛇添足", "守株待兔", "亡羊补牢", "对牛弹琴"};

// A row of the file: its number and its title.
struct FileRow {
    qint64 number = 0;
    QString title;
    // Lets QCOMPARE compare lists of rows read from the file.
    bool operator==(const FileRow &other) const { return number == other.number && title == other.title; }
};

// The table with `count` rows numbered from 1: the five idioms first, then numbered titles.
void fillDatabase(const QString &path, int count)
{
    // withPlainConnection from TestSupport hands the lambda a QSqlDatabase on the file, apart from
    // the DbConnection under test. A QVERIFY failing inside returns only from the lambda, but the
    // failure is still recorded.
    withPlainConnection(path, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        // Dropping first lets refill rebuild the table with another row count; the result is not
        // checked, as there may be no table yet.
        q.exec(QStringLiteral("DROP TABLE IF EXISTS data"));
        QVERIFY2(q.exec(DatabaseBuilder::tableSchema()), qPrintable(q.lastError().text()));
        // All inserts go in one transaction, committed after the last.
        QVERIFY(db.transaction());
        for (int i = 0; i < count; ++i) {
            QVERIFY(q.prepare(QStringLiteral("INSERT INTO data VALUES (?, ?, ?, ?, ?)")));
            q.addBindValue(i + 1);
            // Rows past the fifth get a numbered title, e.g. i = 5 gives "成语6".
            q.addBindValue(i < idioms.size() ? idioms.at(i) : QStringLiteral("成语%1").arg(i + 1));
            q.addBindValue(QStringLiteral("pinyin %1").arg(i + 1));
            q.addBindValue(QStringLiteral("0A%1").arg(i + 1));
            // Odd indices get a null last field: of five rows, 1 and 3 are null and 0, 2 and 4
            // hold the book title.
            q.addBindValue(i % 2 ? QVariant() : QVariant(QStringLiteral("《史记》")));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        QVERIFY(db.commit());
    });
}

QList<FileRow> readFile(const QString &path)
{
    QList<FileRow> rows;
    withPlainConnection(path, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        // Ordered by number, so two lists compare equal only when the same numbers hold the same
        // titles.
        QVERIFY2(q.exec(QStringLiteral("SELECT 编号, 标题 FROM data ORDER BY 编号")), qPrintable(q.lastError().text()));
        while (q.next())
            rows.append({q.value(0).toLongLong(), q.value(1).toString()});
    });
    return rows;
}

// The same event layout as a window message: the low and high 16 bits of a parameter.
quint32 packed(int low, int high)
{
    // Each half passes through qint16 and quint16, keeping a negative value's 16-bit
    // two's-complement form: packed(-1, 2) is 0x0002FFFF, and -120 becomes 0xFF88.
    return quint32(quint16(qint16(low))) | (quint32(quint16(qint16(high))) << 16);
}

// What a recording window procedure saw of one message, and of the event behind it.
struct Recorded {
    quint32 msg = 0;
    quint32 wParam = 0;
    quint32 lParam = 0;
    QObject *target = nullptr;
    int key = 0;            // of a key event
    QPoint position;        // of a mouse event
    QSize size;             // of a resize event
    // Stays -1 unless a procedure stores the message's result after passing it on.
    qint64 result = -1;     // after the grid's own handling

    // Copies the message's numbers and just the event details the tests read, so a record holds no
    // pointer to the event.
    explicit Recorded(const WindowMessage &message = {})
        : msg(message.msg), wParam(message.wParam), lParam(message.lParam), target(message.target)
    {
        if (!message.event)
            return;
        if (const auto *k = dynamic_cast<const QKeyEvent *>(message.event))
            key = k->key();
        else if (const auto *m = dynamic_cast<const QMouseEvent *>(message.event))
            position = m->position().toPoint();
        else if (const auto *r = dynamic_cast<const QResizeEvent *>(message.event))
            size = r->size();
    }
};

// The message number key presses arrive under, computed at compile time.
constexpr quint32 keyPressMessage = WindowMessage::forEvent(QEvent::KeyPress);

// Data columns: how an editor is opened, how a row is left, how a new row is made.
enum class Opening { Typing, F2 };
enum class Leaving { Down, Up, Click, Wheel, EnterThenDown };
enum class NewRow { Insert, DownOnLast, TabOnLast };

} // namespace

// Declared so GridAction can name it; actions are lambdas written in data functions, which may
// call the test's private helpers.
class TestDataGrid;
// Something a test does to the grid: a way of leaving a row, say.
using GridAction = std::function<void(TestDataGrid &)>;
// A part of the grid that a wheel turn can be over.
using GridPart = std::function<QWidget *(DataGrid *)>;
// Registered so a grid part can be a data column.
Q_DECLARE_METATYPE(GridPart)

Q_DECLARE_METATYPE(Opening)
Q_DECLARE_METATYPE(Leaving)
Q_DECLARE_METATYPE(NewRow)
Q_DECLARE_METATYPE(GridAction)

class TestDataGrid final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void titleRowAndDefaultColumns();
    void titlesResizeByDragging();
    void columnsRebuiltOnReopen_data();
    void columnsRebuiltOnReopen();
    void onlyVisibleColumnsTakeTheCursor();
    void gridFollowsQuery_data();
    void gridFollowsQuery();
    void queryFollowsGrid_data();
    void queryFollowsGrid();
    void cellClickAfterCursorMoved();
    void indicatorMarksTheRowState();
    void dataSourceLinksTheDataSet();

    void editingPostedWhenRowLeft_data();
    void editingPostedWhenRowLeft();
    void enterCommitsTheCellOnly();
    void inputMethodCommitStartsEditing();
    void autoEditOffLeavesTypingAlone();
    void newRowsNumberedByEngine_data();
    void newRowsNumberedByEngine();
    void untouchedNewRowDisappears_data();
    void untouchedNewRowDisappears();
    void downOnUntouchedLastRowAddsNoOther();
    void escapeUndoesTypingThenRow_data();
    void escapeUndoesTypingThenRow();
    void ctrlDeleteAsksFirst_data();
    void ctrlDeleteAsksFirst();
    void tabMovesBetweenRowsInsideGrid_data();
    void tabMovesBetweenRowsInsideGrid();
    void tabVisitsVisibleColumnsFirst();
    void closingWithPendingChangeDropsIt_data();
    void closingWithPendingChangeDropsIt();

    void procedureSeesWheelAsMessage_data();
    void procedureSeesWheelAsMessage();
    void procedureSeesOtherEvents();
    void swallowedMessagesNeverReachGrid_data();
    void swallowedMessagesNeverReachGrid();
    void forwardingProcedureKeepsBehaviour();
    void wheelHookMovesOneRowPerMessage_data();
    void wheelHookMovesOneRowPerMessage();
    void procedureReentrancy();
    void procedureErrorIsShown();

private:
    void refill(int rows);
    void applyIdiomLayout();
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void typeText(const QString &text);
    void clickCell(int row, int column);
    void goToRow(int row);
    // Model index of a cell; hidden columns still have valid indices.
    QModelIndex cell(int row, int column) const { return m_grid->model()->index(row, column); }
    QLineEdit *editor() const
    {
        // The open cell editor, found as the focused line edit inside the grid; null when none is
        // open or the focus is elsewhere, such as on m_other.
        auto *focus = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        return focus && m_grid->isAncestorOf(focus) ? focus : nullptr;
    }
    void turnWheel(int delta)
    {
        // Sent straight to the viewport, the part a turn over the rows reaches.
        QWheelEvent wheel = wheelEvent(m_grid->viewport(), delta);
        QApplication::sendEvent(m_grid->viewport(), &wheel);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    std::unique_ptr<QWidget> m_window;
    // A line edit outside the grid, there to take the focus away from it.
    QLineEdit *m_other = nullptr;
    // These four are children of m_window and go with it in cleanup.
    DataGrid *m_grid = nullptr;
    DbConnection *m_connection = nullptr;
    DbQuery *m_query = nullptr;
    DataSource *m_source = nullptr;
    // Collects the message boxes the code shows; tests read its boxes and set the answer with
    // setAnswer.
    std::unique_ptr<MessageRecorder> m_messages;
    QList<Recorded> m_seen; // what a recording window procedure saw
    int m_count = 0;        // what a counting window procedure counted
};

// --- Fixture -------------------------------------------------------------------------------------

void TestDataGrid::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("_.dll"));
    fillDatabase(m_path, idioms.size());

    // Made before any widget, so every box shown during the test is collected.
    m_messages = std::make_unique<MessageRecorder>();

    // Grid at the top, m_other below it at y 220, both inside a 320 by 260 window.
    m_window = std::make_unique<QWidget>();
    m_window->resize(320, 260);
    m_connection = new DbConnection(m_window.get());
    // The same file that fillDatabase and readFile open directly.
    m_connection->setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + m_path);
    m_query = new DbQuery(m_window.get());
    m_query->setConnection(m_connection);
    // sql() gives the statement list by reference; assigning replaces it.
    m_query->sql() = QStringList{selectAll};
    m_source = new DataSource(m_window.get());
    // Wiring goes data set to data source to grid, and the query is opened only afterwards;
    // opening is what gives the grid its columns.
    m_source->setDataSet(m_query);
    m_grid = new DataGrid(m_window.get());
    m_grid->setGeometry(0, 0, 300, 200);
    m_grid->setDataSource(m_source);
    m_other = new QLineEdit(m_window.get());
    m_other->setGeometry(0, 220, 100, 24);

    m_query->open();
    m_window->show();
    // Key and focus events need an active window; QTRY_COMPARE waits until the grid has the focus.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_grid->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), m_grid);
}

void TestDataGrid::cleanup()
{
    // A test's window procedure may refer to the test's state: the grid's own goes back first.
    if (m_grid)
        m_grid->setWindowProc({});
    // Deletes grid, query, source, connection and line edit with their parent.
    m_window.reset();
    m_grid = nullptr;
    m_seen.clear();
    m_count = 0;
    // The recorder goes after the widgets, and the folder last, once nothing uses the file.
    m_messages.reset();
    m_dir.reset();
}

void TestDataGrid::refill(int rows)
{
    // Closed while the table is dropped and refilled, then reopened to show the new rows.
    // Reopening rebuilds the columns, so callers lay them out afterwards.
    m_query->close();
    fillDatabase(m_path, rows);
    m_query->open();
}

// The column layout the program applies after every reopen: only the title, 300 pixels wide.
void TestDataGrid::applyIdiomLayout()
{
    // Columns 0, 2, 3 and 4 are hidden; only the title, column 1, stays.
    for (int column : {0, 2, 3, 4})
        m_grid->column(column)->setVisible(false);
    m_grid->column(1)->setWidth(300);
}

void TestDataGrid::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // Sent to whatever has the focus, so keys reach an open editor instead of the grid.
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, key, modifiers);
}

// Types text into whatever has the focus, one key at a time (an editor opens on the first key).
void TestDataGrid::typeText(const QString &text)
{
    for (const QChar ch : text) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        // ASCII letters and digits get the code of their upper case, which is their Qt::Key value
        // ('a' gives 0x41, Qt::Key_A); any other character, Chinese or punctuation, goes with key
        // 0 and only its text.
        const int key = ch.isLetterOrNumber() && ch.unicode() < 0x80 ? ch.toUpper().unicode() : 0;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(focus, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        // The focus is looked up again, since the press may have opened an editor and moved the
        // focus into it.
        QApplication::sendEvent(QApplication::focusWidget(), &release);
    }
}

void TestDataGrid::clickCell(int row, int column)
{
    const QRect rect = m_grid->visualRect(cell(row, column));
    // A cell in a hidden column or out of range has an invalid rectangle, which fails the test
    // here instead of clicking nowhere.
    QVERIFY(rect.isValid());
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

void TestDataGrid::goToRow(int row)
{
    // Moves the data set, not the grid, and checks that the grid's current row followed.
    m_query->setRecNo(row);
    QCOMPARE(m_grid->currentIndex().row(), row);
}

// --- Display and columns -------------------------------------------------------------------------

void TestDataGrid::titleRowAndDefaultColumns()
{
    QAbstractItemModel *model = m_grid->model();
    QCOMPARE(model->rowCount(), idioms.size());
    QCOMPARE(m_grid->columnCount(), fieldNames.size());
    for (int c = 0; c < fieldNames.size(); ++c) {
        QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), fieldNames.at(c));
        DataGridColumn *column = m_grid->column(c);
        QVERIFY(column);
        // A column's field number is its position, and its name the field's.
        QCOMPARE(column->field(), c);
        QCOMPARE(column->fieldName(), fieldNames.at(c));
        QVERIFY(column->visible());
        QVERIFY(!m_grid->isColumnHidden(c));
        QVERIFY(column->width() > 0);
        QCOMPARE(m_grid->columnWidth(c), column->width());
    }
    // Asking past either end gives a null column.
    QVERIFY(!m_grid->column(fieldNames.size()));
    QVERIFY(!m_grid->column(-1));
    QCOMPARE(model->data(cell(1, 1)).toString(), idioms.at(1));
    QCOMPARE(model->data(cell(1, 4)).toString(), QString()); // null reads as empty

    // Title row of resizable sections; indicator column narrow and without numbers.
    QVERIFY(!m_grid->horizontalHeader()->isHidden());
    QCOMPARE(m_grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    QVERIFY(!m_grid->verticalHeader()->isHidden());
    QVERIFY(m_grid->verticalHeader()->width() <= 12);
    // Row 0, the current one, carries the mark; every other row's header is empty.
    for (int r = 1; r < idioms.size(); ++r)
        QCOMPARE(model->headerData(r, Qt::Vertical).toString(), QString());
    QVERIFY(m_grid->showGrid());

    // Rows of one fixed height that fits the cell font, also after the font changes.
    for (int pixels : {13, 16, 24}) {
        QFont font = m_grid->font();
        font.setPixelSize(pixels);
        m_grid->setFont(font);
        const int height = m_grid->rowHeight(0);
        // At each size a row must be at least the font's height and at most 8 pixels more.
        QVERIFY2(height >= QFontMetrics(font).height(), qPrintable(QString::number(height)));
        QVERIFY(height <= QFontMetrics(font).height() + 8);
        for (int r = 1; r < idioms.size(); ++r)
            QCOMPARE(m_grid->rowHeight(r), height);
        QCOMPARE(m_grid->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    }

    // The title font is the title row's own.
    QFont title = m_grid->font();
    title.setPixelSize(9);
    // Only the title row takes this font; the cells keep their own size.
    m_grid->setTitleFont(title);
    QCOMPARE(m_grid->horizontalHeader()->font().pixelSize(), 9);
    QCOMPARE(m_grid->titleFont().pixelSize(), 9);
    QVERIFY(m_grid->font().pixelSize() != 9);
}

void TestDataGrid::titlesResizeByDragging()
{
    QHeaderView *titles = m_grid->horizontalHeader();
    const int before = m_grid->column(0)->width();
    // The last pixel of section 0 in the header's viewport, where a press grabs its resize handle.
    const int edge = titles->sectionViewportPosition(0) + titles->sectionSize(0) - 1;
    const int y = titles->height() / 2;
    QWidget *target = titles->viewport();
    // Events go straight to the header's viewport with the left button held from press to last
    // move, as in a drag.
    auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
        const QPointF pos(x, y);
        QMouseEvent event(type, pos, target->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress, edge, Qt::LeftButton);
    send(QEvent::MouseMove, edge + 20, Qt::LeftButton);
    send(QEvent::MouseMove, edge + 40, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, edge + 40, Qt::NoButton);
    // Two moves of 20 pixels each: the column's own width follows the section, 40 more.
    QCOMPARE(m_grid->column(0)->width(), before + 40);
}

void TestDataGrid::columnsRebuiltOnReopen_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("all columns") << selectAll << fieldNames;
    QTest::newRow("named columns") << QStringLiteral("Select 编号,标题,读音,故事,出自 from data") << fieldNames;
    // Fewer fields, and in another order.
    QTest::newRow("fewer columns") << QStringLiteral("Select 标题, 编号 from data")
                                   << QStringList{"标题", "编号"};
}

void TestDataGrid::columnsRebuiltOnReopen()
{
    QFETCH(QString, statement);
    QFETCH(QStringList, fields);

    // Widths and column objects from before the reopen, to compare with afterwards.
    QList<int> defaults;
    QList<DataGridColumn *> columns;
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        defaults.append(m_grid->column(c)->width());
        columns.append(m_grid->column(c));
    }

    applyIdiomLayout();
    for (int c : {0, 2, 3, 4}) {
        QVERIFY(!m_grid->column(c)->visible());
        QVERIFY(m_grid->isColumnHidden(c));
    }
    QVERIFY(m_grid->column(1)->visible());
    QCOMPARE(m_grid->columnWidth(1), 300);
    QCOMPARE(m_grid->column(1)->width(), 300);
    // A hidden column keeps its width and its number.
    QCOMPARE(m_grid->column(3)->width(), defaults.at(3));
    QCOMPARE(m_grid->column(3)->field(), 3);
    // Set while hidden, the width is kept and used once the column shows again.
    m_grid->column(3)->setWidth(77);
    QVERIFY(m_grid->isColumnHidden(3));
    m_grid->column(3)->setVisible(true);
    QCOMPARE(m_grid->columnWidth(3), 77);
    m_grid->column(3)->setVisible(false);

    m_query->close();
    // Closing leaves no columns, in the grid or in its model.
    QCOMPARE(m_grid->columnCount(), 0);
    QCOMPARE(m_grid->model()->columnCount(), 0);
    m_query->sql() = QStringList{statement};
    m_query->open();

    QCOMPARE(m_grid->columnCount(), fields.size());
    for (int c = 0; c < fields.size(); ++c) {
        QCOMPARE(m_grid->column(c), columns.at(c)); // the same objects, set up afresh
        QCOMPARE(m_grid->column(c)->fieldName(), fields.at(c));
        QCOMPARE(m_grid->model()->headerData(c, Qt::Horizontal).toString(), fields.at(c));
        QVERIFY(m_grid->column(c)->visible());
        QVERIFY(!m_grid->isColumnHidden(c));
        QVERIFY(m_grid->column(c)->width() > 0);
        // Widths are reset, so none keeps the 300 the layout gave.
        QVERIFY(m_grid->column(c)->width() != 300);
    }
    // Only with the same field list does each position hold the field it held before, so only then
    // are the old widths compared.
    if (fields == fieldNames) {
        for (int c = 0; c < fields.size(); ++c)
            QCOMPARE(m_grid->column(c)->width(), defaults.at(c));
    }
    // Reopening puts the cursor back on the first cell and the data set on the first row.
    QCOMPARE(m_grid->currentIndex(), cell(0, 0));
    QCOMPARE(m_query->recNo(), 0);
}

void TestDataGrid::onlyVisibleColumnsTakeTheCursor()
{
    QCOMPARE(m_grid->currentIndex(), cell(0, 0));
    applyIdiomLayout();
    // The cursor left the column that was hidden.
    QCOMPARE(m_grid->currentIndex(), cell(0, 1));
    // With only one visible column, Left and Right have nowhere to go.
    press(Qt::Key_Left);
    QCOMPARE(m_grid->currentIndex(), cell(0, 1));
    press(Qt::Key_Right);
    QCOMPARE(m_grid->currentIndex(), cell(0, 1));
    // Down moves grid and data set together.
    press(Qt::Key_Down);
    QCOMPARE(m_grid->currentIndex(), cell(1, 1));
    QCOMPARE(m_query->recNo(), 1);
    // A cursor move of the data set keeps to the visible column as well.
    m_query->last();
    QCOMPARE(m_grid->currentIndex(), cell(idioms.size() - 1, 1));
    // The column's field text is the data set's current row.
    QCOMPARE(m_grid->column(1)->fieldText(), idioms.last());
    // fieldText reads the current row even for hidden column 4; row 4 has an even index, so it
    // holds the book title.
    QCOMPARE(m_grid->column(4)->fieldText(), QStringLiteral("《史记》"));
}

void TestDataGrid::gridFollowsQuery_data()
{
    // A call on the query, and the row it must end on among 40 rows numbered 0 to 39.
    QTest::addColumn<std::function<void(DbQuery *)>>("move");
    QTest::addColumn<int>("row");
    QTest::newRow("setRecNo") << std::function<void(DbQuery *)>([](DbQuery *q) { q->setRecNo(17); }) << 17;
    QTest::newRow("last") << std::function<void(DbQuery *)>([](DbQuery *q) { q->last(); }) << 39;
    QTest::newRow("last then moveBy back")
        << std::function<void(DbQuery *)>([](DbQuery *q) { q->last(); q->moveBy(-3); }) << 36;
    // moveBy stops at the last row, 39, instead of going past it.
    QTest::newRow("moveBy past the end")
        << std::function<void(DbQuery *)>([](DbQuery *q) { q->moveBy(100); }) << 39;
    QTest::newRow("last then first")
        << std::function<void(DbQuery *)>([](DbQuery *q) { q->last(); q->first(); }) << 0;
}

void TestDataGrid::gridFollowsQuery()
{
    QFETCH(std::function<void(DbQuery *)>, move);
    QFETCH(int, row);
    refill(40);
    // Laid out after refill, since reopening rebuilt the columns; the current cell is then
    // expected in column 1.
    applyIdiomLayout();
    move(m_query);
    QCOMPARE(m_query->recNo(), row);
    QCOMPARE(m_grid->currentIndex(), cell(row, 1));
    // Exactly one cell is selected, the current one.
    QVERIFY(m_grid->selectionModel()->isSelected(cell(row, 1)));
    QCOMPARE(m_grid->selectionModel()->selectedIndexes().size(), 1);
    // Scrolled into view.
    QVERIFY(m_grid->viewport()->rect().contains(m_grid->visualRect(cell(row, 1)).center()));
    // The current row's header shows the mark.
    QCOMPARE(m_grid->model()->headerData(row, Qt::Vertical).toString(), QStringLiteral("▶"));
}

void TestDataGrid::queryFollowsGrid_data()
{
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<int>("row");
    const QKeyCombination down(Qt::Key_Down), up(Qt::Key_Up);
    const QKeyCombination end(Qt::ControlModifier, Qt::Key_End), home(Qt::ControlModifier, Qt::Key_Home);
    QTest::newRow("Down") << QList<QKeyCombination>{down} << 1;
    QTest::newRow("Down Down Up") << QList<QKeyCombination>{down, down, up} << 1;
    QTest::newRow("Up on the first row") << QList<QKeyCombination>{up} << 0;
    // PageDown's distance depends on how many rows fit the viewport, so -1 asks only for a row
    // past 1.
    QTest::newRow("PageDown") << QList<QKeyCombination>{QKeyCombination(Qt::Key_PageDown)} << -1; // a row further down
    QTest::newRow("End of rows") << QList<QKeyCombination>{end} << 39;
    QTest::newRow("End then Home") << QList<QKeyCombination>{end, home} << 0;
}

void TestDataGrid::queryFollowsGrid()
{
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(int, row);
    refill(40);
    for (const QKeyCombination key : keys)
        press(key.key(), key.keyboardModifiers());
    // Whatever the keys did, the data set's row is the grid's current row.
    QCOMPARE(m_query->recNo(), m_grid->currentIndex().row());
    if (row >= 0)
        QCOMPARE(m_query->recNo(), row);
    else
        QVERIFY(m_query->recNo() > 1);
    // The data set's current row is the one the grid shows as current: column 1's field text
    // equals the model's value there.
    QCOMPARE(m_grid->column(1)->fieldText(), m_grid->model()->data(cell(m_query->recNo(), 1)).toString());

    // A click moves the data set too.
    const int clicked = m_grid->rowAt(m_grid->viewport()->height() / 2);
    QVERIFY(clicked >= 0);
    clickCell(clicked, 2);
    QCOMPARE(m_query->recNo(), clicked);
    QCOMPARE(m_grid->currentIndex(), cell(clicked, 2));
}

void TestDataGrid::cellClickAfterCursorMoved()
{
    applyIdiomLayout();
    // Stores the data set's row at each signal, showing that the data set moved before cellClick
    // was emitted.
    QList<QPair<int, int>> clicks; // column, the data set's row at the time
    connect(m_grid, &DataGrid::cellClick, this, [&](int column) { clicks.append({column, m_query->recNo()}); });
    clickCell(3, 1);
    clickCell(3, 1);
    clickCell(1, 1);
    // A click on the current cell emits again; the column passed is the grid column, 1.
    QCOMPARE(clicks, (QList<QPair<int, int>>{{1, 3}, {1, 3}, {1, 1}}));
    QCOMPARE(m_grid->column(1)->fieldText(), idioms.at(1));
    // Below the last row there is no cell to click.
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(20, m_grid->viewport()->height() - 2));
    // The click below the rows emits nothing and leaves the data set on row 1.
    QCOMPARE(clicks.size(), 3);
    QCOMPARE(m_query->recNo(), 1);
}

void TestDataGrid::indicatorMarksTheRowState()
{
    QAbstractItemModel *model = m_grid->model();
    // A row's mark is its vertical header text.
    auto mark = [&](int row) { return model->headerData(row, Qt::Vertical).toString(); };
    QCOMPARE(mark(0), QStringLiteral("▶"));
    press(Qt::Key_Down);
    QCOMPARE(mark(0), QString());
    QCOMPARE(mark(1), QStringLiteral("▶"));
    // Typing with autoEdit on puts the data set into Edit, marked "I".
    typeText(QStringLiteral("x"));
    QCOMPARE(m_query->state(), DbQuery::State::Edit);
    QCOMPARE(mark(1), QStringLiteral("I"));
    press(Qt::Key_Escape);
    QCOMPARE(mark(1), QStringLiteral("▶"));
    // Insert makes a new row at the current position, 1; the old row 1 moves to 2 and shows no
    // mark.
    press(Qt::Key_Insert);
    QCOMPARE(m_query->state(), DbQuery::State::Insert);
    QCOMPARE(mark(1), QStringLiteral("*"));
    QCOMPARE(mark(2), QString());
    // The marks are drawn.
    const QImage picture = m_grid->grab().toImage();
    QVERIFY(!picture.isNull());
    // The header's geometry is in grid coordinates, as is the grabbed image, so adding a row's
    // viewport position gives that row's header cell in the picture.
    const QRect indicator = m_grid->verticalHeader()->geometry();
    const QRect markCell(indicator.left(), indicator.top() + m_grid->rowViewportPosition(1),
                         indicator.width(), m_grid->rowHeight(1));
    const QRect plainCell(indicator.left(), indicator.top() + m_grid->rowViewportPosition(2),
                          indicator.width(), m_grid->rowHeight(2));
    // The marked cell and a plain one must differ in pixels, so the mark is drawn, not only held
    // by the model.
    QVERIFY(picture.copy(markCell) != picture.copy(plainCell));
}

void TestDataGrid::dataSourceLinksTheDataSet()
{
    QCOMPARE(m_grid->dataSource(), m_source);
    QCOMPARE(m_source->dataSet(), m_query);
    // autoEdit is on unless set otherwise.
    QVERIFY(m_source->autoEdit());

    // Unlinking the data set empties the grid of rows and columns; linking it again brings them
    // back.
    m_source->setDataSet(nullptr);
    QCOMPARE(m_grid->model()->rowCount(), 0);
    QCOMPARE(m_grid->columnCount(), 0);
    m_source->setDataSet(m_query);
    QCOMPARE(m_grid->model()->rowCount(), idioms.size());
    QCOMPARE(m_grid->columnCount(), fieldNames.size());

    m_grid->setDataSource(nullptr);
    QCOMPARE(m_grid->model()->rowCount(), 0);
    // With no data source, keys do not reach the data set.
    press(Qt::Key_Down);
    QCOMPARE(m_query->recNo(), 0);
    m_grid->setDataSource(m_source);
    QCOMPARE(m_grid->model()->rowCount(), idioms.size());

    // A data set that goes away leaves the grid empty and working.
    delete m_query;
    m_query = nullptr;
    // Deleting the query clears the source's link to it.
    QVERIFY(!m_source->dataSet());
    QCOMPARE(m_grid->model()->rowCount(), 0);
    QCOMPARE(m_grid->columnCount(), 0);
    // Moving, inserting, tabbing and typing on the empty grid must keep the focus there and show
    // no box.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Insert, Qt::Key_Tab, Qt::Key_A})
        press(key);
    QCOMPARE(QApplication::focusWidget(), m_grid);
    QCOMPARE(m_messages->boxes.size(), 0);
}

// --- Editing -------------------------------------------------------------------------------------

void TestDataGrid::editingPostedWhenRowLeft_data()
{
    QTest::addColumn<Opening>("opening");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Leaving>("leaving");
    QTest::addColumn<QString>("expected");
    QTest::newRow("typing, Down") << Opening::Typing << "abc" << Leaving::Down << "abc";
    QTest::newRow("typing Chinese, Up") << Opening::Typing << "刻舟求剑" << Leaving::Up << "刻舟求剑";
    // F2 opens the editor on the current text and End puts the cursor after it, so the character
    // is appended; without F2 the first typed key replaces the text.
    QTest::newRow("F2 at the end, Down") << Opening::F2 << "!" << Leaving::Down << idioms.at(2) + "!";
    QTest::newRow("typing, click") << Opening::Typing << "click" << Leaving::Click << "click";
    QTest::newRow("typing, wheel") << Opening::Typing << "wheel" << Leaving::Wheel << "wheel";
    // Return commits the cell to the data set first; Down then writes the row.
    QTest::newRow("F2, Enter, Down") << Opening::F2 << "?" << Leaving::EnterThenDown << idioms.at(2) + "?";
}

void TestDataGrid::editingPostedWhenRowLeft()
{
    QFETCH(Opening, opening);
    QFETCH(QString, typed);
    QFETCH(Leaving, leaving);
    QFETCH(QString, expected);
    applyIdiomLayout();
    // Installed for every row; the wheel row relies on it to move the cursor.
    installWheelHook(m_grid);
    goToRow(2);
    // The file as it was, to show nothing is written until the row is left.
    const QList<FileRow> before = readFile(m_path);

    if (opening == Opening::F2) {
        press(Qt::Key_F2);
        QVERIFY(editor());
        press(Qt::Key_End);
    }
    typeText(typed);
    QVERIFY(editor());
    QCOMPARE(editor()->text(), expected);
    QCOMPARE(readFile(m_path), before); // nothing written while the row is being edited

    switch (leaving) {
    case Leaving::Down:
        press(Qt::Key_Down);
        break;
    case Leaving::Up:
        press(Qt::Key_Up);
        break;
    case Leaving::Click:
        // Row 0 in column 1, another row than the one being edited.
        clickCell(0, 1);
        break;
    case Leaving::Wheel:
        // -120 is one notch towards the user, which moves one row down.
        turnWheel(-120);
        break;
    case Leaving::EnterThenDown:
        press(Qt::Key_Return);
        QVERIFY(!editor());
        QCOMPARE(QApplication::focusWidget(), m_grid);
        // After Return the editor is gone but the row is still in Edit, with the value in the data
        // set only.
        QCOMPARE(m_query->state(), DbQuery::State::Edit);
        QCOMPARE(m_query->fieldText(1), expected);
        QCOMPARE(readFile(m_path), before);
        press(Qt::Key_Down);
        break;
    }

    // Every way of leaving ends on another row, in Browse, with no editor and the focus on the
    // grid.
    QVERIFY(m_query->recNo() != 2);
    QCOMPARE(m_query->state(), DbQuery::State::Browse);
    QVERIFY(!editor());
    QCOMPARE(QApplication::focusWidget(), m_grid);
    QCOMPARE(m_grid->model()->data(cell(2, 1)).toString(), expected);
    QList<FileRow> after = before;
    // Rows are numbered from 1 in order, so index 2 of the file's list is grid row 2.
    after[2].title = expected;
    QCOMPARE(readFile(m_path), after);
}

void TestDataGrid::enterCommitsTheCellOnly()
{
    applyIdiomLayout();
    // Spies on cellClick to show that keys never emit it.
    QSignalSpy clicks(m_grid, &DataGrid::cellClick);
    typeText(QStringLiteral("new"));
    QVERIFY(editor());
    // Keypad Enter commits the cell as Return does: the row is not left and the file keeps the old
    // title.
    press(Qt::Key_Enter);
    QVERIFY(!editor());
    QCOMPARE(m_query->recNo(), 0);
    QCOMPARE(m_query->fieldText(1), QStringLiteral("new"));
    QCOMPARE(readFile(m_path).at(0).title, idioms.at(0));
    // F2 opens the committed text again.
    press(Qt::Key_F2);
    QVERIFY(editor());
    QCOMPARE(editor()->text(), QStringLiteral("new"));
    QCOMPARE(clicks.size(), 0);
}

void TestDataGrid::inputMethodCommitStartsEditing()
{
    applyIdiomLayout();
    goToRow(3);
    // An input method commit with no key event at all must open an editor holding the committed
    // text.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("破釜沉舟"));
    QApplication::sendEvent(m_grid, &commit);
    QVERIFY(editor());
    QCOMPARE(editor()->text(), QStringLiteral("破釜沉舟"));
    // Up leaves row 3 and so writes the text.
    press(Qt::Key_Up);
    QCOMPARE(readFile(m_path).at(3).title, QStringLiteral("破釜沉舟"));
}

void TestDataGrid::autoEditOffLeavesTypingAlone()
{
    applyIdiomLayout();
    // With autoEdit off, typing and F2 must not start editing.
    m_source->setAutoEdit(false);
    goToRow(1);
    typeText(QStringLiteral("h"));
    press(Qt::Key_F2);
    QVERIFY(!editor());
    QCOMPARE(m_query->state(), DbQuery::State::Browse);
    QCOMPARE(m_query->recNo(), 1); // and no search for a row starting with the letter
    QCOMPARE(m_query->fieldText(1), idioms.at(1));
    // A row put into Edit by code can still be typed into.
    m_query->edit();
    // After edit() from code, typing opens an editor as it does with autoEdit on.
    typeText(QStringLiteral("z"));
    QVERIFY(editor());
    press(Qt::Key_Down);
    QCOMPARE(readFile(m_path).at(1).title, QStringLiteral("z"));
}

void TestDataGrid::newRowsNumberedByEngine_data()
{
    QTest::addColumn<NewRow>("how");
    QTest::addColumn<int>("startRow");
    QTest::addColumn<int>("newRow");
    // Insert puts the new row at the current position; Down or Tab on row 4, the last, appends it
    // as row 5.
    QTest::newRow("Insert") << NewRow::Insert << 2 << 2;
    QTest::newRow("Insert on the first row") << NewRow::Insert << 0 << 0;
    QTest::newRow("Down on the last row") << NewRow::DownOnLast << 4 << 5;
    QTest::newRow("Tab on the last row") << NewRow::TabOnLast << 4 << 5;
}

void TestDataGrid::newRowsNumberedByEngine()
{
    QFETCH(NewRow, how);
    QFETCH(int, startRow);
    QFETCH(int, newRow);
    applyIdiomLayout();
    goToRow(startRow);
    QList<FileRow> rows = readFile(m_path);
    // The number the engine is expected to give the new row: one past the highest in the file.
    const qint64 next = rows.last().number + 1;

    switch (how) {
    case NewRow::Insert:
        press(Qt::Key_Insert);
        break;
    case NewRow::DownOnLast:
        press(Qt::Key_Down);
        break;
    case NewRow::TabOnLast:
        press(Qt::Key_Tab);
        break;
    }
    QCOMPARE(m_query->state(), DbQuery::State::Insert);
    // The new row exists in the data set and the grid only; the file is unchanged until it is
    // posted.
    QCOMPARE(m_query->recordCount(), idioms.size() + 1);
    QCOMPARE(m_query->recNo(), newRow);
    QCOMPARE(m_grid->model()->rowCount(), idioms.size() + 1);
    QCOMPARE(m_grid->currentIndex(), cell(newRow, 1));
    QCOMPARE(m_grid->model()->data(cell(newRow, 1)).toString(), QString());
    QCOMPARE(m_grid->model()->headerData(newRow, Qt::Vertical).toString(), QStringLiteral("*"));
    QCOMPARE(QApplication::focusWidget(), m_grid);

    typeText(QStringLiteral("新的成语"));
    QCOMPARE(readFile(m_path), rows);
    // Clicking another row posts the new row: row 1 when the new row is row 0, else row 0.
    clickCell(newRow == 0 ? 1 : 0, 1);
    QCOMPARE(m_query->state(), DbQuery::State::Browse);
    // The new row has the highest number, so it comes last in the file's order wherever the grid
    // inserted it.
    rows.append({next, QStringLiteral("新的成语")});
    QCOMPARE(readFile(m_path), rows);
    // The engine's number shows in the new row.
    QCOMPARE(m_grid->model()->data(cell(newRow, 0)).toString(), QString::number(next));
    QCOMPARE(m_grid->model()->data(cell(newRow, 1)).toString(), QStringLiteral("新的成语"));
}

void TestDataGrid::untouchedNewRowDisappears_data()
{
    QTest::addColumn<NewRow>("how");
    QTest::addColumn<bool>("editorOpen");
    QTest::addColumn<GridAction>("leave");
    QTest::addColumn<int>("row");         // current afterwards
    QTest::addColumn<bool>("focusStays"); // in the grid

    // Inserted before row 2, or appended after the last row, 4.
    const GridAction up = [](TestDataGrid &t) { t.press(Qt::Key_Up); };
    const GridAction backTab = [](TestDataGrid &t) { t.press(Qt::Key_Backtab, Qt::ShiftModifier); };
    // Moving the focus to the line edit outside the grid drops the new row as well.
    const GridAction focusElsewhere = [](TestDataGrid &t) { t.m_other->setFocus(); };
    const GridAction clickTwoBelow = [](TestDataGrid &t) { t.clickCell(4, 1); };
    // +120 is one notch away from the user, one row up.
    const GridAction wheelUp = [](TestDataGrid &t) { t.turnWheel(120); };
    for (const bool editorOpen : {false, true}) {
        const char *open = editorOpen ? ", F2" : "";
        // Inserted at 2 and left by Up, the cursor ends on row 1; left by losing the focus, on the
        // row that was at 2 before the insert.
        QTest::addRow("Insert%s, Up", open) << NewRow::Insert << editorOpen << up << 1 << true;
        QTest::addRow("Insert%s, focus elsewhere", open) << NewRow::Insert << editorOpen << focusElsewhere << 2 << false;
        // Appended as row 5, every way of leaving ends on row 4, the last.
        QTest::addRow("Down on the last row%s, Up", open) << NewRow::DownOnLast << editorOpen << up << 4 << true;
        QTest::addRow("Down on the last row%s, focus elsewhere", open)
            << NewRow::DownOnLast << editorOpen << focusElsewhere << 4 << false;
        QTest::addRow("Tab on the last row%s, Shift+Tab", open) << NewRow::TabOnLast << editorOpen << backTab << 4 << true;
        // The row clicked two below the new one is the one shown below it once the new row goes.
        QTest::addRow("Insert%s, click", open) << NewRow::Insert << editorOpen << clickTwoBelow << 3 << true;
        QTest::addRow("Insert%s, wheel", open) << NewRow::Insert << editorOpen << wheelUp << 1 << true;
    }
}

void TestDataGrid::untouchedNewRowDisappears()
{
    QFETCH(NewRow, how);
    QFETCH(bool, editorOpen);
    QFETCH(GridAction, leave);
    QFETCH(int, row);
    QFETCH(bool, focusStays);
    applyIdiomLayout();
    installWheelHook(m_grid);
    // Insert starts from row 2; Down and Tab start from the last row, 4.
    goToRow(how == NewRow::Insert ? 2 : idioms.size() - 1);
    const QList<FileRow> before = readFile(m_path);

    // Insert, Down or Tab makes the new row, as the data row chooses.
    press(how == NewRow::Insert ? Qt::Key_Insert : how == NewRow::DownOnLast ? Qt::Key_Down : Qt::Key_Tab);
    QCOMPARE(m_query->state(), DbQuery::State::Insert);
    // Leaving with the editor open must drop the row the same way.
    if (editorOpen) {
        press(Qt::Key_F2);
        QVERIFY(editor());
    }
    leave(*this);

    QCOMPARE(m_query->state(), DbQuery::State::Browse);
    QCOMPARE(m_query->recordCount(), idioms.size());
    QCOMPARE(m_grid->model()->rowCount(), idioms.size());
    // The new row was never written.
    QCOMPARE(readFile(m_path), before);
    // Every row shows its own title again, so no row kept the dropped row's place.
    for (int r = 0; r < idioms.size(); ++r)
        QCOMPARE(m_grid->model()->data(cell(r, 1)).toString(), idioms.at(r));
    QCOMPARE(m_query->recNo(), row);
    QCOMPARE(m_query->fieldText(1), idioms.at(row));
    QCOMPARE(m_grid->currentIndex().row(), m_query->recNo());
    QCOMPARE(QApplication::focusWidget(), focusStays ? static_cast<QWidget *>(m_grid) : m_other);
}

void TestDataGrid::downOnUntouchedLastRowAddsNoOther()
{
    applyIdiomLayout();
    // From the last row, the first Down appends a new row.
    m_query->last();
    press(Qt::Key_Down);
    QCOMPARE(m_query->recordCount(), idioms.size() + 1);
    // Down and Tab on that untouched new row add no other and keep it in Insert.
    press(Qt::Key_Down);
    press(Qt::Key_Tab);
    QCOMPARE(m_query->recordCount(), idioms.size() + 1);
    QCOMPARE(m_query->state(), DbQuery::State::Insert);
    // Typed into, it is a real row, and Down goes on to the next new one.
    typeText(QStringLiteral("A"));
    press(Qt::Key_Down);
    // Typed into and left, the row is posted and Down appends another new row: two more in the
    // data set, one more in the file.
    QCOMPARE(m_query->recordCount(), idioms.size() + 2);
    QCOMPARE(readFile(m_path).size(), idioms.size() + 1);
    QCOMPARE(readFile(m_path).last().title, QStringLiteral("A"));
}

void TestDataGrid::escapeUndoesTypingThenRow_data()
{
    QTest::addColumn<bool>("newRow");
    QTest::addColumn<bool>("enterFirst");
    QTest::newRow("row being edited") << false << false;
    QTest::newRow("row being edited, cell committed") << false << true;
    QTest::newRow("new row") << true << false;
    QTest::newRow("new row, cell committed") << true << true;
}

void TestDataGrid::escapeUndoesTypingThenRow()
{
    QFETCH(bool, newRow);
    QFETCH(bool, enterFirst);
    applyIdiomLayout();
    goToRow(1);
    const QList<FileRow> before = readFile(m_path);
    if (newRow)
        press(Qt::Key_Insert);
    const QString original = m_query->fieldText(1);

    if (enterFirst) {
        // A committed cell, then more typing in a new editor: Esc undoes only the new typing.
        typeText(QStringLiteral("first"));
        // Return commits "first" to the data set; the next typing opens a fresh editor.
        press(Qt::Key_Return);
        typeText(QStringLiteral("second"));
        QCOMPARE(editor()->text(), QStringLiteral("second"));
        press(Qt::Key_Escape);
        QVERIFY(!editor());
        QCOMPARE(m_query->fieldText(1), QStringLiteral("first"));
        // The row stays in Insert or Edit; only the editor closed.
        QCOMPARE(m_query->state(), newRow ? DbQuery::State::Insert : DbQuery::State::Edit);
        QCOMPARE(m_grid->model()->data(cell(1, 1)).toString(), QStringLiteral("first"));
    } else {
        typeText(QStringLiteral("typed"));
        QVERIFY(editor());
        press(Qt::Key_Escape);
        QVERIFY(!editor());
        QCOMPARE(QApplication::focusWidget(), m_grid);
        // Esc put back the value from before the typing and left the row unmodified.
        QCOMPARE(m_query->fieldText(1), original);
        QCOMPARE(m_grid->model()->data(cell(1, 1)).toString(), original);
        // The new row is still there, untouched: Up drops it.
        QCOMPARE(m_query->recordCount(), idioms.size() + (newRow ? 1 : 0));
        QCOMPARE(m_query->modified(), false);
    }

    // The second Esc cancels the row: its change goes, and a new row with it.
    press(Qt::Key_Escape);
    QCOMPARE(m_query->state(), DbQuery::State::Browse);
    QCOMPARE(m_query->recordCount(), idioms.size());
    QCOMPARE(m_grid->model()->rowCount(), idioms.size());
    QCOMPARE(m_query->fieldText(1), idioms.at(1));
    QCOMPARE(m_grid->model()->data(cell(1, 1)).toString(), idioms.at(1));
    // Down and Up would post any change still pending; the file matching its first reading shows
    // nothing was written.
    press(Qt::Key_Down);
    press(Qt::Key_Up);
    QCOMPARE(readFile(m_path), before);
}

void TestDataGrid::ctrlDeleteAsksFirst_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("fromEditor");
    QTest::newRow("Cancel") << false << false;
    QTest::newRow("OK") << true << false;
    QTest::newRow("OK, in the editor") << true << true;
    QTest::newRow("Cancel, in the editor") << false << true;
}

void TestDataGrid::ctrlDeleteAsksFirst()
{
    QFETCH(bool, answer);
    QFETCH(bool, fromEditor);
    applyIdiomLayout();
    goToRow(2);
    QList<FileRow> rows = readFile(m_path);
    if (fromEditor) {
        press(Qt::Key_F2);
        QVERIFY(editor());
    }
    // The recorder answers the confirmation box with OK or Cancel.
    m_messages->setAnswer(answer);
    // Ctrl+Delete also asks when pressed in the editor.
    press(Qt::Key_Delete, Qt::ControlModifier);

    // Exactly one box, with this text and OK and Cancel buttons.
    QCOMPARE(m_messages->boxes.size(), 1);
    QCOMPARE(m_messages->boxes.at(0).text, QStringLiteral("删除记录吗？"));
    QCOMPARE(m_messages->boxes.at(0).buttons, Messages::Buttons::OkCancel);
    if (answer)
        rows.removeAt(2);
    QCOMPARE(readFile(m_path), rows);
    QCOMPARE(m_query->recordCount(), rows.size());
    QCOMPARE(m_grid->model()->rowCount(), rows.size());
    // The cursor stays at index 2; after a delete that is the row that followed, which rows.at(2)
    // now holds.
    QCOMPARE(m_query->recNo(), 2);
    QCOMPARE(m_grid->currentIndex(), cell(2, 1));
    QCOMPARE(m_query->fieldText(1), rows.at(2).title);
}

void TestDataGrid::tabMovesBetweenRowsInsideGrid_data()
{
    QTest::addColumn<QList<int>>("keys"); // Tab as +1, Shift+Tab as -1, Tab in an editor as +2
    QTest::addColumn<int>("row");
    QTest::newRow("Tab") << QList<int>{1} << 1;
    QTest::newRow("Tab Tab Shift+Tab") << QList<int>{1, 1, -1} << 1;
    QTest::newRow("Shift+Tab on the first row") << QList<int>{-1} << 0;
    QTest::newRow("Tab from an editor") << QList<int>{2} << 1;
    // Four Tabs from row 0 reach row 4, the last, without making a new row.
    QTest::newRow("Tab to the end") << QList<int>{1, 1, 1, 1} << 4;
}

void TestDataGrid::tabMovesBetweenRowsInsideGrid()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, row);
    applyIdiomLayout();
    for (int key : keys) {
        if (key == 2) {
            // Typing in row 0 opens an editor first, so Tab has to leave it and post the row.
            typeText(QStringLiteral("tabbed"));
            QVERIFY(editor());
        }
        if (key > 0)
            press(Qt::Key_Tab);
        else
            press(Qt::Key_Backtab, Qt::ShiftModifier);
        // After every key the focus is still on the grid, never passed on to m_other.
        QCOMPARE(QApplication::focusWidget(), m_grid);
    }
    QCOMPARE(m_query->recNo(), row);
    QCOMPARE(m_grid->currentIndex(), cell(row, 1));
    QCOMPARE(m_query->state(), DbQuery::State::Browse);
    // Only the editor row typed anything, always into row 0.
    if (keys.contains(2))
        QCOMPARE(readFile(m_path).at(0).title, QStringLiteral("tabbed"));
}

void TestDataGrid::tabVisitsVisibleColumnsFirst()
{
    // Columns 0 and 3 hidden: Tab goes from 1 to 2 to 4, then wraps to column 1 of the next row.
    m_grid->column(0)->setVisible(false);
    m_grid->column(3)->setVisible(false);
    m_grid->setCurrentIndex(cell(0, 1));
    press(Qt::Key_Tab);
    QCOMPARE(m_grid->currentIndex(), cell(0, 2));
    press(Qt::Key_Tab);
    QCOMPARE(m_grid->currentIndex(), cell(0, 4));
    // Tabs within a row leave the data set where it is; only the wrap moves it.
    QCOMPARE(m_query->recNo(), 0);
    press(Qt::Key_Tab);
    QCOMPARE(m_grid->currentIndex(), cell(1, 1));
    QCOMPARE(m_query->recNo(), 1);
    // Shift+Tab from the first visible column goes back to the last visible one, 4, of the row
    // before.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(m_grid->currentIndex(), cell(0, 4));
    QCOMPARE(m_query->recNo(), 0);
    QCOMPARE(QApplication::focusWidget(), m_grid);
}

void TestDataGrid::closingWithPendingChangeDropsIt_data()
{
    QTest::addColumn<bool>("newRow");
    QTest::addColumn<bool>("editorOpen");
    QTest::newRow("edited row, editor open") << false << true;
    QTest::newRow("edited row, cell committed") << false << false;
    QTest::newRow("new row, editor open") << true << true;
    QTest::newRow("new row, cell committed") << true << false;
}

void TestDataGrid::closingWithPendingChangeDropsIt()
{
    QFETCH(bool, newRow);
    QFETCH(bool, editorOpen);
    applyIdiomLayout();
    goToRow(3);
    const QList<FileRow> before = readFile(m_path);
    if (newRow)
        press(Qt::Key_Insert);
    typeText(QStringLiteral("pending"));
    // Without the editor the cell is committed with Return; either way the data set is modified.
    if (!editorOpen)
        press(Qt::Key_Return);
    QVERIFY(m_query->modified());

    // Closing with a pending change drops it without writing.
    m_query->close();
    QCOMPARE(m_grid->model()->rowCount(), 0);
    QCOMPARE(m_grid->columnCount(), 0);
    QCOMPARE(QApplication::focusWidget(), m_grid);
    QVERIFY(!m_grid->currentIndex().isValid());
    // Any editor still there is hidden.
    QVERIFY(!m_grid->findChild<QLineEdit *>() || !m_grid->findChild<QLineEdit *>()->isVisible());
    // Keys on the closed grid do nothing and fail nothing.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Insert, Qt::Key_Escape, Qt::Key_Tab, Qt::Key_F2})
        press(key);
    QCOMPARE(m_messages->boxes.size(), 0);
    QCOMPARE(readFile(m_path), before);

    // The layout is not applied again, so all columns show and the cursor is on cell (0, 0); the
    // titles are the file's.
    m_query->open();
    QCOMPARE(m_grid->model()->rowCount(), idioms.size());
    QCOMPARE(m_grid->model()->data(cell(3, 1)).toString(), idioms.at(3));
    QCOMPARE(m_grid->currentIndex(), cell(0, 0));
    QCOMPARE(readFile(m_path), before);
}

// --- The window procedure ------------------------------------------------------------------------

void TestDataGrid::procedureSeesWheelAsMessage_data()
{
    QTest::addColumn<int>("delta");
    QTest::newRow("one notch towards the user") << -120;
    QTest::newRow("one notch away") << 120;
    QTest::newRow("no distance") << 0;
    QTest::newRow("fine step") << -30;
    // Three notches in a single event.
    QTest::newRow("three notches") << 360;
}

void TestDataGrid::procedureSeesWheelAsMessage()
{
    QFETCH(int, delta);
    // The old procedure is captured by value before the new one is installed; every message is
    // recorded and then passed on to it.
    m_grid->setWindowProc([this, old = m_grid->windowProc()](WindowMessage &message) {
        m_seen.append(Recorded(message));
        old(message);
    });
    QWheelEvent wheel = wheelEvent(m_grid->viewport(), delta);
    QApplication::sendEvent(m_grid->viewport(), &wheel);

    QList<Recorded> wheels;
    for (const Recorded &r : std::as_const(m_seen)) {
        if (r.msg == WindowMessage::MouseWheel)
            wheels.append(r);
    }
    // One wheel event gives exactly one MouseWheel message.
    QCOMPARE(wheels.size(), 1);
    // The delta sits in the high 16 bits of wParam as a 16-bit value: -120 gives 0xFF88.
    QCOMPARE(wheels.at(0).wParam >> 16, quint32(quint16(qint16(delta))));
    WindowMessage message;
    message.wParam = wheels.at(0).wParam;
    // wheelDelta reads it back with its sign.
    QCOMPARE(int(message.wheelDelta()), delta);
    const QPoint screen = wheel.globalPosition().toPoint();
    // lParam packs the event's global position, x in the low half and y in the high.
    QCOMPARE(wheels.at(0).lParam, packed(screen.x(), screen.y()));
    // The target is the widget the event was sent to, the viewport.
    QCOMPARE(wheels.at(0).target, m_grid->viewport());
}

void TestDataGrid::procedureSeesOtherEvents()
{
    m_grid->setWindowProc([this, old = m_grid->windowProc()](WindowMessage &message) {
        m_seen.append(Recorded(message));
        // An index, not a reference: passing the message on can record more messages, and m_seen
        // growing may move its items.
        const qsizetype at = m_seen.size() - 1;
        old(message);
        // The result the grid's own handling left in the message.
        m_seen[at].result = message.result;
    });
    // The first record of a type, or a default record with msg 0 and result -1 when there is none.
    auto find = [&](QEvent::Type type) {
        for (const Recorded &r : std::as_const(m_seen)) {
            if (r.msg == WindowMessage::forEvent(type))
                return r;
        }
        return Recorded{};
    };

    // Every other event comes under its own type, with no parameters.
    QTest::keyClick(m_grid, Qt::Key_Down);
    QCOMPARE(find(QEvent::KeyPress).key, int(Qt::Key_Down));
    QCOMPARE(find(QEvent::KeyPress).target, m_grid);
    QCOMPARE(find(QEvent::KeyPress).result, 1); // handled by the grid
    QCOMPARE(find(QEvent::KeyPress).wParam, 0u);
    QCOMPARE(find(QEvent::KeyPress).lParam, 0u);
    QCOMPARE(find(QEvent::KeyRelease).key, int(Qt::Key_Down));
    QCOMPARE(m_query->recNo(), 1);

    const QPoint point = m_grid->visualRect(cell(3, 1)).center();
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QCOMPARE(find(QEvent::MouseButtonPress).target, m_grid->viewport());
    QCOMPARE(find(QEvent::MouseButtonPress).position, point);
    QCOMPARE(find(QEvent::MouseButtonRelease).position, point);
    QCOMPARE(m_query->recNo(), 3);

    m_seen.clear();
    // repaint paints at once, so the Paint message is there when the next line looks for it.
    m_grid->viewport()->repaint();
    QCOMPARE(find(QEvent::Paint).target, m_grid->viewport());

    m_seen.clear();
    // Moving the focus away and back gives FocusOut and FocusIn on the grid itself.
    m_other->setFocus();
    QCOMPARE(find(QEvent::FocusOut).target, m_grid);
    m_grid->setFocus();
    QCOMPARE(find(QEvent::FocusIn).target, m_grid);

    m_seen.clear();
    m_grid->resize(280, 190);
    // A resize record carries the new size.
    QCOMPARE(find(QEvent::Resize).size, QSize(280, 190));

    m_seen.clear();
    QEvent style(QEvent::StyleChange);
    QApplication::sendEvent(m_grid, &style);
    // A StyleChange comes under 0x8000 plus its event type.
    QCOMPARE(find(QEvent::StyleChange).msg, 0x8000u + QEvent::StyleChange);
    QCOMPARE(find(QEvent::StyleChange).target, m_grid);
    // One the grid leaves alone is recorded as not handled.
    m_seen.clear();
    QEvent user(QEvent::User);
    QApplication::sendEvent(m_grid->viewport(), &user);
    QCOMPARE(find(QEvent::User).target, m_grid->viewport());
    // The grid left the User event alone, so the result read after handling is 0.
    QCOMPARE(find(QEvent::User).result, 0);
}

void TestDataGrid::swallowedMessagesNeverReachGrid_data()
{
    QTest::addColumn<quint32>("swallowed");
    QTest::newRow("key presses") << WindowMessage::forEvent(QEvent::KeyPress);
    QTest::newRow("mouse presses") << WindowMessage::forEvent(QEvent::MouseButtonPress);
}

void TestDataGrid::swallowedMessagesNeverReachGrid()
{
    QFETCH(quint32, swallowed);
    applyIdiomLayout();
    // Messages of the chosen number are only counted, never passed on; every other one goes to the
    // old procedure.
    m_grid->setWindowProc([this, swallowed, old = m_grid->windowProc()](WindowMessage &message) {
        if (message.msg == swallowed)
            ++m_count;
        else
            old(message);
    });
    const int before = m_count;
    if (swallowed == keyPressMessage) {
        // Four presses plus one typed character are 5 key press messages, all swallowed: no move,
        // no new row, no editor.
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Insert, Qt::Key_F2, Qt::Key_Tab})
            press(key);
        typeText(QStringLiteral("x"));
        QCOMPARE(m_count - before, 5);
        QCOMPARE(m_query->recNo(), 0);
        QCOMPARE(m_query->state(), DbQuery::State::Browse);
        QCOMPARE(m_query->recordCount(), idioms.size());
        QVERIFY(!editor());
        QCOMPARE(QApplication::focusWidget(), m_grid);
        // Only key presses were swallowed, so a click still moves the data set.
        clickCell(2, 1); // the mouse still works
        QCOMPARE(m_query->recNo(), 2);
    } else {
        clickCell(2, 1);
        // One click is one mouse press message; with it swallowed the cursor stays on row 0,
        // column 1.
        QCOMPARE(m_count - before, 1);
        QCOMPARE(m_query->recNo(), 0);
        QCOMPARE(m_grid->currentIndex(), cell(0, 1));
        press(Qt::Key_Down); // the keys still work
        QCOMPARE(m_query->recNo(), 1);
    }
}

void TestDataGrid::forwardingProcedureKeepsBehaviour()
{
    applyIdiomLayout();
    // Counts every message and passes it on.
    m_grid->setWindowProc([this, old = m_grid->windowProc()](WindowMessage &message) {
        ++m_count;
        old(message);
    });
    QSignalSpy clicks(m_grid, &DataGrid::cellClick);
    clickCell(3, 1);
    QCOMPARE(m_query->recNo(), 3);
    QCOMPARE(clicks.size(), 1);
    press(Qt::Key_Down);
    QCOMPARE(m_query->recNo(), 4);
    typeText(QStringLiteral("kept"));
    // Up from row 4 posts "kept" and moves to row 3; Tab then goes on to row 4 inside the grid.
    press(Qt::Key_Up);
    QCOMPARE(readFile(m_path).at(4).title, QStringLiteral("kept"));
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_grid);
    QCOMPARE(m_query->recNo(), 4);
    QVERIFY(m_count > 0);

    // Putting the first procedure back goes on the same way.
    m_grid->setWindowProc({});
    // Taken once the empty procedure has put the first one back: the counting one must get no
    // further messages.
    const int counted = m_count;
    press(Qt::Key_Up);
    QCOMPARE(m_query->recNo(), 3);
    QCOMPARE(m_count, counted);
}

void TestDataGrid::wheelHookMovesOneRowPerMessage_data()
{
    QTest::addColumn<GridPart>("part");
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<int>("row");

    // A turn over any part of the grid, its scroll bars and title row included, is one over the rows.
    const QList<QPair<const char *, GridPart>> parts = {
        {"rows", [](DataGrid *g) { return g->viewport(); }},
        {"vertical scroll bar", [](DataGrid *g) { return static_cast<QWidget *>(g->verticalScrollBar()); }},
        {"horizontal scroll bar", [](DataGrid *g) { return static_cast<QWidget *>(g->horizontalScrollBar()); }},
        {"title row", [](DataGrid *g) { return g->horizontalHeader()->viewport(); }},
        {"indicator column", [](DataGrid *g) { return g->verticalHeader()->viewport(); }},
    };
    for (const auto &[name, part] : parts) {
        // From row 5 a notch towards the user moves to 6, one away to 4, and a zero delta also
        // moves up, to 4.
        QTest::addRow("%s, towards the user", name) << part << 5 << QList<int>{-120} << 6;
        QTest::addRow("%s, away from the user", name) << part << 5 << QList<int>{120} << 4;
        QTest::addRow("%s, no distance goes back", name) << part << 5 << QList<int>{0} << 4;
        // Each message moves one row whatever its size, so four messages from row 5 end on 9.
        QTest::addRow("%s, several notches", name) << part << 5 << QList<int>{-120, -120, -360, -30} << 9;
        // Three rows down from 38 stop at the last row, 39; two up from 1 stop at 0.
        QTest::addRow("%s, past the last row", name) << part << 38 << QList<int>{-120, -120, -120} << 39;
        QTest::addRow("%s, before the first row", name) << part << 1 << QList<int>{120, 120} << 0;
    }
}

void TestDataGrid::wheelHookMovesOneRowPerMessage()
{
    QFETCH(GridPart, part);
    QFETCH(int, start);
    QFETCH(QList<int>, deltas);
    QFETCH(int, row);
    refill(40);
    applyIdiomLayout();
    installWheelHook(m_grid);
    goToRow(start);
    QWidget *target = part(m_grid);
    // Every part, the horizontal scroll bar included, must be shown with this layout for the event
    // to reach it.
    QVERIFY(target->isVisible());
    QScrollBar *bar = m_grid->verticalScrollBar();
    // The scroll position before any turn.
    const int scroll = bar->value();
    for (int delta : deltas) {
        // The grid scrolls only as far as its current row needs, never by itself.
        const int before = bar->value();
        QWheelEvent wheel = wheelEvent(target, delta);
        // The event must be accepted by the part it was sent to.
        QVERIFY(QApplication::sendEvent(target, &wheel));
        // The scroll bar may move at most one step per message.
        QVERIFY2(qAbs(bar->value() - before) <= 1, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(bar->value())));
    }
    QCOMPARE(m_query->recNo(), row);
    QCOMPARE(m_grid->currentIndex(), cell(row, 1));
    QVERIFY(m_grid->viewport()->rect().contains(m_grid->visualRect(cell(row, 1)).center()));
    // Within two rows of the start the new row is already in view, so a total of more than 4 steps
    // would mean the grid scrolled by itself.
    if (row > start - 3 && row < start + 3)
        QVERIFY(qAbs(bar->value() - scroll) <= 4); // no scrolling of its own
    // At either end the list stays there, rather than thrown back.
    if (row == 39)
        QCOMPARE(bar->value(), bar->maximum());
    if (row == 0)
        QCOMPARE(bar->value(), 0);
    // No error box for any turn.
    QCOMPARE(m_messages->boxes.size(), 0);
}

void TestDataGrid::procedureReentrancy()
{
    applyIdiomLayout();

    // A procedure that hands a message to the grid twice: the grid sees it once.
    m_grid->setWindowProc([this](WindowMessage &message) {
        // The same message goes to defaultWindowProc twice; the grid must act once, so Down moves
        // one row only.
        m_grid->defaultWindowProc(message);
        m_grid->defaultWindowProc(message);
    });
    press(Qt::Key_Down);
    QCOMPARE(m_query->recNo(), 1);

    // A procedure that replaces itself while it runs: the running one finishes, the new one takes over.
    m_grid->setWindowProc({});
    // The old procedure captured here is the first one, put back on the line before.
    m_grid->setWindowProc([this, old = m_grid->windowProc()](WindowMessage &message) {
        // On its first message the procedure installs a counting one around the same old
        // procedure, then finishes passing its own message on.
        m_grid->setWindowProc([this, old](WindowMessage &inner) {
            ++m_count;
            old(inner);
        });
        old(message);
    });
    press(Qt::Key_Down);
    QCOMPARE(m_query->recNo(), 2);
    press(Qt::Key_Down);
    QCOMPARE(m_query->recNo(), 3);
    // The counting procedure took over for the later messages.
    QVERIFY(m_count > 0);

    // A procedure that hands its messages to the installed procedure, which is itself: the loop ends
    // in the grid's own handling.
    m_seen.clear();
    m_grid->setWindowProc([this](WindowMessage &message) {
        m_seen.append(Recorded(message));
        // windowProc() returns this very procedure, so the call is a nested call of itself; the
        // nested message must go to the grid's own handling instead of round again.
        m_grid->windowProc()(message);
    });
    press(Qt::Key_Up);
    QCOMPARE(m_query->recNo(), 2);
    // The key went through the procedure once; the procedure's own hand-over went to the grid.
    const auto keyDowns = std::count_if(m_seen.cbegin(), m_seen.cend(),
                                        [](const Recorded &r) { return r.msg == keyPressMessage; });
    // Exactly one key press was recorded, so the nested hand-over was not.
    QCOMPARE(keyDowns, 1);

    // A message kept for later is no longer the grid's to handle.
    m_grid->setWindowProc({});
    // Shared, so the copy outlives each call of the lambda.
    auto kept = std::make_shared<WindowMessage>();
    m_grid->setWindowProc([kept, old = m_grid->windowProc()](WindowMessage &message) {
        // Copies the key press message while it is being handled.
        if (message.msg == keyPressMessage)
            *kept = message;
        old(message);
    });
    press(Qt::Key_Up);
    QCOMPARE(m_query->recNo(), 1);
    WindowMessage stale = *kept;
    stale.result = 7;
    // Handed in after its handling is over, the copy is not acted on: the 7 comes back as 0 and
    // the row stays 1.
    m_grid->defaultWindowProc(stale);
    QCOMPARE(stale.result, 0);
    QCOMPARE(m_query->recNo(), 1);

    // A procedure that closes the data set on a key before the grid handles it.
    m_grid->setWindowProc([this, old = m_grid->windowProc()](WindowMessage &message) {
        // Only F5 closes the data set, and before the key is passed on.
        if (message.msg == keyPressMessage && static_cast<QKeyEvent *>(message.event)->key() == Qt::Key_F5)
            m_query->close();
        old(message);
    });
    press(Qt::Key_F5);
    QVERIFY(!m_query->active());
    // The grid emptied as the query closed.
    QCOMPARE(m_grid->model()->rowCount(), 0);
    // A key on the closed grid shows no box.
    press(Qt::Key_Down);
    QCOMPARE(m_messages->boxes.size(), 0);

    // The first procedure, taken before any other was installed, outlives its replacements.
    m_query->open();
    // Reopened first, so the last procedure has rows to move.
    m_grid->setWindowProc({});
    // Taken right after resetting, so this is the grid's first procedure; the new one passes every
    // message to it.
    const WindowProcedure first = m_grid->windowProc();
    m_grid->setWindowProc([first](WindowMessage &message) { first(message); });
    press(Qt::Key_Down);
    // Down from the reopened first row reaches row 1.
    QCOMPARE(m_query->recNo(), 1);
}

void TestDataGrid::procedureErrorIsShown()
{
    applyIdiomLayout();
    // The program's wheel hook on a closed data set: the data set's error is shown, nothing breaks.
    installWheelHook(m_grid);
    // The hook is installed before the close, so it runs against a closed data set.
    m_query->close();
    QWheelEvent wheel = wheelEvent(m_grid->viewport(), -120);
    QApplication::sendEvent(m_grid->viewport(), &wheel);
    // One error box, with some text in it.
    QCOMPARE(m_messages->boxes.size(), 1);
    QCOMPARE(m_messages->boxes.at(0).icon, Messages::Icon::Error);
    QVERIFY(!m_messages->boxes.at(0).text.isEmpty());

    // Reopening rebuilt the columns, so the layout is applied again.
    m_query->open();
    applyIdiomLayout();
    // The same -120 event now moves from row 0 to row 1, with no further box.
    QApplication::sendEvent(m_grid->viewport(), &wheel);
    QCOMPARE(m_query->recNo(), 1);
    QCOMPARE(m_messages->boxes.size(), 1);

    // A change the file refuses stays pending, with the message shown and the cursor kept on it.
    goToRow(2);
    // A 300-character title, which the file is expected to refuse when the row is posted.
    typeText(QString(300, QLatin1Char('x')));
    press(Qt::Key_Down);
    // The refusal shows a second error box; cursor and data set stay on row 2, still in Edit.
    QCOMPARE(m_messages->boxes.size(), 2);
    QCOMPARE(m_messages->boxes.at(1).icon, Messages::Icon::Error);
    QCOMPARE(m_query->recNo(), 2);
    QCOMPARE(m_grid->currentIndex(), cell(2, 1));
    QCOMPARE(m_query->state(), DbQuery::State::Edit);
    // Esc drops the typed change, so Down can leave the row; the file keeps the old title.
    press(Qt::Key_Escape);
    press(Qt::Key_Down);
    QCOMPARE(m_query->recNo(), 3);
    QCOMPARE(readFile(m_path).at(2).title, idioms.at(2));
}

QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
