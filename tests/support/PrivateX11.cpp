/*
 * Runs Xvfb on a display number that the server picks itself, so that parallel tests do not
 * collide.
 */
#include "support/PrivateX11.h"

#include "support/TestSupport.h"

namespace kavoro::test {

PrivateX11::PrivateX11(const QString& screen) {
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), screen});
    // -displayfd 1 makes Xvfb write the number to standard output once it accepts clients: "99\n"
    // becomes ":99".
    if (m_server.waitForStarted() &&
        waitUntil([&] { return m_server.canReadLine(); }, std::chrono::seconds(20)))
        m_display = QStringLiteral(":") + QString::fromLatin1(m_server.readLine()).trimmed();
}

PrivateX11::~PrivateX11() {
    m_server.terminate();
    m_server.waitForFinished();
}

} // namespace kavoro::test
