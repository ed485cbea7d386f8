/*
 * Runs the dev service as a child process and drives it over HTTP on the loopback address. The
 * constructor starts it and learns the port from the first line it prints, which the later calls
 * then use. Most calls go through control(), which ends the test process if the service does not
 * answer with 200; payOrder() and fetch() make their own requests because failure is a result
 * their callers may want. One static instance serves the whole test process, so state set by one
 * test stays until a reset.
 */
#include "support/DevServiceProcess.h"

#include "services/KeychainService.h"
#include "services/StoredKeys.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

namespace kavoro::test {

// The service starts on the first call and is stopped when the static is destroyed at exit. Unlike
// shared(), this keeps the replies and records earlier calls left in the service.
DevServiceProcess& DevServiceProcess::instance() {
    static DevServiceProcess service;
    return service;
}

DevServiceProcess& DevServiceProcess::shared() {
    DevServiceProcess& service = instance();
    service.reset();
    return service;
}

DevServiceProcess::DevServiceProcess() : m_process(std::make_unique<QProcess>()) {
    m_process->setProgram(QStringLiteral(KAVORO_DEVSERVICE_PATH));
    m_process->setArguments({QStringLiteral("--port"), QStringLiteral("0")});
    // Errors go straight to the test's own error output, while standard output stays readable here
    // for the port line.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test process that crashes or is killed by ctest's time limit must not leave its
    // service running.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process->start();
    if (!m_process->waitForStarted(10000))
        qFatal("cannot start the dev service %s", KAVORO_DEVSERVICE_PATH);
    // Output may arrive in pieces, so it waits until a full line is there; reading earlier could
    // cut the port short. Each wait is limited to 10 seconds.
    while (!m_process->canReadLine()) {
        if (!m_process->waitForReadyRead(10000))
            qFatal("the dev service printed no port");
    }
    m_port = m_process->readLine().trimmed().toInt();
    // toInt() gives 0 for text that is no number, so this also catches a first line that is
    // something else.
    if (m_port <= 0)
        qFatal("the dev service printed no port");
}

// Asks the service to end, forces it after 5 seconds, then waits again so that the process is gone
// before its QProcess is destroyed.
DevServiceProcess::~DevServiceProcess() {
    m_process->terminate();
    if (!m_process->waitForFinished(5000))
        m_process->kill();
    m_process->waitForFinished(2000);
}

QString DevServiceProcess::origin() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// Any method other than "GET" is sent as a POST with a JSON body; for "GET" the body is ignored. A
// missing answer and a status other than 200 are both fatal, so callers can use the returned body
// without checking for failure.
QByteArray DevServiceProcess::control(const char* method, const QString& path, const QByteArray& body) const {
    httplib::Client client("127.0.0.1", m_port);
    client.set_read_timeout(10, 0);
    const std::string p = path.toStdString();
    httplib::Result result =
        std::string(method) == "GET" ? client.Get(p) : client.Post(p, body.toStdString(), "application/json");
    if (!result || result->status != 200)
        qFatal("dev service control %s %s failed", method, qPrintable(path));
    return QByteArray::fromStdString(result->body);
}

void DevServiceProcess::reset() {
    control("POST", QStringLiteral("/__control/reset"));
}

// The body travels as base64 because a JSON string cannot hold arbitrary bytes: "ok" is sent as
// "b2s=".
void DevServiceProcess::setReply(const Reply& reply) {
    QJsonObject headers;
    for (auto it = reply.headers.begin(); it != reply.headers.end(); ++it)
        headers.insert(it.key(), it.value());
    const QJsonObject message{
        {"path", reply.path},
        {"method", reply.method},
        {"status", reply.status},
        {"headers", headers},
        {"body_base64", QString::fromLatin1(reply.body.toBase64())},
        {"delay_ms", reply.delayMs},
        {"trickle_ms", reply.trickleMs},
        {"times", reply.times},
    };
    control("POST", QStringLiteral("/__control/reply"),
            QJsonDocument(message).toJson(QJsonDocument::Compact));
}

// Asks the service afresh on each call and undoes the base64 of the bodies. Fields absent from the
// JSON come out as empty strings, and a reply that is no array gives an empty list.
QList<DevServiceProcess::Request> DevServiceProcess::requests() const {
    QList<Request> list;
    const QJsonArray array =
        QJsonDocument::fromJson(control("GET", QStringLiteral("/__control/requests"))).array();
    for (const QJsonValue& value : array) {
        const QJsonObject o = value.toObject();
        Request r;
        r.method = o.value("method").toString();
        r.path = o.value("path").toString();
        r.target = o.value("target").toString();
        r.query = o.value("query").toString();
        const QJsonObject headers = o.value("headers").toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            r.headers.insert(it.key(), it.value().toString());
        r.body = QByteArray::fromBase64(o.value("body_base64").toString().toLatin1());
        list.append(r);
    }
    return list;
}

// Compares the whole path, so a request to a longer path with the same beginning does not count.
// The order of the full list is kept.
QList<DevServiceProcess::Request> DevServiceProcess::requests(const QString& path) const {
    QList<Request> list;
    for (const Request& r : requests())
        if (r.path == path)
            list.append(r);
    return list;
}

// An answer without a token gives an empty string, since control() checks only the status.
QString DevServiceProcess::issueToken(const QString& userId, const QString& displayName,
                                      const QString& apiKey) {
    const QJsonObject message{{"user_id", userId}, {"display_name", displayName}, {"api_key", apiKey}};
    const QByteArray reply = control("POST", QStringLiteral("/__control/token"),
                                     QJsonDocument(message).toJson(QJsonDocument::Compact));
    return QJsonDocument::fromJson(reply).object().value("token").toString();
}

// Issues a token and stores it under the session key of the given keychain, so code that reads the
// session from there finds this user.
QString DevServiceProcess::signIn(KeychainService& keychain, const QString& userId) {
    const QString token = issueToken(userId);
    keychain.save(keys::Keychain::sessionToken, token);
    return token;
}

// Does not use control(), because a refused payment must come back as false instead of ending the
// test process.
bool DevServiceProcess::payOrder(const QString& orderNo) {
    httplib::Client client("127.0.0.1", m_port);
    client.set_read_timeout(10, 0);
    const QJsonObject message{{"orderNo", orderNo}};
    httplib::Result result =
        client.Post("/__control/token/pay",
                    QJsonDocument(message).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    return result && result->status == 200;
}

void DevServiceProcess::setNextOrderNo(const QString& orderNo) {
    const QJsonObject message{{"orderNo", orderNo}};
    control("POST", QStringLiteral("/__control/token/next-order"),
            QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void DevServiceProcess::offerAgentDemo() {
    control("POST", QStringLiteral("/__control/catalog/agents"), "{\"enabled\": true}");
}

// Each pair holds the order number first and its status second.
QList<QPair<QString, QString>> DevServiceProcess::orders() const {
    QList<QPair<QString, QString>> list;
    const QJsonArray array =
        QJsonDocument::fromJson(control("GET", QStringLiteral("/__control/token/orders"))).array();
    for (const QJsonValue& value : array)
        list.append({value["orderNo"].toString(), value["status"].toString()});
    return list;
}

// Returns the service's JSON answer, not the offer passed in; an answer that is no JSON object
// gives an empty one.
QJsonObject DevServiceProcess::offerUpdate(const QJsonObject& offer) {
    return QJsonDocument::fromJson(control("POST", QStringLiteral("/__control/update"),
                                           QJsonDocument(offer).toJson(QJsonDocument::Compact)))
        .object();
}

// Returns the body whatever the status, so an error page comes back too. An empty result alone
// does not tell an empty body from a failed connection; the status does, being -1 when no answer
// came. Pass null if the status does not matter.
QByteArray DevServiceProcess::fetch(const QString& pathAndQuery, int* status,
                                    const QMap<QByteArray, QByteArray>& headers) const {
    httplib::Client client("127.0.0.1", m_port);
    client.set_read_timeout(10, 0);
    httplib::Headers sent;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        sent.emplace(it.key().toStdString(), it.value().toStdString());
    httplib::Result result = client.Get(pathAndQuery.toStdString(), sent);
    if (status)
        *status = result ? result->status : -1;
    return result ? QByteArray::fromStdString(result->body) : QByteArray();
}

} // namespace kavoro::test
