// Runs one save, get and delete through KeychainService and prints how the save ended and
// what get returned, so a
// test can watch the calls in an environment of its own (for instance without any D-Bus).
#include "services/KeychainError.h"
#include "services/KeychainService.h"

#include <cstdio>

int main() {
    kavoro::KeychainService keychain(QStringLiteral("com.kavoro.app.probe"));
    try {
        keychain.save(QStringLiteral("probe"), QStringLiteral("value"));
        std::printf("save=ok\n");
    } catch (const kavoro::KeychainError& e) {
        std::printf("save=failed %s\n", e.displayText().isEmpty() ? "without reason" : "with reason");
    }
    const auto value = keychain.get(QStringLiteral("probe"));
    keychain.remove(QStringLiteral("probe"));
    std::printf("get=%s\n", value ? qPrintable(*value) : "<none>");
    return 0;
}
