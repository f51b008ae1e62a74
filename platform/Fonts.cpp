#include "Fonts.h"

#include <QFont>
#include <QStringList>

namespace Fonts {

void registerSongSubstitutes()
{
    static const bool done = [] {
        // AR PL UMing has SimSun's metrics; Noto CJK is the fallback where it is missing.
        QFont::insertSubstitutions(QStringLiteral("宋体"),
                                   {QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
                                    QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC"),
                                    QStringLiteral("WenQuanYi Zen Hei")});
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace Fonts
