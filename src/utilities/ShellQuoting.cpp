/*
 * Closes the quotes before each inner quote and reopens them after: it's becomes 'it'\''s'.
 */
#include "utilities/ShellQuoting.h"

namespace kavoro {

QString singleQuotedShellWord(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace kavoro
