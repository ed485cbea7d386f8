/*
 * Works out the terminal pane's text, the download fraction and the bar's visibility from the end
 * of a command output, and keeps no state between calls. For the bar, curlProgress walks the lines
 * of the tail backwards and hands each to meterPercentage, which splits it into fields and checks
 * two of them; showsProgressBar then looks for a finish marker in a shorter tail. A caller that
 * drops the front by excessFront passes the dropped count to displayedText, which then marks the
 * text as cut.
 */
#include "viewmodels/TerminalOutputContent.h"

#include "utilities/GraphemeTail.h"

#include <QByteArray>
#include <QList>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace kavoro {

namespace {

// strtod in the C locale, whatever locale the application runs under.
std::optional<double> parseCDouble(QStringView text) {
    if (text.isEmpty())
        return std::nullopt;
    for (QChar c : text)
        if (c.unicode() > 0x7F)
            return std::nullopt;
    const QByteArray bytes = text.toLatin1();
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    // strtod stops at the first character it cannot use, so "45x" leaves `end` short of the
    // buffer's end and is refused as a whole.
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

QList<QStringView> fields(QStringView line) {
    QList<QStringView> result;
    qsizetype start = -1;
    // The index runs one past the last character: that extra step counts as a space and closes a
    // field that reaches the line's end.
    for (qsizetype i = 0; i <= line.size(); ++i) {
        const bool space = i == line.size() || line[i].isSpace();
        if (space && start >= 0) {
            result.append(line.mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return result;
}

} // namespace

QString TerminalOutputContent::placeholder() {
    return QStringLiteral("等待输出...");
}

QString TerminalOutputContent::cutMark() {
    return QStringLiteral("...\n");
}

qsizetype TerminalOutputContent::excessFront(QStringView output) {
    if (output.size() <= keptCodeUnits)
        return 0;
    return GraphemeTail::lastCharacters(output, keptCharacters).start;
}

QString TerminalOutputContent::displayedText(const QString& output, qint64 dropped) {
    if (output.isEmpty() && dropped == 0)
        return placeholder();
    const GraphemeTail::Cut cut = GraphemeTail::lastCharacters(output, shownCharacters);
    if (cut.whole && dropped == 0)
        return output;
    return cutMark() + QStringView(output).mid(cut.start).toString();
}

std::optional<double> TerminalOutputContent::meterPercentage(QStringView line) {
    const QList<QStringView> parts = fields(line.trimmed());
    if (parts.size() < 9)
        return std::nullopt;
    const std::optional<double> percent = parseCDouble(parts[0]);
    // Written as a negated range so that NaN, which strtod reads from "nan" and which fails both
    // comparisons, is refused too.
    if (!percent || !(*percent >= 0.0 && *percent <= 100.0))
        return std::nullopt;
    // The ninth field of curl's meter is the total time, such as "0:00:20" or "--:--:--"; its
    // colon tells a meter line from other output that starts with a number.
    if (!parts[8].contains(QLatin1Char(':')))
        return std::nullopt;
    return *percent;
}

std::optional<double> TerminalOutputContent::curlProgress(QStringView output) {
    const QStringView tail = GraphemeTail::tail(output, progressCharacters);
    // Every carriage return and every line feed ends a line by itself.
    qsizetype end = tail.size();
    // Index -1 acts as a line break before the text, so the first line is tried too.
    for (qsizetype i = tail.size() - 1; i >= -1; --i) {
        if (i >= 0 && tail[i] != QLatin1Char('\r') && tail[i] != QLatin1Char('\n'))
            continue;
        if (const auto percent = meterPercentage(tail.mid(i + 1, end - i - 1)))
            return *percent / 100.0;
        end = i;
    }
    return std::nullopt;
}

bool TerminalOutputContent::showsProgressBar(QStringView output) {
    if (!curlProgress(output))
        return false;
    const QStringView recent = GraphemeTail::tail(output, markerCharacters);
    return !recent.contains(QStringLiteral("✅")) && !recent.contains(QStringLiteral("❌"));
}

QString TerminalOutputContent::percentText(double fraction) {
    // A hair of tolerance: 0.29 * 100 is 28.999… in binary, and the meter said 29.
    return QString::number(qint64(std::floor(fraction * 100.0 + 1e-9))) + QLatin1Char('%');
}

} // namespace kavoro
