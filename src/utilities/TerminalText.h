#pragma once

#include <QString>

namespace kavoro {

// Turns what a program writes to a terminal into text for a log panel or the terminal pane.
//
// Programs draw progress in place: a spinner writes a frame, moves the cursor back to the
// start of the line ("\r", or the escape sequence for column 1) and erases it before the next
// frame. A log keeps only what the line finally shows.
class TerminalText {
public:
    // An unfinished sequence is held back until it ends, but never beyond this many code
    // units: then it is given up, its introducer dropped and what followed shown as text.
    static constexpr qsizetype heldBackLimit = 4096;

    // Removes terminal control sequences: colour and cursor codes (CSI, also with private
    // parameters such as "ESC[?25l"), operating-system commands, other escape sequences, a
    // bare "[digits;m" whose escape character has been lost, and control characters other
    // than tab and line breaks. A return to the start of the line is kept as "\r". A sequence
    // left unfinished at the end is given up.
    static QString clean(const QString& chunk);

    // The same for one of a stream of chunks: a sequence cut off at the end of a chunk is held
    // back and finished with the next one, so no part of it shows as text and the result does
    // not depend on where the stream was cut. Each chunk costs time proportional to its
    // length; a chunk without control characters or brackets comes back as it is.
    QString feed(const QString& chunk);
    // The end of the stream: what is held back is given up.
    QString finish();
    // Code units held back from the chunks so far.
    qsizetype heldBack() const { return m_pending.size(); }

    // Appends cleaned text to `log`. A "\r" that is not followed by a line feed drops what the
    // current line holds, so only the latest frame of a redrawn line stays. A "\r" at the end
    // is kept until the next append shows what follows it.
    static void append(QString& log, const QString& text);
    // The log as it is shown: without a "\r" still waiting at its end.
    static QString shown(const QString& log);

private:
    enum class State {
        text,
        escape,     // ESC and intermediates
        csi,        // ESC [ and parameters, then intermediates
        command,    // ESC ] and its text, ended by BEL or ST
        commandEnd, // an ESC inside a command: ST when "\" follows
        string,     // ESC P, X, ^ or _ and its text, ended by ST
        stringEnd,  // an ESC inside a string
        bracket,    // "[" and digits or semicolons: a colour code without its escape
    };

    void take(QChar c, QString& out);
    // Past a whole CSI sequence at `at` (its line start passed on), or `at` when there is none.
    static qsizetype completeCsi(QStringView text, qsizetype at, QString& out);
    static bool isLineStart(QStringView parameters, bool noIntermediates, char16_t final);
    void takeText(QStringView text, QString& out);
    // Drops the sequence's introducer and passes on what followed it as text.
    void giveUp(QString& out);
    void start(State state, QChar first);

    State m_state = State::text;
    bool m_intermediates = false; // a CSI past its parameters
    QString m_pending;            // the unfinished sequence, from its first character
};

} // namespace kavoro
