#include "ShellFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace ShellFolder {

QString path(int csidl)
{
    if (csidl != Windows)
        return QString();
    // The application data folder of organisation Quorrel, application Tessarine, whatever names the
    // running application object carries.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty())
        return folder;
    folder += QStringLiteral("/Quorrel/Tessarine");
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return folder;
}

} // namespace ShellFolder
