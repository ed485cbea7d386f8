#pragma once

#include "platform/SecretStore.h"

namespace kavoro {

// Secret Service items (attributes "service" and "account") in the default collection,
// through libsecret's synchronous calls. Without a Secret Service every call fails at once.
class LibsecretStore final : public SecretStore {
public:
    std::optional<QString> add(const QString& service, const QString& account,
                               const QByteArray& data) override;
    std::optional<QByteArray> find(const QString& service, const QString& account) override;
    std::optional<QString> remove(const QString& service, const QString& account) override;
};

} // namespace kavoro
