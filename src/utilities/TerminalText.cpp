#include "utilities/TerminalText.h"

#include <QRegularExpression>

namespace kavoro {

QString TerminalText::clean(const QString& chunk) {
    // Alternatives, in this order: a move to column 1 or an erase of the whole line (both
    // start the line afresh), any other CSI sequence, an operating-system command ended by BEL
    // or ST, a device control or similar string ended by ST, any other escape sequence, a
    // colour code that lost its escape, and the remaining control characters.
    static const QRegularExpression pattern(
        QStringLiteral("(\x1B\\[1?G|\x1B\\[2K)"
                       "|\x1B\\[[0-?]*[ -/]*[@-~]"
                       "|\x1B\\][^\x07\x1B]*(?:\x07|\x1B\\\\)"
                       "|\x1B[PX^_][^\x1B]*\x1B\\\\"
                       "|\x1B[ -/]*[0-~]"
                       "|\\[[0-9;]*m"
                       "|[\\x{0}-\\x{8}\\x{B}\\x{C}\\x{E}-\\x{1F}\\x{7F}]"));
    QString result;
    result.reserve(chunk.size());
    qsizetype from = 0;
    auto matches = pattern.globalMatch(chunk);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(chunk).mid(from, match.capturedStart() - from);
        if (match.capturedLength(1) > 0)
            result += QLatin1Char('\r');
        from = match.capturedEnd();
    }
    result += QStringView(chunk).mid(from);
    return result;
}

QString TerminalText::feed(const QString& chunk) {
    // An escape character at the end with at most an unfinished CSI, OSC or string after it.
    static const QRegularExpression unfinished(
        QStringLiteral("\x1B(?:\\[[0-?]*[ -/]*|\\][^\x07\x1B]*|[PX^_][^\x1B]*|[ -/]*)?$"));
    QString text = m_pending + chunk;
    m_pending.clear();
    const QRegularExpressionMatch tail = unfinished.match(text);
    if (tail.hasMatch()) {
        m_pending = tail.captured();
        text.truncate(tail.capturedStart());
    }
    return clean(text);
}

QString TerminalText::shown(const QString& log) {
    return log.endsWith(QLatin1Char('\r')) ? log.chopped(1) : log;
}

void TerminalText::append(QString& log, const QString& text) {
    for (const QChar c : text) {
        if (log.endsWith(QLatin1Char('\r'))) {
            log.chop(1);
            if (c != QLatin1Char('\n'))
                log.truncate(log.lastIndexOf(QLatin1Char('\n')) + 1);
        }
        log += c;
    }
}

} // namespace kavoro
