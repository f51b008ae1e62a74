// The data file and its folder against what a careless or hostile local user can put in their way:
// links, FIFOs, sockets, folders and other users' files at the data file's path, loose folder modes,
// no home at all and a relative XDG_DATA_HOME. Real files, and a real process where the fault is a race.
#include "DataFile.h"
#include "MappedFile.h"
#include "ShellFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Reads a whole file. A file that cannot be opened reads as an empty array, so a missing victim
// compares unequal to its expected content instead of failing here.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates or truncates the file and reports success only when every byte was written; a short
// write counts as failure.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// True only when `work` throws std::runtime_error. A normal return gives false, and any other
// exception passes on to the test framework.
bool throws(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::runtime_error &) {
        return true;
    }
    return false;
}

// Sets an environment variable for the life of the object (unset when `value` is null).
class EnvironmentChange final {
public:
    // Records both whether the variable was set and its old value, because qgetenv gives an empty
    // array for an unset variable and for one set to empty alike; m_had tells the two apart for
    // the destructor.
    EnvironmentChange(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Restores the variable exactly as found: put back with its old value if it was set, even to
    // empty, else unset again.
    ~EnvironmentChange()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Kept as a raw pointer, so the name must outlive the object; every caller here passes a
    // string literal.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// The content every creation writes; tests compare the data file against it byte for byte.
const QByteArray database = "the embedded database, byte for byte";

// Bytes of the test program's own file, as the embedded database is of the program's: constant data,
// loaded from the executable.
constexpr std::array<char, 3 * 4096 + 123> fileBytes = [] {
    // Each byte is 'a' plus (i*7) % 26, since % binds to i*7. As 7 and 26 share no factor, every
    // 26 bytes run through all 26 letters; i = 4 gives 28 % 26 = 2, which is 'c'. The size is
    // three 4096-byte blocks plus a 123-byte tail.
    std::array<char, 3 * 4096 + 123> bytes = {};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + i * 7 % 26);
    return bytes;
}();

} // namespace

using Plant = std::function<bool(const QString &path, const QString &victim)>;
// Registered so a planting function can be a QTest data column; a Plant makes something at `path`
// and returns whether it managed to.
Q_DECLARE_METATYPE(Plant)

class TestDataFile final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void linkIsReplacedWithoutReachingItsTarget_data();
    void linkIsReplacedWithoutReachingItsTarget();
    void linkPlantedDuringCreationNeverRedirectsIt();
    void whatIsNotOurFileIsNeverOpened_data();
    void whatIsNotOurFileIsNeverOpened();
    void anotherUsersFileIsLeftAlone();
    void bytesAreWrittenWhereverTheyLie_data();
    void bytesAreWrittenWhereverTheyLie();

    void folderIsCreatedPrivate();
    void looseFolderIsTightened();
    void anotherUsersFolderIsRefused();
    void noHomeGivesNoFolder();
    void relativeXdgDataHomeIsIgnored();

private:
    // Created anew in init and deleted in cleanup, so each test row gets its own empty folder.
    QTemporaryDir *m_dir = nullptr;
    QString m_path;
    QString m_victim;
};

void TestDataFile::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    // The data file's path and the link target both lie inside the temporary folder, so nothing a
    // test plants reaches outside it.
    m_path = m_dir->filePath(QStringLiteral("_.dll"));
    m_victim = m_dir->filePath(QStringLiteral("victim"));
}

void TestDataFile::cleanup()
{
    // Runs after every test, also after a failed check, so a data file a test left is removed
    // before its folder is deleted.
    DataFile::remove(m_path);
    delete m_dir;
    m_dir = nullptr;
}

void TestDataFile::linkIsReplacedWithoutReachingItsTarget_data()
{
    // The link points at nothing, or at a file holding "precious" that must come through
    // unchanged.
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("dangling link") << false;
    QTest::newRow("link to a file we must not touch") << true;
}

void TestDataFile::linkIsReplacedWithoutReachingItsTarget()
{
    QFETCH(bool, targetExists);
    if (targetExists)
        QVERIFY(writeAll(m_victim, "precious"));
    // Puts a symbolic link at the data file's path; QFile::link makes it whether or not the target
    // exists.
    QVERIFY(QFile::link(m_victim, m_path));

    // Expected to replace the link with a regular file of its own instead of writing through it.
    DataFile::create(m_path, database);
    const QFileInfo created(m_path);
    QVERIFY(!created.isSymLink());
    QVERIFY(created.isFile());
    QCOMPARE(readAll(m_path), database);
    // The mask 0x7077 keeps the owner, group and other bits and drops Qt's separate User bits.
    // Exactly owner read and write must remain: no execute bit, nothing for group or others.
    QCOMPARE(created.permissions() & QFileDevice::Permissions(0x7077), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (targetExists)
        QCOMPARE(readAll(m_victim), QByteArray("precious"));
    else
        QVERIFY(!QFileInfo::exists(m_victim));

    // Closing removes the data file only.
    DataFile::remove(m_path);
    // Both checks are needed. QFileInfo::exists follows links, so a dangling link left behind
    // would report false; isSymLink catches it.
    QVERIFY(!QFileInfo(m_path).exists() && !QFileInfo(m_path).isSymLink());
    // The target is as before: still there when it existed, still absent when it did not.
    QCOMPARE(QFileInfo::exists(m_victim), targetExists);
}

// Another process plants a link at the path again and again while the data file is created and
// removed: the file it points to is never created, truncated or written.
void TestDataFile::linkPlantedDuringCreationNeverRedirectsIt()
{
    QVERIFY(writeAll(m_victim, "precious"));
    QProcess planter;
    // A shell loop runs `ln -sf` on the path with no pause. "planter" fills $0, so $1 is the
    // victim and $2 the data file's path; failed attempts in the race print nothing.
    planter.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("while :; do ln -sf \"$1\" \"$2\" 2>/dev/null; done"),
                   QStringLiteral("planter"), m_victim, m_path});
    QVERIFY(planter.waitForStarted());
    int created = 0;
    // Each of 300 rounds creates and removes the data file while links keep appearing. A creation
    // that loses the race must throw instead of following the link.
    for (int round = 0; round < 300; ++round) {
        try {
            DataFile::create(m_path, database);
            ++created;
            // A creation that returned normally must hold the file it made.
            QVERIFY(DataFile::isHeld(m_path));
        } catch (const std::runtime_error &) {
        }
        // Removal runs on both outcomes and must not reach the victim either; the victim is
        // checked after every round, not just at the end.
        DataFile::remove(m_path);
        QCOMPARE(readAll(m_victim), QByteArray("precious"));
    }
    // Killed and then reaped before the last check, so no link can appear after it.
    planter.kill();
    planter.waitForFinished();
    QCOMPARE(readAll(m_victim), QByteArray("precious"));
    // The count is only logged: the test passes even if no creation won, since what it checks is
    // the victim.
    qInfo("%d of 300 creations won the race", created);
}

void TestDataFile::whatIsNotOurFileIsNeverOpened_data()
{
    QTest::addColumn<Plant>("plant");
    // Every plant ignores the victim argument and makes something other than a regular file at the
    // path.
    QTest::newRow("FIFO") << Plant([](const QString &path, const QString &) {
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    });
    QTest::newRow("directory") << Plant([](const QString &path, const QString &) { return QDir().mkdir(path); });
    QTest::newRow("socket") << Plant([](const QString &path, const QString &) {
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // sun_path must keep room for the terminating zero of the zeroed address, so a path as
        // long as the field or longer makes the plant return false and the test stop at its
        // QVERIFY.
        if (name.size() >= qsizetype(sizeof address.sun_path))
            return false;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Only bind is needed, since it is what makes the socket's entry in the folder.
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd); // the socket's name stays in the folder
        return bound;
    });
}

// A FIFO, a folder or a socket at the path: start-up fails at once (a FIFO never blocks it), nothing is
// opened, and closing leaves it where it is.
void TestDataFile::whatIsNotOurFileIsNeverOpened()
{
    QFETCH(Plant, plant);
    QVERIFY(plant(m_path, m_victim));
    // lstat does not follow links; the inode and mode recorded here show afterwards that the very
    // same object is still at the path.
    struct stat before = {};
    QCOMPARE(::lstat(QFile::encodeName(m_path).constData(), &before), 0);

    QElapsedTimer timer;
    // Create must fail and remove return, together, within 5000 ms.
    timer.start();
    QVERIFY(throws([&] { DataFile::create(m_path, database); }));
    DataFile::remove(m_path);
    QVERIFY(timer.elapsed() < 5000);

    struct stat after = {};
    QCOMPARE(::lstat(QFile::encodeName(m_path).constData(), &after), 0);
    // Same inode and same mode: the planted object was neither deleted nor replaced, nor its mode
    // changed.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    // A failed creation leaves nothing held for the path.
    QVERIFY(!DataFile::isHeld(m_path));
}

void TestDataFile::anotherUsersFileIsLeftAlone()
{
    // Giving a file to another owner needs root, so for any other user the test is skipped.
    if (::geteuid() != 0)
        QSKIP("needs root to give a file to another user");
    QVERIFY(writeAll(m_path, "theirs"));
    // Hands the file to a uid and gid other than the test's own, so create finds a file that
    // belongs to someone else.
    QCOMPARE(::chown(QFile::encodeName(m_path).constData(), 65534, 65534), 0);
    QVERIFY(throws([&] { DataFile::create(m_path, database); }));
    DataFile::remove(m_path);
    // Neither create nor remove touched the other user's file.
    QCOMPARE(readAll(m_path), QByteArray("theirs"));
}

void TestDataFile::bytesAreWrittenWhereverTheyLie_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // What MappedFile::copyMapped must return for the row's bytes.
    QTest::addColumn<bool>("mapped"); // from the program's own file, copied by the kernel
    // A deep copy of the same bytes, so its content equals the first row's but it lies in heap
    // memory rather than in the executable's data.
    static const QByteArray onTheHeap(fileBytes.data(), fileBytes.size());
    // fromRawData wraps the constant array without copying, so the array's own bytes are what gets
    // written.
    QTest::newRow("in the program's file") << QByteArray::fromRawData(fileBytes.data(), fileBytes.size()) << true;
    // Starts 5 bytes in, so the slice does not begin where the array does, and is 4096 bytes long;
    // copyMapped must still take the kernel path.
    QTest::newRow("part of them") << QByteArray::fromRawData(fileBytes.data() + 5, 4096) << true;
    QTest::newRow("on the heap") << onTheHeap << false;
    // An empty array marks the stack row: the test function swaps in its own local buffer, which
    // does not exist while the data function runs.
    QTest::newRow("on the stack") << QByteArray() << false;
}

// The data file holds the bytes it was given, whether the kernel copied them from the program's file or
// they were written from memory.
void TestDataFile::bytesAreWrittenWhereverTheyLie()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, mapped);
    // Lives to the end of the test, as long as the raw-data array that points into it.
    char onTheStack[512];
    std::memset(onTheStack, 'x', sizeof onTheStack);
    if (bytes.isEmpty())
        bytes = QByteArray::fromRawData(onTheStack, sizeof onTheStack);

    QFile copy(m_dir->filePath(QStringLiteral("copy")));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    // The return must match the row: true for bytes in the program's file, false for heap or stack
    // bytes.
    QCOMPARE(MappedFile::copyMapped(bytes, copy.handle()), mapped);
    copy.close();
    // Only a kernel copy is expected to have written the bytes, so the copy is read back only
    // then.
    if (mapped)
        QVERIFY(readAll(copy.fileName()) == bytes);

    // Whichever way the bytes reach it, the data file must hold exactly them.
    DataFile::create(m_path, bytes);
    QVERIFY(readAll(m_path) == bytes);
}

void TestDataFile::folderIsCreatedPrivate()
{
    // Points XDG_DATA_HOME at a folder that does not exist yet, so ShellFolder::path has to create
    // the whole chain below it.
    const EnvironmentChange data("XDG_DATA_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("data"))));
    const QString folder = ShellFolder::path(ShellFolder::UserData);
    QCOMPARE(folder, m_dir->filePath(QStringLiteral("data/Quorrel/Tessarine")));
    // Exactly owner read, write and execute, which is mode 0700 under the 0x7077 mask.
    QCOMPARE(QFileInfo(folder).permissions() & QFileDevice::Permissions(0x7077),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestDataFile::looseFolderIsTightened()
{
    const EnvironmentChange data("XDG_DATA_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("data"))));
    const QString folder = m_dir->filePath(QStringLiteral("data/Quorrel/Tessarine"));
    QVERIFY(QDir().mkpath(folder));
    // Made world-writable first: an existing folder must be tightened, not only a new one made
    // private.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    QCOMPARE(ShellFolder::path(ShellFolder::UserData), folder);
    QCOMPARE(QFileInfo(folder).permissions() & QFileDevice::Permissions(0x7077),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestDataFile::anotherUsersFolderIsRefused()
{
    if (::geteuid() != 0)
        QSKIP("needs root to give a folder to another user");
    const EnvironmentChange data("XDG_DATA_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("data"))));
    const QString folder = m_dir->filePath(QStringLiteral("data/Quorrel/Tessarine"));
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    // Given to another owner with mode 0777; the path must come back empty instead of the folder
    // being used or changed.
    QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    QCOMPARE(ShellFolder::path(ShellFolder::UserData), QString());
    // Its mode is theirs to choose.
    QCOMPARE(QFileInfo(folder).permissions() & QFileDevice::WriteOther, QFileDevice::WriteOther);
}

void TestDataFile::noHomeGivesNoFolder()
{
    // Null arrays unset HOME and XDG_DATA_HOME for the rest of the test.
    const EnvironmentChange home("HOME", QByteArray());
    const EnvironmentChange data("XDG_DATA_HOME", QByteArray());
    const QString before = QDir::currentPath();
    // The current folder moves into the temporary one, so anything resolved against it would show
    // up there. It is restored before the checks, so a failing check leaves it as it was.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    const QString folder = ShellFolder::path(ShellFolder::UserData);
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(folder, QString());
    // Hidden entries are listed too, so a dot folder made there would show.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    // And no data file at the root instead.
    QVERIFY(throws([] { DataFile::create(QStringLiteral("_.dll"), database); }));
}

void TestDataFile::relativeXdgDataHomeIsIgnored()
{
    const EnvironmentChange home("HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("home"))));
    // A relative value, which the XDG Base Directory rules say to ignore; HOME/.local/share must
    // be used instead.
    const EnvironmentChange data("XDG_DATA_HOME", "relative/data");
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    const QString folder = ShellFolder::path(ShellFolder::UserData);
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(folder, m_dir->filePath(QStringLiteral("home/.local/share/Quorrel/Tessarine")));
    // Nothing was made under the relative path inside the current folder.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("relative"))));
}

QTEST_GUILESS_MAIN(TestDataFile)
#include "tst_datafile.moc"
