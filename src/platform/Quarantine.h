#pragma once

#include <QString>

namespace kavoro {

// Clears the download quarantine mark of a file. macOS runs xattr; other systems have no such
// mark, and nothing is run. Failures are ignored: a file without the mark is fine.
void removeQuarantine(const QString& path);

} // namespace kavoro
