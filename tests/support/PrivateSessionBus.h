#pragma once

#include "support/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace kavoro::test {

// A D-Bus session bus of its own, with no services to start, in `scratch`; optionally with an
// unlocked keyring of its own (the Secret Service), apart from every other test's. Ended with
// the object.
class PrivateSessionBus {
public:
    enum class Keyring { none, unlocked };

    explicit PrivateSessionBus(const TemporaryHome& scratch, Keyring keyring = Keyring::none);
    ~PrivateSessionBus();

    // The bus (and the keyring, if asked for) is up.
    bool ready() const { return m_ready; }
    // This process's environment, on this bus.
    QProcessEnvironment environment() const { return m_environment; }
    // Whether `name` has an owner on this bus.
    bool hasOwner(const QString& name) const;

private:
    QProcess m_bus, m_keyring;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    bool m_ready = false;
};

} // namespace kavoro::test
