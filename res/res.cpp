#include "res.h"

#include "DataFile.h"

#include <QDir>
#include <QResource>

#include <stdexcept>

namespace {

// The entry of `folder` whose name equals `name` without regard to case; "" when there is none.
QString findEntry(const QString &folder, const QString &name)
{
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return folder + u'/' + entry;
    return QString();
}

} // namespace

void InitResources()
{
    // The resources are linked in from a static library, so they are registered by hand.
    static const bool done = [] {
        Q_INIT_RESOURCE(res);
        Q_INIT_RESOURCE(database);
        return true;
    }();
    Q_UNUSED(done);
}

void ExtractResourceToFile(const QString &resName, const QString &resType, const QString &fileName)
{
    InitResources();

    // Resources live at :/TYPE/NAME.
    const QString folder = findEntry(QStringLiteral(":"), resType);
    const QString path = folder.isEmpty() ? QString() : findEntry(folder, resName);
    QResource resource(path);
    if (path.isEmpty() || !resource.isValid())
        throw std::runtime_error("Resource not found: " + resType.toStdString() + "/" + resName.toStdString());
    const QByteArray bytes = resource.uncompressedData();
    DataFile::create(fileName, bytes);
}
