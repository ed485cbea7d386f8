#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kavoro {

// The system's store of generic-password items, addressed by service and account name. Calls
// are synchronous; a refused read gives nothing, a refused write says why.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Nothing when the item was stored, else the system's description of the failure.
    virtual std::optional<QString> add(const QString& service, const QString& account,
                                       const QByteArray& data) = 0;
    virtual std::optional<QByteArray> find(const QString& service, const QString& account) = 0;
    // Nothing when no such item is left (also when there was none), else why it is still there.
    virtual std::optional<QString> remove(const QString& service, const QString& account) = 0;

    // The platform's store for this user.
    static SecretStore& system();
};

} // namespace kavoro
