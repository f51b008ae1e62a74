// DetailText: the text the detail pane shows for one entry.
#pragma once

#include <QString>

namespace DetailText {

// "[成语] " idiom, "[读音] " pinyin, "[故事] " and the deciphered story, "[出处] " and the source, the
// sections separated by an empty line (CR LF line breaks); every "<br>" is then removed. A story that
// cannot be deciphered leaves its section empty.
QString compose(const QString &idiom, const QString &pinyin, const QString &storedStory, const QString &source,
                const QString &storyKey);

} // namespace DetailText
