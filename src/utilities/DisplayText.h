#pragma once

#include <QString>
#include <QStringView>

namespace kavoro {

// Text from outside (the catalog, the account service, a peer) as a view shows it: at most a
// bounded number of user-perceived characters, the rest elided with "…". Laying out a label
// costs in proportion to its text, so an unbounded text from a hostile service would stall the
// window; this costs in proportion to the bound, never to the text.
class DisplayText {
public:
    // Names, titles, versions: one line.
    static constexpr qsizetype lineLimit = 120;
    // Descriptions, messages, errors: a paragraph.
    static constexpr qsizetype paragraphLimit = 1000;
    // Release notes and other documents.
    static constexpr qsizetype documentLimit = 20000;
    // A link longer than this is shown as bounded text, not as a link.
    static constexpr qsizetype linkLimit = 2048;

    static constexpr QChar ellipsis = QChar(0x2026);

    // `text` itself when it has at most `limit` characters; else its first characters, never
    // cut inside a character, followed by the ellipsis, `limit` characters in all.
    static QString bounded(QStringView text, qsizetype limit);
    static QString line(QStringView text) { return bounded(text, lineLimit); }
    static QString paragraph(QStringView text) { return bounded(text, paragraphLimit); }
    static QString document(QStringView text) { return bounded(text, documentLimit); }
};

} // namespace kavoro
