/*
 * Stores, reads and deletes named secrets through a SecretStore, with two layers in front of it:
 * an in-memory copy of the session token and the values that a prefetch reads on another thread. A
 * get tries the token copy, then the prefetch result while the key is still pending, then the
 * store. Writes and removals drop the key from both layers first, so an older value cannot come
 * back.
 */
#include "services/KeychainService.h"

#include "platform/SecretStore.h"
#include "services/KeychainError.h"
#include "services/StoredKeys.h"
#include "utilities/TextCoding.h"

namespace kavoro {

KeychainService::KeychainService(QString serviceName)
    : KeychainService(std::move(serviceName), SecretStore::system()) {}

KeychainService::KeychainService(QString serviceName, SecretStore& store)
    : m_serviceName(std::move(serviceName)), m_store(&store) {}

KeychainService& KeychainService::shared() {
    static KeychainService instance;
    return instance;
}

void KeychainService::save(const QString& key, const QString& value) {
    m_prefetchPending.remove(key);
    const bool isSessionToken = key == keys::Keychain::sessionToken;
    if (isSessionToken)
        m_sessionToken.reset();
    m_store->remove(m_serviceName, key);
    if (const auto failure = m_store->add(m_serviceName, key, value.toUtf8()))
        throw KeychainError(*failure);
    // Set only after the add succeeded; when it throws, the copy stays empty and the next get asks
    // the store.
    if (isSessionToken)
        m_sessionToken = value;
}

std::optional<QString> KeychainService::get(const QString& key) const {
    const bool isSessionToken = key == keys::Keychain::sessionToken;
    if (isSessionToken && m_sessionToken)
        return m_sessionToken;
    std::optional<QByteArray> data;
    // QSet::remove is true only while the key is pending, so a prefetched value is used once and a
    // later get reads the store.
    if (m_prefetchPending.remove(key))
        data = m_prefetch.get().value(key);
    else
        data = m_store->find(m_serviceName, key);
    if (!data)
        return std::nullopt;
    const std::optional<QString> text = decodeUtf8Strict(*data);
    if (isSessionToken)
        m_sessionToken = text;
    return text;
}

std::optional<QString> KeychainService::remove(const QString& key) {
    m_prefetchPending.remove(key);
    if (key == keys::Keychain::sessionToken)
        m_sessionToken.reset();
    return m_store->remove(m_serviceName, key);
}

void KeychainService::prefetch(const QStringList& keys) {
    if (m_prefetch.valid())
        m_prefetch.wait();
    // Copies for the thread, so that it reads no member of this object.
    SecretStore* store = m_store;
    const QString service = m_serviceName;
    m_prefetch = std::async(std::launch::async, [store, service, keys] {
                     Prefetched values;
                     for (const QString& key : keys)
                         values.insert(key, store->find(service, key));
                     return values;
                 }).share();
    m_prefetchPending = QSet<QString>(keys.begin(), keys.end());
}

} // namespace kavoro
