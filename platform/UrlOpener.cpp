#include "UrlOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace UrlOpener {

namespace {

Opener &opener()
{
    static Opener current;
    return current;
}

} // namespace

void setOpener(Opener replacement)
{
    opener() = std::move(replacement);
}

void open(const QString &address)
{
    if (opener())
        opener()(address);
    else
        QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

} // namespace UrlOpener
