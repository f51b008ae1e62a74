// StorySearch: searching the idioms by title and by readable story.
//
// The stories are stored enciphered, so the search statement tests them through the SQL function
// story_like(number, pattern), which this unit registers on the connection: it is true when the
// readable story of entry `number` matches the pattern as LIKE would match it. The readable stories
// are kept in memory in an array indexed by entry number: each stored story is deciphered at most once
// per run. The kept stories are brought in line with the table by a pass over it: in slices of at most
// a few milliseconds in the event loop's idle time once warmUpWhenIdle() was called, and otherwise, or
// for what is left, before a search. A pass is needed the first time and after the connection has
// changed rows; a story whose stored text changed is deciphered again. The rows and their order are
// exactly what the statement gives.
#pragma once

#include "LikePattern.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class DbConnection;
class DbQuery;
class QTimer;
struct sqlite3;

class StorySearch final : public QObject {
    Q_OBJECT

public:
    StorySearch(DbConnection *connection, QObject *parent = nullptr);

    // All columns of the rows whose title or readable story matches the pattern parameter.
    static QString statement();
    static QString parameterName();
    // The keyword as typed with the any-text wildcard before and after it. Wildcards inside the
    // keyword keep their meaning; a quote is an ordinary character (the pattern is a bound value).
    static QString pattern(const QString &keyword);

    // The longest pattern, in UTF-8 bytes, that the engine's LIKE accepts (SQLite's default limit).
    static constexpr qsizetype MaxPatternBytes = 50000;
    // Why a keyword cannot be searched: its pattern is longer than LIKE accepts, or it holds a NUL,
    // at which the engine's LIKE would stop reading while the story test would not.
    enum class Refusal { None, TooLong, HasNul };
    static Refusal refusal(const QString &keyword);

    // Opens the connection when needed, makes story_like() available on it and brings the kept
    // stories in line with the table, deciphering under the current story key (what an idle-time pass
    // has not done yet is done now). Throws DbError when the connection cannot be opened or the table
    // cannot be read.
    void prepare();

    // Runs the search for the keyword on the query: prepares, then opens the query on the statement
    // with the keyword's pattern. Throws DbError as prepare() and the query do.
    void search(DbQuery *query, const QString &keyword);

    // From now on, until the kept stories are in line with the table, deciphers them in slices of at
    // most SliceMs milliseconds whenever the event loop is idle. A failure there is left to the next
    // search to report.
    void warmUpWhenIdle();
    static constexpr int SliceMs = 8;
    // Whether idle-time slices are still to come.
    bool warmingUp() const;

    // Whether the readable story of entry `number` matches the LIKE pattern; false for an entry without
    // a story.
    bool storyMatches(qint64 number, QByteArrayView pattern);

private:
    struct Story {
        qsizetype storedSize = -1; // -1: no story kept for this number
        size_t storedHash = 0;     // with the size, tells a changed stored text
        quint32 pass = 0;          // the pass that last saw this entry
        QByteArray foldedText;     // readable story, UTF-8, folded for LIKE (LikePattern::foldCase)
    };

    sqlite3 *connectionHandle();
    bool inLine(sqlite3 *db) const;
    void startPass(sqlite3 *db);
    // Continues the pass for about `budgetNs` (forever when negative); true once it is complete.
    bool continuePass(sqlite3 *db, qint64 budgetNs);
    void idleSlice();
    Story *storyAt(qint64 number, bool create);

    DbConnection *m_connection = nullptr;
    sqlite3 *m_registeredOn = nullptr; // the handle the function is registered on
    sqlite3 *m_readFrom = nullptr;     // the handle the kept stories are in line with
    qint64 m_changesWhenRead = -1;     // the handle's count of changed rows they are in line with
    QString m_key;
    QByteArray m_keyBytes;
    // The kept stories by entry number, in blocks of a fixed size: growing the array never moves a
    // story, so no idle-time slice pays for moving the ones before it.
    static constexpr int BlockBits = 12;
    using Block = std::array<Story, std::size_t(1) << BlockBits>;
    std::vector<std::unique_ptr<Block>> m_stories;
    QHash<qint64, Story> m_farStories; // entry numbers too large for the array, should there be any

    // The pass in progress.
    sqlite3 *m_passOn = nullptr;
    quint32 m_pass = 0;
    qint64 m_passAfter = 0;            // the last entry number the pass has read
    qint64 m_changesAtPassStart = -1;
    QTimer *m_idle = nullptr;

    QByteArray m_patternText;
    LikePattern m_pattern;
};
