#include "utilities/WeChatOutputFilter.h"

#include <QRegularExpression>

namespace kavoro {

QString WeChatOutputFilter::removeColourCodes(const QString& chunk) {
    static const QRegularExpression pattern(QStringLiteral("(\x1B\\[[0-9;]*[a-zA-Z]|\\[[0-9;]*m)"));
    if (!pattern.isValid())
        return chunk;
    QString cleaned = chunk;
    cleaned.remove(pattern);
    return cleaned;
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
    if (result.text.trimmed().isEmpty())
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
