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

    // Whether `position` falls between the two halves of a surrogate pair. Qt's boundary finder
    // reports such positions in some runs of complex scripts (Khmer after a control character);
    // no character ever begins there.
    static bool splitsSurrogatePair(QStringView text, qsizetype position) {
        return position > 0 && position < text.size() && text[position].isLowSurrogate() &&
               text[position - 1].isHighSurrogate();
    }
};

} // namespace kavoro
