#pragma once

#include "services/KeychainService.h"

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
        for (const char* key : {"auth_token", "user_id", "display_name", "user_api_key", "api_key"})
            remove(QString::fromLatin1(key));
    }
};

} // namespace kavoro::test
