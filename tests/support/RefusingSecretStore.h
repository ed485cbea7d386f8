#pragma once

#include "platform/SecretStore.h"

namespace kavoro::test {

// A keyring that takes no item, as a locked or refusing one does. The real store's failure
// without any Secret Service is covered by the keychain's own tests, in a process of its own.
class RefusingSecretStore : public SecretStore {
public:
    static constexpr const char* reason = "Cannot create an item in a locked collection";

    std::optional<QString> add(const QString&, const QString&, const QByteArray&) override {
        return QString::fromLatin1(reason);
    }
    std::optional<QByteArray> find(const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> remove(const QString&, const QString&) override { return std::nullopt; }
};

} // namespace kavoro::test
