// DbConnection: the program's database connection.
//
// Holds a connection string of "Key=Value" pairs separated by ';'. Its "Provider" must name a provider
// we support ("SQLite", the default) and its "Data Source" names the database file. The connection
// opens on demand: the first query that opens opens it. Opening a missing file, a file that is not a
// database or an unknown provider throws DbError with a clear message; opening never creates a file.
//
// Values may be quoted ("..." or '...', a doubled quote standing for itself) so that they can hold ';'.
// Each object has a Qt connection of its own, added when it opens and removed when it closes or is
// destroyed. Copies of database() must not outlive the call that took them, or Qt warns at removal
// that the connection is still in use.
#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>

struct sqlite3;

class DbConnection final : public QObject {
    Q_OBJECT

public:
    explicit DbConnection(QObject *parent = nullptr);
    ~DbConnection() override;

    QString connectionString() const { return m_connectionString; }
    void setConnectionString(const QString &text); // only while closed; throws DbError when open
    bool loginPrompt() const { return m_loginPrompt; }
    void setLoginPrompt(bool on) { m_loginPrompt = on; }

    // A value of the connection string by key, compared without regard to case ("" when absent).
    QString value(const QString &key) const;
    QString dataSource() const { return value(QStringLiteral("Data Source")); }

    bool connected() const;
    void open();   // throws DbError
    // Emits aboutToClose (every query on this connection closes and drops its pending change), then
    // closes the database so that the engine lets go of the file. Closing a closed connection does
    // nothing.
    void close();

    // The underlying Qt connection; valid while connected, an invalid QSqlDatabase otherwise.
    QSqlDatabase database() const;
    // The engine's handle of that connection, for reading rows without Qt's conversions; null while
    // closed.
    sqlite3 *handle() const;
    QString connectionName() const { return m_name; }

signals:
    void aboutToClose(); // queries on this connection close themselves on this signal

private:
    QString m_connectionString;
    bool m_loginPrompt = false;
    QString m_name; // unique Qt connection name for this object
};
