// BenchKeywords: the words the search benchmark looks for. The generated collection hides the found
// ones in some stories; the last one is found nowhere.
#pragma once

#include <QStringList>

namespace BenchKeywords {

inline QStringList found()
{
    return {QStringLiteral("马"), QStringLiteral("战国"), QStringLiteral("比喻"), QStringLiteral("孔子"),
            QStringLiteral("龙"), QStringLiteral("故事"), QStringLiteral("秦"),   QStringLiteral("天下"),
            QStringLiteral("后来")};
}

inline QString notFound()
{
    return QStringLiteral("没有这个词");
}

inline QStringList all()
{
    return found() << notFound();
}

} // namespace BenchKeywords
