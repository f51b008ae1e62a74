// DbRow: one row of a query's result with its fields packed into a single byte array.
//
// Each field is a type byte followed by its value: nothing for null, 8 bytes for an integer or a real
// number, and a 4-byte length with the bytes for text (UTF-8, as the engine stores it) and blobs. Text
// becomes a QString only when it is asked for, so a row costs about what the file holds. Fields are
// addressed by position; a row does not know how many it has, so every position passed must exist.
//
// A row read from the engine is a view of bytes that a DbRowStore keeps (copies of it are views too);
// a row that is changed gets bytes of its own.
//
// A long text may be left in the file when the row is read (InFile): the row then holds only its type
// byte, and its reader fetches the text from the file when it is asked for.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstddef>

struct sqlite3_stmt;

class DbRow final {
public:
    enum class Type : char { Null, Integer, Real, Text, Blob, InFile };
    // A text of at least this many bytes (UTF-8) may be left in the file.
    static constexpr int LongText = 256;

    DbRow() = default;
    static DbRow nulls(int fields);
    // One field of the row a statement stands on, as the engine gives it.
    struct Field {
        Type type = Type::Null;
        const void *data = nullptr; // of a text or blob, valid until the statement moves on
        std::size_t bytes = 0;
        char number[8] = {};        // of an integer or a real number
    };
    // Reads the fields of the row the statement stands on after a step that gave SQLITE_ROW into `to`
    // (`fields` of them), and gives the size of their packed form. A long text of a field marked in
    // `inFile` (when given, one mark for each field) is left in the file.
    static qsizetype readFields(sqlite3_stmt *statement, int fields, const QList<bool> *inFile, Field *to);
    // Writes the packed form of the fields read at `to`.
    static void pack(const Field *fields, int count, char *to);
    // The row the statement stands on, whole, in bytes of its own.
    static DbRow copy(sqlite3_stmt *statement, int fields);
    // A row of packed bytes kept elsewhere, which must outlive it and its copies.
    static DbRow view(const char *packed, qsizetype size);

    Type type(int field) const;
    bool isNull(int field) const { return type(field) == Type::Null; }
    // A field left in the file reads as null here.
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

// A row is its byte array: it moves in memory as one.
Q_DECLARE_TYPEINFO(DbRow, Q_RELOCATABLE_TYPE);
