#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace kavoro {

// What the terminal pane shows for a command output: the text (the placeholder, the whole
// output, or the mark and the last 6,000 characters), the download fraction read from curl's
// progress meter near the end, and whether its bar shows. Counts are user-perceived
// characters; every value reads only a bounded part of the end of the output.
class TerminalOutputContent {
public:
    static constexpr qsizetype shownCharacters = 6000;
    static constexpr qsizetype progressCharacters = 400;
    static constexpr qsizetype markerCharacters = 100;

    static QString placeholder();
    static QString cutMark();

    // A long output is kept only in part: once it holds more than keptCodeUnits, its front is
    // dropped down to the last keptCharacters characters, what the pane shows and a margin.
    static constexpr qsizetype keptCodeUnits = 1024 * 1024;
    static constexpr qsizetype keptCharacters = shownCharacters + 1000;
    // How many code units to drop from the front of `output`: none while it is within bounds.
    static qsizetype excessFront(QStringView output);

    // `dropped` code units of the output that came before `output` are gone: the text is then
    // cut whatever its length.
    static QString displayedText(const QString& output, qint64 dropped = 0);
    // A fraction between 0 and 1 from the last curl meter line among the last 400 characters.
    static std::optional<double> curlProgress(QStringView output);
    // The progress line's percentage of a meter line, or nothing for other lines.
    static std::optional<double> meterPercentage(QStringView line);
    // curlProgress has a value and no success or failure marker is in the last 100 characters.
    static bool showsProgressBar(QStringView output);
    // "45%": the whole percent of the fraction.
    static QString percentText(double fraction);
};

} // namespace kavoro
