/*
 * Puts shell versions of pkill and pgrep into a temporary home. Both scripts hand their arguments
 * to the real /usr/bin/pgrep and then filter the pids it finds by the HOME entry in /proc, exiting
 * 1 when none is left.
 */
#include "support/HomeLimitedPkill.h"

#include <QFile>

namespace kavoro::test {

QByteArray homeLimitedPkillScript() {
    // The script skips its own pid, because with -f its own command line matches the pattern too.
    // grep -x compares whole entries, so HOME=/tmp/a does not match HOME=/tmp/ab.
    return R"sh(#!/bin/sh
mkdir -p "$HOME/.kavoro-test-bin"
printf '%s\n' "$*" >> "$HOME/.kavoro-test-bin/pkill-calls"
status=1
for pid in $(/usr/bin/pgrep "$@"); do
  [ "$pid" = "$$" ] && continue
  if tr '\0' '\n' < /proc/$pid/environ 2>/dev/null | grep -qxF "HOME=$HOME"; then
    kill "$pid" 2>/dev/null && status=0
  fi
done
exit $status
)sh";
}

QByteArray homeLimitedPgrepScript() {
    return R"sh(#!/bin/sh
status=1
for pid in $(/usr/bin/pgrep "$@"); do
  [ "$pid" = "$$" ] && continue
  if tr '\0' '\n' < /proc/$pid/environ 2>/dev/null | grep -qxF "HOME=$HOME"; then
    echo "$pid"; status=0
  fi
done
exit $status
)sh";
}

void installHomeLimitedPkill(const TemporaryHome& home) {
    home.write(QStringLiteral(".kavoro-test-bin/pkill"), homeLimitedPkillScript(), true);
    home.write(QStringLiteral(".kavoro-test-bin/pgrep"), homeLimitedPgrepScript(), true);
    const QByteArray line = "export PATH=\"$HOME/.kavoro-test-bin:$PATH\"\n";
    QFile profile(home.filePath(QStringLiteral(".zprofile")));
    QByteArray content;
    if (profile.open(QIODevice::ReadOnly)) {
        content = profile.readAll();
        profile.close();
    }
    // Appended after the existing lines, so this directory ends up ahead of what they prepend; a
    // repeated install adds nothing.
    if (!content.contains(line))
        home.write(QStringLiteral(".zprofile"), content + line);
}

QProcessEnvironment environmentWithHome(const TemporaryHome& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    return env;
}

} // namespace kavoro::test
