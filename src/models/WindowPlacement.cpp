/*
 * Packs a window's position, size and state into one command-line option and parses it back. Both
 * directions share the prefix, the field order and the two state words, so a change to the format
 * must reach both.
 */
#include "models/WindowPlacement.h"

namespace kavoro {

namespace {

const QString maximizedWord = QStringLiteral("maximized");
const QString fullScreenWord = QStringLiteral("fullscreen");

} // namespace

QString WindowPlacement::toArgument() const {
    // A window at 10,20 sized 800 by 600 and maximized gives
    // "--window-placement=10,20,800,600,maximized".
    QString argument = optionPrefix + QStringLiteral("%1,%2,%3,%4")
                                          .arg(geometry.x())
                                          .arg(geometry.y())
                                          .arg(geometry.width())
                                          .arg(geometry.height());
    // Only one state word fits, and full screen wins: a placement with both flags set comes back
    // with maximized false.
    if (fullScreen)
        argument += QLatin1Char(',') + fullScreenWord;
    else if (maximized)
        argument += QLatin1Char(',') + maximizedWord;
    return argument;
}

std::optional<WindowPlacement> WindowPlacement::fromArguments(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        // The first option with the prefix decides. If it is malformed the result is nothing, even
        // when a well-formed one follows.
        if (!argument.startsWith(optionPrefix))
            continue;
        const QStringList fields = argument.mid(optionPrefix.size()).split(QLatin1Char(','));
        if (fields.size() < 4 || fields.size() > 5)
            return std::nullopt;
        int numbers[4] = {};
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            numbers[i] = fields[i].toInt(&ok);
            if (!ok)
                return std::nullopt;
        }
        WindowPlacement placement;
        placement.geometry = QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
        // Negative positions pass, as on a screen left of the main one; a width or height of 0 or
        // less does not.
        if (placement.geometry.width() <= 0 || placement.geometry.height() <= 0)
            return std::nullopt;
        // An unknown word refuses the whole option, and so does a trailing comma, which leaves an
        // empty fifth field.
        if (fields.size() == 5) {
            if (fields[4] == maximizedWord)
                placement.maximized = true;
            else if (fields[4] == fullScreenWord)
                placement.fullScreen = true;
            else
                return std::nullopt;
        }
        return placement;
    }
    return std::nullopt;
}

} // namespace kavoro
