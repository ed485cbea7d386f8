#include "utilities/WeChatOutputFilter.h"

#include "utilities/TerminalText.h"

#include <QStringList>

namespace kavoro {

namespace {

// A letter or digit of a Latin word: Chinese text right next to a Latin phrase does not
// make it part of a longer word.
bool isWordCharacter(QChar c) {
    return c == QLatin1Char('_') || c.isDigit() || (c.isLetter() && c.script() == QChar::Script_Latin);
}

// Where the clause that holds position `at` begins: after the last line break or
// punctuation mark before it.
qsizetype clauseStart(const QString& text, qsizetype at) {
    static const QString boundaries = QStringLiteral("\n\r.,;:!?，。；：！？");
    qsizetype start = at;
    while (start > 0 && !boundaries.contains(text.at(start - 1)))
        --start;
    return start;
}

// "not confirmed", "has not been confirmed", "waiting to be confirmed", "no login success":
// a negation or a still-awaited form among the three words before the phrase.
bool negatedLatin(const QString& lowered, qsizetype at) {
    static const QStringList words = {
        QStringLiteral("not"),     QStringLiteral("no"),      QStringLiteral("never"),
        QStringLiteral("nor"),     QStringLiteral("without"), QStringLiteral("cannot"),
        QStringLiteral("be"),      QStringLiteral("being"),   QStringLiteral("awaiting"),
        QStringLiteral("waiting"), QStringLiteral("pending"), QStringLiteral("until"),
        QStringLiteral("unless"),  QStringLiteral("if"),      QStringLiteral("whether"),
        QStringLiteral("yet"),
    };
    const QString clause = lowered.mid(clauseStart(lowered, at), at - clauseStart(lowered, at));
    QStringList before;
    QString word;
    for (const QChar c : clause) {
        if (isWordCharacter(c) || c == QLatin1Char('\'') || c == QChar(0x2019)) {
            word += c;
        } else if (!word.isEmpty()) {
            before.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        before.append(word);
    for (qsizetype i = qMax<qsizetype>(0, before.size() - 3); i < before.size(); ++i) {
        const QString& w = before.at(i);
        if (words.contains(w) || w.endsWith(QStringLiteral("n't")) || w.endsWith(QStringLiteral("n\u2019t")))
            return true;
    }
    return false;
}

// "未登录成功", "没有连接成功", "是否扫码成功", "等待扫码成功": a negation, a question or
// a wait in the few characters before the phrase, within its clause.
bool negatedChinese(const QString& lowered, qsizetype at) {
    static const QString marks = QStringLiteral("未没不无非否待");
    const qsizetype start = qMax(clauseStart(lowered, at), at - 4);
    for (qsizetype i = start; i < at; ++i)
        if (marks.contains(lowered.at(i)))
            return true;
    return false;
}

} // namespace

QString WeChatOutputFilter::removeColourCodes(const QString& chunk) {
    return TerminalText::clean(chunk);
}

bool WeChatOutputFilter::holdsSuccessPhrase(const QString& text, qsizetype from) {
    static const QString successPhrases[] = {QStringLiteral("连接成功"), QStringLiteral("login success"),
                                             QStringLiteral("confirmed"), QStringLiteral("扫码成功"),
                                             QStringLiteral("登录成功")};
    const QString lowered = text.toLower();
    for (const QString& phrase : successPhrases) {
        const bool latin = phrase.at(0).unicode() < 0x80;
        for (qsizetype at = lowered.indexOf(phrase); at >= 0; at = lowered.indexOf(phrase, at + 1)) {
            const qsizetype end = at + phrase.size();
            if (end <= from)
                continue;
            if (latin) {
                if (at > 0 && isWordCharacter(lowered.at(at - 1)))
                    continue;
                if (end < lowered.size() && isWordCharacter(lowered.at(end)))
                    continue;
                if (negatedLatin(lowered, at))
                    continue;
            } else if (negatedChinese(lowered, at)) {
                continue;
            }
            return true;
        }
    }
    return false;
}

QString WeChatOutputFilter::loginContext(const QString& before, const QString& text) {
    // Enough for the three words before a phrase; a line of a QR code is longer and holds none.
    constexpr qsizetype kept = 256;
    const QString joined = before + text;
    const qsizetype lineEnd =
        qMax(joined.lastIndexOf(QLatin1Char('\n')), joined.lastIndexOf(QLatin1Char('\r')));
    const QString lastLine = joined.mid(lineEnd + 1);
    return lastLine.size() > kept ? lastLine.right(kept) : lastLine;
}

WeChatOutputFilter::LoginChunk WeChatOutputFilter::loginChunk(const QString& chunk, const QString& before) {
    static const QLatin1String noise[] = {QLatin1String("[plugins]"), QLatin1String("plugins.allow"),
                                          QLatin1String("discovered non-bundled")};
    LoginChunk result;
    result.text = removeColourCodes(chunk);
    const QString lowered = result.text.toLower();
    for (const auto& word : noise) {
        if (lowered.contains(word))
            return result;
    }
    // A chunk that only returns to the start of the line still ends the frame drawn before it.
    if (result.text.trimmed().isEmpty() && !result.text.contains(QLatin1Char('\r')))
        return result;
    result.kept = true;
    const QString context = loginContext(before, QString());
    // A phrase counts once it ends in this chunk; the earlier output only completes it.
    result.successful = holdsSuccessPhrase(context + result.text, context.toLower().size());
    return result;
}

} // namespace kavoro
