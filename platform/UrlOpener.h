// UrlOpener: hands web addresses to the user's default browser.
//
// The outcome is not reported. Tests replace the opener to record the addresses instead.
#pragma once

#include <QString>

#include <functional>

namespace UrlOpener {

using Opener = std::function<void(const QString &address)>;

// Replaces the opener; an empty one restores QDesktopServices::openUrl.
void setOpener(Opener opener);

void open(const QString &address);

} // namespace UrlOpener
