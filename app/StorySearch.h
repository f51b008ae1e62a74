// StorySearch: searching the idioms by title and by readable story.
//
// The stories are stored enciphered, so the search statement calls the SQL function readable_story(),
// which this unit registers on the connection. Each stored story is deciphered at most once per run:
// the readable text is kept, keyed by the stored value and the story key, for every later search.
// The rows and their order are exactly what the statement gives.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class DbConnection;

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

    // Opens the connection when needed and makes readable_story() available on it, deciphering under
    // the current story key. Throws DbError when the connection cannot be opened.
    void prepare();

    // The readable story of a stored value, from the cache when it was deciphered before.
    const QByteArray &readableUtf8(const QByteArray &storedUtf8);

private:
    DbConnection *m_connection = nullptr;
    void *m_registeredOn = nullptr; // the SQLite handle the function is registered on
    QString m_key;
    QHash<QByteArray, QByteArray> m_cache; // stored value (UTF-8) -> readable story (UTF-8)
};
