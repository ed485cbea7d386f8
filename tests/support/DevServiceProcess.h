#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <chrono>
#include <memory>

class QProcess;

namespace kavoro {
class KeychainService;
}

namespace kavoro::test {

// The local dev service, run as a real process on a free loopback port for the tests of this
// process. Its control interface sets replies and reads back the requests it received.
class DevServiceProcess {
public:
    struct Reply {
        QString path{};
        QString method{}; // empty: any method
        int status = 200;
        QMap<QString, QString> headers{};
        QByteArray body{};
        int delayMs = 0;
        int trickleMs = 0; // body sent one byte at a time, this far apart
        int times = -1;    // -1: until reset
    };

    struct Request {
        QString method;
        QString path;   // decoded
        QString target; // as sent: path and query, still percent-encoded
        QString query;
        QMap<QString, QString> headers; // names in lower case
        QByteArray body;
    };

    // Started on first use, stopped when the test process ends.
    static DevServiceProcess& instance();
    // The same, reset: no replies set and no requests recorded.
    static DevServiceProcess& shared();

    DevServiceProcess();
    ~DevServiceProcess();

    int port() const { return m_port; }
    QString origin() const;

    void reset();
    void setReply(const Reply& reply);
    QList<Request> requests() const;
    QList<Request> requests(const QString& path) const;
    // A token the service accepts for that user.
    QString issueToken(const QString& userId, const QString& displayName = {}, const QString& apiKey = {});
    // Signs `keychain` in: a token the service accepts, kept as "auth_token" where the API
    // client reads it, as after a real sign-in. Returns the token.
    QString signIn(KeychainService& keychain, const QString& userId = QStringLiteral("u-test"));

    // The token account: marks an order paid (no number: the newest order), false when there
    // is no such order; sets the number of the next order created; lists the orders as
    // (number, "pending" or "paid").
    bool payOrder(const QString& orderNo = {});
    void setNextOrderNo(const QString& orderNo);
    QList<QPair<QString, QString>> orders() const;
    // Offers an update package through the update service: "package_path" and optionally
    // "version", "build_number", "release_notes", "is_mandatory", "file_hash", "download_url".
    // An empty object withdraws the offer. Returns the control reply ("file_hash", "file_size").
    QJsonObject offerUpdate(const QJsonObject& offer);
    // Where the offered package is served.
    static QString packagePath() { return QStringLiteral("/downloads/Kavoro-update.zip"); }

    // Offers the OpenClaw demo entry in the catalog (until the next reset).
    void offerAgentDemo();

    // A GET through the service's public interface (not recorded specially), for page checks,
    // with these request headers.
    QByteArray fetch(const QString& pathAndQuery, int* status = nullptr,
                     const QMap<QByteArray, QByteArray>& headers = {}) const;

private:
    QByteArray control(const char* method, const QString& path, const QByteArray& body = {}) const;

    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
};

} // namespace kavoro::test
