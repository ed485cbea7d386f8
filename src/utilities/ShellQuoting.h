#pragma once

#include <QString>

namespace kavoro {

// `text` as one single-quoted shell word: the shell hands it over unchanged and expands
// nothing in it. A single quote inside is written as '\''.
QString singleQuotedShellWord(const QString& text);

} // namespace kavoro
