// ShellFolder: the folders the program keeps its files in, by their Windows folder number.
#pragma once

#include <QString>

namespace ShellFolder {

// The per-user data folder, which holds the program's data file: $XDG_DATA_HOME/Quorrel/Tessarine, by
// the XDG base-directory rules. The number is the one the program asks for (on Windows, where it was
// first made, CSIDL_WINDOWS); no administrator rights are needed here.
constexpr int UserData = 0x0024;

// The folder's path without a trailing separator; asked anew on every call. The folder is created with
// mode 0700 when missing; an existing one of ours that others could write to is tightened to the owner
// alone. An empty path, with nothing written, for an unknown folder number, when there is no usable home
// ($XDG_DATA_HOME neither set nor absolute, and $HOME not absolute), or when the folder is not a
// directory of ours.
QString path(int csidl);

} // namespace ShellFolder
