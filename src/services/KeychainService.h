#pragma once

#include <QString>

#include <optional>

namespace kavoro {

class SecretStore;

// Kavoro's few secrets (session token, user id, display name, the account's API key) as
// generic-password items of the system keychain, one item per name. Synchronous, no cache;
// only a failed write is reported.
class KeychainService {
public:
    static constexpr const char* defaultServiceName = "com.kavoro.app";

    explicit KeychainService(QString serviceName = QString::fromLatin1(defaultServiceName));
    KeychainService(QString serviceName, SecretStore& store);

    static KeychainService& shared();

    QString serviceName() const { return m_serviceName; }

    // Replaces any earlier item of that name. A failed add leaves no item at all and throws
    // KeychainError.
    void save(const QString& key, const QString& value);
    // The stored text, or nothing when absent, refused or not valid UTF-8.
    std::optional<QString> get(const QString& key) const;
    void remove(const QString& key);

private:
    QString m_serviceName;
    SecretStore* m_store;
};

} // namespace kavoro
