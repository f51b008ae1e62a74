// ApplicationIdentity: the program's names. The organisation and application names place its settings
// and its data folder, and the application name is its title (QGuiApplication::applicationDisplayName),
// which heads its window and its message boxes; the desktop file name ties its windows to its desktop
// entry, so that the desktop shows the entry's icon and name for them.
#pragma once

#include <QString>

namespace ApplicationIdentity {

// The id of the desktop entry and of the AppStream metadata, without ".desktop".
QString desktopId();

// Sets the names on the application; call it once the application object exists.
void apply();

} // namespace ApplicationIdentity
