#pragma once

#include <QString>
#include <QStringView>

namespace kavoro {

// The end of a text counted in user-perceived characters (extended grapheme clusters). The
// cost is proportional to the part of the text that is looked at, not to the whole text.
class GraphemeTail {
public:
    struct Cut {
        qsizetype start = 0; // code-unit index where the last `count` characters begin
        bool whole = true;   // the text has at most `count` characters
    };

    static Cut lastCharacters(QStringView text, qsizetype count);
    // The last `count` characters (the whole text when it is not longer).
    static QStringView tail(QStringView text, qsizetype count);
    static qsizetype count(QStringView text);
};

} // namespace kavoro
