/*
 * Turns the API key in the keychain into the text shown and the text copied. Both start from
 * storedKey, which asks the keychain on each call, and both fall back to the login prompt when
 * there is no key.
 */
#include "viewmodels/TokenProxyContent.h"

#include "services/KeychainService.h"
#include "services/StoredKeys.h"

#include <QTextBoundaryFinder>

namespace kavoro {

namespace {
constexpr int shownCharacters = 20;
} // namespace

TokenProxyContent::TokenProxyContent() : TokenProxyContent(KeychainService::shared()) {}

TokenProxyContent::TokenProxyContent(KeychainService& keychain) : m_keychain(&keychain) {}

std::optional<QString> TokenProxyContent::storedKey() const {
    return m_keychain->get(keys::Keychain::userApiKey);
}

QString TokenProxyContent::noKeyText() {
    return QStringLiteral("请先登录");
}

QString TokenProxyContent::shortenedKey(const std::optional<QString>& key) {
    const QString text = key.value_or(noKeyText());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = text.size();
    for (int i = 0; i < shownCharacters; ++i) {
        // A text of fewer than 20 characters runs out of boundaries and is taken whole: the four
        // of "请先登录" end the loop on its fifth turn, and "..." still follows.
        if (finder.toNextBoundary() < 0) {
            end = text.size();
            break;
        }
        end = finder.position();
    }
    return text.left(end) + QStringLiteral("...");
}

QString TokenProxyContent::copiedKey(const std::optional<QString>& key) {
    return key.value_or(noKeyText());
}

} // namespace kavoro
