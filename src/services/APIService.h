#pragma once

#include "services/APIError.h"
#include "services/APIResponse.h"
#include "utilities/Json.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QNetworkRequest>
#include <QObject>

#include <chrono>
#include <stop_token>

class QNetworkAccessManager;

namespace kavoro {

class KeychainService;

// Client of the account service's JSON interface under "/api/v1". Every failure is one
// APIError; it never judges the envelope's "code", never retries and never signs anyone out.
class APIService : public QObject {
    Q_OBJECT
public:
    // `callLimit` bounds a whole call, `transferLimit` a pause in the transfer.
    APIService(QString baseURL, KeychainService& keychain,
               std::chrono::milliseconds callLimit = std::chrono::seconds(60),
               std::chrono::milliseconds transferLimit = std::chrono::seconds(30), QObject* parent = nullptr);
    ~APIService() override;

    static APIService& shared();

    QString baseURL() const { return m_baseURL; }

    // GET baseURL + path, the whole body decoded as T (callers pass APIResponse<Payload>).
    // A stop request while the call is in flight ends it with networkError.
    template <typename T> QCoro::Task<T> get(QString path, std::stop_token stop = {}) {
        QNetworkRequest request = buildRequest(path);
        const QByteArray body = co_await execute(std::move(request), "GET", {}, stop);
        co_return decodeBody<T>(body);
    }

    // POST baseURL + path with the compact JSON encoding of `body`.
    template <typename T> QCoro::Task<T> post(QString path, QJsonValue body, std::stop_token stop = {}) {
        QNetworkRequest request = buildRequest(path);
        const QByteArray bytes = co_await execute(std::move(request), "POST", encode(body), stop);
        co_return decodeBody<T>(bytes);
    }

private:
    QNetworkRequest buildRequest(const QString& path) const;
    QCoro::Task<QByteArray> execute(QNetworkRequest request, QByteArray method, QByteArray body,
                                    std::stop_token stop);
    static QByteArray encode(const QJsonValue& body);

    template <typename T> static T decodeBody(const QByteArray& body) {
        try {
            return json::decode<T>(json::parse(body));
        } catch (const json::DecodeError& e) {
            throw APIError::decodingError(e.description());
        }
    }

    QString m_baseURL;
    KeychainService& m_keychain;
    std::chrono::milliseconds m_callLimit;
    std::chrono::milliseconds m_transferLimit;
    QNetworkAccessManager* m_network;
};

} // namespace kavoro
