// Start-up and shutdown of the main window: the data file written from the embedded database, the
// listing it opens, the one message when that fails, the close steps, and several running copies.
#include "MessageRecorder.h"
#include "TestSupport.h"
#include "WindowTestMain.h"
#include "Unit1.h"

#include "Application.h"
#include "DataGrid.h"
#include "DataGridColumn.h"
#include "DataSource.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "ShellFolder.h"
#include "StatusBar.h"
#include "res.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QResource>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <memory>

namespace {

const QString failureMessage = QStringLiteral("程序发生未知错误,请联系客服！");

QString dataFolder()
{
    return ShellFolder::path(ShellFolder::UserData);
}

QString dataFile()
{
    return dataFolder() + QStringLiteral("/_.dll");
}

QByteArray embeddedDatabase()
{
    InitResources();
    return QResource(QStringLiteral(":/MDB/_")).uncompressedData();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A copy of the program in a process of its own (tests/copy_process.cpp).
class Copy final {
public:
    explicit Copy(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                  const QString &workingDirectory = QString())
    {
        m_process.setProgram(QStringLiteral(TESSARINE_COPY_PROCESS));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(workingDirectory);
        m_process.start();
    }
    ~Copy()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // The next line the copy prints, without its end.
    QString nextLine()
    {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(20000))
                return QStringLiteral("<no answer>");
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    // Lines up to and including the one that starts with `prefix`.
    QStringList linesUntil(const QString &prefix)
    {
        QStringList lines;
        do
            lines.append(nextLine());
        while (!lines.last().startsWith(prefix) && lines.last() != QStringLiteral("<no answer>"));
        return lines;
    }
    void send(const char *command) { m_process.write(QByteArray(command) + '\n'); }
    bool closeAndWait()
    {
        send("close");
        return m_process.waitForFinished(20000) && m_process.exitStatus() == QProcess::NormalExit;
    }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

} // namespace

class TestUnit1Startup final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void normalStart();
    void leftoverFileIsReplaced();
    void columnsAndRows();
    void nullFieldsReadAsEmpty();
    void editsReachTheFile();
    void closing_data();
    void closing();
    void unwritableDataFile();
    void secondCopy();
    void killedCopyLeavesAFileThatIsReplaced();
    void fifoAtTheDataFileNeitherHangsStartNorClose();
    void danglingLinkAtTheDataFileIsReplaced();
    void noHomeWritesNothing();

private:
    std::unique_ptr<MessageRecorder> m_messages;
};

void TestUnit1Startup::init()
{
    m_messages = std::make_unique<MessageRecorder>();
    QDir(dataFolder()).removeRecursively();
}

void TestUnit1Startup::cleanup()
{
    m_messages.reset();
    QDir(dataFolder()).removeRecursively();
}

void TestUnit1Startup::normalStart()
{
    TForm1 form;
    QVERIFY(m_messages->boxes.isEmpty());
    QCOMPARE(form.windowTitle(), QStringLiteral("Tessarine 1.0.20130407"));

    // The data file is a byte-for-byte copy of the embedded database, in a private folder.
    const QByteArray embedded = embeddedDatabase();
    QVERIFY(embedded.size() > 0);
    QCOMPARE(fileBytes(dataFile()), embedded);
    QCOMPARE(QFile::permissions(dataFolder()) & 0x0077, QFileDevice::Permissions());
    QVERIFY(QFileInfo(dataFolder()).isDir());
    QVERIFY(!dataFolder().endsWith(u'/'));
    QCOMPARE(form.ADOConnection1->dataSource(), dataFile());

    // The count line of the refresh statement and only the idiom column, 300 pixels wide.
    const QString total = plainColumn(dataFile(), QStringLiteral("select count(*) from data")).value(0);
    QVERIFY(total.toInt() >= 40);
    QCOMPARE(form.StatusBar1->panelText(0), QStringLiteral("共%1条信息").arg(total));
    QCOMPARE(form.ADOQuery1->sql(), QStringList{QStringLiteral("Select 编号,标题,读音,故事,出自 from data")});
    for (int column = 0; column < 5; ++column)
        QCOMPARE(form.DBGrid1->column(column)->visible(), column == 1);
    QCOMPARE(form.DBGrid1->column(1)->width(), 300);
}

void TestUnit1Startup::leftoverFileIsReplaced()
{
    QVERIFY(QDir().mkpath(dataFolder()));
    QFile leftover(dataFile());
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.write(QByteArray(100000, 'x')); // longer than nothing, not a database
    leftover.close();

    TForm1 form;
    QVERIFY(m_messages->boxes.isEmpty());
    QCOMPARE(fileBytes(dataFile()), embeddedDatabase());
}

void TestUnit1Startup::columnsAndRows()
{
    TForm1 form;
    DbQuery all;
    all.setConnection(form.ADOConnection1);
    all.sql().append(QStringLiteral("Select * from data"));
    all.open();
    for (DbQuery *query : {&all, form.ADOQuery1}) {
        QCOMPARE(query->fieldCount(), 5);
        QStringList names;
        for (int field = 0; field < query->fieldCount(); ++field)
            names.append(query->fieldName(field));
        QCOMPARE(names, (QStringList{"编号", "标题", "读音", "故事", "出自"}));
        // Rows in ascending order of their numbers, from 1 without gaps.
        for (int row = 0; row < query->recordCount(); ++row)
            QCOMPARE(query->text(row, 0), QString::number(row + 1));
    }
}

void TestUnit1Startup::nullFieldsReadAsEmpty()
{
    TForm1 form;
    const QString number = plainColumn(dataFile(), QStringLiteral("select 编号 from data where 出自 is null limit 1")).value(0);
    QVERIFY2(!number.isEmpty(), "the shipped content has an entry without a source");
    form.ADOQuery1->setRecNo(number.toInt() - 1);
    QCOMPARE(form.DBGrid1->column(4)->fieldText(), QString());
    QVERIFY(!form.DBGrid1->column(1)->fieldText().isEmpty());
}

void TestUnit1Startup::editsReachTheFile()
{
    TForm1 form;
    form.ADOQuery1->setRecNo(2);
    form.ADOQuery1->setFieldText(1, QStringLiteral("改过的标题"));
    form.ADOQuery1->post();
    QCOMPARE(plainColumn(dataFile(), QStringLiteral("select 标题 from data where 编号 = 3")),
             QStringList{QStringLiteral("改过的标题")});
}

void TestUnit1Startup::closing_data()
{
    QTest::addColumn<bool>("byButton");
    QTest::newRow("close box") << false;
    QTest::newRow("close button") << true;
}

void TestUnit1Startup::closing()
{
    QFETCH(bool, byButton);
    auto form = std::make_unique<TForm1>();
    form->show();
    QVERIFY(QFile::exists(dataFile()));
    // A side file that SQLite may leave next to the data file goes with it.
    QFile side(dataFile() + QStringLiteral("-journal"));
    QVERIFY(side.open(QIODevice::WriteOnly));
    side.close();

    if (byButton)
        QTest::mouseClick(form->Button_Close, Qt::LeftButton);
    else
        QVERIFY(form->close());
    QVERIFY(!form->isVisible());
    QVERIFY(!QFile::exists(dataFile()));
    QVERIFY(!QFile::exists(dataFile() + QStringLiteral("-journal")));
    QVERIFY(!form->ADOConnection1->connected());

    // The close steps ran once: a new data file written meanwhile survives the window's destruction.
    QFile later(dataFile());
    QVERIFY(later.open(QIODevice::WriteOnly));
    later.close();
    form.reset();
    QVERIFY(QFile::exists(dataFile()));
    QVERIFY(m_messages->boxes.isEmpty());
}

void TestUnit1Startup::unwritableDataFile()
{
    // A folder where the data file should be: it can be neither deleted nor written.
    QVERIFY(QDir().mkpath(dataFile()));
    {
        TForm1 form;
        QCOMPARE(m_messages->texts(), QStringList{failureMessage});
        QCOMPARE(form.windowTitle(), QStringLiteral("Tessarine 1.0.20130407"));
        QCOMPARE(form.StatusBar1->panelText(0), QString());
        QCOMPARE(form.DBGrid1->model() ? form.DBGrid1->model()->rowCount() : 0, 0);
        QVERIFY(!form.ADOQuery1->active());
        QVERIFY(form.ADOConnection1->connectionString().isEmpty());

        // The window still works: a wheel turn is the grid's own, and closing shows nothing more.
        form.show();
        QWheelEvent wheel = wheelEvent(form.DBGrid1->viewport(), -120);
        QApplication::sendEvent(form.DBGrid1->viewport(), &wheel);
        QVERIFY(form.close());
    }
    QCOMPARE(m_messages->boxes.size(), 1);
    QVERIFY(QFileInfo(dataFile()).isDir());
}

void TestUnit1Startup::secondCopy()
{
    Copy first;
    const QString ready = first.nextLine();
    QVERIFY2(ready.startsWith(QStringLiteral("READY 共")), qPrintable(ready));
    const QByteArray original = fileBytes(dataFile());
    QCOMPARE(original, embeddedDatabase());

    {
        // The second copy fails its start-up with the one message, and touches nothing.
        Copy second;
        QCOMPARE(second.linesUntil(QStringLiteral("READY")),
                 (QStringList{QStringLiteral("BOX ") + failureMessage, QStringLiteral("READY")}));
        QCOMPARE(fileBytes(dataFile()), original);
        QVERIFY(second.closeAndWait());
    }
    QCOMPARE(fileBytes(dataFile()), original);

    // The first copy still has its data.
    first.send("refresh");
    QCOMPARE(first.nextLine(), QString(ready).replace(QStringLiteral("READY"), QStringLiteral("COUNT")));
    QVERIFY(first.closeAndWait());
    QVERIFY(!QFile::exists(dataFile()));
}

void TestUnit1Startup::killedCopyLeavesAFileThatIsReplaced()
{
    {
        Copy killed;
        QVERIFY(killed.nextLine().startsWith(QStringLiteral("READY 共")));
        killed.kill();
    }
    QVERIFY(QFile::exists(dataFile()));
    QFile leftover(dataFile());
    QVERIFY(leftover.open(QIODevice::Append));
    leftover.write("left over");
    leftover.close();

    Copy next;
    QVERIFY(next.nextLine().startsWith(QStringLiteral("READY 共")));
    QCOMPARE(fileBytes(dataFile()), embeddedDatabase());
    QVERIFY(next.closeAndWait());
    QVERIFY(!QFile::exists(dataFile()));
}

// A FIFO at the data file's path: start-up gives the one message at once instead of waiting for a
// writer, and a FIFO put there while a copy runs does not hold up its close.
void TestUnit1Startup::fifoAtTheDataFileNeitherHangsStartNorClose()
{
    QVERIFY(QDir().mkpath(dataFolder()));
    QCOMPARE(::mkfifo(QFile::encodeName(dataFile()).constData(), 0600), 0);
    {
        Copy copy;
        QCOMPARE(copy.linesUntil(QStringLiteral("READY")),
                 (QStringList{QStringLiteral("BOX ") + failureMessage, QStringLiteral("READY")}));
        QVERIFY(copy.closeAndWait());
    }
    QVERIFY(QFileInfo(dataFile()).exists() && !QFileInfo(dataFile()).isFile());
    QVERIFY(QFile::remove(dataFile()));

    Copy running;
    QVERIFY(running.nextLine().startsWith(QStringLiteral("READY 共")));
    QVERIFY(QFile::remove(dataFile()));
    QCOMPARE(::mkfifo(QFile::encodeName(dataFile()).constData(), 0600), 0);
    QVERIFY(running.closeAndWait());
    QVERIFY(QFileInfo(dataFile()).exists() && !QFileInfo(dataFile()).isFile());
}

void TestUnit1Startup::danglingLinkAtTheDataFileIsReplaced()
{
    QVERIFY(QDir().mkpath(dataFolder()));
    const QString target = dataFolder() + QStringLiteral("/elsewhere.db");
    QVERIFY(QFile::link(target, dataFile()));
    Copy copy;
    QVERIFY(copy.nextLine().startsWith(QStringLiteral("READY 共")));
    QVERIFY(!QFileInfo(dataFile()).isSymLink());
    QCOMPARE(fileBytes(dataFile()), embeddedDatabase());
    QVERIFY(copy.closeAndWait());
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(!QFileInfo::exists(dataFile()));
}

// Without HOME and XDG_DATA_HOME there is no data folder: the one message, and nothing written in the
// working folder or under the root.
void TestUnit1Startup::noHomeWritesNothing()
{
    QTemporaryDir work;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("HOME"));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    const bool rootHadLocal = QFileInfo::exists(QStringLiteral("/.local/share/Quorrel"));
    Copy copy(environment, work.path());
    QCOMPARE(copy.linesUntil(QStringLiteral("READY")),
             (QStringList{QStringLiteral("BOX ") + failureMessage, QStringLiteral("READY")}));
    QVERIFY(copy.closeAndWait());
    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QCOMPARE(QFileInfo::exists(QStringLiteral("/.local/share/Quorrel")), rootHadLocal);
    QVERIFY(!QFileInfo::exists(QStringLiteral("/_.dll")));
}

TESSARINE_WINDOW_TEST_MAIN(TestUnit1Startup)

#include "tst_unit1_startup.moc"
