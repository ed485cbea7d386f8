#include "utilities/WeChatOutputFilter.h"

#include "utilities/TerminalText.h"

namespace kavoro {

QString WeChatOutputFilter::removeColourCodes(const QString& chunk) {
    return TerminalText::clean(chunk);
}

WeChatOutputFilter::LoginChunk WeChatOutputFilter::loginChunk(const QString& chunk) {
    static const QLatin1String noise[] = {QLatin1String("[plugins]"), QLatin1String("plugins.allow"),
                                          QLatin1String("discovered non-bundled")};
    static const QString successPhrases[] = {QStringLiteral("连接成功"), QStringLiteral("login success"),
                                             QStringLiteral("confirmed"), QStringLiteral("扫码成功"),
                                             QStringLiteral("登录成功")};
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
    for (const auto& phrase : successPhrases) {
        if (lowered.contains(phrase)) {
            result.successful = true;
            break;
        }
    }
    return result;
}

} // namespace kavoro
