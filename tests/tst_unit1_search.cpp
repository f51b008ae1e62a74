// Listing and searching in the main window, editing through its grid, and the wheel moving the list.
#include "MessageRecorder.h"
#include "TestSupport.h"
#include "WindowTestMain.h"
#include "Unit1.h"

#include "Application.h"
#include "DatabaseBuilder.h"
#include "DataGrid.h"
#include "DataGridColumn.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "KeywordBox.h"
#include "ReadableStory.h"
#include "ShellFolder.h"
#include "StatusBar.h"
#include "StoryKey.h"
#include "StorySearch.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <functional>
#include <memory>

namespace {

const QString fullList = QStringLiteral("Select * from data");

struct Entry {
    int number = 0;
    QString title;
    QString story; // readable
};

// Every entry of the data file, read through a connection of its own and deciphered here.
QList<Entry> readEntries(const QString &path)
{
    QList<Entry> entries;
    for (const QStringList &row : plainRows(path, QStringLiteral("select 编号, 标题, 故事 from data order by 编号")))
        entries.append({row[0].toInt(), row[1], readableStory(row[2], StoryKey::Default)});
    return entries;
}

QStringList readTitles(const QString &path, const QString &where)
{
    return plainColumn(path, QStringLiteral("select 标题 from data ") + where + QStringLiteral(" order by 编号"));
}

// What a LIKE pattern with the keyword inside matches: % any text, _ one character, letters of
// either case alike.
QRegularExpression likeExpression(const QString &keyword)
{
    QString expression;
    for (QChar c : keyword) {
        // A run of '%' is one ".*": the same language, without the backtracking of many.
        if (c == u'%' && expression.endsWith(QStringLiteral(".*")))
            continue;
        expression += c == u'%' ? QStringLiteral(".*") : c == u'_' ? QStringLiteral(".")
                                                                  : QRegularExpression::escape(QString(c));
    }
    // Unanchored: the keyword may stand anywhere, as in the pattern '%' + keyword + '%'.
    return QRegularExpression(expression,
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

// A part of the list that a wheel turn can be over.
using GridPart = std::function<QWidget *(DataGrid *)>;

} // namespace

Q_DECLARE_METATYPE(GridPart)

class TestUnit1Search final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void clicksEmptyTheKeywordBox();
    void enterSearchesOnceTheBoxHadTheFocus();
    void emptyKeyword_data();
    void emptyKeyword();
    void refusedKeyword_data();
    void refusedKeyword();
    void search_data();
    void search();
    void storyOnlyKeyword();
    void changedStoryIsFoundByItsNewText();
    void refreshAfterSearch();
    void warmUpGivesTheRowsASearchAfterItGives_data();
    void warmUpGivesTheRowsASearchAfterItGives();
    void storyEditedDuringWarmUpIsFoundByItsNewWords();
    void searchDropsAnOpenChange();
    void gridEditsReachTheFile();

    void wheel_data();
    void wheel();
    void severalNotchesAndBothEnds();
    void wheelAnywhereOverTheGrid_data();
    void wheelAnywhereOverTheGrid();
    void otherEventsPassThroughTheHook();

private:
    QString dataFile() const { return ShellFolder::path(ShellFolder::UserData) + QStringLiteral("/_.dll"); }
    void search(const QString &keyword);
    void checkColumnLayout();

    QList<Entry> m_entries;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<TForm1> m_form;
};

void TestUnit1Search::initTestCase()
{
    QDir(ShellFolder::path(ShellFolder::UserData)).removeRecursively();
    MessageRecorder quiet;
    TForm1 form;
    m_entries = readEntries(dataFile());
    QVERIFY(m_entries.size() >= 40);
}

void TestUnit1Search::init()
{
    m_messages = std::make_unique<MessageRecorder>();
    m_form = std::make_unique<TForm1>();
    Form1 = m_form.get();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(m_messages->boxes.isEmpty());
}

void TestUnit1Search::cleanup()
{
    m_form.reset();
    Form1 = nullptr;
    m_messages.reset();
}

void TestUnit1Search::search(const QString &keyword)
{
    m_form->searchkeyword->setText(keyword);
    QTest::mouseClick(m_form->Button_Search, Qt::LeftButton);
}

void TestUnit1Search::checkColumnLayout()
{
    for (int column = 0; column < 5; ++column)
        QCOMPARE(m_form->DBGrid1->column(column)->visible(), column == 1);
    QCOMPARE(m_form->DBGrid1->column(1)->width(), 300);
}

void TestUnit1Search::clicksEmptyTheKeywordBox()
{
    KeywordBox *box = m_form->searchkeyword;
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(box->text(), QString());
    QTest::keyClicks(box, QStringLiteral("horse"));
    QCOMPARE(box->text(), QStringLiteral("horse"));
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(box->text(), QString());
    box->setText(QStringLiteral("马"));
    QTest::mouseDClick(box, Qt::LeftButton);
    QCOMPARE(box->text(), QString());
    QVERIFY(m_messages->boxes.isEmpty());
}

void TestUnit1Search::enterSearchesOnceTheBoxHadTheFocus()
{
    QCOMPARE(m_form->defaultButton(), nullptr);
    m_form->activateWindow();
    m_form->searchkeyword->setFocus();
    QTRY_COMPARE(m_form->defaultButton(), m_form->Button_Search);
    QVERIFY(m_form->Button_Search->isDefault());
    m_form->searchkeyword->setText(m_entries[0].title);
    QTest::keyClick(m_form->searchkeyword, Qt::Key_Return);
    QVERIFY(m_form->StatusBar1->panelText(0).startsWith(QStringLiteral("关于") + m_entries[0].title));

    // The search button stays the default when the focus moves on.
    m_form->Memo_Info->setFocus();
    QCOMPARE(m_form->defaultButton(), m_form->Button_Search);
}

void TestUnit1Search::emptyKeyword_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::newRow("empty") << QString();
    QTest::newRow("the prompt") << QStringLiteral("请输入搜索关键词");
}

void TestUnit1Search::emptyKeyword()
{
    QFETCH(QString, keyword);
    m_form->ADOQuery1->setRecNo(3);
    const QString countLine = m_form->StatusBar1->panelText(0);
    const QStringList statement = m_form->ADOQuery1->sql();
    search(keyword);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("请输入搜索关键词！")});
    QCOMPARE(m_form->StatusBar1->panelText(0), countLine);
    QCOMPARE(m_form->ADOQuery1->sql(), statement);
    QCOMPARE(m_form->ADOQuery1->recNo(), 3);
    QCOMPARE(m_form->ADOQuery1->recordCount(), m_entries.size());
}

// Keywords the search cannot serve: a clear message, and the list stays as it was.
void TestUnit1Search::refusedKeyword_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("message");
    // Three bytes a character: with its two wildcards the pattern is one byte over the engine's limit.
    QTest::newRow("one byte too long") << QString(16666, u'蛇') + u'a'
                                       << QStringLiteral("搜索关键词太长，请缩短后再搜索！");
    QTest::newRow("far too long") << QString(30000, u'蛇') << QStringLiteral("搜索关键词太长，请缩短后再搜索！");
    QTest::newRow("NUL") << QStringLiteral("蛇") + QChar(u'\0') + QStringLiteral("zzz")
                         << QStringLiteral("搜索关键词中含有无法搜索的字符，请删去后再搜索！");
    QTest::newRow("NUL alone") << QString(QChar(u'\0')) << QStringLiteral("搜索关键词中含有无法搜索的字符，请删去后再搜索！");
}

void TestUnit1Search::refusedKeyword()
{
    QFETCH(QString, keyword);
    QFETCH(QString, message);
    m_form->ADOQuery1->setRecNo(3);
    const QString countLine = m_form->StatusBar1->panelText(0);
    search(keyword);
    QCOMPARE(m_messages->texts(), QStringList{message});
    QCOMPARE(m_form->StatusBar1->panelText(0), countLine);
    QCOMPARE(m_form->ADOQuery1->recNo(), 3);
    QCOMPARE(m_form->ADOQuery1->recordCount(), m_entries.size());
}

void TestUnit1Search::search_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::newRow("a title character") << m_entries[0].title.left(1);
    QTest::newRow("a whole title") << m_entries[5].title;
    QTest::newRow("quote") << QStringLiteral("'");
    QTest::newRow("quote inside text") << QStringLiteral("a' or '1'='1");
    QTest::newRow("percent matches everything") << QStringLiteral("%");
    QTest::newRow("underscore is one character") << QStringLiteral("_");
    QTest::newRow("wildcards inside") << m_entries[1].title.left(1) + u'_' + m_entries[1].title.mid(2, 1);
    QTest::newRow("percent between") << m_entries[2].title.left(1) + u'%' + m_entries[2].title.right(1);
    QTest::newRow("leading space") << u' ' + m_entries[0].title;
    QTest::newRow("trailing space") << m_entries[0].title + u' ';
    QTest::newRow("nothing matches") << QStringLiteral("没有这样的成语XYZ");
    QTest::newRow("hexadecimal digits only") << QStringLiteral("A1B2");
    QTest::newRow("longest keyword the engine takes") << QString(16666, u'蛇');
    QTest::newRow("a title behind a long run of wildcards") << QString(20000, u'%') + m_entries[3].title;
    QTest::newRow("control character") << m_entries[0].title.left(1) + u'\t';
}

void TestUnit1Search::search()
{
    QFETCH(QString, keyword);
    QList<int> expected;
    const QRegularExpression like = likeExpression(keyword);
    for (const Entry &entry : std::as_const(m_entries))
        if (like.match(entry.title).hasMatch() || like.match(entry.story).hasMatch())
            expected.append(entry.number);

    search(keyword);
    QCOMPARE(m_form->StatusBar1->panelText(0),
             QStringLiteral("关于") + keyword + QStringLiteral("的信息,共搜索到") + QString::number(expected.size()) +
                 QStringLiteral("条"));
    DbQuery *query = m_form->ADOQuery1;
    if (expected.isEmpty()) {
        // The message, then the full list again, under the count line with 0.
        QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("对不起没有找到相关信息！请重新输入关键词")});
        QCOMPARE(query->sql(), QStringList{fullList});
        QCOMPARE(query->recordCount(), m_entries.size());
    } else {
        QVERIFY(m_messages->boxes.isEmpty());
        QList<int> found;
        for (int row = 0; row < query->recordCount(); ++row)
            found.append(query->text(row, 0).toInt());
        QCOMPARE(found, expected);
        QCOMPARE(query->recNo(), 0);
    }
    checkColumnLayout();
}

void TestUnit1Search::storyOnlyKeyword()
{
    // A phrase of some story that no title holds: only the deciphered stories can find it.
    QString keyword;
    for (const Entry &entry : std::as_const(m_entries)) {
        const QString candidate = entry.story.mid(entry.story.size() / 2, 3);
        const bool inTitle = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                         [&](const Entry &e) { return e.title.contains(candidate); });
        if (!inTitle && !candidate.contains(u'%') && !candidate.contains(u'_')) {
            keyword = candidate;
            break;
        }
    }
    QVERIFY(!keyword.isEmpty());
    search(keyword);
    QVERIFY(m_messages->boxes.isEmpty());
    QVERIFY(m_form->ADOQuery1->recordCount() >= 1);
    for (int row = 0; row < m_form->ADOQuery1->recordCount(); ++row)
        QVERIFY(m_entries[m_form->ADOQuery1->text(row, 0).toInt() - 1].story.contains(keyword));
}

void TestUnit1Search::changedStoryIsFoundByItsNewText()
{
    const QString keyword = QStringLiteral("独一无二的新故事");
    search(keyword); // the stories are read and kept
    m_messages->boxes.clear();
    m_form->ADOQuery1->setRecNo(6);
    m_form->ADOQuery1->setFieldText(3, DatabaseBuilder::encipherStory(QStringLiteral("这是") + keyword, "51870926"));
    m_form->ADOQuery1->post();
    search(keyword);
    QVERIFY(m_messages->boxes.isEmpty());
    QCOMPARE(m_form->ADOQuery1->recordCount(), 1);
    QCOMPARE(m_form->ADOQuery1->text(0, 0), QString::number(m_entries[6].number));
    // The old text of that story no longer finds it.
    const QString oldWords = m_entries[6].story.mid(10, 6);
    search(oldWords);
    for (int row = 0; row < m_form->ADOQuery1->recordCount(); ++row)
        QVERIFY(m_form->ADOQuery1->text(row, 0) != QString::number(m_entries[6].number) ||
                m_entries[6].title.contains(oldWords));
}

// The story search on a connection of its own to the data file, as the window runs it: a search made
// while the idle-time slices are still deciphering gives the rows that a search after them gives.
void TestUnit1Search::warmUpGivesTheRowsASearchAfterItGives_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::newRow("a story's words") << m_entries[7].story.mid(12, 3);
    QTest::newRow("a late story's words") << m_entries[m_entries.size() - 3].story.mid(5, 4);
    QTest::newRow("wildcards") << m_entries[1].story.left(1) + u'_' + m_entries[1].story.mid(2, 1);
    QTest::newRow("nothing") << QStringLiteral("没有这样的成语XYZ");
}

namespace {

// The story search on a connection of its own to a data file, with a query to search through.
struct OwnSearch {
    DbConnection connection;
    DbQuery query;
    StorySearch stories{&connection};

    explicit OwnSearch(const QString &path)
    {
        connection.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + path);
        query.setConnection(&connection);
    }
    // The entry numbers the window's search gives for the keyword.
    QStringList numbers(const QString &keyword)
    {
        stories.search(&query, keyword);
        QStringList found;
        for (int row = 0; row < query.recordCount(); ++row)
            found.append(query.text(row, 0));
        return found;
    }
};

} // namespace

void TestUnit1Search::warmUpGivesTheRowsASearchAfterItGives()
{
    QFETCH(QString, keyword);
    OwnSearch during(dataFile());
    during.stories.warmUpWhenIdle();
    QCoreApplication::processEvents(); // one slice: a part of the stories, not all
    QVERIFY(during.stories.warmingUp());
    const QStringList found = during.numbers(keyword);
    QVERIFY(!during.stories.warmingUp()); // the search deciphered the rest itself

    OwnSearch after(dataFile());
    after.stories.warmUpWhenIdle();
    QTRY_VERIFY_WITH_TIMEOUT(!after.stories.warmingUp(), 60000);
    QCOMPARE(after.numbers(keyword), found);

    QStringList expected;
    const QRegularExpression like = likeExpression(keyword);
    for (const Entry &entry : std::as_const(m_entries))
        if (like.match(entry.title).hasMatch() || like.match(entry.story).hasMatch())
            expected.append(QString::number(entry.number));
    QCOMPARE(found, expected);
}

// A story changed while the slices run is deciphered again: its new words find it, its old ones no
// longer do.
void TestUnit1Search::storyEditedDuringWarmUpIsFoundByItsNewWords()
{
    OwnSearch own(dataFile());
    own.stories.warmUpWhenIdle();
    QCoreApplication::processEvents();
    QVERIFY(own.stories.warmingUp());

    // An early and a late entry change while the slices run: one already deciphered, one not yet.
    const QString newWords = QStringLiteral("暖机时改过的故事");
    own.query.sql().append(QStringLiteral("Select * from data"));
    own.query.open();
    for (const int row : {0, int(m_entries.size()) - 2}) {
        own.query.setRecNo(row);
        own.query.setFieldText(3, DatabaseBuilder::encipherStory(newWords + QString::number(row), "51870926"));
        own.query.post();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!own.stories.warmingUp(), 60000);
    for (const int row : {0, int(m_entries.size()) - 2}) {
        const QString number = QString::number(m_entries[row].number);
        QCOMPARE(own.numbers(newWords + QString::number(row)), QStringList{number});
        const QString oldWords = m_entries[row].story.mid(10, 6);
        QVERIFY(!own.numbers(oldWords).contains(number) || m_entries[row].title.contains(oldWords));
    }
}

void TestUnit1Search::refreshAfterSearch()
{
    search(m_entries[0].title);
    QVERIFY(m_form->ADOQuery1->recordCount() < m_entries.size());
    QTest::mouseClick(m_form->Button_Refresh, Qt::LeftButton);
    QCOMPARE(m_form->StatusBar1->panelText(0), QStringLiteral("共%1条信息").arg(m_entries.size()));
    QCOMPARE(m_form->ADOQuery1->recordCount(), m_entries.size());
    QCOMPARE(m_form->ADOQuery1->sql(), QStringList{QStringLiteral("Select 编号,标题,读音,故事,出自 from data")});
    checkColumnLayout();
}

void TestUnit1Search::searchDropsAnOpenChange()
{
    m_form->ADOQuery1->setRecNo(1);
    m_form->ADOQuery1->setFieldText(1, QStringLiteral("不会保存"));
    search(m_entries[0].title);
    QCOMPARE(readTitles(dataFile(), QStringLiteral("where 编号 = 2")), QStringList{m_entries[1].title});
}

void TestUnit1Search::gridEditsReachTheFile()
{
    DataGrid *grid = m_form->DBGrid1;
    DbQuery *query = m_form->ADOQuery1;
    grid->setFocus();

    // Typing into the idiom cell, posted when a wheel turn leaves the row.
    query->setRecNo(0);
    QTest::keyClick(grid, Qt::Key_F2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Renamed"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QWheelEvent down = wheelEvent(grid->viewport(), -120);
    QApplication::sendEvent(grid->viewport(), &down);
    QCOMPARE(query->recNo(), 1);
    QCOMPARE(readTitles(dataFile(), QStringLiteral("where 编号 = 1")), QStringList{QStringLiteral("Renamed")});

    // Ctrl+Delete asks first; Cancel keeps the row, OK deletes it from the file.
    m_messages->setAnswer(false);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(m_messages->boxes.size(), 1);
    QCOMPARE(m_messages->boxes[0].buttons, Messages::Buttons::OkCancel);
    QCOMPARE(readTitles(dataFile(), QStringLiteral("where 编号 = 2")).size(), 1);
    m_messages->setAnswer(true);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(readTitles(dataFile(), QStringLiteral("where 编号 = 2")).size(), 0);

    // Insert, type, leave the row: a new row numbered by the engine.
    QTest::keyClick(grid, Qt::Key_Insert);
    QTest::keyClicks(grid, QStringLiteral("N")); // the first key opens the editor, which takes the rest
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ew"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(readTitles(dataFile(), QStringLiteral("where 编号 > %1").arg(m_entries.size())),
             QStringList{QStringLiteral("New")});

    // Esc undoes the typing, then the row's change.
    query->setRecNo(5);
    QTest::keyClicks(grid, QStringLiteral("G"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("one"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(grid, Qt::Key_Escape);
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(readTitles(dataFile(), QStringLiteral("where 编号 = 6")), QStringList{m_entries[5].title});

    // The count line is not rewritten by edits.
    QCOMPARE(m_form->StatusBar1->panelText(0), QStringLiteral("共%1条信息").arg(m_entries.size()));
}

void TestUnit1Search::wheel_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("move");
    QTest::newRow("towards the user, a notch") << -120 << 1;
    QTest::newRow("towards the user, a fine step") << -1 << 1;
    QTest::newRow("zero distance") << 0 << -1;
    QTest::newRow("away from the user, a notch") << 120 << -1;
    QTest::newRow("away from the user, several notches at once") << 360 << -1;
}

void TestUnit1Search::wheel()
{
    QFETCH(int, delta);
    QFETCH(int, move);
    m_form->ADOQuery1->setRecNo(10);
    WindowMessage message = wheelMessage(delta);
    message.result = 77;
    m_form->DBGrid1->windowProc()(message);
    QCOMPARE(m_form->ADOQuery1->recNo(), 10 + move);
    QCOMPARE(message.result, 77); // left as it came
    QCOMPARE(m_form->DBGrid1->currentIndex().row(), 10 + move);
}

void TestUnit1Search::severalNotchesAndBothEnds()
{
    DataGrid *grid = m_form->DBGrid1;
    auto turn = [grid](int delta) {
        QWheelEvent event = wheelEvent(grid->viewport(), delta);
        QApplication::sendEvent(grid->viewport(), &event);
    };
    QCOMPARE(m_form->ADOQuery1->recNo(), 0);
    turn(120); // at the first row already
    QCOMPARE(m_form->ADOQuery1->recNo(), 0);
    for (int i = 0; i < 4; ++i)
        turn(-120);
    QCOMPARE(m_form->ADOQuery1->recNo(), 4);
    const int last = m_form->ADOQuery1->recordCount() - 1;
    m_form->ADOQuery1->setRecNo(last);
    turn(-120);
    turn(-240);
    QCOMPARE(m_form->ADOQuery1->recNo(), last);
    QCOMPARE(grid->currentIndex().row(), last);
    QVERIFY(m_messages->boxes.isEmpty());
}

void TestUnit1Search::wheelAnywhereOverTheGrid_data()
{
    QTest::addColumn<GridPart>("part");
    QTest::newRow("rows") << GridPart([](DataGrid *g) { return g->viewport(); });
    QTest::newRow("vertical scroll bar") << GridPart([](DataGrid *g) { return g->verticalScrollBar(); });
    QTest::newRow("horizontal scroll bar") << GridPart([](DataGrid *g) { return g->horizontalScrollBar(); });
    QTest::newRow("title row") << GridPart([](DataGrid *g) { return g->horizontalHeader()->viewport(); });
    QTest::newRow("indicator column") << GridPart([](DataGrid *g) { return g->verticalHeader()->viewport(); });
}

// A turn over the list's scroll bars and title row moves the list by one row, as over the rows, and at
// either end the list stays there.
void TestUnit1Search::wheelAnywhereOverTheGrid()
{
    QFETCH(GridPart, part);
    DataGrid *grid = m_form->DBGrid1;
    DbQuery *query = m_form->ADOQuery1;
    QWidget *target = part(grid);
    QVERIFY(target->isVisible());
    auto turn = [target](int delta) {
        QWheelEvent event = wheelEvent(target, delta);
        QApplication::sendEvent(target, &event);
    };
    QScrollBar *bar = grid->verticalScrollBar();

    query->setRecNo(10);
    const int scroll = bar->value();
    turn(-120);
    QCOMPARE(query->recNo(), 11);
    turn(120);
    turn(120);
    QCOMPARE(query->recNo(), 9);
    QCOMPARE(grid->currentIndex().row(), 9);
    QVERIFY(qAbs(bar->value() - scroll) <= 1);

    const int last = query->recordCount() - 1;
    query->setRecNo(last);
    for (int i = 0; i < 3; ++i) {
        turn(-120);
        QCOMPARE(query->recNo(), last);
        QCOMPARE(bar->value(), bar->maximum());
    }
    query->setRecNo(0);
    turn(120);
    QCOMPARE(query->recNo(), 0);
    QCOMPARE(bar->value(), 0);
    QVERIFY(m_messages->boxes.isEmpty());
}

void TestUnit1Search::otherEventsPassThroughTheHook()
{
    DataGrid *grid = m_form->DBGrid1;
    grid->setFocus();
    // Keys move the cursor as they always do.
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(m_form->ADOQuery1->recNo(), 2);
    // A click selects the clicked row and reports the cell click.
    const QRect cell = grid->visualRect(grid->model()->index(4, 1));
    QVERIFY(cell.isValid());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QCOMPARE(m_form->ADOQuery1->recNo(), 4);
    QVERIFY(m_form->Memo_Info->toPlainText().startsWith(QStringLiteral("[成语] ") + m_entries[4].title));
    // Painting still works: the current row is drawn highlighted, another row is not.
    const QImage image = grid->viewport()->grab().toImage();
    const QRect other = grid->visualRect(grid->model()->index(6, 1));
    QVERIFY(image.pixelColor(cell.left() + 2, cell.top() + 2) != image.pixelColor(other.left() + 2, other.top() + 2));
}

TESSARINE_WINDOW_TEST_MAIN(TestUnit1Search)

#include "tst_unit1_search.moc"
