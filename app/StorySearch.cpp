#include "StorySearch.h"

#include "DbConnection.h"
#include "DbError.h"
#include "ReadableStory.h"
#include "StoryKey.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace {

void readableStoryFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    auto *search = static_cast<StorySearch *>(sqlite3_user_data(context));
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int size = sqlite3_value_bytes(argv[0]);
    try {
        const QByteArray &story = search->readableUtf8(QByteArray::fromRawData(text, size));
        sqlite3_result_text(context, story.constData(), static_cast<int>(story.size()), SQLITE_TRANSIENT);
    } catch (...) {
        sqlite3_result_error_nomem(context);
    }
}

} // namespace

StorySearch::StorySearch(DbConnection *connection, QObject *parent) : QObject(parent), m_connection(connection)
{
    // A closed connection takes the function with it.
    connect(connection, &DbConnection::aboutToClose, this, [this] { m_registeredOn = nullptr; });
}

QString StorySearch::statement()
{
    return QStringLiteral("Select * from data where 标题 like :pattern or readable_story(故事) like :pattern");
}

QString StorySearch::parameterName()
{
    return QStringLiteral("pattern");
}

QString StorySearch::pattern(const QString &keyword)
{
    return u'%' + keyword + u'%';
}

void StorySearch::prepare()
{
    const QString key = StoryKey::value();
    if (key != m_key) {
        m_cache.clear();
        m_key = key;
    }
    if (!m_connection->connected())
        m_connection->open();

    const QVariant handle = m_connection->database().driver()->handle();
    auto *db = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3 *const *>(handle.data())
                                                                            : nullptr;
    if (!db)
        throw DbError(QStringLiteral("The story search needs an SQLite connection"));
    if (db == m_registeredOn)
        return;
    if (sqlite3_create_function_v2(db, "readable_story", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, this,
                                   readableStoryFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DbError(QStringLiteral("Cannot register the story search: ") + QString::fromUtf8(sqlite3_errmsg(db)));
    m_registeredOn = db;
}

const QByteArray &StorySearch::readableUtf8(const QByteArray &storedUtf8)
{
    auto it = m_cache.constFind(storedUtf8);
    if (it == m_cache.constEnd()) {
        const QString story = ReadableStory(QString::fromUtf8(storedUtf8), m_key);
        // Deep copy of the key: the caller's bytes belong to SQLite.
        it = m_cache.insert(QByteArray(storedUtf8.constData(), storedUtf8.size()), story.toUtf8());
    }
    return it.value();
}
