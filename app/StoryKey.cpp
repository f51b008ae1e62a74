#include "StoryKey.h"

#include <QSettings>

namespace StoryKey {

QString value()
{
    const QSettings settings(QStringLiteral("Quorrel"), QStringLiteral("Tessarine"));
    return settings.value(SettingName, Default).toString();
}

} // namespace StoryKey
