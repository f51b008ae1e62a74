#include "DbConnection.h"

#include "DbError.h"

#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <atomic>

namespace {

const QString sqliteProvider = QStringLiteral("SQLite");

QString nextConnectionName()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("tessarine-db-%1").arg(++counter);
}

// Splits "Key=Value;Key2=Value2" into trimmed pairs. A value that starts with a quote runs to the
// matching quote (a doubled quote inside stands for one), so it may contain ';'. A part without '='
// is a key with an empty value.
QList<QPair<QString, QString>> parseConnectionString(const QString &text)
{
    QList<QPair<QString, QString>> pairs;
    qsizetype pos = 0;
    const qsizetype size = text.size();
    while (pos < size) {
        qsizetype end = pos;
        while (end < size && text[end] != u'=' && text[end] != u';')
            ++end;
        const QString key = text.mid(pos, end - pos).trimmed();
        QString value;
        if (end < size && text[end] == u'=') {
            pos = end + 1;
            while (pos < size && text[pos].isSpace())
                ++pos;
            if (pos < size && (text[pos] == u'"' || text[pos] == u'\'')) {
                const QChar quote = text[pos++];
                while (pos < size) {
                    if (text[pos] == quote) {
                        if (pos + 1 < size && text[pos + 1] == quote) {
                            value += quote;
                            pos += 2;
                            continue;
                        }
                        ++pos;
                        break;
                    }
                    value += text[pos++];
                }
                // Anything between the closing quote and the next ';' is ignored.
                while (pos < size && text[pos] != u';')
                    ++pos;
            } else {
                end = pos;
                while (end < size && text[end] != u';')
                    ++end;
                value = text.mid(pos, end - pos).trimmed();
                pos = end;
            }
        } else {
            pos = end;
        }
        if (!key.isEmpty())
            pairs.append({key, value});
        ++pos; // past the ';'
    }
    return pairs;
}

} // namespace

DbConnection::DbConnection(QObject *parent) : QObject(parent), m_name(nextConnectionName()) {}

DbConnection::~DbConnection()
{
    close();
}

void DbConnection::setConnectionString(const QString &text)
{
    if (connected())
        throw DbError(QStringLiteral("The connection string cannot change while the connection is open."));
    m_connectionString = text;
}

QString DbConnection::value(const QString &key) const
{
    QString found;
    for (const auto &[k, v] : parseConnectionString(m_connectionString)) {
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            found = v; // the last one counts
    }
    return found;
}

bool DbConnection::connected() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

void DbConnection::open()
{
    if (connected())
        return;

    QString provider = value(QStringLiteral("Provider"));
    if (provider.isEmpty())
        provider = sqliteProvider;
    if (provider.compare(sqliteProvider, Qt::CaseInsensitive) != 0)
        throw DbError(QStringLiteral("The database provider \"%1\" is not supported; use \"%2\".")
                          .arg(provider, sqliteProvider));

    const QString path = dataSource();
    if (path.isEmpty())
        throw DbError(QStringLiteral("The connection string names no data source."));
    const QFileInfo info(path);
    if (!info.exists())
        throw DbError::dataFileLost(QStringLiteral("The database file \"%1\" does not exist.").arg(path));
    if (!info.isFile())
        throw DbError::dataFileLost(QStringLiteral("\"%1\" is not a database file.").arg(path));

    // A left-over connection of ours (closed behind our back) goes before a new one is added.
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);

    // The file is opened through a URI with mode=rw, so that the engine never creates a file, even
    // when the file disappears between the check above and the open.
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        if (!db.isValid()) {
            error = QStringLiteral("The SQLite driver for Qt is not installed.");
        } else {
            const QString uri = QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)
                + QStringLiteral("?mode=rw");
            db.setDatabaseName(uri);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
            if (!db.open()) {
                error = QStringLiteral("The database file \"%1\" cannot be opened: %2")
                            .arg(path, db.lastError().text());
            } else {
                // The engine reads the file lazily; a real read tells a database from any other file.
                // It reads the file rather than mapping it (its default), as mapped pages would count
                // in the program's memory.
                QSqlQuery check(db);
                if (!check.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !check.next())
                    error = QStringLiteral("\"%1\" is not a database file: %2")
                                .arg(path, check.lastError().text());
                // The table is read from end to end, never the same pages twice in a row: a small page
                // cache serves as well as a large one.
                else
                    QSqlQuery(db).exec(QStringLiteral("PRAGMA cache_size = -256"));
            }
            if (!error.isEmpty())
                db.close();
        }
    }
    if (!error.isEmpty()) {
        QSqlDatabase::removeDatabase(m_name);
        throw DbError::dataFileLost(error);
    }
}

void DbConnection::close()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    emit aboutToClose();
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase DbConnection::database() const
{
    if (!QSqlDatabase::contains(m_name))
        return QSqlDatabase();
    return QSqlDatabase::database(m_name, false);
}

sqlite3 *DbConnection::handle() const
{
    if (!connected())
        return nullptr;
    const QVariant handle = database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}
