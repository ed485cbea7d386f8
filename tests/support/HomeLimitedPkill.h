#pragma once

#include "support/TestSupport.h"

#include <QProcessEnvironment>
#include <QString>

namespace kavoro::test {

// A `pkill` for tests: the real pattern matching (pgrep), but it stops only processes whose
// HOME is the test's home, so parallel tests and the machine's own processes are never hit.
// Each call's arguments are appended to ~/.kavoro-test-bin/pkill-calls.
QByteArray homeLimitedPkillScript();
// The matching `pgrep`: lists only processes whose HOME is the test's home.
QByteArray homeLimitedPgrepScript();

// Installs that pkill and pgrep in ~/.kavoro-test-bin, first on the login shell's PATH
// (through ~/.zprofile).
void installHomeLimitedPkill(const TemporaryHome& home);

// The test process's environment with HOME set to `home`: for processes a test starts itself
// and expects such a pkill to stop.
QProcessEnvironment environmentWithHome(const TemporaryHome& home);

} // namespace kavoro::test
