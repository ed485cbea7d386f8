#pragma once

#include <QString>

namespace kavoro {

// What a collected shell run gives back: the exit status (a signal's number when a signal
// ended the child) and both streams decoded as UTF-8 and trimmed ("" when not valid UTF-8).
struct ShellResult {
    qint32 exitCode = 0;
    QString output;
    QString error;
};

} // namespace kavoro
