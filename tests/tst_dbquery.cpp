// The database layer: DbConnection and DbQuery against a temporary SQLite file. Every change made
// through the query is read back through a separate, plain Qt connection, so what is checked is what
// reached the file.
#include "DatabaseBuilder.h"
#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include "TestSupport.h"

#include <QTest>

#include <QDirIterator>
#include <QMetaEnum>

#include <climits>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The statement every Fixture query starts with. Tests that need another statement replace the
// whole list through sql() before opening.
const QString selectAll = QStringLiteral("Select * from data");
// Text standing in for SQL NULL, so rows can be compared as plain string lists. No fixture value
// may equal it, or a real text would read as null.
const QString nullMark = QStringLiteral("<null>");

// The rows of the fixture file, as text: 编号, 标题, 读音, 故事, 出自; nullMark for null.
using Table = QList<QStringList>;

// The keys are 1 to 5 in order, so row index r holds key r + 1, and tests rely on this:
// setRecNo(1) is the row with key 2. Row 4 carries a quote and a percent sign for the parameter
// cases. Rows 2, 3 and 4 each have a null in 故事 or 出自.
Table fixtureRows()
{
    return {
        {"1", "一鸣惊人", "yī míng jīng rén", "0A1B", "《史记》"},
        {"2", "画蛇添足", "huà shé tiān zú", "2C3D", nullMark},
        {"3", "卧薪尝胆", "wò xīn cháng dǎn", nullMark, "《史记》"},
        {"4", "it's 100% so", "quote and percent", "4E5F", nullMark},
        {"5", "百发百中", "bǎi fā bǎi zhòng", "6A7B", "《战国策》"},
    };
}

QVariant cell(const QString &text)
{
    // Turning the marker back into a null QVariant makes the bound value NULL in the file rather
    // than the marker's text.
    return text == nullMark ? QVariant() : QVariant(text);
}

// Creates the table from DatabaseBuilder's schema, then inserts each row with five positional
// placeholders. Each row must therefore hold exactly five texts, in column order: 编号, 标题, 读音, 故事,
// 出自.
void createDatabase(const QString &path, const Table &rows)
{
    withPlainConnection(path, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        QVERIFY2(q.exec(DatabaseBuilder::tableSchema()), qPrintable(q.lastError().text()));
        for (const QStringList &row : rows) {
            // The statement is prepared anew for every row and bound from scratch, five values in
            // order.
            QVERIFY(q.prepare(QStringLiteral("INSERT INTO data VALUES (?, ?, ?, ?, ?)")));
            for (const QString &text : row)
                q.addBindValue(cell(text));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
    });
}

// The whole table as it stands in the file, in key order.
Table fileRows(const QString &path)
{
    // Reads through withPlainConnection, not through DbConnection or DbQuery. It names the columns
    // and orders by key, so the result does not depend on the query's column order or on the
    // file's physical row order.
    Table rows;
    withPlainConnection(path, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        QVERIFY2(q.exec(QStringLiteral("SELECT 编号, 标题, 读音, 故事, 出自 FROM data ORDER BY 编号")),
                 qPrintable(q.lastError().text()));
        while (q.next()) {
            QStringList row;
            for (int f = 0; f < 5; ++f)
                row.append(q.value(f).isNull() ? nullMark : q.value(f).toString());
            rows.append(row);
        }
    });
    return rows;
}

// The rows the query holds in memory, in the same text form.
Table queryRows(const DbQuery &query)
{
    // Walks recordCount() by fieldCount(), so it mirrors whatever columns the statement selected.
    // Null is detected through value(), because text() gives empty text for null, as fields()
    // checks.
    Table rows;
    for (int r = 0; r < query.recordCount(); ++r) {
        QStringList row;
        for (int f = 0; f < query.fieldCount(); ++f)
            row.append(query.value(r, f).isNull() ? nullMark : query.text(r, f));
        rows.append(row);
    }
    return rows;
}

// Runs the work and returns the DbError's message, or a null QString when nothing was thrown.
// Callers test isEmpty() to demand a throw. Exceptions of any other type are not caught and leave
// the test.
template <typename Work>
QString dbErrorOf(Work work)
{
    try {
        work();
    } catch (const DbError &error) {
        return QString::fromStdString(error.what());
    }
    return QString();
}

// The full three-pair form Fixture uses. The path goes in unquoted, so a path containing ';' needs
// the quoted form that opens() exercises.
QString connectionStringFor(const QString &path)
{
    return QStringLiteral("Provider=SQLite;Data Source=%1;Persist Security Info=False").arg(path);
}

// A temporary database file with the fixture rows, a connection to it and a query on it.
struct Fixture {
    // Declared first, so it is built before the connection and query and destroyed after them. The
    // database file outlives every object that uses it.
    QTemporaryDir dir;
    QString path;
    DbConnection connection;
    // Declared after the connection, so it is destroyed first and never outlives the DbConnection
    // it points to.
    DbQuery query;

    // Builds the file, sets the connection string, attaches the query and gives it selectAll, but
    // opens nothing. Each test chooses when to open, and the connection itself opens when the
    // query first needs it. Passing Table{} leaves only the empty table.
    explicit Fixture(const Table &rows = fixtureRows())
    {
        path = dir.filePath(QStringLiteral("_.dll"));
        createDatabase(path, rows);
        connection.setConnectionString(connectionStringFor(path));
        query.setConnection(&connection);
        // sql() hands out the statement lines by reference, so append and assignment change what
        // the next open() runs.
        query.sql().append(selectAll);
    }
};

// Records every signal of a query, in order, as text: the data set's own and what it announces as a
// model (a reset, rows inserted or removed, cells changed, the row marks to draw again).
struct SignalLog {
    // Every connect below uses this object as its context. When the log is destroyed Qt drops the
    // connections, so no lambda runs with a dangling this.
    QObject context; // the connections end with the log
    QStringList entries;

    // Each signal becomes one text entry, so a test can compare a whole sequence with one
    // QStringList. Vertical header changes are logged as "mark" and horizontal ones as "titles".
    // State names come from QMetaEnum, which needs DbQuery::State registered as a Qt enum;
    // valueToKey gives names such as "Browse".
    explicit SignalLog(DbQuery &query)
    {
        QObject::connect(&query, &DbQuery::opened, &context, [this] { entries << "opened"; });
        QObject::connect(&query, &DbQuery::closed, &context, [this] { entries << "closed"; });
        QObject::connect(&query, &QAbstractItemModel::modelReset, &context, [this] { entries << "modelReset"; });
        QObject::connect(&query, &QAbstractItemModel::rowsInserted, &context, [this](const QModelIndex &, int first, int last) {
            entries << QStringLiteral("rowsInserted(%1-%2)").arg(first).arg(last);
        });
        QObject::connect(&query, &QAbstractItemModel::rowsRemoved, &context, [this](const QModelIndex &, int first, int last) {
            entries << QStringLiteral("rowsRemoved(%1-%2)").arg(first).arg(last);
        });
        QObject::connect(&query, &QAbstractItemModel::dataChanged, &context,
                         [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                             // The entry keeps both corners as "row,column-row,column". A change
                             // to field 1 of row 2 logs as dataChanged(2,1-2,1).
                             entries << QStringLiteral("dataChanged(%1,%2-%3,%4)")
                                            .arg(topLeft.row()).arg(topLeft.column())
                                            .arg(bottomRight.row()).arg(bottomRight.column());
                         });
        QObject::connect(&query, &QAbstractItemModel::headerDataChanged, &context,
                         [this](Qt::Orientation orientation, int first, int last) {
                             entries << QStringLiteral("%1(%2-%3)")
                                            .arg(orientation == Qt::Vertical ? "mark" : "titles")
                                            .arg(first).arg(last);
                         });
        QObject::connect(&query, &DbQuery::currentChanged, &context,
                         [this](int row) { entries << QStringLiteral("currentChanged(%1)").arg(row); });
        QObject::connect(&query, &DbQuery::stateChanged, &context, [this](DbQuery::State state) {
            entries << QStringLiteral("stateChanged(%1)")
                           .arg(QMetaEnum::fromType<DbQuery::State>().valueToKey(int(state)));
        });
    }
};

} // namespace

// Something done to a fixture: a fault of the engine, or a change behind its data set's back.
using Fault = std::function<void(Fixture &)>;
// Registering the std::function types lets QTest data columns hold them and QFETCH take them back
// out.
Q_DECLARE_METATYPE(Fault)
// Something done to an open query: a way of leaving its current row, say.
using QueryAction = std::function<void(DbQuery &)>;
Q_DECLARE_METATYPE(QueryAction)

class TestDbQuery final : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs each private slot as a test function. A slot ending in _data supplies the rows
    // for the slot of the same name, and init() runs before each row of each test.
    void init();

    // The connection.
    void connectionValues_data();
    void connectionValues();
    void opens_data();
    void opens();
    void openErrors_data();
    void openErrors();
    void connectionStringFixedWhileOpen();
    void closeReleasesTheConnection();
    void destroyingTheConnectionClosesItsQueries();

    // Reading.
    void statementErrors_data();
    void statementErrors();
    void parameters_data();
    void parameters();
    void fields();
    void valuesKeepTheirTypes_data();
    void valuesKeepTheirTypes();
    void largeResultReadWhole();
    void reopeningReadsWhatChanged_data();
    void reopeningReadsWhatChanged();
    void longTextsStayInTheFile_data();
    void longTextsStayInTheFile();
    void emptyResult();
    void moveBy_data();
    void moveBy();
    void firstLastAndRecNo();
    void closedDataSet();
    void signalOrder();

    // Writing.
    void editWritesOnlyChangedFields();
    void leavingARowPostsIt_data();
    void leavingARowPostsIt();
    void cancelEdit();
    void failedPostStaysPending();
    void engineFailuresAreExplained_data();
    void engineFailuresAreExplained();
    void editOfAVanishedRow();
    void insertAndAppend_data();
    void insertAndAppend();
    void untouchedInsertedRowGoes_data();
    void untouchedInsertedRowGoes();
    void insertIntoEmptyDataSet();
    void remove_data();
    void remove();
    void removeWhileEditingUsesTheReadKey();
    void removeInsertedRowOnlyCancels();
    void closeDropsPendingChange_data();
    void closeDropsPendingChange();
    void writesNeedTheKey();
};

// Because init() runs before every row, the fail-on-warning rule is armed anew for each one. Any
// qWarning during a test, including one raised inside the code under test, fails it.
void TestDbQuery::init()
{
    // Among others, Qt's "connection is still in use" warning on removing a connection.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

// The rows pin the parsing rules. Keys match without regard to case. An absent key, an empty value
// or a key without '=' gives empty text. Spaces around keys and values are trimmed. Double or
// single quotes protect a ';', a doubled single quote stands for one quote, and only the first '='
// splits a pair.
void TestDbQuery::connectionValues_data()
{
    QTest::addColumn<QString>("connectionString");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QString full = QStringLiteral("Provider=SQLite;Data Source=/tmp/x/_.dll;Persist Security Info=False");
    QTest::newRow("data source") << full << "Data Source" << "/tmp/x/_.dll";
    QTest::newRow("key case") << full << "DATA source" << "/tmp/x/_.dll";
    QTest::newRow("provider") << full << "provider" << "SQLite";
    QTest::newRow("last pair") << full << "Persist Security Info" << "False";
    QTest::newRow("absent key") << full << "Password" << "";
    QTest::newRow("empty value") << "Provider=;Data Source=/a" << "Provider" << "";
    QTest::newRow("key without =") << "Provider;Data Source=/a" << "Provider" << "";
    QTest::newRow("spaces trimmed") << " Data Source = /a b ; Provider=SQLite" << "data source" << "/a b";
    QTest::newRow("double-quoted with ;") << "Data Source=\"/a;b/_.dll\";Provider=SQLite" << "Data Source"
                                          << "/a;b/_.dll";
    QTest::newRow("single-quoted, doubled quote") << "Data Source='/it''s/_.dll'" << "Data Source"
                                                  << "/it's/_.dll";
    QTest::newRow("value with =") << "Data Source=/a=b" << "Data Source" << "/a=b";
    QTest::newRow("empty string") << "" << "Data Source" << "";
}

void TestDbQuery::connectionValues()
{
    QFETCH(QString, connectionString);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    DbConnection connection;
    connection.setConnectionString(connectionString);
    QCOMPARE(connection.value(key), expected);
    // dataSource() is checked only when the key names the data source. There it must agree with
    // value() for the same string.
    if (key.compare(QStringLiteral("data source"), Qt::CaseInsensitive) == 0)
        QCOMPARE(connection.dataSource(), expected);
}

// Each row gives a folder below the temporary directory and a connection string. Together they
// show that a provider that is missing, empty or differently cased is accepted, and that
// non-ASCII, URI-special and ';' characters in the folder name all reach the right file.
void TestDbQuery::opens_data()
{
    QTest::addColumn<QString>("folder");           // below the temporary folder
    QTest::addColumn<QString>("connectionString"); // %1: the file's path

    QTest::newRow("full") << "" << "Provider=SQLite;Data Source=%1;Persist Security Info=False";
    QTest::newRow("provider case") << "" << "PROVIDER=sqlite;data source=%1";
    QTest::newRow("no provider") << "" << "Data Source=%1";
    QTest::newRow("empty provider") << "" << "Provider=;Data Source=%1";
    QTest::newRow("Chinese folder") << "数据" << "Data Source=%1";
    QTest::newRow("URI characters in folder") << "a?b#c%20d" << "Data Source=%1";
    QTest::newRow("quoted, ; in folder") << "a;b" << "Data Source=\"%1\";Provider=SQLite";
}

void TestDbQuery::opens()
{
    QFETCH(QString, folder);
    QFETCH(QString, connectionString);
    QTemporaryDir dir;
    // An empty folder becomes mkpath("."), so the file goes straight into the temporary directory
    // while the call stays the same for every row.
    QVERIFY(QDir(dir.path()).mkpath(folder.isEmpty() ? QStringLiteral(".") : folder));
    const QString path = QDir(dir.filePath(folder)).filePath(QStringLiteral("_.dll"));
    createDatabase(path, fixtureRows());

    DbConnection connection;
    connection.setConnectionString(connectionString.arg(path));
    DbQuery query;
    query.setConnection(&connection);
    query.sql().append(selectAll);
    // Only setting the connection string and attaching the query must not connect.
    QVERIFY(!connection.connected());
    query.open(); // opens the connection on demand
    QVERIFY(connection.connected());
    QCOMPARE(queryRows(query), fixtureRows());
    // The file opened is the one named: no other file appeared anywhere in the folder.
    QStringList files;
    // Hidden files and subdirectories are listed too. A side file next to the database, or a file
    // created at a path cut short, for instance at '?' or '#', would appear in the list.
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Exactly one file may exist, the named one. This also requires that the test's own
    // createDatabase call left nothing else behind.
    QCOMPARE(files, QStringList{QFileInfo(path).absoluteFilePath()});
}

// fragment is text the error message must contain. fileExistsAfter says whether _.dll exists
// afterwards: a failing open must neither create the file nor change one that was already there.
void TestDbQuery::openErrors_data()
{
    QTest::addColumn<QString>("connectionString"); // %1: the temporary folder
    QTest::addColumn<QByteArray>("fileContent");   // written to %1/_.dll first unless empty
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<bool>("fileExistsAfter");

    QTest::newRow("unknown provider")
        << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1/_.dll" << QByteArray() << "Microsoft.Jet.OLEDB.4.0"
        << false;
    QTest::newRow("unknown provider, file there")
        << "Provider=ODBC;Data Source=%1/_.dll" << QByteArray("x") << "\"ODBC\"" << true;
    QTest::newRow("missing file") << "Provider=SQLite;Data Source=%1/_.dll" << QByteArray() << "does not exist"
                                  << false;
    QTest::newRow("no data source") << "Provider=SQLite" << QByteArray() << "no data source" << false;
    QTest::newRow("a folder") << "Data Source=%1" << QByteArray() << "not a database" << false;
    QTest::newRow("text file") << "Data Source=%1/_.dll"
                               << QByteArray("This is plain text, long enough to fill a header of a "
                                             "database file and then some more text after it.\n")
                               << "not a database" << true;
}

void TestDbQuery::openErrors()
{
    QFETCH(QString, connectionString);
    QFETCH(QByteArray, fileContent);
    QFETCH(QString, fragment);
    QFETCH(bool, fileExistsAfter);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("_.dll"));
    // An empty content means no file is written, so the missing-file and unknown-provider rows
    // start with no _.dll at all.
    if (!fileContent.isEmpty()) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(fileContent);
    }

    DbConnection connection;
    // Strings without %1 are used as they are. QString::arg on a string with no placeholder emits
    // a warning, which init() turns into a failure.
    connection.setConnectionString(connectionString.contains(QStringLiteral("%1"))
                                       ? connectionString.arg(dir.path())
                                       : connectionString);
    // Opening the connection directly first; the query path below must produce the very same
    // message.
    const QString direct = dbErrorOf([&] { connection.open(); });
    QVERIFY2(direct.contains(fragment), qPrintable(direct));
    QVERIFY(!connection.connected());
    // A failed open must leave no Qt connection registered under this connection's name.
    QVERIFY(!QSqlDatabase::contains(connection.connectionName()));

    // Through a query, which opens the connection on demand: the same error, the query stays closed.
    DbQuery query;
    query.setConnection(&connection);
    query.sql().append(selectAll);
    const QString viaQuery = dbErrorOf([&] { query.open(); });
    // The query must not reword the error or add to it; the text has to match the direct open
    // exactly.
    QCOMPARE(viaQuery, direct);
    QVERIFY(!query.active());
    QCOMPARE(query.fieldCount(), 0);

    // Only for the rows with content is the file compared byte for byte, so an open that rewrote
    // the file fails the test.
    QCOMPARE(QFile::exists(file), fileExistsAfter);
    if (fileExistsAfter) {
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll(), fileContent);
    }
}

// A connection string change throws while connected and leaves the old string in place. Once
// closed, the same change is accepted, as the data source shows.
void TestDbQuery::connectionStringFixedWhileOpen()
{
    Fixture f;
    f.connection.open();
    const QString before = f.connection.connectionString();
    QVERIFY(!dbErrorOf([&] { f.connection.setConnectionString(QStringLiteral("Data Source=/x")); }).isEmpty());
    QCOMPARE(f.connection.connectionString(), before);
    f.connection.close();
    f.connection.setConnectionString(QStringLiteral("Data Source=/x"));
    QCOMPARE(f.connection.dataSource(), QStringLiteral("/x"));
}

// Two DbConnections to one file get distinct Qt connection names. Closing one must therefore
// remove only its own registration.
void TestDbQuery::closeReleasesTheConnection()
{
    Fixture f;
    DbConnection other; // a second connection to the same file has a Qt connection of its own
    other.setConnectionString(connectionStringFor(f.path));
    QVERIFY(other.connectionName() != f.connection.connectionName());

    f.query.open();
    other.open();
    QVERIFY(QSqlDatabase::contains(f.connection.connectionName()));
    QVERIFY(QSqlDatabase::contains(other.connectionName()));

    QStringList order;
    QObject context;
    // Each handler records whether the connection was still connected when it fired. The list is
    // sorted before comparing, so the test pins that both happen while the connection is still
    // open, not which of the two comes first.
    connect(&f.connection, &DbConnection::aboutToClose, &context, [&] {
        order << QStringLiteral("aboutToClose, connection %1").arg(f.connection.connected() ? "open" : "closed");
    });
    connect(&f.query, &DbQuery::closed, &context, [&] {
        order << QStringLiteral("query closed, connection %1").arg(f.connection.connected() ? "open" : "closed");
    });
    f.connection.close();
    order.sort();
    QCOMPARE(order, QStringList({"aboutToClose, connection open", "query closed, connection open"}));
    QVERIFY(!f.query.active());
    QVERIFY(!f.connection.connected());
    // After close the Qt database handle is invalid and the name is unregistered, so nothing holds
    // the file any longer.
    QVERIFY(!f.connection.database().isValid());
    QVERIFY(!QSqlDatabase::contains(f.connection.connectionName()));
    QVERIFY(QSqlDatabase::contains(other.connectionName())); // the other one is not touched
    // A second close must emit neither signal again, so the list keeps its two entries.
    f.connection.close(); // closing again does nothing
    QCOMPARE(order.size(), 2);

    // Reopening works, and the file is still the same database.
    f.query.open();
    QCOMPARE(queryRows(f.query), fixtureRows());
}

// The connection lives in a unique_ptr so it can be destroyed while the query still exists.
// setFieldText in Browse starts an edit, so the query holds a pending change at that moment.
void TestDbQuery::destroyingTheConnectionClosesItsQueries()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("_.dll"));
    createDatabase(path, fixtureRows());
    auto connection = std::make_unique<DbConnection>();
    connection->setConnectionString(connectionStringFor(path));
    // The name is taken before the reset, since the connection cannot be asked once it is
    // destroyed.
    const QString name = connection->connectionName();
    DbQuery query;
    query.setConnection(connection.get());
    query.sql().append(selectAll);
    query.open();
    query.setFieldText(1, QStringLiteral("改过"));
    // Destroying the connection closes the query, clears its connection pointer, unregisters the
    // Qt connection and drops the edit. A later open throws because there is no connection to use.
    connection.reset();
    QVERIFY(!query.active());
    QCOMPARE(query.connection(), nullptr);
    QVERIFY(!QSqlDatabase::contains(name));
    QCOMPARE(fileRows(path), fixtureRows()); // the pending change was dropped
    QVERIFY(!dbErrorOf([&] { query.open(); }).isEmpty());
}

// A statement is a list of lines. An empty list and lines that are only blanks both count as no
// statement. A statement that yields no rows, such as an UPDATE, is refused, and so is a second
// statement after a ';'.
void TestDbQuery::statementErrors_data()
{
    QTest::addColumn<QStringList>("statement");
    QTest::addColumn<QString>("fragment");

    QTest::newRow("no such table") << QStringList{"Select * from nosuch"} << "nosuch";
    QTest::newRow("syntax") << QStringList{"Select * form data"} << "syntax error";
    QTest::newRow("no such column") << QStringList{"Select 名字 from data"} << "名字";
    QTest::newRow("empty") << QStringList{} << "no statement";
    QTest::newRow("blank lines") << QStringList{"  ", ""} << "no statement";
    QTest::newRow("not a query") << QStringList{"UPDATE data SET 出自 = NULL WHERE 0"} << "no rows";
    QTest::newRow("two statements") << QStringList{"Select * from data;", "DELETE FROM data"} << "more than one statement";
}

void TestDbQuery::statementErrors()
{
    QFETCH(QStringList, statement);
    QFETCH(QString, fragment);
    Fixture f;
    f.query.sql() = statement;
    // The log is attached before the failing open, so the test can demand that a refused statement
    // emits no signal at all.
    SignalLog log(f.query);
    const QString error = dbErrorOf([&] { f.query.open(); });
    QVERIFY2(!error.isEmpty(), "no DbError");
    QVERIFY2(error.contains(fragment), qPrintable(error));
    QVERIFY(!f.query.active());
    QCOMPARE(f.query.fieldCount(), 0);
    QCOMPARE(f.query.recordCount(), 0);
    QCOMPARE(f.query.recNo(), -1);
    QCOMPARE(log.entries, QStringList());

    // The data set is usable afterwards.
    f.query.sql() = QStringList{selectAll};
    // After the error the same query opens a valid statement normally, so a failure leaves no
    // state behind that blocks it.
    f.query.open();
    QCOMPARE(f.query.recordCount(), fixtureRows().size());
}

void TestDbQuery::parameters_data()
{
    QTest::addColumn<QStringList>("statement");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QStringList>("expectedKeys");

    // :kw appears twice in this statement, and one setParameter call fills both places.
    const QStringList search{"Select * from data where 标题 like :kw or 故事 like :kw"};
    const QStringList equal{"Select * from data", "where 标题 = :kw"};
    // Only key 5's 标题 contains 发, so exactly one row matches.
    QTest::newRow("contains, used twice") << search << QVariant("%发%") << QStringList{"5"};
    // Here the match comes from the second column: 故事 "2C3D" of key 2.
    QTest::newRow("the other test") << search << QVariant("%2C%") << QStringList{"2"};
    QTest::newRow("quote is data") << search << QVariant("%'%") << QStringList{"4"};
    // With '=' the whole injected text is compared as a single value, and no row has that title.
    QTest::newRow("quote cannot break out") << equal << QVariant("x' or '1'='1") << QStringList{};
    QTest::newRow("percent keeps its pattern meaning in like") << search << QVariant("%100%")
                                                               << QStringList{"4"};
    // With '=' the percent sign is an ordinary character, and no title is exactly "100%".
    QTest::newRow("percent is a character with =") << equal << QVariant("100%") << QStringList{};
    QTest::newRow("whole value with quote and percent") << equal << QVariant("it's 100% so")
                                                        << QStringList{"4"};
    // The colon inside the quoted literal is not taken as a parameter. No row has 出自 'a:b', so key
    // 2's title alone decides the match.
    QTest::newRow("statement text with a colon in a literal")
        << QStringList{"Select * from data where 标题 = :kw or 出自 = 'a:b'"} << QVariant("画蛇添足")
        << QStringList{"2"};
    // A comparison with NULL is never true, so nothing matches.
    QTest::newRow("null matches nothing") << equal << QVariant() << QStringList{};
    const QStringList byNumber{"Select * from data where 编号 <= :kw"};
    // Bound as numbers: 编号 <= 2 gives keys 1 and 2, and <= 3.5 gives keys 1 to 3.
    QTest::newRow("an integer is bound as a number") << byNumber << QVariant(2) << QStringList{"1", "2"};
    QTest::newRow("a real is bound as a number") << byNumber << QVariant(3.5) << QStringList{"1", "2", "3"};
    // Compared with no column, a value keeps the type it was bound with.
    const QStringList isTwo{"Select * from data where :kw = 2"};
    // The integer 2 equals 2 in every row. The text "2" does not equal the number 2 in SQLite when
    // no column supplies an affinity, so that row gets none.
    QTest::newRow("a number equals a number") << isTwo << QVariant(2) << QStringList{"1", "2", "3", "4", "5"};
    QTest::newRow("text is bound as text") << isTwo << QVariant(QStringLiteral("2")) << QStringList{};
    // :other is never given a value and so compares as null. Only the key filter then limits the
    // result to keys 1 and 2.
    QTest::newRow("a parameter never set is null")
        << QStringList{"Select * from data where :other is null and 编号 < 3"} << QVariant("x")
        << QStringList{"1", "2"};
}

void TestDbQuery::parameters()
{
    QFETCH(QStringList, statement);
    QFETCH(QVariant, value);
    QFETCH(QStringList, expectedKeys);
    Fixture f;
    f.query.sql() = statement;
    f.query.setParameter(QStringLiteral("kw"), value);
    f.query.open();
    QStringList keys;
    for (int r = 0; r < f.query.recordCount(); ++r)
        keys << f.query.text(r, 0);
    QCOMPARE(keys, expectedKeys);
    QCOMPARE(fileRows(f.path), fixtureRows()); // nothing ran but the query
}

// Uses an explicit column list so that field names and indices can be checked against known
// positions. fieldIndex gives -1 for an unknown name rather than throwing.
void TestDbQuery::fields()
{
    Fixture f;
    f.query.sql() = QStringList{QStringLiteral("Select 编号,标题,读音,故事,出自 from data")};
    f.query.open();
    QCOMPARE(f.query.fieldCount(), 5);
    QStringList names;
    for (int i = 0; i < f.query.fieldCount(); ++i)
        names << f.query.fieldName(i);
    QCOMPARE(names, QStringList({"编号", "标题", "读音", "故事", "出自"}));
    QCOMPARE(f.query.fieldIndex(QStringLiteral("出自")), 4);
    QCOMPARE(f.query.fieldIndex(QStringLiteral("nope")), -1);
    QCOMPARE(queryRows(f.query), fixtureRows());

    // Null reads as empty text, through every accessor.
    const Table rows = fixtureRows();
    // Row 1 is key 2, whose 出自 is null. fieldText on the current row and text() by position must
    // both give an empty QString for it.
    f.query.setRecNo(1);
    for (int field = 0; field < 5; ++field) {
        const QString expected = rows[1][field] == nullMark ? QString() : rows[1][field];
        QCOMPARE(f.query.fieldText(field), expected);
        QCOMPARE(f.query.text(1, field), expected);
    }
    // value() keeps null apart from empty text: 出自 of key 2 and 故事 of key 3 are null, while 出自 of
    // key 3 is 《史记》.
    QVERIFY(f.query.value(1, 4).isNull());
    QVERIFY(f.query.value(2, 3).isNull());
    QVERIFY(!f.query.value(2, 4).isNull());

    // Column -1, column 5 (one past fieldCount), row -1 and row 5 (one past recordCount) each
    // throw a DbError instead of returning empty text.
    for (const auto &bad : {QPair<int, int>{0, -1}, {0, 5}, {-1, 0}, {5, 0}})
        QVERIFY(!dbErrorOf([&] { f.query.text(bad.first, bad.second); }).isEmpty());
    QVERIFY(!dbErrorOf([&] { f.query.fieldText(5); }).isEmpty());
    QVERIFY(!dbErrorOf([&] { f.query.fieldName(-1); }).isEmpty());
}

void TestDbQuery::valuesKeepTheirTypes_data()
{
    // Each row selects one SQL literal into every record, giving the QVariant expected from
    // value() and the text expected from text(). The empty text must stay a non-null empty string,
    // and the blob must come back as a QByteArray.
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    // This magnitude is 2^53 + 1, which a double cannot hold exactly. Reading it through a double
    // would change the last digit, so it must stay a qlonglong.
    QTest::newRow("integer") << "-9007199254740993" << QVariant(qlonglong(-9007199254740993LL)) << "-9007199254740993";
    QTest::newRow("real") << "2.5" << QVariant(2.5) << "2.5";
    // The sum is not exactly 0.3. text() must give the shortest form that reads back to the same
    // double, here 0.30000000000000004.
    QTest::newRow("real, shortest form") << "0.1 + 0.2" << QVariant(0.1 + 0.2) << "0.30000000000000004";
    QTest::newRow("text") << "'成语 story'" << QVariant(QStringLiteral("成语 story")) << "成语 story";
    QTest::newRow("empty text") << "''" << QVariant(QString(u""_s)) << "";
    QTest::newRow("blob") << "x'00ff41'" << QVariant(QByteArray("\x00\xff\x41", 3)) << QString::fromUtf8(QByteArray("\x00\xff\x41", 3));
    QTest::newRow("null") << "null" << QVariant() << "";
}

// Every value comes back as the engine gave it, also after the row beside it was changed.
void TestDbQuery::valuesKeepTheirTypes()
{
    QFETCH(QString, expression);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    Fixture f;
    f.query.sql() = QStringList{QStringLiteral("select 编号, %1 from data").arg(expression)};
    f.query.open();
    QCOMPARE(f.query.recordCount(), fixtureRows().size());
    // Row 2's second column is replaced in memory by a longer text, not posted. The loop then
    // checks that the neighbouring rows still give back their original values and types.
    f.query.setRecNo(2);
    f.query.setFieldText(1, QStringLiteral("a longer text than any value above"));
    for (int row : {0, 1, 3, 4}) {
        const QVariant read = f.query.value(row, 1);
        QCOMPARE(read.isNull(), value.isNull());
        // The type id is compared on its own because QVariant equality alone lets numbers of
        // different numeric types compare equal.
        QCOMPARE(read.typeId(), value.typeId());
        QCOMPARE(read, value);
        QCOMPARE(f.query.text(row, 1), text);
        QCOMPARE(f.query.text(row, 0), fixtureRows()[row][0]);
    }
    QCOMPARE(f.query.text(2, 1), QStringLiteral("a longer text than any value above"));
}

// A result much larger than the first block of memory rows are read into comes back whole.
void TestDbQuery::largeResultReadWhole()
{
    // The recursive statement yields 30000 rows. The second column is a 700-character zero-padded
    // number, and the third is null for every seventh i and i * 0.5 otherwise. For example, row 0
    // reads 1, "00…01" and 0.5, while row 6 has i = 7 and a null third column.
    Fixture f;
    f.query.sql() = QStringList{QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 30000) "
        "select i, printf('%0700d', i), case when i % 7 = 0 then null else i * 0.5 end from n")};
    f.query.open();
    QCOMPARE(f.query.recordCount(), 30000);
    for (int row = 0; row < 30000; ++row) {
        const qlonglong i = row + 1;
        // Each row is compared by hand, and a failing row is reported by its index.
        if (f.query.value(row, 0) != QVariant(i) || f.query.text(row, 1) != QStringLiteral("%1").arg(i, 700, 10, QLatin1Char('0'))
            || f.query.value(row, 2) != (i % 7 == 0 ? QVariant() : QVariant(i * 0.5)))
            QFAIL(qPrintable(QStringLiteral("row %1 reads wrong").arg(row)));
    }
}

void TestDbQuery::reopeningReadsWhatChanged_data()
{
    // Each Fault runs while the query is closed. The changes come from a separate plain
    // connection, from another DbQuery on the same DbConnection, from raw SQL on the shared Qt
    // connection, from a dropped and recreated (empty) table, and from a change made after the
    // connection was closed.
    QTest::addColumn<Fault>("change");
    QTest::newRow("nothing") << Fault([](Fixture &) {});
    QTest::newRow("another connection's change") << Fault([](Fixture &f) {
        withPlainConnection(f.path, [](QSqlDatabase &db) {
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("UPDATE data SET 标题 = '改' WHERE 编号 = 2")));
        });
    });
    QTest::newRow("another data set's change on the same connection") << Fault([](Fixture &f) {
        DbQuery other;
        other.setConnection(&f.connection);
        other.sql() = QStringList{QStringLiteral("select 编号, 读音 from data")};
        other.open();
        // Row 3 is key 4. Its 读音 is posted through the shared connection before `other` goes out
        // of scope.
        other.setRecNo(3);
        other.setFieldText(1, QStringLiteral("gǎi"));
        other.post();
    });
    QTest::newRow("a row deleted on the same connection") << Fault([](Fixture &f) {
        QVERIFY(QSqlQuery(f.connection.database()).exec(QStringLiteral("DELETE FROM data WHERE 编号 = 2")));
    });
    QTest::newRow("the table made anew") << Fault([](Fixture &f) {
        QSqlQuery q(f.connection.database());
        QVERIFY(q.exec(QStringLiteral("DROP TABLE data")));
        // Recreating the table from the schema leaves it empty, so the reopened query must show no
        // rows.
        QVERIFY(q.exec(DatabaseBuilder::tableSchema()));
    });
    QTest::newRow("the connection reopened") << Fault([](Fixture &f) {
        // Closing the connection here means the reopening query must open it again itself.
        f.connection.close();
        withPlainConnection(f.path, [](QSqlDatabase &db) {
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("UPDATE data SET 出自 = '《改》' WHERE 编号 = 5")));
        });
    });
}

// A data set opened again shows the file as it is then, whatever changed it since the last time.
void TestDbQuery::reopeningReadsWhatChanged()
{
    QFETCH(Fault, change);
    Fixture f;
    f.query.open();
    QCOMPARE(queryRows(f.query), fixtureRows());
    f.query.close();
    change(f);
    f.query.open();
    // The expectation is read from the file, so each row is judged against what it actually left
    // there.
    QCOMPARE(queryRows(f.query), fileRows(f.path));

    // The same rows under other names take the new names.
    f.query.close();
    // The two statements differ only in their column alias. The second must report "b", so field
    // information from an earlier statement of the same shape is not reused.
    f.query.sql() = QStringList{QStringLiteral("select 标题 as a from data")};
    f.query.open();
    f.query.close();
    f.query.sql() = QStringList{QStringLiteral("select 标题 as b from data")};
    f.query.open();
    QCOMPARE(f.query.fieldName(0), QStringLiteral("b"));
    QCOMPARE(f.query.recordCount(), fileRows(f.path).size());
}

void TestDbQuery::longTextsStayInTheFile_data()
{
    QTest::addColumn<QString>("statement");
    // True only when the statement takes 故事 straight from data together with the key 编号. No key,
    // an expression over 故事 or a self-join each leave the text as it was read when the query
    // opened.
    QTest::addColumn<bool>("inFile"); // whether a long text is read from the file when asked for
    QTest::newRow("every column") << "Select * from data" << true;
    QTest::newRow("key and story") << "select 故事, 编号 from data where 编号 < 3" << true;
    QTest::newRow("no key") << "select 标题, 故事 from data" << false;
    QTest::newRow("an expression") << "select 编号, 故事 || '' as 故事 from data" << false;
    QTest::newRow("the table read twice") << "select a.编号, b.故事 from data a join data b on b.编号 = a.编号" << false;
}

// A long text of a row with a key is read from the file when it is asked for; every other value is the
// one read when the data set opened.
void TestDbQuery::longTextsStayInTheFile()
{
    QFETCH(QString, statement);
    QFETCH(bool, inFile);
    // Row 0 (key 1) gets a 300-character story. The short stories such as "2C3D" are held as read
    // at open.
    const QString opened = QString(300, QChar(u'甲'));
    const QString changed = QString(300, QChar(u'乙'));
    Table rows = fixtureRows();
    rows[0][3] = opened;
    Fixture f(rows);
    f.query.sql() = QStringList{statement};
    f.query.open();
    const int story = f.query.fieldIndex(QStringLiteral("故事"));
    QCOMPARE(f.query.text(0, story), opened);
    QCOMPARE(f.query.text(1, story), QStringLiteral("2C3D"));

    // Changed behind the data set's back.
    auto change = [&](const QString &sql) {
        withPlainConnection(f.path, [&](QSqlDatabase &db) {
            QSqlQuery q(db);
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        });
    };
    change(QStringLiteral("UPDATE data SET 故事 = '%1' WHERE 编号 = 1; ").arg(changed));
    // Key 2 is changed as well; row 1 must still show "2C3D", because short values are not read
    // from the file again.
    change(QStringLiteral("UPDATE data SET 故事 = 'short' WHERE 编号 = 2"));
    const QString expected = inFile ? changed : opened;
    // text(), value() and the model's data() must agree on which version of the long text they
    // give.
    QCOMPARE(f.query.text(0, story), expected);
    QCOMPARE(f.query.value(0, story), QVariant(expected));
    QCOMPARE(f.query.data(f.query.index(0, story)).toString(), expected);
    QCOMPARE(f.query.text(1, story), QStringLiteral("2C3D"));
    if (!inFile)
        return;

    // Another field of the row written: the story in the file is left as it is.
    const int key = f.query.fieldIndex(QStringLiteral("编号"));
    // The key of row 0 is changed from 1 to 9 and posted. The story was not touched, so it is not
    // written back, and the file keeps the text changed behind the query's back. Ordered by key,
    // that row is now last.
    f.query.setFieldText(key, QStringLiteral("9"));
    f.query.post();
    QCOMPARE(f.query.text(0, story), changed);
    QCOMPARE(fileRows(f.path).last(), (QStringList{"9", "一鸣惊人", "yī míng jīng rén", changed, "《史记》"}));

    // A row gone from the file: its text cannot be read, and shows as empty.
    change(QStringLiteral("DELETE FROM data WHERE 编号 = 9"));
    // With key 9 deleted, text() throws. data() gives an invalid QVariant for the same cell
    // instead of throwing.
    QVERIFY(!dbErrorOf([&] { f.query.text(0, story); }).isEmpty());
    QCOMPARE(f.query.data(f.query.index(0, story)), QVariant());
}

// "where 0" gives an open data set with fields and no rows. The cursor is -1 with both bof and eof
// set. fieldText then gives empty text rather than throwing, moves leave the cursor at -1, and
// setRecNo(0) throws because there is no row 0.
void TestDbQuery::emptyResult()
{
    Fixture f;
    f.query.sql() = QStringList{QStringLiteral("Select * from data where 0")};
    f.query.open();
    QVERIFY(f.query.active());
    QCOMPARE(f.query.recordCount(), 0);
    QCOMPARE(f.query.recNo(), -1);
    QVERIFY(f.query.bof());
    QVERIFY(f.query.eof());
    QCOMPARE(f.query.fieldCount(), 5);     // the fields are there without rows
    QCOMPARE(f.query.fieldText(1), QString());
    f.query.moveBy(1);
    f.query.moveBy(-1);
    QCOMPARE(f.query.recNo(), -1);
    QVERIFY(f.query.bof() && f.query.eof());
    QVERIFY(!dbErrorOf([&] { f.query.setRecNo(0); }).isEmpty());
}

// From the rows: after open the cursor is on 0 with bof set. A move of 0 clears bof. Moving beyond
// either end clamps to row 4 with eof or to row 0 with bof. A move that lands exactly on the first
// or last row sets neither flag. From row 2, INT_MAX and INT_MIN clamp like any other large
// distance.
void TestDbQuery::moveBy_data()
{
    QTest::addColumn<QList<int>>("moves");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("bof");
    QTest::addColumn<bool>("eof");

    // Five rows: 0..4.
    QTest::newRow("after open") << QList<int>{} << 0 << true << false;
    QTest::newRow("next") << QList<int>{1} << 1 << false << false;
    QTest::newRow("zero clears bof") << QList<int>{0} << 0 << false << false;
    QTest::newRow("onto the last row") << QList<int>{4} << 4 << false << false;
    // The first move lands on row 4 with no flag. The extra +1 cannot go further, so the cursor
    // stays on 4 and eof is set.
    QTest::newRow("one past the last") << QList<int>{4, 1} << 4 << false << true;
    QTest::newRow("far past the last") << QList<int>{100} << 4 << false << true;
    // +100 clamps to 4 with eof. -1 then reaches 3 and clears eof.
    QTest::newRow("back from past the last") << QList<int>{100, -1} << 3 << false << false;
    QTest::newRow("before the first") << QList<int>{-1} << 0 << true << false;
    QTest::newRow("onto the first row") << QList<int>{3, -3} << 0 << false << false;
    QTest::newRow("far before the first") << QList<int>{2, -100} << 0 << true << false;
    QTest::newRow("largest distance") << QList<int>{2, INT_MAX} << 4 << false << true;
    QTest::newRow("smallest distance") << QList<int>{2, INT_MIN} << 0 << true << false;
    QTest::newRow("one row at a time") << QList<int>{1, 1, 1, 1, 1, 1} << 4 << false << true;
    QTest::newRow("stays clamped") << QList<int>{-1, -1, -1} << 0 << true << false;
}

void TestDbQuery::moveBy()
{
    QFETCH(QList<int>, moves);
    QFETCH(int, row);
    QFETCH(bool, bof);
    QFETCH(bool, eof);
    Fixture f;
    f.query.open();
    // The spy starts after open, so only the moves are counted. A move is expected to signal only
    // when it changed recNo: clamped moves and moves of 0 emit nothing.
    QSignalSpy current(&f.query, &DbQuery::currentChanged);
    int expectedSignals = 0;
    for (int distance : moves) {
        const int before = f.query.recNo();
        f.query.moveBy(distance);
        if (f.query.recNo() != before)
            ++expectedSignals;
    }
    QCOMPARE(f.query.recNo(), row);
    QCOMPARE(f.query.bof(), bof);
    QCOMPARE(f.query.eof(), eof);
    QCOMPARE(current.size(), expectedSignals);
    if (!current.isEmpty())
        QCOMPARE(current.last().at(0).toInt(), row);
    QCOMPARE(f.query.fieldText(0), fixtureRows()[row][0]);
}

void TestDbQuery::firstLastAndRecNo()
{
    Fixture f;
    f.query.open();
    // last() sets eof and first() sets bof, matching the clamped moves in moveBy(). setRecNo() to
    // a middle row clears both.
    f.query.last();
    QCOMPARE(f.query.recNo(), 4);
    QVERIFY(f.query.eof());
    QVERIFY(!f.query.bof());
    f.query.first();
    QCOMPARE(f.query.recNo(), 0);
    QVERIFY(f.query.bof());
    QVERIFY(!f.query.eof());
    f.query.setRecNo(3);
    QCOMPARE(f.query.recNo(), 3);
    QVERIFY(!f.query.bof() && !f.query.eof());
    QCOMPARE(f.query.fieldText(1), fixtureRows()[3][1]);
    // Out-of-range positions throw and leave the cursor where it was, on row 3.
    QVERIFY(!dbErrorOf([&] { f.query.setRecNo(5); }).isEmpty());
    QVERIFY(!dbErrorOf([&] { f.query.setRecNo(-1); }).isEmpty());
    QCOMPARE(f.query.recNo(), 3);
}

// Runs twice: on a query never opened, then on one opened and closed again. Every cursor move,
// state change and field access throws, while recordCount() and recNo() give 0 and -1 without
// throwing. The file is untouched.
void TestDbQuery::closedDataSet()
{
    Fixture f;
    // Never opened, and opened then closed: every cursor move and change throws.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(!f.query.active());
        for (const auto &operation : std::initializer_list<std::function<void()>>{
                 [&] { f.query.moveBy(1); }, [&] { f.query.moveBy(0); }, [&] { f.query.first(); },
                 [&] { f.query.last(); }, [&] { f.query.setRecNo(0); }, [&] { f.query.edit(); },
                 [&] { f.query.insert(); }, [&] { f.query.append(); }, [&] { f.query.remove(); },
                 [&] { f.query.post(); }, [&] { f.query.fieldText(0); },
                 [&] { f.query.setFieldText(1, QStringLiteral("x")); }}) {
            const QString error = dbErrorOf(operation);
            QVERIFY2(!error.isEmpty(), "no DbError on a closed data set");
        }
        QCOMPARE(f.query.recordCount(), 0);
        QCOMPARE(f.query.recNo(), -1);
        f.query.open();
        f.query.close();
    }
    QCOMPARE(fileRows(f.path), fixtureRows());
}

void TestDbQuery::signalOrder()
{
    Fixture f;
    SignalLog log(f.query);
    f.query.open();
    // The order on open: reset first, then Browse, then opened, then the cursor placed on row 0.
    QCOMPARE(log.entries, QStringList({"modelReset", "stateChanged(Browse)", "opened", "currentChanged(0)"}));
    log.entries.clear();
    f.query.open(); // already open: nothing happens
    QCOMPARE(log.entries, QStringList());

    // The marks of both rows change; the new row goes in at the cursor, and the row that was current
    // moves down from under it.
    f.query.setRecNo(2);
    // The first three entries come from setRecNo(2), since the log was cleared before it. insert()
    // then emits rowsInserted at 2, a mark for row 3 where the former row 2 now stands, Insert,
    // and the cursor at 2 again.
    f.query.insert();
    QCOMPARE(log.entries, QStringList({"mark(0-0)", "mark(2-2)", "currentChanged(2)", "rowsInserted(2-2)",
                                       "mark(3-3)", "stateChanged(Insert)", "currentChanged(2)"}));
    log.entries.clear();
    f.query.cancel();
    // cancel() removes the new row, redraws the mark of the row now back at 2, returns to Browse
    // and reports the cursor.
    QCOMPARE(log.entries, QStringList({"rowsRemoved(2-2)", "mark(2-2)", "stateChanged(Browse)", "currentChanged(2)"}));
    log.entries.clear();
    f.query.setFieldText(1, QStringLiteral("改"));
    // Typing in Browse enters Edit before reporting the changed cell. The cursor stays where it
    // is, so no currentChanged follows.
    QCOMPARE(log.entries, QStringList({"mark(2-2)", "stateChanged(Edit)", "dataChanged(2,1-2,1)"}));
    log.entries.clear();
    f.query.post();
    // A successful post only redraws the mark and returns to Browse; it reports no data change.
    QCOMPARE(log.entries, QStringList({"mark(2-2)", "stateChanged(Browse)"}));
    log.entries.clear();
    f.query.close();
    // close() resets the model first and reports closed last, after the cursor has gone to -1.
    QCOMPARE(log.entries, QStringList({"modelReset", "stateChanged(Inactive)", "currentChanged(-1)", "closed"}));
}

void TestDbQuery::editWritesOnlyChangedFields()
{
    Fixture f;
    f.query.open();
    f.query.setRecNo(1);
    // edit() alone enters Edit without marking the row modified.
    f.query.edit();
    QCOMPARE(f.query.state(), DbQuery::State::Edit);
    QVERIFY(!f.query.modified());

    // Someone else changes another column of the same row in the meantime.
    withPlainConnection(f.path, [](QSqlDatabase &db) {
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("UPDATE data SET 出自 = '《别处》' WHERE 编号 = 2")));
    });

    f.query.setFieldText(1, QStringLiteral("画蛇添足'改"));
    f.query.setFieldText(3, QString(u""_s)); // empty text is written as null
    QVERIFY(f.query.modified());
    QCOMPARE(f.query.fieldText(1), QStringLiteral("画蛇添足'改"));
    // Only 标题 and 故事 were set, so only they are written. 出自, changed meanwhile by the plain
    // connection, keeps that change. The quote in the new title is stored as an ordinary
    // character.
    f.query.post();
    QCOMPARE(f.query.state(), DbQuery::State::Browse);
    QVERIFY(!f.query.modified());

    Table expected = fixtureRows();
    expected[1][1] = QStringLiteral("画蛇添足'改");
    expected[1][3] = nullMark;
    expected[1][4] = QStringLiteral("《别处》"); // not overwritten: only 标题 and 故事 were written
    QCOMPARE(fileRows(f.path), expected);
}

// Each action moves off the edited row, or re-enters it as moveBy(0) does, and each must post the
// pending edit first. insert and append post before adding their new row.
void TestDbQuery::leavingARowPostsIt_data()
{
    QTest::addColumn<QueryAction>("leave");
    QTest::newRow("moveBy") << QueryAction([](DbQuery &q) { q.moveBy(1); });
    QTest::newRow("moveBy 0") << QueryAction([](DbQuery &q) { q.moveBy(0); });
    QTest::newRow("setRecNo") << QueryAction([](DbQuery &q) { q.setRecNo(0); });
    QTest::newRow("first") << QueryAction([](DbQuery &q) { q.first(); });
    QTest::newRow("last") << QueryAction([](DbQuery &q) { q.last(); });
    QTest::newRow("insert") << QueryAction([](DbQuery &q) { q.insert(); });
    QTest::newRow("append") << QueryAction([](DbQuery &q) { q.append(); });
}

void TestDbQuery::leavingARowPostsIt()
{
    QFETCH(QueryAction, leave);
    Fixture f;
    f.query.open();
    f.query.setRecNo(2);
    // The change is made on row 2, key 3, in Browse, so it starts the edit.
    f.query.setFieldText(2, QStringLiteral("new pinyin"));
    leave(f.query);
    Table expected = fixtureRows();
    expected[2][2] = QStringLiteral("new pinyin");
    QCOMPARE(fileRows(f.path), expected);

    // An edit that set nothing writes nothing and leaves no pending state.
    f.query.cancel();
    f.query.setRecNo(1);
    f.query.edit();
    // An edit with nothing set is simply ended by the move; no write takes place.
    f.query.moveBy(1);
    QCOMPARE(f.query.state(), DbQuery::State::Browse);
    QCOMPARE(fileRows(f.path), expected);
}

void TestDbQuery::cancelEdit()
{
    Fixture f;
    f.query.open();
    f.query.setRecNo(3);
    f.query.setFieldText(1, QStringLiteral("改了"));
    f.query.setFieldText(4, QStringLiteral("《新》"));
    // Both fields of row 3 (key 4) return to what was read at open, and 出自 is null again. The move
    // afterwards must not write anything.
    f.query.cancel();
    QCOMPARE(f.query.state(), DbQuery::State::Browse);
    QVERIFY(!f.query.modified());
    QCOMPARE(queryRows(f.query), fixtureRows());
    QVERIFY(f.query.value(3, 4).isNull()); // null again, not empty text
    f.query.moveBy(1);
    QCOMPARE(fileRows(f.path), fixtureRows());
}

void TestDbQuery::failedPostStaysPending()
{
    Fixture f;
    f.query.open();
    f.query.setRecNo(1);
    // 256 copies of a single character.
    const QString tooLong(256, QChar(0x6C34)); // over the column's limit of 255 characters
    f.query.setFieldText(1, tooLong);

    // The post fails, but the edit survives it: the state stays Edit, the row stays modified and
    // the text stays in place to be corrected.
    QVERIFY(!dbErrorOf([&] { f.query.post(); }).isEmpty());
    QCOMPARE(f.query.state(), DbQuery::State::Edit);
    QVERIFY(f.query.modified());
    QCOMPARE(f.query.fieldText(1), tooLong);

    // Leaving the row tries to post again, fails again, and does not move.
    QVERIFY(!dbErrorOf([&] { f.query.moveBy(1); }).isEmpty());
    QCOMPARE(f.query.recNo(), 1);
    QCOMPARE(f.query.state(), DbQuery::State::Edit);
    QCOMPARE(fileRows(f.path), fixtureRows());

    // Corrected, it goes through.
    f.query.setFieldText(1, QString(255, QChar(0x6C34)));
    f.query.moveBy(1);
    QCOMPARE(f.query.recNo(), 2);
    Table expected = fixtureRows();
    expected[1][1] = QString(255, QChar(0x6C34));
    QCOMPARE(fileRows(f.path), expected);

    // A failed insert stays pending too, with its row in memory.
    f.query.append();
    f.query.setFieldText(4, tooLong);
    QVERIFY(!dbErrorOf([&] { f.query.post(); }).isEmpty());
    QCOMPARE(f.query.state(), DbQuery::State::Insert);
    QCOMPARE(f.query.recordCount(), 6);
    f.query.cancel();
    QCOMPARE(f.query.recordCount(), 5);
    QCOMPARE(fileRows(f.path), expected);
}

void TestDbQuery::engineFailuresAreExplained_data()
{
    QTest::addColumn<Fault>("fault");
    // A DbError message must begin with the localized explanation and still contain the engine's
    // own text, compared without regard to case.
    QTest::addColumn<QString>("explanation"); // what the user reads first
    QTest::addColumn<QString>("engineText");  // kept after it, for a bug report

    QTest::newRow("field too long") << Fault([](Fixture &f) {
        f.query.open();
        f.query.setRecNo(1);
        f.query.setFieldText(1, QString(256, QChar(0x6C34)));
        f.query.post();
    }) << QStringLiteral("内容太长，修改没有保存") << QStringLiteral("CHECK constraint failed");

    QTest::newRow("disk full") << Fault([](Fixture &f) {
        f.query.open();
        // The file may not grow by a single page: as good as a full disk to the engine.
        QSqlQuery pages(f.connection.database());
        QVERIFY(pages.exec(QStringLiteral("PRAGMA page_count")) && pages.next());
        QSqlQuery(f.connection.database()).exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages.value(0).toInt()));
        f.query.append();
        f.query.setFieldText(3, QString(200000, u'x'));
        f.query.post();
    }) << QStringLiteral("磁盘已满，修改没有保存") << QStringLiteral("full");

    QTest::newRow("file locked by another writer") << Fault([](Fixture &f) {
        f.connection.open();
        // A busy timeout of 0 makes the engine report the lock at once instead of waiting. The
        // other connection holds an exclusive transaction while the query opens. The scope guard
        // rolls it back even when open() throws, so the lock is released before the plain
        // connection is taken down.
        QSqlQuery(f.connection.database()).exec(QStringLiteral("PRAGMA busy_timeout = 0"));
        withPlainConnection(f.path, [&](QSqlDatabase &other) {
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE")));
            const auto release = qScopeGuard([&] { QSqlQuery(other).exec(QStringLiteral("ROLLBACK")); });
            f.query.open();
        });
    }) << QStringLiteral("数据文件正被占用") << QStringLiteral("locked");

    QTest::newRow("search pattern too long") << Fault([](Fixture &f) {
        f.query.sql().clear();
        f.query.sql().append(QStringLiteral("select * from data where 标题 like :pattern"));
        // A LIKE pattern long enough that the engine refuses it.
        f.query.setParameter(QStringLiteral("pattern"), QString(16667, QChar(0x6C34)));
        f.query.open();
    }) << QStringLiteral("搜索关键词太长，无法搜索") << QStringLiteral("pattern too complex");

    QTest::newRow("file gone") << Fault([](Fixture &f) {
        // The file is deleted while the connection is still closed, so the query's own open meets
        // a missing file.
        QFile::remove(f.path);
        f.query.open();
    }) << QStringLiteral("数据文件已丢失") << QStringLiteral("does not exist");
}

void TestDbQuery::engineFailuresAreExplained()
{
    QFETCH(Fault, fault);
    QFETCH(QString, explanation);
    QFETCH(QString, engineText);
    Fixture f;
    // The whole fault runs inside dbErrorOf, so the message may come from open(), from post() or
    // from the connection, whichever throws first.
    const QString message = dbErrorOf([&] { fault(f); });
    QVERIFY2(message.startsWith(explanation), qPrintable(message));
    QVERIFY2(message.contains(engineText, Qt::CaseInsensitive), qPrintable(message));
    // Nothing half-written reached the file.
    if (QFile::exists(f.path))
        QCOMPARE(fileRows(f.path), fixtureRows());
}

void TestDbQuery::editOfAVanishedRow()
{
    Fixture f;
    f.query.open();
    // Row 4 is key 5, deleted behind the query's back before the edit is posted.
    f.query.setRecNo(4);
    withPlainConnection(f.path, [](QSqlDatabase &db) {
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("DELETE FROM data WHERE 编号 = 5")));
    });
    f.query.setFieldText(1, QStringLiteral("改"));
    // The post reports that the row no longer exists. The edit stays pending, and no row is
    // recreated in the file.
    const QString error = dbErrorOf([&] { f.query.post(); });
    QVERIFY2(error.contains(QStringLiteral("no longer")), qPrintable(error));
    QCOMPARE(f.query.state(), DbQuery::State::Edit);
    QCOMPARE(fileRows(f.path), fixtureRows().mid(0, 4));
}

void TestDbQuery::insertAndAppend_data()
{
    QTest::addColumn<bool>("append");
    QTest::addColumn<int>("from"); // the current row before
    QTest::addColumn<int>("at");   // where the new row stands

    // Four rows in the file, 0..3.
    QTest::newRow("insert before a middle row") << false << 2 << 2;
    QTest::newRow("insert before the first row") << false << 0 << 0;
    QTest::newRow("insert before the last row") << false << 3 << 3;
    QTest::newRow("append from the first row") << true << 0 << 4;
    QTest::newRow("append from the last row") << true << 3 << 4;
}

void TestDbQuery::insertAndAppend()
{
    QFETCH(bool, append);
    QFETCH(int, from);
    QFETCH(int, at);
    Fixture f;
    // Take the last number away first: the engine must not give it out again.
    withPlainConnection(f.path, [](QSqlDatabase &db) {
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("DELETE FROM data WHERE 编号 = 5")));
    });
    Table expected = fixtureRows().mid(0, 4);

    f.query.open();
    f.query.setRecNo(from);
    if (append)
        f.query.append();
    else
        f.query.insert();
    const int position = at;
    QCOMPARE(f.query.state(), DbQuery::State::Insert);
    QCOMPARE(f.query.recNo(), position);
    // Four rows from the file plus the new one. The new row sits at neither end as far as bof and
    // eof go.
    QCOMPARE(f.query.recordCount(), 5);
    QVERIFY(!f.query.bof() && !f.query.eof());
    for (int field = 0; field < 5; ++field) {
        QCOMPARE(f.query.fieldText(field), QString());
        QVERIFY(f.query.value(position, field).isNull());
    }
    // The rows around it are unchanged in memory.
    Table inMemory = queryRows(f.query);
    inMemory.removeAt(position);
    QCOMPARE(inMemory, expected);

    f.query.setFieldText(1, QStringLiteral("新词"));
    f.query.setFieldText(2, QStringLiteral("xīn cí"));
    f.query.setFieldText(3, QStringLiteral("ABCD"));
    // Only 标题, 读音 and 故事 are set. The key is left for the engine to choose.
    f.query.post(); // 出自 was never set and stays null
    QCOMPARE(f.query.state(), DbQuery::State::Browse);
    QCOMPARE(f.query.recNo(), position);

    // The key in memory is the number the engine gave the row in the file.
    const QString key = f.query.fieldText(0);
    QVERIFY(!key.isEmpty());
    const Table inFile = fileRows(f.path);
    QCOMPARE(inFile.size(), 5);
    QCOMPARE(inFile.mid(0, 4), expected);
    // The new key is above 5, so when ordered by key the new row comes last in the file.
    QCOMPARE(inFile[4], QStringList({key, "新词", "xīn cí", "ABCD", nullMark}));
    // Key 5 was deleted, and the engine did not give that number out again.
    QVERIFY(key.toInt() > 5);
    QCOMPARE(queryRows(f.query)[position], inFile[4]);
}

// A new row that was never set is dropped instead of written when the cursor leaves it. The cursor
// then lands on the row the user saw in that direction, indexed after the removal.
void TestDbQuery::untouchedInsertedRowGoes_data()
{
    QTest::addColumn<bool>("append");
    QTest::addColumn<QueryAction>("leave");
    QTest::addColumn<int>("row");      // current afterwards
    QTest::addColumn<bool>("eof");

    const QueryAction cancel = [](DbQuery &q) { q.cancel(); };
    const QueryAction down = [](DbQuery &q) { q.moveBy(1); };
    const QueryAction up = [](DbQuery &q) { q.moveBy(-1); };
    // Inserted before row 2, so the rows read 0 1 new 2 3 4.
    QTest::newRow("cancel") << false << cancel << 2 << false;
    // Down from the new row at 2 goes to the old row 2, shown at 3. With the new row gone, that
    // row is back at index 2.
    QTest::newRow("down lands on the row shown below") << false << down << 2 << false;
    QTest::newRow("up lands on the row shown above") << false << up << 1 << false;
    // Row 4 on screen is the old row 3 (key 4), which becomes index 3 once the new row is removed.
    QTest::newRow("click on a row below") << false << QueryAction([](DbQuery &q) { q.setRecNo(4); }) << 3 << false;
    QTest::newRow("click on a row above") << false << QueryAction([](DbQuery &q) { q.setRecNo(0); }) << 0 << false;
    // Appended, so the rows read 0 1 2 3 4 new.
    QTest::newRow("appended, down") << true << down << 4 << true;
    QTest::newRow("appended, up") << true << up << 4 << false;
    // Cancelling an append does not return to row 2, where the cursor stood before; it lands on
    // the last row.
    QTest::newRow("appended, cancel") << true << cancel << 4 << false;
    // remove() on an unsaved new row only cancels it, as removeInsertedRowOnlyCancels also shows.
    QTest::newRow("appended, remove") << true << QueryAction([](DbQuery &q) { q.remove(); }) << 4 << false;
}

void TestDbQuery::untouchedInsertedRowGoes()
{
    QFETCH(bool, append);
    QFETCH(QueryAction, leave);
    QFETCH(int, row);
    QFETCH(bool, eof);
    Fixture f;
    f.query.open();
    f.query.setRecNo(2);
    if (append)
        f.query.append();
    else
        f.query.insert();
    QCOMPARE(f.query.recordCount(), 6);

    leave(f.query);

    QCOMPARE(f.query.state(), DbQuery::State::Browse);
    // The file must also be untouched, so the dropped row was never written.
    QCOMPARE(queryRows(f.query), fixtureRows());
    QCOMPARE(f.query.recNo(), row);
    QCOMPARE(f.query.eof(), eof);
    QCOMPARE(fileRows(f.path), fixtureRows());
}

void TestDbQuery::insertIntoEmptyDataSet()
{
    Fixture f(Table{});
    f.query.open();
    QCOMPARE(f.query.recNo(), -1);
    // Typing into an empty data set inserts, as edit() does there.
    f.query.setFieldText(1, QStringLiteral("第一"));
    QCOMPARE(f.query.state(), DbQuery::State::Insert);
    QCOMPARE(f.query.recNo(), 0);
    QCOMPARE(f.query.recordCount(), 1);
    f.query.post();
    // The first key of an empty table comes back as "1".
    QCOMPARE(f.query.fieldText(0), QStringLiteral("1")); // the first number of an empty table
    QCOMPARE(fileRows(f.path), Table({{"1", "第一", nullMark, nullMark, nullMark}}));

    // A row posted without any field set still gets its number.
    f.query.insert();
    QCOMPARE(f.query.recNo(), 0);
    f.query.post();
    QCOMPARE(f.query.fieldText(0), QStringLiteral("2"));
    QCOMPARE(fileRows(f.path),
             Table({{"1", "第一", nullMark, nullMark, nullMark}, {"2", nullMark, nullMark, nullMark, nullMark}}));
}

void TestDbQuery::remove_data()
{
    // Each entry is the row made current and removed, one after another. `row` is the cursor
    // expected at the end, and `keysLeft` the keys still present.
    QTest::addColumn<QList<int>>("rows"); // made current and removed one after another
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("keysLeft");

    QTest::newRow("middle: the next row takes its place") << QList<int>{2} << 2 << QStringList{"1", "2", "4", "5"};
    QTest::newRow("first") << QList<int>{0} << 0 << QStringList{"2", "3", "4", "5"};
    QTest::newRow("last: the new last row") << QList<int>{4} << 3 << QStringList{"1", "2", "3", "4"};
    // Removing row 1 (key 2) moves key 3 up to row 1. The second removal takes it, leaving keys 1,
    // 4 and 5.
    QTest::newRow("two in a row") << QList<int>{1, 1} << 1 << QStringList{"1", "4", "5"};
    // Five removals at row 0 empty the table, and the cursor becomes -1.
    QTest::newRow("all") << QList<int>{0, 0, 0, 0, 0} << -1 << QStringList{};
}

void TestDbQuery::remove()
{
    QFETCH(QList<int>, rows);
    QFETCH(int, row);
    QFETCH(QStringList, keysLeft);
    Fixture f;
    f.query.open();
    for (int r : rows) {
        f.query.setRecNo(r);
        f.query.remove();
    }
    QCOMPARE(f.query.recNo(), row);
    QCOMPARE(f.query.state(), DbQuery::State::Browse);
    QCOMPARE(f.query.recordCount(), keysLeft.size());

    Table expected;
    for (const QStringList &fixtureRow : fixtureRows()) {
        if (keysLeft.contains(fixtureRow[0]))
            expected.append(fixtureRow);
    }
    QCOMPARE(queryRows(f.query), expected);
    // Each removal reaches the file at once; the same rows must be left in memory and in the file.
    QCOMPARE(fileRows(f.path), expected);
    if (row < 0) {
        QVERIFY(f.query.bof() && f.query.eof());
        // With no rows left, bof and eof are both set and a further remove() throws.
        QVERIFY(!dbErrorOf([&] { f.query.remove(); }).isEmpty());
    }
}

void TestDbQuery::removeWhileEditingUsesTheReadKey()
{
    Fixture f;
    f.query.open();
    f.query.setRecNo(1);
    // The key of row 1 is changed in memory from 2 to 4, without posting.
    f.query.setFieldText(0, QStringLiteral("4")); // the key itself edited, not posted
    // The delete uses the key read at open, 2, so key 4 survives. The pending edit is discarded
    // along with the row.
    f.query.remove();
    Table expected = fixtureRows();
    expected.removeAt(1);
    QCOMPARE(fileRows(f.path), expected);
    QCOMPARE(queryRows(f.query), expected);
}

void TestDbQuery::removeInsertedRowOnlyCancels()
{
    Fixture f;
    f.query.open();
    f.query.setRecNo(3);
    f.query.insert();
    f.query.setFieldText(1, QStringLiteral("未存"));
    // Removing the unsaved inserted row deletes nothing from the file. The cursor returns to row
    // 3, the row that was current before insert().
    f.query.remove();
    QCOMPARE(f.query.state(), DbQuery::State::Browse);
    QCOMPARE(f.query.recNo(), 3);
    QCOMPARE(queryRows(f.query), fixtureRows());
    QCOMPARE(fileRows(f.path), fixtureRows());
}

void TestDbQuery::closeDropsPendingChange_data()
{
    // Each combination of an edit or an insert pending, with either the query or the connection
    // closed. Every path must drop the change without writing it.
    QTest::addColumn<bool>("insert");
    QTest::addColumn<bool>("closeTheConnection");
    QTest::newRow("edit, query closed") << false << false;
    QTest::newRow("edit, connection closed") << false << true;
    QTest::newRow("insert, query closed") << true << false;
    QTest::newRow("insert, connection closed") << true << true;
}

void TestDbQuery::closeDropsPendingChange()
{
    QFETCH(bool, insert);
    QFETCH(bool, closeTheConnection);
    Fixture f;
    f.query.open();
    f.query.setRecNo(1);
    if (insert)
        f.query.insert();
    f.query.setFieldText(1, QStringLiteral("不存"));
    QVERIFY(f.query.modified());
    if (closeTheConnection)
        f.connection.close();
    else
        f.query.close();
    QVERIFY(!f.query.active());
    QCOMPARE(f.query.state(), DbQuery::State::Inactive);
    // Closing clears the modified flag and returns the state to Inactive, whichever object was
    // closed.
    QVERIFY(!f.query.modified());
    QCOMPARE(fileRows(f.path), fixtureRows());

    // Reopened, the data set shows the file as it was.
    f.query.open();
    QCOMPARE(queryRows(f.query), fixtureRows());
}

void TestDbQuery::writesNeedTheKey()
{
    Fixture f;
    // Without 编号 in the result the query cannot address the row. post() throws naming the key
    // column, the edit stays pending, and remove() throws as well.
    f.query.sql() = QStringList{QStringLiteral("Select 标题 from data")};
    f.query.open();
    f.query.setFieldText(0, QStringLiteral("改"));
    const QString error = dbErrorOf([&] { f.query.post(); });
    QVERIFY2(error.contains(QStringLiteral("编号")), qPrintable(error));
    QCOMPARE(f.query.state(), DbQuery::State::Edit);
    QVERIFY(!dbErrorOf([&] { f.query.remove(); }).isEmpty());
    f.query.cancel();
    QCOMPARE(fileRows(f.path), fixtureRows());

    // The written table is the one after FROM, however the statement is laid out.
    f.query.close();
    // The statement is spread over three lines with an upper-case FROM and a quoted table name.
    // The rows are keys 4 and 5, so the current row 0 is key 4, fixture index 3.
    f.query.sql() = QStringList{QStringLiteral("select 编号, 标题"), QStringLiteral("  FROM \"data\""),
                                QStringLiteral("where 编号 > 3")};
    f.query.open();
    f.query.setFieldText(1, QStringLiteral("改"));
    f.query.post();
    Table expected = fixtureRows();
    expected[3][1] = QStringLiteral("改");
    QCOMPARE(fileRows(f.path), expected);
}

// Runs the tests under a QCoreApplication, with no GUI. The moc include is required because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDbQuery)
#include "tst_dbquery.moc"
