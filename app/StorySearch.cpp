#include "StorySearch.h"

#include "CodePage936.h"
#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "ReadableStory.h"
#include "StoryKey.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QVariant>

#include <limits>

#include <sqlite3.h>

namespace {

QByteArrayView textOf(sqlite3_value *value)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return QByteArrayView(text, sqlite3_value_bytes(value));
}

void storyLikeFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc != 2 || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context); // like LIKE with a null pattern
        return;
    }
    auto *search = static_cast<StorySearch *>(sqlite3_user_data(context));
    try {
        sqlite3_result_int(context, search->storyMatches(sqlite3_value_int64(argv[0]), textOf(argv[1])));
    } catch (...) {
        sqlite3_result_error_nomem(context);
    }
}

DbError sqliteError(const char *what, sqlite3 *db)
{
    return DbError(QString::fromUtf8(what) + QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace

StorySearch::StorySearch(DbConnection *connection, QObject *parent) : QObject(parent), m_connection(connection)
{
    m_idle = new QTimer(this);
    m_idle->setInterval(0); // a zero timer runs whenever the event loop has nothing else to do
    connect(m_idle, &QTimer::timeout, this, &StorySearch::idleSlice);
    // A closed connection takes the function with it, and ends the warm-up: closing is the window's
    // last step, and a later search brings the stories in line itself.
    connect(connection, &DbConnection::aboutToClose, this, [this] {
        m_idle->stop();
        m_registeredOn = nullptr;
        m_readFrom = nullptr;
        m_passOn = nullptr;
    });
}

QString StorySearch::statement()
{
    return QStringLiteral("Select * from data where 标题 like :pattern or story_like(编号, :pattern)");
}

QString StorySearch::parameterName()
{
    return QStringLiteral("pattern");
}

QString StorySearch::pattern(const QString &keyword)
{
    return u'%' + keyword + u'%';
}

StorySearch::Refusal StorySearch::refusal(const QString &keyword)
{
    if (keyword.contains(QChar(u'\0')))
        return Refusal::HasNul;
    if (pattern(keyword).toUtf8().size() > MaxPatternBytes)
        return Refusal::TooLong;
    return Refusal::None;
}

sqlite3 *StorySearch::connectionHandle()
{
    const QString key = StoryKey::value();
    if (key != m_key) {
        m_stories.clear();
        m_farStories.clear();
        m_readFrom = nullptr;
        m_passOn = nullptr;
        m_key = key;
        m_keyBytes = CodePage936::encode(key);
    }
    if (!m_connection->connected())
        m_connection->open();

    sqlite3 *db = m_connection->handle();
    if (!db)
        throw DbError(QStringLiteral("The story search needs an SQLite connection"));
    if (db != m_registeredOn) {
        if (sqlite3_create_function_v2(db, "story_like", 2, SQLITE_UTF8, this, storyLikeFunction, nullptr, nullptr,
                                       nullptr) != SQLITE_OK)
            throw sqliteError("Cannot register the story search: ", db);
        m_registeredOn = db;
    }
    return db;
}

bool StorySearch::inLine(sqlite3 *db) const
{
    // Rows change only through this connection, so its count of changes tells when to look again.
    return db == m_readFrom && sqlite3_total_changes64(db) == m_changesWhenRead;
}

void StorySearch::prepare()
{
    sqlite3 *db = connectionHandle();
    while (!inLine(db)) {
        if (m_passOn != db)
            startPass(db);
        continuePass(db, -1);
    }
    m_idle->stop();
}

void StorySearch::search(DbQuery *query, const QString &keyword)
{
    prepare();
    query->close();
    query->sql().clear();
    query->sql().append(statement());
    query->clearParameters();
    query->setParameter(parameterName(), pattern(keyword));
    query->open();
}

void StorySearch::warmUpWhenIdle()
{
    m_idle->start();
}

bool StorySearch::warmingUp() const
{
    return m_idle->isActive();
}

void StorySearch::idleSlice()
{
    try {
        sqlite3 *db = connectionHandle();
        if (inLine(db)) {
            m_idle->stop();
            return;
        }
        if (m_passOn != db)
            startPass(db);
        continuePass(db, qint64(SliceMs) * 1000000);
    } catch (...) {
        m_idle->stop(); // the next search meets the failure and reports it
    }
}

void StorySearch::startPass(sqlite3 *db)
{
    m_passOn = db;
    ++m_pass;
    m_passAfter = std::numeric_limits<qint64>::min();
    m_changesAtPassStart = sqlite3_total_changes64(db);
}

StorySearch::Story *StorySearch::storyAt(qint64 number, bool create)
{
    // Entry numbers run from 1 up; the array covers any collection of realistic size.
    constexpr qint64 arrayLimit = qint64(1) << 26;
    if (number >= 0 && number < arrayLimit) {
        const auto block = std::size_t(number >> BlockBits);
        if (block >= m_stories.size() || !m_stories[block]) {
            if (!create)
                return nullptr;
            if (block >= m_stories.size())
                m_stories.resize(block + 1);
            m_stories[block] = std::make_unique<Block>();
        }
        return &(*m_stories[block])[std::size_t(number) & ((std::size_t(1) << BlockBits) - 1)];
    }
    if (!create) {
        const auto it = m_farStories.find(number);
        return it == m_farStories.end() ? nullptr : &*it;
    }
    return &m_farStories[number];
}

bool StorySearch::continuePass(sqlite3 *db, qint64 budgetNs)
{
    QElapsedTimer clock;
    clock.start();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "select 编号, 故事 from data where 编号 > ?1 order by 编号", -1, &statement, nullptr) !=
        SQLITE_OK)
        throw sqliteError("Cannot read the stories: ", db);
    sqlite3_bind_int64(statement, 1, m_passAfter);
    int result = SQLITE_ROW;
    try {
        while ((budgetNs < 0 || clock.nsecsElapsed() < budgetNs) && (result = sqlite3_step(statement)) == SQLITE_ROW) {
            const qint64 number = sqlite3_column_int64(statement, 0);
            m_passAfter = number;
            if (sqlite3_column_type(statement, 1) == SQLITE_NULL) {
                if (Story *story = storyAt(number, false))
                    *story = Story();
                continue;
            }
            const QByteArrayView stored(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1)),
                                        sqlite3_column_bytes(statement, 1));
            const size_t hash = qHashBits(stored.data(), size_t(stored.size()));
            Story &story = *storyAt(number, true);
            if (story.storedSize != stored.size() || story.storedHash != hash) {
                story.storedSize = stored.size();
                story.storedHash = hash;
                story.foldedText = LikePattern::foldCase(readableStory(stored, m_keyBytes).toUtf8());
            }
            story.pass = m_pass;
        }
    } catch (...) {
        sqlite3_finalize(statement);
        throw;
    }
    sqlite3_finalize(statement);
    if (result == SQLITE_ROW)
        return false; // the budget ran out
    if (result != SQLITE_DONE)
        throw sqliteError("Cannot read the stories: ", db);

    // Complete: what the pass did not see is no longer in the table.
    for (const std::unique_ptr<Block> &block : m_stories)
        if (block)
            for (Story &story : *block)
                if (story.pass != m_pass)
                    story = Story();
    m_farStories.removeIf([this](const auto &entry) { return entry.value().pass != m_pass; });
    m_readFrom = db;
    m_changesWhenRead = m_changesAtPassStart;
    m_passOn = nullptr;
    return true;
}

bool StorySearch::storyMatches(qint64 number, QByteArrayView pattern)
{
    if (pattern != m_patternText) {
        m_patternText = pattern.toByteArray();
        m_pattern = LikePattern(pattern);
    }
    const Story *story = storyAt(number, false);
    return story && story->storedSize >= 0 && m_pattern.matchesFolded(story->foldedText);
}
