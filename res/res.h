// res: the program's embedded resources and the routine that writes one out to a file.
#pragma once

#include <QString>

// Registers the embedded resources (artwork, skin, database); later calls do nothing.
void InitResources();

// Writes the embedded resource with this name and type, whole, to fileName; names and types match
// without regard to case. The written file stays locked by this process until DataFile::remove (so
// another running copy cannot delete or empty it). Throws std::runtime_error when the resource is
// missing or the file cannot be created or fully written.
void ExtractResourceToFile(const QString &resName, const QString &resType, const QString &fileName);
