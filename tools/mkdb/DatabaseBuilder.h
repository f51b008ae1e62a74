// DatabaseBuilder: turns the idiom collection into the program's database file.
//
// The collection is a JSON array of objects with the keys 标题 (idiom), 读音 (pinyin), 故事 (story)
// and 出自 (source); the story and the source may be null. The database holds one table, `data`,
// with the entries numbered 1..N in the order of the array and every story stored enciphered:
// code page 936 bytes, zero bytes up to a multiple of 8, DES under the folded story key block by block,
// upper-case hexadecimal. A null story stays null.
//
// The whole collection is checked before anything is written, and every problem is reported with the
// entry's position (from 1) and title. The output file is replaced only by a completely written
// database; on any failure it is left as it was.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace DatabaseBuilder {

// The story key that the program uses unless it is set otherwise.
inline constexpr char defaultKey[] = "51870926";

// The longest text, in characters, that the 标题, 读音 and 出自 columns take.
inline constexpr int maxColumnLength = 255;

struct Entry {
    QString title;                // 标题
    QString pinyin;               // 读音
    std::optional<QString> story; // 故事, plain text
    std::optional<QString> source; // 出自
};

// The statement that creates the table.
QString tableSchema();

// Reads and checks the collection. Each problem is appended to `errors` as one line; the entries are
// returned only when there was none.
QList<Entry> parseSource(const QByteArray &json, QStringList &errors);

// The stored form of a story under the key string (taken as bytes, as the program folds it).
QString encipherStory(QStringView story, const QByteArray &key);

// Writes the database to outputPath, through a new file in the same folder that replaces the output
// only once it is complete. Returns the reason of a failure, or an empty string.
QString writeDatabase(const QList<Entry> &entries, const QString &outputPath, const QByteArray &key);

// The whole run: reads the collection at sourcePath, checks it and writes outputPath under the story
// key. Returns every problem, or an empty list on success.
QStringList build(const QString &sourcePath, const QString &outputPath, const QString &key);

} // namespace DatabaseBuilder
