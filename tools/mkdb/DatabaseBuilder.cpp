#include "DatabaseBuilder.h"

#include "CodePage936.h"
#include "SourceScanner.h"
#include "Unit_DESCrypt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace DatabaseBuilder {

namespace {

const QString titleKey = QStringLiteral("标题");
const QString pinyinKey = QStringLiteral("读音");
const QString storyKey = QStringLiteral("故事");
const QString sourceKey = QStringLiteral("出自");

// Characters as the database engine counts them: code points, not UTF-16 units.
qsizetype characterCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text[i].isLowSurrogate() || i == 0 || !text[i - 1].isHighSurrogate())
            ++count;
    }
    return count;
}

// The characters of the text that code page 936 cannot hold, each once, for a message.
QString unencodableCharacters(QStringView text)
{
    QStringList found;
    for (const char32_t c : text.toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        if (CodePage936::canEncode(character))
            continue;
        const QString shown = QStringLiteral("'%1' (U+%2)")
                                  .arg(character, QString::number(static_cast<uint>(c), 16)
                                                      .toUpper()
                                                      .rightJustified(4, QLatin1Char('0')));
        if (!found.contains(shown))
            found.append(shown);
    }
    return found.join(QStringLiteral(", "));
}

// The control characters of the text, each once, by code point; a story may hold line breaks, and its
// NUL has a message of its own.
QString controlCharacters(QStringView text, bool story)
{
    QStringList found;
    for (const char32_t c : text.toUcs4()) {
        if (QChar::category(c) != QChar::Other_Control || (story && (c == u'\n' || c == u'\r' || c == 0)))
            continue;
        const QString shown = QStringLiteral("U+%1").arg(QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(4, u'0'));
        if (!found.contains(shown))
            found.append(shown);
    }
    return found.join(QStringLiteral(", "));
}

QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("text");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("undefined");
}

// Checks one entry; its problems go into `problems`, worded without the entry's name.
Entry readEntry(const QJsonObject &object, QStringList &problems)
{
    Entry entry;

    const auto text = [&](const QString &key, bool nullable, bool mustEncode,
                          bool limited) -> std::optional<QString> {
        if (!object.contains(key)) {
            problems.append(nullable ? QStringLiteral("%1 is missing (write null when there is none)").arg(key)
                                     : QStringLiteral("%1 is missing").arg(key));
            return std::nullopt;
        }
        const QJsonValue value = object.value(key);
        if (value.isNull() && nullable)
            return std::nullopt;
        if (!value.isString()) {
            problems.append(QStringLiteral("%1 is %2, not %3")
                                .arg(key, typeName(value),
                                     nullable ? QStringLiteral("text or null") : QStringLiteral("text")));
            return std::nullopt;
        }
        const QString string = value.toString();
        if (!nullable && string.trimmed().isEmpty())
            problems.append(QStringLiteral("%1 is empty").arg(key));
        const qsizetype length = characterCount(string);
        if (limited && length > maxColumnLength)
            problems.append(QStringLiteral("%1 is %2 characters long, over the limit of %3")
                                .arg(key)
                                .arg(length)
                                .arg(maxColumnLength));
        if (mustEncode && !CodePage936::canEncode(string))
            problems.append(QStringLiteral("%1 has characters that code page 936 cannot hold: %2")
                                .arg(key, unencodableCharacters(string)));
        return string;
    };

    entry.title = text(titleKey, false, true, true).value_or(QString());
    entry.pinyin = text(pinyinKey, false, false, true).value_or(QString());
    entry.story = text(storyKey, true, true, false);
    entry.source = text(sourceKey, true, false, true);

    // The story is deciphered up to its first zero byte, so a NUL would cut it short.
    if (entry.story && entry.story->contains(QChar(u'\0')))
        problems.append(QStringLiteral("%1 contains a NUL character, where the stored story would end").arg(storyKey));

    // No control characters, but for the line breaks of a story (and the NUL reported above).
    const auto controls = [&](const QString &key, const std::optional<QString> &value, bool story) {
        if (!value)
            return;
        const QString found = controlCharacters(*value, story);
        if (!found.isEmpty())
            problems.append(QStringLiteral("%1 has control characters: %2%3")
                                .arg(key, found, story ? QStringLiteral(" (only line breaks may stand in a story)") : QString()));
    };
    controls(titleKey, entry.title, false);
    controls(pinyinKey, entry.pinyin, false);
    controls(storyKey, entry.story, true);
    controls(sourceKey, entry.source, false);

    for (const QString &key : object.keys()) {
        if (key != titleKey && key != pinyinKey && key != storyKey && key != sourceKey)
            problems.append(QStringLiteral("unknown key \"%1\"").arg(key));
    }
    return entry;
}

// How an entry is named in messages: its position and, when it has a usable one, its title.
QString entryName(qsizetype position, const QString &rawTitle)
{
    // Control characters would garble the message, or end it at a NUL.
    QString title = rawTitle.trimmed();
    for (QChar &c : title)
        if (c.category() == QChar::Other_Control)
            c = u'?';
    if (title.isEmpty())
        return QStringLiteral("entry %1 (no title)").arg(position);
    const QString shown = characterCount(title) > 20 ? title.left(20) + QStringLiteral("…") : title;
    return QStringLiteral("entry %1 (%2)").arg(position).arg(shown);
}

std::atomic<int> connectionSerial{0};

// A value for the table: Qt writes a null QString as NULL, so empty text goes in as a non-null one.
QVariant textValue(const QString &text)
{
    return text.isNull() ? QVariant(QString(QLatin1StringView(""))) : QVariant(text);
}

// Removes the unfinished file and the engine's journal beside it unless the work was completed.
class TemporaryDatabase final {
public:
    explicit TemporaryDatabase(QString path) : m_path(std::move(path)) {}
    ~TemporaryDatabase()
    {
        if (m_keep)
            return;
        QFile::remove(m_path);
        QFile::remove(m_path + QStringLiteral("-journal"));
    }
    TemporaryDatabase(const TemporaryDatabase &) = delete;
    TemporaryDatabase &operator=(const TemporaryDatabase &) = delete;

    const QString &path() const { return m_path; }
    void keep() { m_keep = true; }

private:
    QString m_path;
    bool m_keep = false;
};

// While a build writes its new file, a signal that ends the process (SIGTERM, SIGINT, SIGHUP) first
// removes that file and the engine's journal beside it. The handler only unlinks the two paths, kept
// ready as bytes, and then lets the signal end the process as it would have.
char unfinishedPaths[2][4096];
volatile std::sig_atomic_t unfinishedArmed = 0;

extern "C" void removeUnfinishedFiles(int signalNumber)
{
    if (unfinishedArmed) {
        ::unlink(unfinishedPaths[0]);
        ::unlink(unfinishedPaths[1]);
    }
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

class InterruptionCleanup final {
public:
    InterruptionCleanup() = default;
    ~InterruptionCleanup()
    {
        unfinishedArmed = 0;
        if (m_installed)
            for (int i = 0; i < 3; ++i)
                ::sigaction(endingSignals[i], &m_previous[i], nullptr);
    }
    InterruptionCleanup(const InterruptionCleanup &) = delete;
    InterruptionCleanup &operator=(const InterruptionCleanup &) = delete;

    // Creates the temporary file and arms the cleanup for it. The ending signals wait in between, so
    // that none can come once the file exists and before the cleanup knows its name.
    bool open(QTemporaryFile &file)
    {
        sigset_t ending;
        sigset_t previous;
        sigemptyset(&ending);
        for (const int signalNumber : endingSignals)
            sigaddset(&ending, signalNumber);
        ::sigprocmask(SIG_BLOCK, &ending, &previous);
        const bool opened = file.open();
        if (opened)
            arm(file.fileName());
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        return opened;
    }

private:
    // From now on a signal removes the file at `path` and its journal.
    void arm(const QString &path)
    {
        const QByteArray file = QFile::encodeName(path);
        const QByteArray journal = file + "-journal";
        unfinishedArmed = 0;
        if (journal.size() >= qsizetype(sizeof unfinishedPaths[1]))
            return; // too long to keep ready: the build goes on without the cleanup
        std::memcpy(unfinishedPaths[0], file.constData(), size_t(file.size()) + 1);
        std::memcpy(unfinishedPaths[1], journal.constData(), size_t(journal.size()) + 1);
        if (!m_installed) {
            struct sigaction action = {};
            action.sa_handler = removeUnfinishedFiles;
            sigemptyset(&action.sa_mask);
            for (int i = 0; i < 3; ++i)
                ::sigaction(endingSignals[i], &action, &m_previous[i]);
            m_installed = true;
        }
        unfinishedArmed = 1;
    }

    static constexpr int endingSignals[3] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction m_previous[3] = {};
    bool m_installed = false;
};

// Fills the new file: the table and every entry, in one transaction.
QString fillDatabase(const QString &path, const QList<Entry> &entries, const QByteArray &key)
{
    const QString name = QStringLiteral("tessarine-mkdb-%1").arg(++connectionSerial);
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.isValid()) {
            error = QStringLiteral("the SQLite driver for Qt is not installed");
        } else if (!db.open()) {
            error = QStringLiteral("cannot open the new database: %1").arg(db.lastError().text());
        } else {
            {
                QSqlQuery query(db);
                // Large pages: the program reads the whole table at start-up, and reads it in fewer,
                // larger pieces with less room left unused.
                if (!query.exec(QStringLiteral("PRAGMA page_size = 65536")))
                    error = QStringLiteral("cannot set the page size: %1").arg(query.lastError().text());
                else if (!query.exec(tableSchema()))
                    error = QStringLiteral("cannot create the table: %1").arg(query.lastError().text());
                else if (!db.transaction())
                    error = QStringLiteral("cannot start writing: %1").arg(db.lastError().text());
                else if (!query.prepare(QStringLiteral(
                             "INSERT INTO data (编号, 标题, 读音, 故事, 出自) VALUES (?, ?, ?, ?, ?)")))
                    error = QStringLiteral("cannot write the entries: %1").arg(query.lastError().text());
                for (qsizetype i = 0; error.isEmpty() && i < entries.size(); ++i) {
                    const Entry &entry = entries.at(i);
                    query.addBindValue(static_cast<qlonglong>(i + 1));
                    query.addBindValue(textValue(entry.title));
                    query.addBindValue(textValue(entry.pinyin));
                    query.addBindValue(entry.story ? textValue(encipherStory(*entry.story, key)) : QVariant());
                    query.addBindValue(entry.source ? textValue(*entry.source) : QVariant());
                    if (!query.exec())
                        error = QStringLiteral("cannot write entry %1 (%2): %3")
                                    .arg(i + 1)
                                    .arg(entry.title, query.lastError().text());
                }
            }
            if (error.isEmpty() && !db.commit())
                error = QStringLiteral("cannot finish writing: %1").arg(db.lastError().text());
            if (!error.isEmpty())
                db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

} // namespace

QString tableSchema()
{
    return QStringLiteral("CREATE TABLE data("
                          "编号 INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "标题 TEXT CHECK(length(标题) <= %1), "
                          "读音 TEXT CHECK(length(读音) <= %1), "
                          "故事 TEXT, "
                          "出自 TEXT CHECK(length(出自) <= %1))")
        .arg(maxColumnLength);
}

QList<Entry> parseSource(const QByteArray &json, QStringList &errors)
{
    const qsizetype errorsBefore = errors.size();
    QByteArray text = json;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3); // a UTF-8 byte order mark; it holds no line break, so lines still count right

    // What the parser does not tell: keys named twice and lone surrogates, by entry.
    const SourceScanner::Findings scanned = SourceScanner::scan(text);
    const auto scannedProblems = [&](qsizetype index, const QString &name) {
        for (const QString &problem : scanned.problems.value(index))
            errors.append(QStringLiteral("%1: %2").arg(name, problem));
    };

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // A lone surrogate in UTF-8 also makes the parser fail: name it rather than the failure.
        QList<qsizetype> indexes = scanned.problems.keys();
        std::sort(indexes.begin(), indexes.end());
        for (const qsizetype index : std::as_const(indexes))
            scannedProblems(index, entryName(index + 1, scanned.titles.value(index)));
        if (errors.size() > errorsBefore)
            return {};
        const qsizetype offset = std::clamp<qsizetype>(parseError.offset, 0, text.size());
        const qsizetype line = text.left(offset).count('\n') + 1;
        errors.append(QStringLiteral("line %1: malformed JSON: %2").arg(line).arg(parseError.errorString()));
        return {};
    }
    if (!document.isArray()) {
        errors.append(QStringLiteral("the collection is not a JSON array of entries"));
        return {};
    }

    QList<Entry> entries;
    const QJsonArray array = document.array();
    if (array.isEmpty()) {
        errors.append(QStringLiteral("the collection has no entries"));
        return {};
    }
    entries.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue value = array.at(i);
        const QString name = entryName(i + 1, value.toObject().value(titleKey).toString());
        if (!value.isObject()) {
            errors.append(QStringLiteral("%1: is %2, not an object").arg(name, typeName(value)));
            continue;
        }
        QStringList problems;
        entries.append(readEntry(value.toObject(), problems));
        scannedProblems(i, name);
        for (const QString &problem : std::as_const(problems)) {
            // The parser made a lone surrogate U+FFFD; the scanner has named the real code point.
            const QString surrogate = problem.section(u' ', 0, 0) + QStringLiteral(" has a lone surrogate");
            const QStringList named = scanned.problems.value(i);
            if (problem.contains(QLatin1String("code page 936 cannot hold")) &&
                std::any_of(named.cbegin(), named.cend(), [&](const QString &p) { return p.startsWith(surrogate); }))
                continue;
            errors.append(QStringLiteral("%1: %2").arg(name, problem));
        }
    }
    if (errors.size() > errorsBefore)
        return {};
    return entries;
}

QString encipherStory(QStringView story, const QByteArray &key)
{
    QByteArray bytes = CodePage936::encode(story);
    bytes.append((8 - bytes.size() % 8) % 8, '\0');

    const std::array<std::uint8_t, 8> folded = Unit_DESCrypt::FoldKey(std::string_view(key.constData(), key.size()));
    std::uint8_t desKey[8];
    std::memcpy(desKey, folded.data(), sizeof desKey);
    Unit_DESCrypt::MakeSubkeys(desKey, 1); // enciphering order

    QByteArray cipher(bytes.size(), Qt::Uninitialized);
    for (qsizetype start = 0; start < bytes.size(); start += 8) {
        std::uint8_t block[8];
        std::memcpy(block, bytes.constData() + start, sizeof block);
        Unit_DESCrypt::DecryptBlock(block, block);
        std::memcpy(cipher.data() + start, block, sizeof block);
    }
    return QString::fromLatin1(cipher.toHex().toUpper());
}

QString writeDatabase(const QList<Entry> &entries, const QString &outputPath, const QByteArray &key)
{
    const QFileInfo output(outputPath);
    const QDir folder = output.absoluteDir();
    if (!folder.exists())
        return QStringLiteral("%1: the folder %2 does not exist").arg(outputPath, folder.path());
    if (output.isDir())
        return QStringLiteral("%1: is a folder").arg(outputPath);

    // A new file beside the output, so that the final rename stays on one file system.
    InterruptionCleanup cleanup;
    QTemporaryFile file(folder.filePath(QStringLiteral(".%1.XXXXXX.tmp").arg(output.fileName())));
    file.setAutoRemove(false); // it goes, with the engine's journal, with `temporary`
    if (!cleanup.open(file))
        return QStringLiteral("%1: cannot create a file in %2: %3").arg(outputPath, folder.path(), file.errorString());
    file.close();
    TemporaryDatabase temporary(file.fileName());

    const QString error = fillDatabase(temporary.path(), entries, key);
    if (!error.isEmpty())
        return QStringLiteral("%1: %2").arg(outputPath, error);

    // A replaced output keeps its permissions; a new one has those of any new file (the temporary file
    // is the owner's alone).
    struct stat previous = {};
    mode_t mode = 0;
    if (::stat(QFile::encodeName(output.absoluteFilePath()).constData(), &previous) == 0) {
        mode = previous.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(QFile::encodeName(temporary.path()).constData(), mode);

    std::error_code code;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(temporary.path()).toStdString()),
                            std::filesystem::path(QFile::encodeName(output.absoluteFilePath()).toStdString()),
                            code);
    if (code)
        return QStringLiteral("%1: cannot put the new database in place: %2")
            .arg(outputPath, QString::fromLocal8Bit(code.message()));
    temporary.keep();
    return QString();
}

QStringList build(const QString &sourcePath, const QString &outputPath, const QString &key)
{
    QFile file(sourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("%1: cannot read: %2").arg(sourcePath, file.errorString())};
    const QByteArray json = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {QStringLiteral("%1: cannot read: %2").arg(sourcePath, file.errorString())};

    if (!CodePage936::canEncode(key))
        return {QStringLiteral("the story key has characters that code page 936 cannot hold: %1")
                    .arg(unencodableCharacters(key))};

    QStringList errors;
    const QList<Entry> entries = parseSource(json, errors);
    if (!errors.isEmpty()) {
        for (QString &error : errors)
            error.prepend(sourcePath + QStringLiteral(": "));
        return errors;
    }
    const QString error = writeDatabase(entries, outputPath, CodePage936::encode(key));
    if (!error.isEmpty())
        return {error};
    return {};
}

} // namespace DatabaseBuilder
