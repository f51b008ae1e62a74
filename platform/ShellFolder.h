// ShellFolder: the folders the program keeps its files in, by their Windows folder number.
#pragma once

#include <QString>

namespace ShellFolder {

// The folder that holds the program's data file (CSIDL_WINDOWS on Windows).
constexpr int Windows = 0x0024;

// The folder's path without a trailing separator, created (mode 0700) when missing; asked anew on
// every call. Here the "Windows folder" is the per-user application data folder
// ($XDG_DATA_HOME/Quorrel/Tessarine), so no administrator rights are needed. An unknown folder number
// gives an empty path.
QString path(int csidl);

} // namespace ShellFolder
