// MappedFile: copying bytes that the program's own files hold, mapped into memory, without reading
// them through memory.
//
// The embedded database is part of the executable's read-only data. Written out with write(), every
// page of it is read into the process first, so that it counts in the program's memory and is copied
// twice. copyMapped() finds the file and offset the bytes are mapped from and has the kernel copy them
// from that file into another one instead.
#pragma once

#include <QByteArrayView>

namespace MappedFile {

// Copies `bytes` to the open file `fd` at its current offset when they lie whole in a loaded segment
// of the executable or of a shared library, whose file still holds them there, and the kernel can
// copy between the two files. False when any of that fails: part of the bytes may have been written
// by then, and the caller writes them itself from the start.
bool copyMapped(QByteArrayView bytes, int fd);

} // namespace MappedFile
