#pragma once

#include <QString>

namespace kavoro {

// How the WeChat connection treats each output chunk. Every test looks at one chunk alone,
// never across chunk boundaries.
class WeChatOutputFilter {
public:
    struct LoginChunk {
        bool kept = false;       // false: plugin chatter, or blank without a return to line start
        QString text;            // the chunk without colour codes, untrimmed
        bool successful = false; // a kept chunk that holds a success phrase
    };

    // Removes terminal control sequences (TerminalText::clean): colour and cursor codes, also
    // a bare "[", digits and semicolons and "m" whose escape has been lost; a return to the
    // start of the line stays as "\r".
    static QString removeColourCodes(const QString& chunk);

    // A chunk of the steps other than the login: colour codes removed, nothing else changed.
    static QString plainChunk(const QString& chunk) { return removeColourCodes(chunk); }

    // A chunk of the login: dropped when it holds plugin chatter or only white space; kept
    // chunks are checked for a success phrase in any letter case.
    static LoginChunk loginChunk(const QString& chunk);
};

} // namespace kavoro
