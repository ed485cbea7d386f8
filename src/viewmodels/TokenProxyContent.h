#pragma once

#include <QString>

#include <optional>

namespace kavoro {

class KeychainService;

// The API access tab's texts that follow from the stored key.
class TokenProxyContent {
public:
    // Reads the key from the shared keychain.
    TokenProxyContent();
    explicit TokenProxyContent(KeychainService& keychain);

    // The stored key as shown and as copied, read afresh each time.
    QString shownKey() const { return shortenedKey(storedKey()); }
    QString keyToCopy() const { return copiedKey(storedKey()); }

    // Shown and copied when there is no key.
    static QString noKeyText();
    // The first 20 user-perceived characters of the key (or of "请先登录"), then "...".
    static QString shortenedKey(const std::optional<QString>& key);
    // What the key's copy button copies: the whole key, or "请先登录".
    static QString copiedKey(const std::optional<QString>& key);

private:
    std::optional<QString> storedKey() const;

    KeychainService* m_keychain;
};

} // namespace kavoro
