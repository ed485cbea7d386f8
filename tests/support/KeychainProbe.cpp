// Runs one save, get and delete through KeychainService and prints what get returned, so a
// test can watch the calls in an environment of its own (for instance without any D-Bus).
#include "services/KeychainService.h"

#include <cstdio>

int main() {
    kavoro::KeychainService keychain(QStringLiteral("com.kavoro.app.probe"));
    keychain.save(QStringLiteral("probe"), QStringLiteral("value"));
    const auto value = keychain.get(QStringLiteral("probe"));
    keychain.remove(QStringLiteral("probe"));
    std::printf("get=%s\n", value ? qPrintable(*value) : "<none>");
    return 0;
}
