#pragma once

#include <QString>

namespace kavoro {

// How the WeChat connection treats each output chunk. The filter and the blank test look at
// one chunk alone; the success test also sees the end of the login's earlier output, so a
// phrase split across chunks, or a negation in the chunk before it, counts.
class WeChatOutputFilter {
public:
    struct LoginChunk {
        bool kept = false;       // false: plugin chatter, or blank without a return to line start
        QString text;            // the chunk without colour codes, untrimmed
        bool successful = false; // a kept chunk that completes a success phrase
    };

    // Removes terminal control sequences (TerminalText::clean): colour and cursor codes, also
    // a bare "[", digits and semicolons and "m" whose escape has been lost; a return to the
    // start of the line stays as "\r".
    static QString removeColourCodes(const QString& chunk);

    // A chunk of the steps other than the login: colour codes removed, nothing else changed.
    static QString plainChunk(const QString& chunk) { return removeColourCodes(chunk); }

    // A chunk of the login: dropped when it holds plugin chatter or only white space; kept
    // chunks are checked for a success phrase in any letter case. `before` is the login's
    // output before this chunk, colour codes removed (see loginContext()).
    static LoginChunk loginChunk(const QString& chunk, const QString& before = {});

    // What of the login's output the next chunk's success test needs: the last line of
    // `before` followed by `text`, at most a few hundred characters.
    static QString loginContext(const QString& before, const QString& text);

    // Whether `text` holds a success phrase ("连接成功", "login success", "confirmed",
    // "扫码成功", "登录成功", any letter case) that ends after position `from`: a Latin
    // phrase only as whole words, and none that is negated or still awaited in its clause
    // ("not confirmed", "waiting to be confirmed", "未登录成功").
    static bool holdsSuccessPhrase(const QString& text, qsizetype from = 0);
};

} // namespace kavoro
