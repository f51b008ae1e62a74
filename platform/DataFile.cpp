#include "DataFile.h"

#include <QFile>
#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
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

} // namespace

void create(const QString &path, QByteArrayView bytes)
{
    release(path);
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw failure("Cannot create the data file", path);
    // Nothing is emptied before the lock is ours: a file that another copy holds stays untouched.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw failure("The data file is in use by another copy of the program", path);
    }
    if (::ftruncate(fd, 0) != 0 || !writeAll(fd, bytes)) {
        ::close(fd);
        throw failure("Cannot write the data file", path);
    }
    held().insert(path, fd);
}

void remove(const QString &path)
{
    release(path);
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!free) {
            ::close(fd);
            return; // another live copy holds it
        }
        ::unlink(name.constData());
        ::close(fd);
    }
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        ::unlink(QFile::encodeName(path + QLatin1String(suffix)).constData());
}

bool isHeld(const QString &path)
{
    return held().contains(path);
}

} // namespace DataFile
