#pragma once

#include <QProcess>
#include <QString>

namespace kavoro::test {

// An X server of its own (Xvfb) for the tests that need a real display; ended with the object.
class PrivateX11 {
public:
    explicit PrivateX11(const QString& screen = QStringLiteral("1280x800x24"));
    ~PrivateX11();

    // ":N"; empty when the server did not start.
    QString display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

} // namespace kavoro::test
