#include "ShellFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace ShellFolder {

namespace {

// The base folder for user data by the XDG base-directory rules: $XDG_DATA_HOME when it is an
// absolute path (a relative one is ignored), else $HOME/.local/share; empty without a usable home.
QString dataHome()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (xdg.startsWith(u'/'))
        return xdg;
    const QString home = qEnvironmentVariable("HOME");
    if (!home.startsWith(u'/'))
        return QString();
    return home + QStringLiteral("/.local/share");
}

// The folder exists as a directory of ours that nobody else can write to, tightening its mode if it
// was looser; false when it cannot be made so.
bool makePrivate(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder);
    struct stat info = {};
    if (::stat(name.constData(), &info) != 0) {
        const QString parent = folder.left(folder.lastIndexOf(u'/'));
        if (!QDir().mkpath(parent) || (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) ||
            ::stat(name.constData(), &info) != 0)
            return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 0077) != 0 && ::chmod(name.constData(), info.st_mode & 0700) != 0)
        return false;
    return true;
}

} // namespace

QString path(int csidl)
{
    if (csidl != UserData)
        return QString();
    QString base = dataHome();
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    if (base.isEmpty())
        return QString();
    const QString folder = base + QStringLiteral("/Quorrel/Tessarine");
    return makePrivate(folder) ? folder : QString();
}

} // namespace ShellFolder
