#include "DataFile.h"

#include "MappedFile.h"

#include <QFile>
#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DataFile {

namespace {

// Descriptors this process keeps open, each holding the lock on its file. The lock belongs to the open
// file, so it lasts exactly as long as the descriptor.
QHash<QString, int> &held()
{
    static QHash<QString, int> files;
    return files;
}

std::runtime_error failure(const char *what, const QString &path)
{
    return std::runtime_error(std::string(what) + ": " + path.toStdString());
}

bool writeAll(int fd, QByteArrayView bytes)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

void release(const QString &path)
{
    const auto it = held().find(path);
    if (it == held().end())
        return;
    ::close(it.value());
    held().erase(it);
}

// What stands at the path, without following a link there.
enum class Found { Nothing, OurFile, Link, Other, Unknown };

Found look(const QByteArray &name, struct stat &info)
{
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT ? Found::Nothing : Found::Unknown;
    if (S_ISLNK(info.st_mode))
        return Found::Link;
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() ? Found::OurFile : Found::Other;
}

// Opens the regular file we own that `look` found, for its lock only: no link is followed, a FIFO
// swapped in meanwhile does not block, and anything but that same file is closed again at once.
int openForLock(const QByteArray &name, const struct stat &found)
{
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat opened = {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != found.st_dev ||
        opened.st_ino != found.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

enum class Unlinked { Done, Changed, Held };

// Unlinks the regular file of ours that `look` found, unless another live copy holds its lock: the
// lock is taken first, so a held file is never touched.
Unlinked unlinkIfFree(const QByteArray &name, const struct stat &found)
{
    const int fd = openForLock(name, found);
    if (fd < 0)
        return Unlinked::Changed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return Unlinked::Held;
    }
    ::unlink(name.constData());
    ::close(fd);
    return Unlinked::Done;
}

void removeSideFiles(const QString &path)
{
    // unlink never follows a link: at worst it removes the link itself.
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        ::unlink(QFile::encodeName(path + QLatin1String(suffix)).constData());
}

} // namespace

void create(const QString &path, QByteArrayView bytes)
{
    if (!path.startsWith(u'/'))
        throw failure("The data file has no place to go", path);
    release(path);
    const QByteArray name = QFile::encodeName(path);

    // A file left by a copy that died is ours to replace; anything else at the path is never opened.
    struct stat found = {};
    switch (look(name, found)) {
    case Found::Nothing:
        break;
    case Found::OurFile:
        switch (unlinkIfFree(name, found)) {
        case Unlinked::Changed:
            throw failure("The data file changed while it was checked", path);
        case Unlinked::Held:
            throw failure("The data file is in use by another copy of the program", path);
        case Unlinked::Done:
            removeSideFiles(path);
            break;
        }
        break;
    case Found::Link:
        // The link goes, wherever it points; what it points to is never reached.
        ::unlink(name.constData());
        break;
    case Found::Other:
        throw failure("Something that is not the program's data file stands at", path);
    case Found::Unknown:
        throw failure("The data file cannot be checked", path);
    }

    // A new file only: whatever was planted at the path since it was checked makes this fail.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw failure("Cannot create the data file", path);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw failure("The data file is in use by another copy of the program", path);
    }
    // The kernel copies bytes mapped from the program's own file; others, or when it cannot, are written.
    const bool copied = MappedFile::copyMapped(bytes, fd);
    if (!copied && (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0 || !writeAll(fd, bytes))) {
        ::close(fd);
        throw failure("Cannot write the data file", path);
    }
    held().insert(path, fd);
}

void remove(const QString &path)
{
    if (!path.startsWith(u'/'))
        return;
    release(path);
    const QByteArray name = QFile::encodeName(path);
    struct stat found = {};
    switch (look(name, found)) {
    case Found::Nothing:
        break;
    case Found::OurFile:
        if (unlinkIfFree(name, found) != Unlinked::Done)
            return; // another live copy holds it, or it changed meanwhile
        break;
    case Found::Link:
    case Found::Other:
    case Found::Unknown:
        return; // not the program's file: left alone, and so are the files beside it
    }
    removeSideFiles(path);
}

bool isHeld(const QString &path)
{
    return held().contains(path);
}

} // namespace DataFile
