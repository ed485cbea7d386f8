#include "services/KeychainService.h"

#include "platform/SecretStore.h"
#include "services/KeychainError.h"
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
    m_store->remove(m_serviceName, key);
    if (const auto failure = m_store->add(m_serviceName, key, value.toUtf8()))
        throw KeychainError(*failure);
}

std::optional<QString> KeychainService::get(const QString& key) const {
    const auto data = m_store->find(m_serviceName, key);
    if (!data)
        return std::nullopt;
    return decodeUtf8Strict(*data);
}

void KeychainService::remove(const QString& key) {
    m_store->remove(m_serviceName, key);
}

} // namespace kavoro
