// StoryKey: the key under which the stored stories are enciphered.
//
// A setting ("StoryKey" of organisation Quorrel, application Tessarine), read anew at every use;
// "51870926", the key of the shipped stories, when it is not set.
#pragma once

#include <QString>

namespace StoryKey {

inline const QString SettingName = QStringLiteral("StoryKey");
inline const QString Default = QStringLiteral("51870926");

QString value();

} // namespace StoryKey
