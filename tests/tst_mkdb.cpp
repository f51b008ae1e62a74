// The database builder: the checks of the idiom collection, the enciphered stories read back through
// the story decoder, and the tessarine-mkdb executable's exit codes, messages and output file.
#include "CodePage936.h"
#include "DatabaseBuilder.h"
#include "Unit_DESCrypt.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <optional>
#include <string>

namespace {

const QString mkdb = QStringLiteral(TESSARINE_MKDB);

struct Run {
    int exitCode = -1;
    QStringList errorLines; // stderr, one problem a line
    QString output;         // stdout
};

Run runMkdb(const QStringList &arguments)
{
    QProcess process;
    process.start(mkdb, arguments);
    Run run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        qWarning("tessarine-mkdb did not finish normally");
        return run;
    }
    run.exitCode = process.exitCode();
    run.errorLines = QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

using Entry = DatabaseBuilder::Entry;

QJsonValue nullable(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QByteArray sourceOf(const QList<Entry> &entries)
{
    QJsonArray array;
    for (const Entry &e : entries) {
        array.append(QJsonObject{{"标题", e.title}, {"读音", e.pinyin}, {"故事", nullable(e.story)},
                                 {"出自", nullable(e.source)}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

// A collection with the stories that matter to the cipher: two-byte characters, the euro sign (one
// byte in code page 936), "<br>" tags, a story of exactly one block, short and long ones, an empty one
// and a null one; and null sources.
QList<Entry> sampleEntries()
{
    const QString longStory = QStringLiteral("楚国有人祭祀，赏给门客一壶酒。门客们商量：大家画蛇，先画成的喝酒。").repeated(12);
    return {
        {"一鸣惊人", "yī míng jīng rén",
         QStringLiteral("战国时，齐威王不理朝政，淳于髡以大鸟为喻劝谏。<br>齐威王答道：此鸟不飞则已，"
                        "一飞冲天；不鸣则已，一鸣惊人。"),
         QStringLiteral("《史记·滑稽列传》")},
        {"一掷千金", "yī zhì qiān jīn", QStringLiteral("他花了100€买下这幅画，€在前€"), std::nullopt},
        {"卧薪尝胆", "wò xīn cháng dǎn", std::nullopt, QStringLiteral("《史记·越王勾践世家》")},
        {"成语故事", "chéng yǔ gù shì", QStringLiteral("成语故事"), std::nullopt}, // 8 bytes: one block
        {"画蛇添足", "huà shé tiān zú", longStory, QStringLiteral("《战国策·齐策二》")},
        {"百发百中", "bǎi fā bǎi zhòng", QStringLiteral("abc"), std::nullopt},
        {"空空如也", "kōng kōng rú yě", QString(), QString()}, // empty, not null, story and source
    };
}

// Reads a table of the database through a plain connection: each row's values, null kept as null.
QList<QVariantList> readRows(const QString &path, const QString &statement)
{
    QList<QVariantList> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (!q.exec(statement))
                qWarning("%s", qPrintable(q.lastError().text()));
            while (q.next()) {
                QVariantList row;
                for (int f = 0; f < q.record().count(); ++f)
                    row.append(q.value(f));
                rows.append(row);
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return rows;
}

QString decipher(const QString &hex, const QByteArray &key)
{
    std::string result;
    Unit_DESCrypt::DecryptHexString(hex.toStdString(), key.toStdString(), result);
    return CodePage936::decode(QByteArrayView(result.data(), qsizetype(result.size())));
}

// One object of a hand-written collection.
QByteArray good(const char *title)
{
    return QByteArray(R"({"标题": ")") + title + R"(", "读音": "pīn yīn", "故事": "故事", "出自": null})";
}

} // namespace

class TestMkdb final : public QObject {
    Q_OBJECT

private slots:
    void badSources_data();
    void badSources();
    void lengthLimits_data();
    void lengthLimits();
    void roundTrip();
    void keyChangesTheStories();
    void sameSourceSameFile();
    void failureLeavesTheOldOutput();
    void successReplacesTheOldOutput();
    void storyLineBreaksAndPairedSurrogatesAreKept();
    void replacedOutputKeepsItsMode();
    void newOutputHasTheModeOfANewFile_data();
    void newOutputHasTheModeOfANewFile();
    void interruptedBuildLeavesNothing_data();
    void interruptedBuildLeavesNothing();
    void commandLine_data();
    void commandLine();
};

void TestMkdb::badSources_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QStringList>("lines"); // a fragment of each line of the error output, in order

    const QString long256 = QString(256, QChar(0x6C34));
    const QByteArray long256Utf8 = long256.toUtf8();
    const QString shownLongTitle = QString(20, QChar(0x6C34)) + QStringLiteral("…");

    QTest::newRow("malformed JSON: its line")
        << QByteArray("[\n  " + good("一鸣惊人") + ",\n  {\"标题\": \"画蛇添足\" \"读音\": \"x\"}\n]")
        << QStringList{"line 3: malformed JSON"};
    QTest::newRow("malformed JSON: trailing comma")
        << QByteArray("[\n" + good("一鸣惊人") + ",\n" + good("画蛇添足") + ",\n]\n")
        << QStringList{"line 4: malformed JSON"};
    QTest::newRow("empty file") << QByteArray() << QStringList{"line 1: malformed JSON"};
    QTest::newRow("not an array") << good("一鸣惊人") << QStringList{"not a JSON array"};
    QTest::newRow("entry not an object")
        << QByteArray("[" + good("一鸣惊人") + ", 42]") << QStringList{"entry 2 (no title): is a number, not an object"};
    QTest::newRow("title missing") << QByteArray(R"([{"读音": "a", "故事": null, "出自": null}])")
                                   << QStringList{"entry 1 (no title): 标题 is missing"};
    QTest::newRow("title blank") << QByteArray(R"([{"标题": "  ", "读音": "a", "故事": null, "出自": null}])")
                                 << QStringList{"entry 1 (no title): 标题 is empty"};
    QTest::newRow("title not text") << QByteArray(R"([{"标题": true, "读音": "a", "故事": null, "出自": null}])")
                                    << QStringList{"entry 1 (no title): 标题 is a boolean, not text"};
    QTest::newRow("title null") << QByteArray(R"([{"标题": null, "读音": "a", "故事": null, "出自": null}])")
                                << QStringList{"entry 1 (no title): 标题 is null, not text"};
    QTest::newRow("pinyin missing") << QByteArray(R"([{"标题": "一鸣惊人", "故事": null, "出自": null}])")
                                    << QStringList{"entry 1 (一鸣惊人): 读音 is missing"};
    QTest::newRow("pinyin empty") << QByteArray(R"([{"标题": "一鸣惊人", "读音": "", "故事": null, "出自": null}])")
                                  << QStringList{"entry 1 (一鸣惊人): 读音 is empty"};
    QTest::newRow("title too long")
        << QByteArray(R"([{"标题": ")" + long256Utf8 + R"(", "读音": "a", "故事": null, "出自": null}])")
        << QStringList{"entry 1 (" + shownLongTitle + "): 标题 is 256 characters long, over the limit of 255"};
    QTest::newRow("pinyin too long")
        << QByteArray(R"([{"标题": "一鸣惊人", "读音": ")" + long256Utf8 + R"(", "故事": null, "出自": null}])")
        << QStringList{"entry 1 (一鸣惊人): 读音 is 256 characters long"};
    QTest::newRow("source too long")
        << QByteArray(R"([{"标题": "一鸣惊人", "读音": "a", "故事": null, "出自": ")" + long256Utf8 + R"("}])")
        << QStringList{"entry 1 (一鸣惊人): 出自 is 256 characters long"};
    QTest::newRow("story outside code page 936")
        << QByteArray(R"([{"标题": "一鸣惊人", "读音": "a", "故事": "吃了🍎和🍎，还有🍐", "出自": null}])")
        << QStringList{"entry 1 (一鸣惊人): 故事 has characters that code page 936 cannot hold: "
                       "'🍎' (U+1F34E), '🍐' (U+1F350)"};
    QTest::newRow("title outside code page 936")
        << QByteArray(R"([{"标题": "一鸣😀人", "读音": "a", "故事": null, "出自": null}])")
        << QStringList{"entry 1 (一鸣😀人): 标题 has characters that code page 936 cannot hold: '😀' (U+1F600)"};
    QTest::newRow("story with NUL")
        << QByteArray(R"([{"标题": "一鸣惊人", "读音": "a", "故事": "前\u0000后", "出自": null}])")
        << QStringList{"entry 1 (一鸣惊人): 故事 contains a NUL character"};
    QTest::newRow("story not text")
        << QByteArray(R"([{"标题": "一鸣惊人", "读音": "a", "故事": ["x"], "出自": null}])")
        << QStringList{"entry 1 (一鸣惊人): 故事 is an array, not text or null"};
    QTest::newRow("source not text")
        << QByteArray(R"([{"标题": "一鸣惊人", "读音": "a", "故事": null, "出自": 3}])")
        << QStringList{"entry 1 (一鸣惊人): 出自 is a number, not text or null"};
    QTest::newRow("story key missing")
        << QByteArray(R"([{"标题": "一鸣惊人", "读音": "a", "出自": null}])")
        << QStringList{"entry 1 (一鸣惊人): 故事 is missing (write null when there is none)"};
    QTest::newRow("unknown key")
        << QByteArray(R"([{"标题": "一鸣惊人", "读音": "a", "故事": null, "出自": null, "出处": "x"}])")
        << QStringList{"entry 1 (一鸣惊人): unknown key \"出处\""};
    QTest::newRow("empty collection") << QByteArray("[]") << QStringList{"the collection has no entries"};
    QTest::newRow("key named twice")
        << QByteArray(R"([{"标题": "一鸣惊人", "读音": "a", "故事": null, "出自": null, "标题": "画蛇添足"}])")
        << QStringList{"entry 1 (画蛇添足): key \"标题\" appears more than once"};
    QTest::newRow("key named twice, once escaped")
        << QByteArray("[" + good("一鸣惊人") + R"(, {"标题": "画蛇添足", "读音": "a", "\u8bfb\u97f3": "b", "故事": null, "出自": null}])")
        << QStringList{"entry 2 (画蛇添足): key \"读音\" appears more than once"};
    QTest::newRow("NUL in the title")
        << QByteArray(R"([{"标题": "一鸣\u0000惊人", "读音": "a", "故事": null, "出自": null}])")
        << QStringList{"标题 has control characters: U+0000"};
    QTest::newRow("tab and escape in the title")
        << QByteArray(R"([{"标题": "一鸣\t惊\u001b人", "读音": "a", "故事": null, "出自": null}])")
        << QStringList{"标题 has control characters: U+0009, U+001B"};
    QTest::newRow("control character in the pinyin")
        << QByteArray(R"([{"标题": "一鸣惊人", "读音": "yī\u0085míng", "故事": null, "出自": null}])")
        << QStringList{"entry 1 (一鸣惊人): 读音 has control characters: U+0085"};
    QTest::newRow("control character in the source")
        << QByteArray(R"([{"标题": "一鸣惊人", "读音": "a", "故事": null, "出自": "《史记》\u0007"}])")
        << QStringList{"entry 1 (一鸣惊人): 出自 has control characters: U+0007"};
    QTest::newRow("tab in the story")
        << QByteArray(R"([{"标题": "一鸣惊人", "读音": "a", "故事": "前\t后\r\n再后", "出自": null}])")
        << QStringList{"entry 1 (一鸣惊人): 故事 has control characters: U+0009 (only line breaks"};
    QTest::newRow("lone high surrogate escaped")
        << QByteArray(R"([{"标题": "一鸣惊人", "读音": "a", "故事": "前\ud83d后", "出自": null}])")
        << QStringList{"entry 1 (一鸣惊人): 故事 has a lone surrogate U+D83D"};
    QTest::newRow("lone low surrogate escaped")
        << QByteArray(R"([{"标题": "一鸣\udc00惊人", "读音": "a", "故事": null, "出自": null}])")
        << QStringList{"标题 has a lone surrogate U+DC00"};
    QTest::newRow("lone surrogate in UTF-8")
        << QByteArray("[" + good("一鸣惊人") + R"(, {"标题": "画蛇添足", "读音": "a", "故事": ")" + QByteArray("\xED\xA0\x80") +
                      R"(", "出自": null}])")
        << QStringList{"entry 2 (画蛇添足): 故事 has a lone surrogate U+D800"};
    QTest::newRow("several bad entries")
        << QByteArray("[" + good("一鸣惊人") + ",\n"
                      + R"({"标题": "画蛇添足", "读音": "", "故事": null, "出自": null},)" + "\n"
                      + good("卧薪尝胆") + ",\n"
                      + R"({"标题": "百发百中", "读音": "a", "故事": "🍎", "出自": null},)" + "\n"
                      + good("空空如也") + ",\n"
                      + R"("not an entry"])")
        << QStringList{"entry 2 (画蛇添足): 读音 is empty",
                       "entry 4 (百发百中): 故事 has characters that code page 936 cannot hold",
                       "entry 6 (no title): is text, not an object"};
    QTest::newRow("several problems of one entry")
        << QByteArray(R"([{"标题": "", "故事": 1, "出自": ")" + long256Utf8 + R"(", "x": 1}])")
        << QStringList{"entry 1 (no title): 标题 is empty", "entry 1 (no title): 读音 is missing",
                       "entry 1 (no title): 故事 is a number, not text or null",
                       "entry 1 (no title): 出自 is 256 characters long", "entry 1 (no title): unknown key \"x\""};
}

void TestMkdb::badSources()
{
    QFETCH(QByteArray, source);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    const QString sourcePath = dir.filePath(QStringLiteral("idioms.json"));
    const QString outputPath = dir.filePath(QStringLiteral("out.db"));
    QVERIFY(writeFile(sourcePath, source));

    const Run run = runMkdb({sourcePath, outputPath});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errorLines.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        QVERIFY2(run.errorLines[i].contains(lines[i]), qPrintable(run.errorLines[i] + " lacks " + lines[i]));
        QVERIFY2(run.errorLines[i].contains(sourcePath), qPrintable(run.errorLines[i]));
    }
    // No output and nothing half-written beside it.
    QCOMPARE(filesIn(dir.path()), QStringList{"idioms.json"});

    // The library reports the same problems, without the file name, and gives no entries.
    QStringList errors;
    QVERIFY(DatabaseBuilder::parseSource(source, errors).isEmpty());
    QCOMPARE(errors.size(), lines.size());
}

void TestMkdb::lengthLimits_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");

    // The engine counts characters, so a character outside the basic plane counts once.
    const QString emoji = QStringLiteral("😀");
    QTest::newRow("title of 255") << "标题" << QString(255, QChar(0x6C34)) << true;
    QTest::newRow("title of 256") << "标题" << QString(256, QChar(0x6C34)) << false;
    QTest::newRow("pinyin of 255") << "读音" << QString(255, QLatin1Char('a')) << true;
    QTest::newRow("pinyin of 256") << "读音" << QString(256, QLatin1Char('a')) << false;
    QTest::newRow("source of 255 astral characters") << "出自" << emoji.repeated(255) << true;
    QTest::newRow("source of 256 astral characters") << "出自" << emoji.repeated(256) << false;
    QTest::newRow("long story") << "故事" << QString(20000, QChar(0x6C34)) << true;
}

void TestMkdb::lengthLimits()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QJsonObject object{{"标题", "一鸣惊人"}, {"读音", "yī míng jīng rén"}, {"故事", QJsonValue::Null},
                       {"出自", QJsonValue::Null}};
    object.insert(key, text);
    const QByteArray source = QJsonDocument(QJsonArray{object}).toJson();

    QStringList errors;
    const QList<Entry> entries = DatabaseBuilder::parseSource(source, errors);
    QCOMPARE(errors.isEmpty(), accepted);
    QCOMPARE(entries.size(), accepted ? 1 : 0);
    if (accepted)
        return;
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(key + QStringLiteral(" is 256 characters long")), qPrintable(errors.first()));
}

void TestMkdb::roundTrip()
{
    QTemporaryDir dir;
    const QString sourcePath = dir.filePath(QStringLiteral("idioms.json"));
    const QString outputPath = dir.filePath(QStringLiteral("out.db"));
    const QList<Entry> entries = sampleEntries();
    QVERIFY(writeFile(sourcePath, sourceOf(entries)));

    const Run run = runMkdb({sourcePath, outputPath});
    QCOMPARE(run.errorLines, QStringList());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(filesIn(dir.path()), QStringList({"idioms.json", "out.db"}));

    // The columns, in their order, and the key.
    const QList<QVariantList> columns = readRows(outputPath, QStringLiteral("PRAGMA table_info(data)"));
    QStringList names;
    for (const QVariantList &column : columns)
        names << column[1].toString();
    QCOMPARE(names, QStringList({"编号", "标题", "读音", "故事", "出自"}));
    QCOMPARE(columns[0][5].toInt(), 1); // 编号 is the primary key
    QCOMPARE(readRows(outputPath, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                  "AND name NOT LIKE 'sqlite_%'")),
             QList<QVariantList>({{"data"}}));

    // The rows, numbered 1..N in the order of the collection, in the order a plain select gives them.
    const QList<QVariantList> rows = readRows(outputPath, QStringLiteral("Select * from data"));
    QCOMPARE(rows.size(), entries.size());
    static const QRegularExpression upperHex(QStringLiteral("^[0-9A-F]*$"));
    for (int i = 0; i < rows.size(); ++i) {
        const QVariantList &row = rows[i];
        const Entry &entry = entries[i];
        QCOMPARE(row[0].toLongLong(), i + 1);
        QCOMPARE(row[1].toString(), entry.title);
        QCOMPARE(row[2].toString(), entry.pinyin);
        QCOMPARE(row[4].isNull(), !entry.source.has_value());
        if (entry.source)
            QCOMPARE(row[4].toString(), *entry.source);
        QCOMPARE(row[3].isNull(), !entry.story.has_value());
        if (!entry.story)
            continue;
        const QString hex = row[3].toString();
        QVERIFY2(upperHex.match(hex).hasMatch(), qPrintable(hex));
        QCOMPARE(hex.size() % 16, 0);
        const qsizetype bytes = CodePage936::encode(*entry.story).size();
        QCOMPARE(hex.size(), (bytes + 7) / 8 * 16);
        QCOMPARE(decipher(hex, DatabaseBuilder::defaultKey), *entry.story);
    }

    // The table keeps the limits, and the engine numbers a new row after the last one.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("write"));
        db.setDatabaseName(outputPath);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO data (标题) VALUES (?)")));
        q.addBindValue(QString(256, QChar(0x6C34)));
        QVERIFY(!q.exec());
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO data (标题, 读音, 出自) VALUES (?, ?, ?)")));
        q.addBindValue(QString(255, QChar(0x6C34)));
        q.addBindValue(QString(255, QLatin1Char('a')));
        q.addBindValue(QStringLiteral("😀").repeated(255));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QCOMPARE(q.lastInsertId().toLongLong(), entries.size() + 1);
        q.clear();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("write"));
}

void TestMkdb::keyChangesTheStories()
{
    QTemporaryDir dir;
    const QString sourcePath = dir.filePath(QStringLiteral("idioms.json"));
    QVERIFY(writeFile(sourcePath, sourceOf(sampleEntries())));
    const QString defaultPath = dir.filePath(QStringLiteral("default.db"));
    const QString otherPath = dir.filePath(QStringLiteral("other.db"));
    const QString explicitPath = dir.filePath(QStringLiteral("explicit.db"));
    QCOMPARE(runMkdb({sourcePath, defaultPath}).exitCode, 0);
    QCOMPARE(runMkdb({sourcePath, otherPath, QStringLiteral("--key"), QStringLiteral("12345678")}).exitCode, 0);
    QCOMPARE(runMkdb({QStringLiteral("--key=51870926"), sourcePath, explicitPath}).exitCode, 0);

    const QString stories = QStringLiteral("SELECT 故事 FROM data WHERE 故事 <> '' ORDER BY 编号");
    const QList<QVariantList> byDefault = readRows(defaultPath, stories);
    const QList<QVariantList> byOther = readRows(otherPath, stories);
    QCOMPARE(readRows(explicitPath, stories), byDefault);
    QVERIFY(!byDefault.isEmpty());
    QCOMPARE(byOther.size(), byDefault.size());
    QStringList plain;
    for (const Entry &entry : sampleEntries()) {
        if (entry.story && !entry.story->isEmpty())
            plain << *entry.story;
    }
    for (int i = 0; i < byOther.size(); ++i) {
        const QString hex = byOther[i][0].toString();
        QVERIFY(hex != byDefault[i][0].toString());
        QCOMPARE(decipher(hex, "12345678"), plain[i]);
        QVERIFY(decipher(hex, DatabaseBuilder::defaultKey) != plain[i]);
    }
}

void TestMkdb::sameSourceSameFile()
{
    QTemporaryDir dir;
    const QString sourcePath = dir.filePath(QStringLiteral("idioms.json"));
    QVERIFY(writeFile(sourcePath, sourceOf(sampleEntries())));
    QCOMPARE(runMkdb({sourcePath, dir.filePath(QStringLiteral("a.db"))}).exitCode, 0);
    QCOMPARE(runMkdb({sourcePath, dir.filePath(QStringLiteral("b.db"))}).exitCode, 0);
    const QByteArray first = readFile(dir.filePath(QStringLiteral("a.db")));
    QVERIFY(!first.isEmpty());
    QCOMPARE(readFile(dir.filePath(QStringLiteral("b.db"))), first);
}

void TestMkdb::failureLeavesTheOldOutput()
{
    QTemporaryDir dir;
    const QString sourcePath = dir.filePath(QStringLiteral("idioms.json"));
    const QString outputPath = dir.filePath(QStringLiteral("out.db"));
    QVERIFY(writeFile(sourcePath, QByteArray("[" + good("一鸣惊人") + ", {}]")));
    QVERIFY(writeFile(outputPath, "an older database"));
    const Run run = runMkdb({sourcePath, outputPath});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(readFile(outputPath), QByteArray("an older database"));
    QCOMPARE(filesIn(dir.path()), QStringList({"idioms.json", "out.db"}));
}

void TestMkdb::successReplacesTheOldOutput()
{
    QTemporaryDir dir;
    const QString sourcePath = dir.filePath(QStringLiteral("idioms.json"));
    const QString outputPath = dir.filePath(QStringLiteral("out.db"));
    QVERIFY(writeFile(sourcePath, sourceOf(sampleEntries())));
    QVERIFY(writeFile(outputPath, "an older database"));
    QCOMPARE(runMkdb({sourcePath, outputPath}).exitCode, 0);
    QCOMPARE(readRows(outputPath, QStringLiteral("SELECT count(*) FROM data")),
             QList<QVariantList>({{sampleEntries().size()}}));
    QCOMPARE(filesIn(dir.path()), QStringList({"idioms.json", "out.db"}));
}

void TestMkdb::storyLineBreaksAndPairedSurrogatesAreKept()
{
    QStringList errors;
    const QList<DatabaseBuilder::Entry> entries = DatabaseBuilder::parseSource(
        QByteArray(R"([{"标题": "一鸣惊人", "读音": "a", "故事": "前\r\n后\n完", "出自": "《史记\ud840\udc0b》"}])"), errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(*entries[0].story, QStringLiteral("前\r\n后\n完"));
    QCOMPARE(*entries[0].source, QStringLiteral("《史记") + QString::fromUcs4(U"\U0002000B", 1) + QStringLiteral("》"));
}

void TestMkdb::replacedOutputKeepsItsMode()
{
    QTemporaryDir dir;
    const QString sourcePath = dir.filePath(QStringLiteral("idioms.json"));
    const QString outputPath = dir.filePath(QStringLiteral("out.db"));
    QVERIFY(writeFile(sourcePath, sourceOf(sampleEntries())));
    QVERIFY(writeFile(outputPath, "an older database"));
    QVERIFY(QFile::setPermissions(outputPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(runMkdb({sourcePath, outputPath}).exitCode, 0);
    const QFileDevice::Permissions ownerGroupOther(0x7077);
    QCOMPARE(QFile::permissions(outputPath) & ownerGroupOther, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(readFile(outputPath) != "an older database");
}

void TestMkdb::newOutputHasTheModeOfANewFile_data()
{
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("permissions");
    QTest::newRow("umask 022") << 022 << 0x6444;
    QTest::newRow("umask 077") << 077 << 0x6000;
    QTest::newRow("umask 002") << 002 << 0x6664;
}

// The file that becomes the output is made private while it is written; the output has the mode that
// any new file would get.
void TestMkdb::newOutputHasTheModeOfANewFile()
{
    QFETCH(int, umask);
    QFETCH(int, permissions);
    QTemporaryDir dir;
    const QString sourcePath = dir.filePath(QStringLiteral("idioms.json"));
    const QString outputPath = dir.filePath(QStringLiteral("out.db"));
    QVERIFY(writeFile(sourcePath, sourceOf(sampleEntries())));
    const mode_t previous = ::umask(mode_t(umask));
    const Run run = runMkdb({sourcePath, outputPath});
    ::umask(previous);
    QCOMPARE(run.exitCode, 0);
    const QFileDevice::Permissions ownerGroupOther(0x7077);
    QCOMPARE(QFile::permissions(outputPath) & ownerGroupOther, QFileDevice::Permissions(permissions) & ownerGroupOther);
}

void TestMkdb::interruptedBuildLeavesNothing_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// A build stopped by a signal while it writes leaves neither its new file nor the engine's journal,
// and the old output as it was.
void TestMkdb::interruptedBuildLeavesNothing()
{
    QFETCH(int, signalNumber);
    QTemporaryDir dir;
    const QString sourcePath = dir.filePath(QStringLiteral("idioms.json"));
    const QString outputPath = dir.filePath(QStringLiteral("out.db"));
    // Long enough to be caught while it writes.
    QByteArray source = "[";
    for (int i = 0; i < 60000; ++i)
        source += (i ? ",\n" : "") + QByteArray(R"({"标题": "一鸣惊人", "读音": "yī míng jīng rén", "故事": ")") +
                  QString(120, QChar(0x6C34)).toUtf8() + R"(", "出自": null})";
    source += "]";
    QVERIFY(writeFile(sourcePath, source));
    QVERIFY(writeFile(outputPath, "an older database"));

    QProcess build;
    build.start(QStringLiteral(TESSARINE_MKDB), {sourcePath, outputPath});
    QVERIFY(build.waitForStarted());
    // Wait for the new file beside the output, then stop the build.
    QTRY_VERIFY_WITH_TIMEOUT(filesIn(dir.path()).size() > 2 || build.state() == QProcess::NotRunning, 30000);
    QVERIFY2(build.state() == QProcess::Running, "the build ended before it could be interrupted");
    ::kill(static_cast<pid_t>(build.processId()), signalNumber);
    QVERIFY(build.waitForFinished(30000));
    QCOMPARE(build.exitStatus(), QProcess::CrashExit);
    QCOMPARE(filesIn(dir.path()), QStringList({"idioms.json", "out.db"}));
    QCOMPARE(readFile(outputPath), QByteArray("an older database"));
}

void TestMkdb::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments"); // %S: a good source, %O: the output, %D: the folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("fragment");

    QTest::newRow("nothing") << QStringList{} << 2 << "Usage:";
    QTest::newRow("source only") << QStringList{"%S"} << 2 << "expected a source and an output file";
    QTest::newRow("three files") << QStringList{"%S", "%O", "%O"} << 2 << "expected a source and an output file";
    QTest::newRow("unknown option") << QStringList{"--force", "%S", "%O"} << 2 << "force";
    QTest::newRow("key without value") << QStringList{"%S", "%O", "--key"} << 2 << "key";
    QTest::newRow("missing source") << QStringList{"%D/none.json", "%O"} << 1 << "none.json: cannot read";
    QTest::newRow("missing output folder") << QStringList{"%S", "%D/no/out.db"} << 1 << "does not exist";
    QTest::newRow("output is a folder") << QStringList{"%S", "%D"} << 1 << "is a folder";
    QTest::newRow("key outside code page 936") << QStringList{"%S", "%O", "--key", "😀"} << 1 << "U+1F600";
}

void TestMkdb::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, fragment);
    QTemporaryDir dir;
    const QString sourcePath = dir.filePath(QStringLiteral("idioms.json"));
    QVERIFY(writeFile(sourcePath, sourceOf(sampleEntries())));
    for (QString &argument : arguments) {
        argument.replace(QStringLiteral("%S"), sourcePath)
            .replace(QStringLiteral("%O"), dir.filePath(QStringLiteral("out.db")))
            .replace(QStringLiteral("%D"), dir.path());
    }
    const Run run = runMkdb(arguments);
    QCOMPARE(run.exitCode, exitCode);
    const QString errors = run.errorLines.join(QLatin1Char('\n'));
    QVERIFY2(errors.contains(fragment), qPrintable(errors));
    QCOMPARE(filesIn(dir.path()), QStringList{"idioms.json"});
}

QTEST_GUILESS_MAIN(TestMkdb)
#include "tst_mkdb.moc"
