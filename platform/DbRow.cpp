#include "DbRow.h"

#include <QLocale>

#include <sqlite3.h>

#include <cstring>
#include <vector>

namespace {

using Type = DbRow::Type;

bool hasLength(Type type)
{
    return type == Type::Text || type == Type::Blob;
}

template <typename Number>
Number read(const char *at)
{
    Number number;
    std::memcpy(&number, at, sizeof number);
    return number;
}

template <typename Number>
QByteArrayView bytesOf(const Number &number)
{
    return QByteArrayView(reinterpret_cast<const char *>(&number), sizeof number);
}

void append(QByteArray &data, Type type, QByteArrayView value)
{
    data.append(char(type));
    if (hasLength(type)) {
        const auto length = quint32(value.size());
        data.append(bytesOf(length));
    }
    data.append(value);
}

// Whether field `f` of the row the statement stands on, a text, stays in the file.
bool leftInFile(sqlite3_stmt *statement, int f, const QList<bool> *inFile)
{
    return inFile && inFile->at(f) && sqlite3_column_bytes(statement, f) >= DbRow::LongText;
}

} // namespace

DbRow DbRow::nulls(int fields)
{
    DbRow row;
    row.m_data = QByteArray(fields, char(Type::Null));
    return row;
}

qsizetype DbRow::readFields(sqlite3_stmt *statement, int fields, const QList<bool> *inFile, Field *to)
{
    qsizetype size = 0;
    for (int f = 0; f < fields; ++f) {
        Field &field = to[f];
        field.data = nullptr;
        field.bytes = 0;
        switch (sqlite3_column_type(statement, f)) {
        case SQLITE_INTEGER: {
            const qint64 integer = sqlite3_column_int64(statement, f);
            field.type = Type::Integer;
            std::memcpy(field.number, &integer, sizeof integer);
            break;
        }
        case SQLITE_FLOAT: {
            const double real = sqlite3_column_double(statement, f);
            field.type = Type::Real;
            std::memcpy(field.number, &real, sizeof real);
            break;
        }
        case SQLITE_TEXT:
            // The file holds UTF-8, so the size asked first is the size of the text as read.
            if (leftInFile(statement, f, inFile)) {
                field.type = Type::InFile;
                break;
            }
            field.type = Type::Text;
            field.data = sqlite3_column_text(statement, f); // as UTF-8, before its size is asked
            field.bytes = std::size_t(sqlite3_column_bytes(statement, f));
            break;
        case SQLITE_BLOB:
            field.type = Type::Blob;
            field.data = sqlite3_column_blob(statement, f);
            field.bytes = std::size_t(sqlite3_column_bytes(statement, f));
            break;
        default:
            field.type = Type::Null;
            break;
        }
        size += 1 + (field.type == Type::Integer || field.type == Type::Real ? 8 : 0)
            + (hasLength(field.type) ? 4 + qsizetype(field.bytes) : 0);
    }
    return size;
}

void DbRow::pack(const Field *fields, int count, char *to)
{
    for (int f = 0; f < count; ++f) {
        const Field &field = fields[f];
        *to++ = char(field.type);
        if (field.type == Type::Integer || field.type == Type::Real) {
            std::memcpy(to, field.number, 8);
            to += 8;
        } else if (hasLength(field.type)) {
            const auto length = quint32(field.bytes);
            std::memcpy(to, &length, sizeof length);
            to += sizeof length;
            if (field.bytes > 0)
                std::memcpy(to, field.data, field.bytes);
            to += field.bytes;
        }
    }
}

DbRow DbRow::copy(sqlite3_stmt *statement, int fields)
{
    std::vector<Field> fieldsRead(std::size_t(fields), Field{});
    DbRow row;
    row.m_data.resize(readFields(statement, fields, nullptr, fieldsRead.data()));
    pack(fieldsRead.data(), fields, row.m_data.data());
    return row;
}

DbRow DbRow::view(const char *packed, qsizetype size)
{
    DbRow row;
    row.m_data = QByteArray::fromRawData(packed, size);
    return row;
}

DbRow::Span DbRow::span(int field) const
{
    Span span;
    const char *data = m_data.constData();
    for (int f = 0;; ++f) {
        const auto type = Type(data[span.at]);
        span.size = 1;
        if (type == Type::Integer || type == Type::Real)
            span.size += 8;
        else if (hasLength(type))
            span.size += 4 + read<quint32>(data + span.at + 1);
        if (f == field)
            return span;
        span.at += span.size;
    }
}

DbRow::Type DbRow::type(int field) const
{
    return Type(m_data.at(span(field).at));
}

QString DbRow::text(int field) const
{
    const Span s = span(field);
    const char *at = m_data.constData() + s.at;
    switch (Type(*at)) {
    case Type::Integer:
        return QString::number(read<qint64>(at + 1));
    case Type::Real:
        return QString::number(read<double>(at + 1), 'g', QLocale::FloatingPointShortest);
    case Type::Text:
    case Type::Blob:
        return QString::fromUtf8(at + 5, s.size - 5);
    case Type::Null:
    case Type::InFile:
        break;
    }
    return QString();
}

QVariant DbRow::value(int field) const
{
    const Span s = span(field);
    const char *at = m_data.constData() + s.at;
    switch (Type(*at)) {
    case Type::Integer:
        return QVariant(qlonglong(read<qint64>(at + 1)));
    case Type::Real:
        return QVariant(read<double>(at + 1));
    case Type::Text:
        return QVariant(QString::fromUtf8(at + 5, s.size - 5));
    case Type::Blob:
        return QVariant(QByteArray(at + 5, s.size - 5));
    case Type::Null:
    case Type::InFile:
        break;
    }
    return QVariant();
}

void DbRow::setText(int field, QStringView text)
{
    if (text.isEmpty())
        replace(field, Type::Null, {});
    else
        replace(field, Type::Text, text.toUtf8());
}

void DbRow::setInteger(int field, qint64 integer)
{
    replace(field, Type::Integer, bytesOf(integer));
}

bool DbRow::sameField(const DbRow &other, int field) const
{
    const Span mine = span(field);
    const Span theirs = other.span(field);
    return QByteArrayView(m_data).sliced(mine.at, mine.size) == QByteArrayView(other.m_data).sliced(theirs.at, theirs.size);
}

void DbRow::replace(int field, Type type, QByteArrayView value)
{
    const Span s = span(field);
    QByteArray packed;
    append(packed, type, value);
    m_data.replace(s.at, s.size, packed);
}
