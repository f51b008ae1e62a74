#include "DbQuery.h"

#include "DbConnection.h"
#include "DbError.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>

#include <sqlite3.h>

#include <QSet>

#include <algorithm>
#include <memory>

namespace {

// An identifier as SQLite reads it between double quotes.
QString quoted(const QString &identifier)
{
    QString text = identifier;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The engine's last failure on the connection, as Qt's driver reports one.
QSqlError engineError(sqlite3 *db)
{
    return QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError,
                     QString::number(sqlite3_extended_errcode(db)));
}

struct FinalizeStatement {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Binds a parameter as the engine would store the value: integers (and booleans), reals, bytes as a
// blob, null, and anything else as its text.
void bind(sqlite3_stmt *statement, int at, const QVariant &value)
{
    if (value.isNull()) {
        sqlite3_bind_null(statement, at);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        sqlite3_bind_int64(statement, at, value.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(statement, at, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob64(statement, at, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text64(statement, at, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
        break;
    }
    }
}

// How a statement's long texts can stay in the file: the fields whose long texts may be left there,
// the field that holds the key to find them again by, and for each such field the statement that
// reads it back.
struct FileTexts {
    QList<bool> inFile;
    QList<QByteArray> reads;
    int keyAt = -1;
};

// The text of the first column of the statement's only row; empty when it gives none or several.
QString firstText(sqlite3 *db, const QByteArray &sql, const QString &parameter)
{
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &prepared, nullptr) != SQLITE_OK)
        return QString();
    const Statement owner(prepared);
    const QByteArray bytes = parameter.toUtf8();
    sqlite3_bind_text64(prepared, 1, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (sqlite3_step(prepared) != SQLITE_ROW)
        return QString();
    const QString first = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(prepared, 0)));
    return sqlite3_step(prepared) == SQLITE_DONE ? first : QString(); // only when it is the only row
}

// The program the engine compiles a statement to: its text; whether it is plain, that is, it only reads
// tables and indexes of the main database and compares and copies what it reads (no function,
// parameter, sorting or writing), so that the same plain program over an unchanged database gives the
// same rows; and the root pages of the b-trees of the main database it opens.
struct Program {
    QByteArray text;
    bool plain = false;
    QList<qint64> opened;
};

Program programOf(sqlite3 *db, const QByteArray &statement)
{
    static const QSet<QByteArrayView> plainSteps = {
        "Init", "Goto", "Halt", "Transaction", "OpenRead", "Rewind", "Last", "Next", "Prev", "Rowid",
        "Column", "ResultRow", "Integer", "Int64", "Real", "String8", "String", "Null", "Copy", "SCopy",
        "Move", "Eq", "Ne", "Lt", "Le", "Gt", "Ge", "If", "IfNot", "IsNull", "NotNull", "SeekRowid",
        "NotExists", "SeekGE", "SeekGT", "SeekLE", "SeekLT", "IdxGE", "IdxGT", "IdxLE", "IdxLT", "IdxRowid",
        "DeferredSeek", "Affinity", "RealAffinity", "ColumnsUsed", "Explain", "Noop", "MustBeInt",
        "IfPos", "DecrJumpZero", "IfNotZero", "OffsetLimit", "Once"};
    Program program;
    const QByteArray sql = "EXPLAIN " + statement;
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &prepared, nullptr) != SQLITE_OK)
        return program;
    const Statement owner(prepared);
    program.plain = true;
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(prepared)) == SQLITE_ROW) {
        const QByteArrayView opcode(reinterpret_cast<const char *>(sqlite3_column_text(prepared, 1)));
        const bool inMain = sqlite3_column_int(prepared, 4) == 0; // p3 of an open: the database
        if (opcode == "OpenRead" || opcode == "OpenWrite") {
            if (inMain)
                program.opened.append(sqlite3_column_int64(prepared, 3)); // p2: the root page
            else
                program.plain = false;
        }
        if (!plainSteps.contains(opcode))
            program.plain = false;
        for (int column = 1; column <= 6; ++column) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(prepared, column));
            program.text.append(text ? text : "").append(column < 6 ? ' ' : '\n');
        }
    }
    if (result != SQLITE_DONE)
        program = Program();
    return program;
}

// Long texts may stay in the file when the statement's columns come from one table of the main
// database (`table`, whose one-column primary key is `key`; either empty when there is none), whose
// program reads that table once, and which reads the key: a text is then found again by the key its
// row holds. Any other statement keeps every text.
FileTexts fileTextsOf(sqlite3 *db, sqlite3_stmt *statement, const Program &program, const QString &table,
                      const QString &key)
{
    FileTexts none;
    if (table.isEmpty() || key.isEmpty())
        return none;
    const int fields = sqlite3_column_count(statement);
    for (int f = 0; f < fields; ++f) {
        const bool fromTable = sqlite3_column_table_name(statement, f) != nullptr;
        if (fromTable && qstrcmp(sqlite3_column_database_name(statement, f), "main") != 0)
            return none;
    }
    bool found = false;
    const QByteArray rootPageOf = "SELECT rootpage FROM main.sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE";
    const qint64 rootPage = firstText(db, rootPageOf, table).toLongLong(&found);
    if (!found || program.opened.count(rootPage) != 1)
        return none;

    FileTexts texts;
    texts.inFile.fill(false, fields);
    texts.reads.resize(fields);
    for (int f = 0; f < fields; ++f) {
        const char *origin = sqlite3_column_origin_name(statement, f);
        if (origin && QString::fromUtf8(origin).compare(key, Qt::CaseInsensitive) == 0)
            texts.keyAt = f;
    }
    if (texts.keyAt < 0)
        return none;
    for (int f = 0; f < fields; ++f) {
        const char *origin = sqlite3_column_origin_name(statement, f);
        if (!origin || f == texts.keyAt)
            continue;
        texts.inFile[f] = true;
        texts.reads[f] = QStringLiteral("SELECT %1 FROM main.%2 WHERE %3 = ?1")
                             .arg(quoted(QString::fromUtf8(origin)), quoted(table), quoted(key))
                             .toUtf8();
    }
    return texts;
}

struct WriteResult {
    int rowsAffected = 0;
    QVariant lastInsertId;
};

// Runs one writing statement with positional values; the statement text never holds a value.
WriteResult runWrite(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(db);
    if (!query.prepare(sql))
        throw DbError::fromEngine(QStringLiteral("The change cannot be written"), query.lastError());
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw DbError::fromEngine(QStringLiteral("The change cannot be written"), query.lastError());
    return {query.numRowsAffected(), query.lastInsertId()};
}

} // namespace

DbQuery::DbQuery(QObject *parent) : QAbstractTableModel(parent) {}

DbQuery::~DbQuery() = default;

void DbQuery::setConnection(DbConnection *connection)
{
    if (connection == m_connection)
        return;
    close();
    forgetLastResult();
    if (m_connection)
        disconnect(m_connection, nullptr, this, nullptr);
    m_connection = connection;
    if (m_connection) {
        // What was read through a connection means nothing to the next one.
        connect(m_connection, &DbConnection::aboutToClose, this, [this] {
            close();
            forgetLastResult();
        });
        connect(m_connection, &QObject::destroyed, this, [this] { m_connection = nullptr; });
    }
}

void DbQuery::setParameter(const QString &name, const QVariant &value)
{
    const QString key = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    for (auto &parameter : m_parameters) {
        if (parameter.first == key) {
            parameter.second = value;
            return;
        }
    }
    m_parameters.append({key, value});
}

void DbQuery::clearParameters()
{
    m_parameters.clear();
}

void DbQuery::open()
{
    if (active())
        return;
    if (!m_connection)
        throw DbError(QStringLiteral("The query has no connection."));
    const QString text = statement();
    if (text.trimmed().isEmpty())
        throw DbError(QStringLiteral("The query has no statement."));
    m_connection->open();
    sqlite3 *db = m_connection->handle();
    if (!db)
        throw DbError(QStringLiteral("The query needs an SQLite connection."));

    // The rows are read through the engine directly: each one straight into its packed form.
    const QByteArray utf8 = text.toUtf8();
    sqlite3_stmt *prepared = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &prepared, &tail) != SQLITE_OK)
        throw DbError::fromEngine(QStringLiteral("The statement cannot be run"), engineError(db));
    const Statement owner(prepared);
    if (!owner)
        throw DbError(QStringLiteral("The query has no statement."));
    if (!QByteArrayView(tail, utf8.constData() + utf8.size() - tail).trimmed().isEmpty())
        throw DbError(QStringLiteral("The statement cannot be run: it holds more than one statement."));
    const int fields = sqlite3_column_count(prepared);
    if (fields == 0)
        throw DbError(QStringLiteral("The statement returns no rows."));

    for (int at = 1; at <= sqlite3_bind_parameter_count(prepared); ++at) {
        const QString name = QString::fromUtf8(sqlite3_bind_parameter_name(prepared, at)).mid(1);
        const auto parameter = std::find_if(m_parameters.cbegin(), m_parameters.cend(),
                                            [&](const auto &p) { return !name.isEmpty() && p.first == name; });
        bind(prepared, at, parameter == m_parameters.cend() ? QVariant() : parameter->second);
    }

    QSqlRecord record;
    for (int f = 0; f < fields; ++f)
        record.append(QSqlField(QString::fromUtf8(sqlite3_column_name(prepared, f)), QMetaType(),
                                QString::fromUtf8(sqlite3_column_table_name(prepared, f))));
    const Program compiled = programOf(db, utf8);
    // The long texts of the table's rows (the stories) stay in the file until they are asked for: the
    // rows in memory hold what a list shows, and opening reads no more than that into memory.
    QString table;
    QString key;
    try {
        table = baseTable(record);
        key = primaryKey(table);
    } catch (const DbError &) {
        // No table to find the rows in again: every text stays in memory.
    }
    FileTexts fileTexts = fileTextsOf(db, prepared, compiled, table, key);
    const QList<bool> *inFile = fileTexts.keyAt >= 0 ? &fileTexts.inFile : nullptr;

    // The rows kept from the last result are these rows when the statement compiles to the same plain
    // program as that one's and nothing in the database has changed since it was read.
    const QByteArray program = compiled.plain ? compiled.text : QByteArray();
    const Versions versions = versionsOf(db);
    QList<DbRow> rows = std::move(m_lastRows);
    const bool same = !program.isEmpty() && versions.valid() && program == m_last.program
        && versions == m_last.versions && fileTexts.reads == m_last.fileReads && fileTexts.keyAt == m_last.fileKey;
    m_last = LastResult();
    if (!same) {
        // The blocks of the rows kept, and the room they took in the list, are free for these.
        rows.clear();
        m_store.clear();
        int result = SQLITE_ROW;
        while ((result = sqlite3_step(prepared)) == SQLITE_ROW)
            rows.append(m_store.add(prepared, fields, inFile));
        if (result != SQLITE_DONE)
            throw DbError::fromEngine(QStringLiteral("The rows cannot be read"), engineError(db));
        m_store.trim();
    }
    m_last.program = program;
    m_last.versions = versions;

    beginResetModel();
    m_fields = std::move(record);
    m_rows = std::move(rows);
    m_fileReads = std::move(fileTexts.reads);
    m_fileKey = fileTexts.keyAt;
    m_saved = DbRow();
    m_modified = false;
    m_row = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    m_state = State::Browse;
    endResetModel();
    emit stateChanged(m_state);
    emit opened();
    emit currentChanged(m_row);
}

void DbQuery::close()
{
    if (!active())
        return;
    const bool hadRow = m_row >= 0;
    beginResetModel();
    m_fields.clear();
    // Rows that stand as they were read are kept for an open() that would read the same again.
    if (m_state == State::Browse && !m_last.program.isEmpty()) {
        m_lastRows = std::move(m_rows);
        m_last.fileReads = std::move(m_fileReads);
        m_last.fileKey = m_fileKey;
    } else {
        forgetLastResult();
    }
    m_rows.clear();
    m_fileReads.clear();
    m_fileKey = -1;
    m_saved = DbRow();
    m_modified = false;
    m_row = -1;
    m_bof = true;
    m_eof = true;
    m_state = State::Inactive;
    endResetModel();
    emit stateChanged(m_state);
    if (hadRow)
        emit currentChanged(m_row);
    emit closed();
}

int DbQuery::recordCount() const
{
    return int(m_rows.size());
}

void DbQuery::setRecNo(int row)
{
    checkActive();
    checkRow(row);
    if (row == m_row)
        return;
    const int target = leaveRow(row);
    m_bof = m_rows.isEmpty();
    m_eof = m_rows.isEmpty();
    moveTo(target);
}

void DbQuery::moveBy(int distance)
{
    checkActive();
    if (m_rows.isEmpty()) {
        m_bof = true;
        m_eof = true;
        return;
    }
    const qint64 lastRow = m_rows.size() - 1;
    const qint64 wanted = qint64(m_row) + distance;
    const int row = leaveRow(int(std::clamp(wanted, qint64(0), lastRow)));
    m_bof = wanted < 0 || m_rows.isEmpty();
    m_eof = wanted > lastRow || m_rows.isEmpty();
    moveTo(row);
}

void DbQuery::first()
{
    checkActive();
    const int row = leaveRow(0);
    m_bof = true;
    m_eof = m_rows.isEmpty();
    moveTo(row);
}

void DbQuery::last()
{
    checkActive();
    const int row = leaveRow(int(m_rows.size()) - 1);
    m_bof = m_rows.isEmpty();
    m_eof = true;
    moveTo(row);
}

int DbQuery::fieldCount() const
{
    return m_fields.count();
}

QString DbQuery::fieldName(int field) const
{
    checkField(field);
    return m_fields.fieldName(field);
}

int DbQuery::fieldIndex(const QString &name) const
{
    for (int f = 0; f < m_fields.count(); ++f) {
        if (m_fields.fieldName(f).compare(name, Qt::CaseInsensitive) == 0)
            return f;
    }
    return -1;
}

QString DbQuery::fieldText(int field) const
{
    checkField(field);
    if (m_row < 0)
        return QString();
    return text(m_row, field);
}

QString DbQuery::text(int row, int field) const
{
    checkField(field);
    checkRow(row);
    const DbRow &r = m_rows.at(row);
    return r.type(field) == DbRow::Type::InFile ? fromFile(r, field).text(0) : r.text(field);
}

QVariant DbQuery::value(int row, int field) const
{
    checkField(field);
    checkRow(row);
    const DbRow &r = m_rows.at(row);
    return r.type(field) == DbRow::Type::InFile ? fromFile(r, field).value(0) : r.value(field);
}

void DbQuery::edit()
{
    checkActive();
    if (m_state != State::Browse)
        return;
    if (m_rows.isEmpty()) {
        insert();
        return;
    }
    m_saved = m_rows.at(m_row);
    m_modified = false;
    setState(State::Edit);
}

void DbQuery::insert()
{
    checkActive();
    const int row = leaveRow(m_row);
    insertRowAt(std::max(row, 0));
}

void DbQuery::append()
{
    checkActive();
    leaveRow(m_row);
    insertRowAt(int(m_rows.size()));
}

void DbQuery::insertRowAt(int row)
{
    const int previous = m_row;
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(row, DbRow::nulls(fieldCount()));
    m_saved = DbRow();
    m_modified = false;
    m_row = row;
    m_bof = false;
    m_eof = false;
    const bool stateChanges = m_state != State::Insert;
    m_state = State::Insert;
    endInsertRows();
    // The row that was current moved down when the new one went in before it.
    markChanged(previous >= row ? previous + 1 : previous);
    if (stateChanges)
        emit stateChanged(m_state);
    emit currentChanged(m_row);
}

void DbQuery::setFieldText(int field, const QString &text)
{
    checkActive();
    checkField(field);
    if (m_state == State::Browse)
        edit();
    m_rows[m_row].setText(field, text);
    m_modified = true;
    emit dataChanged(index(m_row, field), index(m_row, field), {Qt::DisplayRole, Qt::EditRole});
}

void DbQuery::post()
{
    checkActive();
    if (m_state == State::Browse)
        return;
    DbRow &row = m_rows[m_row];

    if (m_state == State::Edit) {
        // Only the fields whose value differs from the one read are written.
        QStringList assignments;
        QVariantList values;
        for (int f = 0; f < fieldCount(); ++f) {
            if (!row.sameField(m_saved, f)) {
                assignments.append(quoted(m_fields.fieldName(f)) + QStringLiteral(" = ?"));
                values.append(row.value(f));
            }
        }
        if (!assignments.isEmpty()) {
            const QString table = baseTable(m_fields);
            const QString key = primaryKey(table);
            values.append(m_saved.value(keyField(key)));
            const WriteResult result = runWrite(m_connection->database(),
                QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                    .arg(quoted(table), assignments.join(QStringLiteral(", ")), quoted(key)),
                values);
            if (result.rowsAffected == 0)
                throw DbError(QStringLiteral("The row to change is no longer in table \"%1\".").arg(table));
        }
        m_saved = DbRow();
        m_modified = false;
        setState(State::Browse);
        return;
    }

    // Insert: the fields that were set; the engine numbers the key when it was not set.
    const QString table = baseTable(m_fields);
    const QString key = primaryKey(table);
    QStringList columns;
    QStringList marks;
    QVariantList values;
    for (int f = 0; f < fieldCount(); ++f) {
        if (!row.isNull(f)) {
            columns.append(quoted(m_fields.fieldName(f)));
            marks.append(QStringLiteral("?"));
            values.append(row.value(f));
        }
    }
    const QString sql = columns.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(table))
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(quoted(table), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    const WriteResult result = runWrite(m_connection->database(), sql, values);
    const int keyAt = fieldIndex(key);
    m_modified = false;
    if (keyAt >= 0 && row.isNull(keyAt)) {
        row.setInteger(keyAt, result.lastInsertId.toLongLong());
        emit dataChanged(index(m_row, keyAt), index(m_row, keyAt), {Qt::DisplayRole, Qt::EditRole});
    }
    setState(State::Browse);
}

void DbQuery::cancel()
{
    if (m_state == State::Edit) {
        const DbRow changed = m_rows.at(m_row);
        m_rows[m_row] = m_saved;
        m_saved = DbRow();
        m_modified = false;
        fieldsChanged(m_row, changed);
        setState(State::Browse);
    } else if (m_state == State::Insert) {
        dropCurrentRow();
    }
}

void DbQuery::remove()
{
    checkActive();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_rows.isEmpty())
        throw DbError(QStringLiteral("There is no row to delete."));
    const QString table = baseTable(m_fields);
    const QString key = primaryKey(table);
    const int keyAt = keyField(key);
    const QVariant keyValue = (m_state == State::Edit ? m_saved : m_rows.at(m_row)).value(keyAt);
    runWrite(m_connection->database(),
             QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quoted(table), quoted(key)), {keyValue});

    dropCurrentRow();
}

void DbQuery::dropCurrentRow()
{
    // The cursor stays at the same place, or on the new last row.
    beginRemoveRows(QModelIndex(), m_row, m_row);
    m_rows.removeAt(m_row);
    m_saved = DbRow();
    m_modified = false;
    m_row = std::min(m_row, int(m_rows.size()) - 1);
    m_bof = m_rows.isEmpty();
    m_eof = m_rows.isEmpty();
    const bool stateChanges = m_state != State::Browse;
    m_state = State::Browse;
    endRemoveRows();
    markChanged(m_row);
    if (stateChanges)
        emit stateChanged(m_state);
    emit currentChanged(m_row);
}

// --- The model -------------------------------------------------------------------------------------

int DbQuery::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : recordCount();
}

int DbQuery::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : fieldCount();
}

QVariant DbQuery::data(const QModelIndex &index, int role) const
{
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    try {
        return text(index.row(), index.column());
    } catch (const DbError &) {
        return QVariant(); // a text the file no longer gives shows as empty
    }
}

QVariant DbQuery::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return section < fieldCount() ? QVariant(m_fields.fieldName(section)) : QVariant();
    if (section != m_row)
        return QString();
    switch (m_state) {
    case State::Browse:
        return QStringLiteral("▶");
    case State::Edit:
        return QStringLiteral("I");
    case State::Insert:
        return QStringLiteral("*");
    case State::Inactive:
        break;
    }
    return QString();
}

Qt::ItemFlags DbQuery::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

bool DbQuery::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !active() || !checkIndex(index, CheckIndexOption::IndexIsValid)
        || index.row() != m_row)
        return false;
    const QString text = value.toString();
    // Writing the same text again would mark the row changed and post it for nothing.
    if (fieldText(index.column()) == text)
        return true;
    try {
        setFieldText(index.column(), text);
    } catch (const DbError &) {
        return false;
    }
    return true;
}

// --- Helpers ---------------------------------------------------------------------------------------

DbQuery::Versions DbQuery::versionsOf(sqlite3 *db)
{
    Versions versions;
    bool ok = false;
    const qint64 data = firstText(db, "PRAGMA main.data_version", QString()).toLongLong(&ok);
    if (!ok)
        return versions;
    const qint64 schema = firstText(db, "PRAGMA main.schema_version", QString()).toLongLong(&ok);
    if (!ok)
        return versions;
    return {data, schema, sqlite3_total_changes64(db)};
}

void DbQuery::forgetLastResult()
{
    m_last = LastResult();
    m_lastRows.clear();
    m_store.clear();
}

DbRow DbQuery::fromFile(const DbRow &row, int field) const
{
    sqlite3 *db = m_connection ? m_connection->handle() : nullptr;
    if (!db)
        throw DbError(QStringLiteral("The connection is closed."));
    const QByteArray &sql = m_fileReads.at(field);
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &prepared, nullptr) != SQLITE_OK)
        throw DbError::fromEngine(QStringLiteral("The field cannot be read"), engineError(db));
    const Statement owner(prepared);
    bind(prepared, 1, row.value(m_fileKey));
    switch (sqlite3_step(prepared)) {
    case SQLITE_ROW:
        return DbRow::copy(prepared, 1);
    case SQLITE_DONE:
        throw DbError(QStringLiteral("The row of field \"%1\" is no longer in the file.").arg(m_fields.fieldName(field)));
    default:
        throw DbError::fromEngine(QStringLiteral("The field cannot be read"), engineError(db));
    }
}

QString DbQuery::baseTable(const QSqlRecord &fields)
{
    // The table the engine says the statement's columns come from.
    QString table;
    for (int f = 0; f < fields.count(); ++f) {
        const QString from = fields.field(f).tableName();
        if (from.isEmpty())
            continue;
        if (!table.isEmpty() && from != table)
            throw DbError(QStringLiteral("The statement reads more than one table; there is none to write to."));
        table = from;
    }
    if (table.isEmpty())
        throw DbError(QStringLiteral("The statement names no table to write to."));
    return table;
}

QString DbQuery::primaryKey(const QString &table) const
{
    if (!m_connection || !m_connection->connected())
        throw DbError(QStringLiteral("The connection is closed."));
    const QSqlIndex index = m_connection->database().primaryIndex(table);
    if (index.count() != 1)
        throw DbError(QStringLiteral("Table \"%1\" has no single-column primary key to find its rows by.")
                          .arg(table));
    return index.fieldName(0);
}

int DbQuery::keyField(const QString &key) const
{
    const int field = fieldIndex(key);
    if (field < 0)
        throw DbError(QStringLiteral("The statement does not read the key column \"%1\".").arg(key));
    return field;
}

void DbQuery::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    markChanged(m_row);
    emit stateChanged(state);
}

void DbQuery::moveTo(int row)
{
    if (row == m_row)
        return;
    const int previous = m_row;
    m_row = row;
    markChanged(previous);
    markChanged(row);
    emit currentChanged(row);
}

void DbQuery::markChanged(int row)
{
    if (row >= 0 && row < m_rows.size())
        emit headerDataChanged(Qt::Vertical, row, row);
}

// Announces the fields of `row` that differ from `before`, as one span of cells.
void DbQuery::fieldsChanged(int row, const DbRow &before)
{
    int firstField = -1;
    int lastField = -1;
    for (int f = 0; f < fieldCount(); ++f) {
        if (!m_rows.at(row).sameField(before, f)) {
            firstField = firstField < 0 ? f : firstField;
            lastField = f;
        }
    }
    if (firstField >= 0)
        emit dataChanged(index(row, firstField), index(row, lastField), {Qt::DisplayRole, Qt::EditRole});
}

void DbQuery::checkActive() const
{
    if (!active())
        throw DbError(QStringLiteral("Cannot perform this operation on a closed data set."));
}

void DbQuery::checkField(int field) const
{
    if (field < 0 || field >= fieldCount())
        throw DbError(QStringLiteral("There is no field %1.").arg(field));
}

void DbQuery::checkRow(int row) const
{
    if (row < 0 || row >= m_rows.size())
        throw DbError(QStringLiteral("There is no row %1.").arg(row));
}

int DbQuery::leaveRow(int target)
{
    if (m_state == State::Browse)
        return target;
    if (m_modified) {
        post();
        return target;
    }
    // Nothing was set: drop the change. An inserted row goes, so rows after it move up by one.
    const bool rowGoes = m_state == State::Insert;
    const int gone = m_row;
    cancel();
    if (rowGoes && target > gone)
        --target;
    return std::min(target, int(m_rows.size()) - 1);
}
