#pragma once

#include <QString>

namespace kavoro {

// Writes one line to standard output at once (from any thread).
void consoleLine(const QString& line);

} // namespace kavoro
