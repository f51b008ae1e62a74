// DbQuery: a query data set over a DbConnection with a static client-side cursor, and the table model
// that views show it through.
//
// The statement is a list of text lines joined by line breaks; named parameters (":name") are bound
// from setParameter. open() reads every row into memory, packed in a DbRowStore; from then on the
// cursor moves over those rows without touching the database, but for long texts: when the statement
// reads one table once, with its primary key, a text of DbRow::LongText bytes or more from that table
// stays in the file and is read again, by the row's key, each time it is asked for. Rows that stood as
// read when the data set closed are kept: an open() whose statement compiles to the same plain program
// (reading and comparing only) over a database that has not changed since takes them over rather than
// reading them again. Fields are addressed by position and read as text (null reads as "").
//
// Rows can be changed through edit / insert / append / remove, each written to the database file when
// posted (remove writes at once). The written table is the one the statement's columns come from, as
// the engine reports it, and rows are found by its primary key. An inserted row gets its key from the
// engine when it is posted. Leaving a row with a pending change (moving the cursor, insert, append)
// posts it when a field was set and cancels it otherwise, so an untouched inserted row goes away again.
//
// As a model: one row per record in memory (an inserted row not yet posted included), one column per
// field, each cell the field's text; the horizontal header carries the field names and the vertical
// header the mark of the current row: "▶" while browsing, "I" while the row is edited, "*" for a new
// row not yet posted. Writing a cell of the current row sets that field. The model announces exactly
// what changes, as it changes: a reset when the data set opens or closes, the row inserted or removed,
// the cells set, the marks that move. The data set's own signals follow once it is consistent again:
// stateChanged, then opened / closed, then currentChanged.
//
// Any failure to open or to write throws DbError; the data set then stays as it was before the call
// (a failed open leaves it closed).
#pragma once

#include "DbRow.h"
#include "DbRowStore.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

class DbConnection;
struct sqlite3;

class DbQuery final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum class State { Inactive, Browse, Edit, Insert };
    Q_ENUM(State)

    explicit DbQuery(QObject *parent = nullptr);
    ~DbQuery() override;

    DbConnection *connection() const { return m_connection; }
    void setConnection(DbConnection *connection);

    QStringList &sql() { return m_sql; } // the statement's lines; change only while closed
    const QStringList &sql() const { return m_sql; }
    // Binds ":name" in the statement (name with or without the ':'); a null QVariant binds null, and
    // a parameter of the statement that was never set is null too. Kept across statements.
    void setParameter(const QString &name, const QVariant &value);
    void clearParameters();

    // Opening and closing. open() opens the connection when needed. close() drops any change not
    // posted yet.
    void open();
    void close();
    bool active() const { return m_state != State::Inactive; }
    // The statement that open() runs: the lines joined by line breaks.
    QString statement() const { return m_sql.join(QLatin1Char('\n')); }
    State state() const { return m_state; }

    // The rows and the cursor.
    int recordCount() const;            // rows in memory, including an inserted row not yet posted; 0 closed
    int recNo() const { return m_row; } // 0-based current row; -1 when there is none
    // Makes `row` (0..recordCount()-1) current, leaving the current row first when it is another one.
    // Rows are counted as they stand before the call, so moving off an untouched inserted row lands
    // on the row that was shown at `row`. Clears bof and eof. Throws DbError when closed or out of range.
    void setRecNo(int row);
    bool bof() const { return m_bof; }  // true after open and after moving before the first row
    bool eof() const { return m_eof; }  // true when empty, and after moving past the last row
    // Moves by `distance` rows, clamped to the first and last rows; leaves the current row first.
    // Moving past the last row keeps the last row current and sets eof; before the first row keeps
    // the first and sets bof; otherwise both are cleared. Throws DbError on a closed data set.
    void moveBy(int distance);
    void first(); // bof set; throws DbError when closed
    void last();  // eof set; throws DbError when closed

    // Fields of the open data set (none while closed). A field or row out of range throws DbError.
    int fieldCount() const;
    QString fieldName(int field) const;
    int fieldIndex(const QString &name) const;     // by name without regard to case; -1 when absent
    QString fieldText(int field) const;            // of the current row; "" for null and without a row
    QString text(int row, int field) const;        // of any row; "" for null
    QVariant value(int row, int field) const;      // a null QVariant for null

    // Changes. Each throws DbError on a closed data set; a failed write leaves the change pending.
    void edit();                                    // current row into the Edit state (inserts when empty)
    void insert();                                  // a new empty row before the current one (or at 0)
    void append();                                  // a new empty row after the last one
    // Edits the current row (calls edit() in Browse). Empty text sets null, which reads back as "".
    void setFieldText(int field, const QString &text);
    bool modified() const { return m_modified; }    // a field was set since edit/insert
    // Writes the pending change; Browse afterwards. Edit: UPDATE of the changed fields by key. Insert:
    // INSERT of the fields set, then the engine's number in the key field. Nothing to do in Browse.
    void post();
    void cancel();                                  // drops the pending change (an inserted row goes)
    // Deletes the current row from the file at once (an unposted inserted row is only cancelled). The
    // row that follows takes its index, or the new last row when it was the last.
    void remove();

    // The model.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Sets the field of the current row to the text (setFieldText); the same text again changes nothing.
    // False for any other row, on a closed data set and when the data set refuses the change.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    void opened();                 // after open(): rows and fields are new
    void closed();                 // after close()
    void currentChanged(int row);  // the cursor moved, or another record now stands at its index
    void stateChanged(DbQuery::State state);

private:
    // The one table the fields come from; throws DbError when there is none or more than one.
    static QString baseTable(const QSqlRecord &fields);
    QString primaryKey(const QString &table) const;
    void setState(State state);
    void dropCurrentRow(); // removes the current row from memory only
    void moveTo(int row);
    void markChanged(int row);
    void fieldsChanged(int row, const DbRow &before);
    void checkActive() const;
    void checkField(int field) const;
    void checkRow(int row) const;
    int leaveRow(int target);
    int keyField(const QString &key) const;
    void insertRowAt(int row);
    // A field the row left in the file, as a row of that one field read from the file again.
    DbRow fromFile(const DbRow &row, int field) const;
    void forgetLastResult();

    DbConnection *m_connection = nullptr;
    QStringList m_sql;
    QList<QPair<QString, QVariant>> m_parameters;
    QSqlRecord m_fields; // names, and the table each column comes from
    DbRowStore m_store;  // the bytes of the rows read
    QList<DbRow> m_rows;
    DbRow m_saved;       // the current row as it was before edit()
    QList<QByteArray> m_fileReads; // for each field, the statement reading its long text back
    int m_fileKey = -1;            // the field holding the key they read by

    // What a result read from the main database depends on besides its statement: the changes that
    // other connections committed, the schema, and the rows this connection changed. Invalid when the
    // engine does not say.
    struct Versions {
        qint64 data = -1;
        qint64 schema = -1;
        qint64 changes = -1;
        bool valid() const { return data >= 0 && schema >= 0; }
        bool operator==(const Versions &) const = default;
    };
    static Versions versionsOf(sqlite3 *db);

    // The last result read, and its rows while the data set is closed: what the next open() takes
    // over when it would read the same rows again.
    struct LastResult {
        QByteArray program; // the statement's plain program; empty when it is not one
        Versions versions;
        QList<QByteArray> fileReads;
        int fileKey = -1;
    };
    LastResult m_last;
    QList<DbRow> m_lastRows;
    State m_state = State::Inactive;
    int m_row = -1;
    bool m_bof = true;
    bool m_eof = true;
    bool m_modified = false;
};
