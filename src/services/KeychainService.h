#pragma once

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <future>
#include <optional>

namespace kavoro {

class SecretStore;

// Kavoro's few secrets (session token, user id, display name, the account's API key) as
// generic-password items of the system keychain, one item per name. Synchronous; only a failed
// write is reported.
//
// The session token, which every request of the account service sends, is read from the
// keychain once and then kept in memory; save and remove write through and keep it current
// (a missing token is asked for again, so one that appears later is found). Main thread only,
// except for the prefetch's own reads.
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
    // Nothing when no item of that name is left, else the keychain's reason.
    std::optional<QString> remove(const QString& key);

    // Starts reading `keys` on a thread of its own, so a start-up that needs them does not
    // wait for the keychain while it builds its window; the first get of each key takes the
    // value read (waiting for the read if it is still under way), unless the key was written
    // or removed since.
    void prefetch(const QStringList& keys);

private:
    using Prefetched = QMap<QString, std::optional<QByteArray>>;

    QString m_serviceName;
    SecretStore* m_store;
    mutable std::optional<QString> m_sessionToken;
    mutable std::shared_future<Prefetched> m_prefetch;
    // Keys of the prefetch not yet taken (nor written or removed since).
    mutable QSet<QString> m_prefetchPending;
};

} // namespace kavoro
