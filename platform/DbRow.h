// DbRow: one row of a query's result with its fields packed into a single byte array.
//
// Each field is a type byte followed by its value: nothing for null, 8 bytes for an integer or a real
// number, and a 4-byte length with the bytes for text (UTF-8, as the engine stores it) and blobs. Text
// becomes a QString only when it is asked for, so a row costs about what the file holds. Fields are
// addressed by position; a row does not know how many it has, so every position passed must exist.
//
// A row read from the engine is a view of bytes that a DbRowStore keeps (copies of it are views too);
// a row that is changed gets bytes of its own.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

struct sqlite3_stmt;

class DbRow final {
public:
    enum class Type : char { Null, Integer, Real, Text, Blob };

    DbRow() = default;
    static DbRow nulls(int fields);
    // The packed form of the row the statement stands on after a step that gave SQLITE_ROW: its size,
    // and the bytes written at `to`.
    static qsizetype packedSize(sqlite3_stmt *statement, int fields);
    static void pack(sqlite3_stmt *statement, int fields, char *to);
    // A row of packed bytes kept elsewhere, which must outlive it and its copies.
    static DbRow view(const char *packed, qsizetype size);

    Type type(int field) const;
    bool isNull(int field) const { return type(field) == Type::Null; }
    QString text(int field) const;   // "" for null; numbers in their usual text form
    QVariant value(int field) const; // a null QVariant for null; qlonglong, double, QString or QByteArray

    // Empty text makes the field null.
    void setText(int field, QStringView text);
    void setInteger(int field, qint64 integer);

    // Whether the field holds the same type and value in both rows.
    bool sameField(const DbRow &other, int field) const;

private:
    struct Span {
        qsizetype at = 0;   // where the field's type byte stands
        qsizetype size = 0; // type byte and value
    };
    Span span(int field) const;
    void replace(int field, Type type, QByteArrayView value);

    QByteArray m_data;
};
