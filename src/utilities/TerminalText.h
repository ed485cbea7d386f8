#pragma once

#include <QString>

namespace kavoro {

// Turns what a program writes to a terminal into text for a log panel.
//
// Programs draw progress in place: a spinner writes a frame, moves the cursor back to the
// start of the line ("\r", or the escape sequence for column 1) and erases it before the next
// frame. A log keeps only what the line finally shows.
class TerminalText {
public:
    // Removes terminal control sequences: colour and cursor codes (CSI, also with private
    // parameters such as "ESC[?25l"), operating-system commands, other escape sequences, a
    // bare "[digits;m" whose escape character has been lost, and control characters other
    // than tab and line breaks. A return to the start of the line is kept as "\r".
    static QString clean(const QString& chunk);

    // The same for one of a stream of chunks: a sequence cut off at the end of a chunk is held
    // back and cleaned with the next one, so no part of it shows as text.
    QString feed(const QString& chunk);

    // Appends cleaned text to `log`. A "\r" that is not followed by a line feed drops what the
    // current line holds, so only the latest frame of a redrawn line stays. A "\r" at the end
    // is kept until the next append shows what follows it.
    static void append(QString& log, const QString& text);
    // The log as it is shown: without a "\r" still waiting at its end.
    static QString shown(const QString& log);

private:
    QString m_pending;
};

} // namespace kavoro
