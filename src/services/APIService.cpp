/*
 * Turns a path into one HTTP exchange and hands back the raw body of a 2xx reply, which the
 * header's templates then decode. buildRequest() runs first and reads the session token again for
 * each call, so a changed token counts from the next request on. execute() sends, waits, and then
 * sorts the result in a fixed order: transport failure, no status, 401, any other status outside
 * 2xx, body.
 */
#include "services/APIService.h"

#include "services/KeychainService.h"
#include "services/StoredKeys.h"
#include "utilities/BearerAuthorization.h"
#include "utilities/BuildSettings.h"
#include "utilities/ReplyWaiter.h"
#include "utilities/TextCoding.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace kavoro {

APIService::APIService(QString baseURL, KeychainService& keychain, std::chrono::milliseconds callLimit,
                       std::chrono::milliseconds transferLimit, QObject* parent)
    : QObject(parent), m_baseURL(std::move(baseURL)), m_keychain(keychain), m_callLimit(callLimit),
      m_transferLimit(transferLimit), m_network(new QNetworkAccessManager(this)) {
    m_network->setTransferTimeout(int(m_transferLimit.count()));
}

APIService::~APIService() = default;

APIService& APIService::shared() {
    static APIService* instance =
        new APIService(BuildSettings::current().apiBaseURL(), KeychainService::shared());
    return *instance;
}

QNetworkRequest APIService::buildRequest(const QString& path) const {
    // Base and path are joined as plain text, so the path brings its own slash and
    // percent-encoding; strict mode rejects a raw space.
    const QUrl url(m_baseURL + path, QUrl::StrictMode);
    // With an empty base, "/user" would still be a valid relative URL, so the scheme is tested
    // too.
    if (!url.isValid() || url.scheme().isEmpty())
        throw APIError::invalidURL();
    QNetworkRequest request(url);
    request.setTransferTimeout(int(m_transferLimit.count()));
    request.setRawHeader("Content-Type", "application/json");
    if (const auto token = m_keychain.get(keys::Keychain::sessionToken))
        setBearerAuthorization(request, *token);
    return request;
}

QByteArray APIService::encode(const QJsonValue& body) {
    if (body.isArray())
        return QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    // A value that is neither array nor object is sent as "{}", since toObject() then gives an
    // empty object.
    return QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
}

QCoro::Task<QByteArray> APIService::execute(QNetworkRequest request, QByteArray method, QByteArray body,
                                            std::stop_token stop) {
    // The coroutine frame owns the reply, so each throw below also frees it.
    std::unique_ptr<QNetworkReply> reply;
    if (method == "GET")
        reply.reset(m_network->get(request));
    else
        reply.reset(m_network->sendCustomRequest(request, method, body));

    co_await waitForReply(reply.get(), m_callLimit, stop);

    // Qt folds HTTP statuses into its error codes; only the network and proxy ranges are
    // transport failures (a time-out or a stop ends as OperationCanceledError).
    const int error = reply->error();
    // A 404 carries ContentNotFoundError (203), passes this test and is judged by its status
    // below; a time-out carries 5 and stops here.
    if (error > 0 && error < QNetworkReply::ContentAccessDenied)
        throw APIError::networkError(reply->errorString());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw APIError::invalidResponse();
    const int code = status.toInt();
    if (code == 401)
        throw APIError::unauthorized();
    const QByteArray data = reply->readAll();
    // A body that is not valid UTF-8 leaves the message empty, and the code alone tells what
    // happened.
    if (code < 200 || code > 299)
        throw APIError::httpError(code, decodeUtf8Strict(data).value_or(QString()));
    co_return data;
}

} // namespace kavoro
