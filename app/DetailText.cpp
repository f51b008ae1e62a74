#include "DetailText.h"

#include "ReadableStory.h"

namespace DetailText {

QString compose(const QString &idiom, const QString &pinyin, const QString &storedStory, const QString &source,
                const QString &storyKey)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text = QStringLiteral("[成语] ") + idiom + crlf + crlf;
    text += QStringLiteral("[读音] ") + pinyin + crlf + crlf;
    text += QStringLiteral("[故事] ") + crlf + readableStory(storedStory, storyKey) + crlf + crlf;
    text += QStringLiteral("[出处] ") + crlf + source;
    // The tag is dropped, not turned into a line break, and only in exactly this spelling.
    text.remove(QStringLiteral("<br>"), Qt::CaseSensitive);
    return text;
}

} // namespace DetailText
