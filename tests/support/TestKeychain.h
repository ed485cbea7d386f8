#pragma once

#include "services/KeychainService.h"
#include "services/StoredKeys.h"

#include <QCoreApplication>

namespace kavoro::test {

// ctest runs tests as parallel processes sharing one keyring: each process gets its own
// service name so they never see each other's items.
inline QString uniqueKeychainServiceName(const QString& suffix = {}) {
    return QStringLiteral("com.kavoro.app.test-%1%2").arg(QCoreApplication::applicationPid()).arg(suffix);
}

// A keychain of this test process, emptied of the names Kavoro uses at construction and end.
class TestKeychain : public KeychainService {
public:
    explicit TestKeychain(const QString& suffix = {}) : KeychainService(uniqueKeychainServiceName(suffix)) {
        clear();
    }
    ~TestKeychain() { clear(); }
    void clear() {
        for (const QLatin1StringView key : keys::Keychain::sessionItems)
            remove(key);
    }
};

} // namespace kavoro::test
